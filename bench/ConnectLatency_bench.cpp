// How long the server link holds the window: the worst lateness of the window's event
// loop (bench/LatencyProbe.h) from a press of "Connect" to a server that never answers
// (a listener on 127.0.0.1 whose queue of connections is full) until the watchdog has
// put the panel back; and while a send of 16 MB goes to a server that reads nothing,
// until the link counts as dead.
// Target: under 50 ms in both.
#include "bench/LatencyProbe.h"
#include "upload/ServerLink.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listener with a backlog of 0 whose one place is taken: the system drops every
// further connection request, so a connect neither succeeds nor is refused.
class SilentListener {
public:
    SilentListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener_, 0) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ok_ = ok_ && ::connect(filler_, reinterpret_cast<sockaddr*>(&address), size) == 0;
    }
    ~SilentListener()
    {
        ::close(filler_);
        ::close(listener_);
    }
    bool Ok() const { return ok_; }
    quint16 Port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
    bool ok_ = false;
};

// Runs the event loop until `done` holds or `timeoutMs` have passed; false on time-out.
template <typename Done>
bool RunUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

const QString kNotNormal = QStringLiteral("The connection to the server is not normal");

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    QFile config(dir.filePath(QStringLiteral("config/config.ini")));
    if (!config.open(QIODevice::WriteOnly) || config.write("[form]\ncaption=Bench\n") < 0)
        return 1;
    config.close();
    QDir::setCurrent(dir.path());

    MainWindow form;
    form.dialogs.seams.message = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    form.dialogs.seams.serialPorts = [] { return QStringList(); };
    form.show();
    QApplication::processEvents();

    SilentListener silent;
    if (!silent.Ok()) {
        std::fprintf(stderr, "cannot set up the silent listener\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    double worst = 0;
    for (int run = 0; run < runs; ++run) {
        LatencyProbe probe;
        probe.Start();
        QElapsedTimer pressed;
        QTimer::singleShot(100, &form, [&] {
            form.serverPanel->serverHostEdit->setText(QStringLiteral("127.0.0.1"));
            form.serverPanel->serverPortEdit->setText(QString::number(silent.Port()));
            pressed.start();
            form.serverPanel->connectButton->click();
        });
        const bool ended = RunUntil(
            [&] { return pressed.isValid() && form.serverPanel->serverStatusLabel->text() == kNotNormal; }, 10000);
        const qint64 took = pressed.elapsed();
        probe.Stop();
        if (!ended) {
            std::fprintf(stderr, "the watchdog did not end the attempt\n");
            return 1;
        }
        probe.Print(qPrintable(QStringLiteral("Connect, server never answers (%1 ms)").arg(took)));
        worst = std::max(worst, probe.Worst());
        form.serverPanel->serverStatusLabel->setText(QString());
    }
    std::printf("%-48s worst of %d runs %8.2f ms (target < 50 ms)\n", "Connect, server never answers", runs, worst);

    // A server that takes the link and reads nothing: its listener never accepts, and its
    // buffers are small.
    const int deaf = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(deaf, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(deaf, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(deaf, 4) != 0
        || ::getsockname(deaf, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 1;
    form.serverPanel->serverHostEdit->setText(QStringLiteral("127.0.0.1"));
    form.serverPanel->serverPortEdit->setText(QString::number(ntohs(address.sin_port)));
    form.serverPanel->connectButton->click();
    if (!RunUntil([&] { return form.station.Upload().Link().Connected(); }, 5000)) {
        std::fprintf(stderr, "cannot connect to the deaf server\n");
        return 1;
    }
    const QByteArray lot(16 * 1024 * 1024, 'x');
    LatencyProbe probe;
    probe.Start();
    QElapsedTimer sent;
    QTimer::singleShot(100, &form, [&] {
        sent.start();
        form.station.Upload().Link().SendBuf(lot.constData(), int(lot.size()), 0);
    });
    const bool dropped = RunUntil(
        [&] { return sent.isValid() && form.serverPanel->serverStatusLabel->text() == kNotNormal; }, 10000);
    probe.Stop();
    if (!dropped) {
        std::fprintf(stderr, "the undrained send did not end the link\n");
        return 1;
    }
    probe.Print(qPrintable(QStringLiteral("Send of 16 MB, server reads nothing (%1 ms)").arg(sent.elapsed())));
    ::close(deaf);
    return 0;
}
