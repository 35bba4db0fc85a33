/*
 * Runs a real main window in a temporary folder, with the test answering its dialogs. A test
 * writes the config, then calls Start, which installs seams that capture the fixture, so what the
 * window says or asks lands in the fixture's lists. The free functions drive that window by hand
 * and spin the event loop until the outcome is in.
 */
#include "tests/support/StationFixture.h"

#include "link/LineThread.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

StationFixture::StationFixture() : previousDir_(QDir::currentPath())
{
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
}

StationFixture::~StationFixture()
{
    // The window goes first because its seams point into this object, and the folder is left
    // before dir_ removes it.
    window_.reset();
    QDir::setCurrent(previousDir_);
}

void StationFixture::WriteConfig(const QByteArray& content)
{
    WriteFile(ConfigPath(), content);
}

void StationFixture::WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncation keeps the tail of a longer earlier file out of the new content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

QByteArray StationFixture::ReadConfig() const
{
    QFile file(ConfigPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList StationFixture::TakeMessages()
{
    QStringList taken;
    // The swap leaves the list empty, so the next call returns just the messages that came after
    // this one.
    taken.swap(messages);
    return taken;
}

MainWindow& StationFixture::Start()
{
    // The folder is changed before the window is built, and the seams are set before show(), so
    // that start-up messages are caught too.
    QDir::setCurrent(dir_.path());
    window_ = std::make_unique<MainWindow>();
    Seams& seams = window_->dialogs.seams;
    seams.message = [this](const QString& text) { messages.append(text); };
    seams.confirm = [this](const QString& title, const QString& text) {
        confirmations.append(title + QLatin1Char('|') + text);
        // With answers {false, true} the first question is refused, the second accepted, and a
        // third finds the queue empty and is accepted.
        if (confirmAnswers.empty())
            return true;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    };
    seams.openFile = [this](const OpenDialogRequest& request) {
        openRequests.push_back(request);
        return openFileAnswer;
    };
    seams.serialPorts = [this] { return serialPorts; };
    seams.modal = [this](QDialog& dialog) {
        dialogs.append(dialog.windowTitle());
        if (dialogAction)
            dialogAction(dialog);
    };
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qWarning("main window not exposed");
    return *window_;
}

bool WaitForLine(MainWindow& form, int timeoutMs)
{
    return QTest::qWaitFor([&form] { return form.station.LineIdle(); }, timeoutMs);
}

bool Tick(MainWindow& form)
{
    // Only this tick: the timer's own ticks wait until the visit is over.
    const bool active = form.station.Run().Tick().isActive();
    form.station.Run().Tick().stop();
    form.station.Run().OnTick();
    const bool done = WaitForLine(form);
    // A timer that was idle before stays idle, and a run that ended during this tick is not
    // revived.
    if (active && form.station.Running())
        form.station.Run().Tick().start();
    return done;
}

int ReadThroughLine(MainWindow& form, int slave, int reg)
{
    // -2 means no answer yet; it can't collide with a register value (0 to 65535) or with -1 for a
    // failed read.
    int value = -2;
    form.station.Line().Run([slave, reg](ModbusLine& line) { return line.Read(3, slave, reg, 1); },
                            [&value](LineResult result) { value = result.Ok() ? int(result.values.front()) : -1; });
    if (!QTest::qWaitFor([&value] { return value != -2; }, 10000))
        qWarning("no answer from the line");
    return value;
}

QByteArray ConfigText(const QByteArray& nodes, const QByteArray& caption)
{
    // The nodes follow the last [form] key directly, so they must open with a section header of
    // their own.
    return "[form]\ncaption=" + caption
        + "\nport=COM3\ndata_bit=8\nbaud=9600\nstop_bit=1\nparity=none\nserver=127.0.0.1\nserver_port=3003\n" + nodes;
}

QByteArray DemoFile(const char* file)
{
    QFile demo(QStringLiteral(STATION_SOURCE_DIR "/demo/") + QLatin1String(file));
    return demo.open(QIODevice::ReadOnly) ? demo.readAll() : QByteArray();
}
