// The station's windows on a real X display with a real window manager (Xvfb with
// openbox, started here on a free display): while the main window is on top for an
// alarm, or not, the trend window, the statistics window, the write dialog, message boxes and file dialogs
// stay above it; a red entry raises it again without taking the keyboard focus; the
// main window cannot be maximised. What the window manager did is read back from the
// display: _NET_WM_STATE, _NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW.
#include "tests/support/StationFixture.h"
#include "window/StationWindows.h"
#include "window/StatisticsWindow.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An X server and a window manager of their own for this test; stopped at the end.
class X11Session {
public:
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xvfb.isEmpty() || openbox.isEmpty() || xprop.isEmpty()) {
            error = QStringLiteral("needs Xvfb, openbox and xprop (scripts/install-deps.sh installs them)");
            return false;
        }
        // A free display: no socket and no lock of another server. Only the local socket
        // is served, never TCP.
        for (int n = 140; n < 240 && display.isEmpty(); ++n) {
            const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
            const QByteArray lock = "/tmp/.X" + QByteArray::number(n) + "-lock";
            struct stat st;
            if (::stat(socket.constData(), &st) == 0 || ::stat(lock.constData(), &st) == 0)
                continue;
            const QByteArray name = ":" + QByteArray::number(n);
            xvfbPid_ = Spawn(xvfb.toLocal8Bit(), {name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                             {});
            if (WaitFor([&] { return ::stat(socket.constData(), &st) == 0; }, xvfbPid_))
                display = name;
            else
                Stop(xvfbPid_);
        }
        if (display.isEmpty()) {
            error = QStringLiteral("Xvfb did not start on a free display");
            return false;
        }
        openboxPid_ = Spawn(openbox.toLocal8Bit(), {"--sm-disable"}, display);
        return openboxPid_ > 0;
    }

    ~X11Session()
    {
        Stop(openboxPid_);
        Stop(xvfbPid_);
    }

    QByteArray display;
    QString error;

private:
    static pid_t Spawn(const QByteArray& program, const QList<QByteArray>& args, const QByteArray& display)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!display.isEmpty())
                ::setenv("DISPLAY", display.constData(), 1);
            std::vector<char*> argv{const_cast<char*>(program.constData())};
            for (const QByteArray& arg : args)
                argv.push_back(const_cast<char*>(arg.constData()));
            argv.push_back(nullptr);
            // Quiet: what the servers say is of no use to the test's output.
            ::freopen("/dev/null", "w", stdout);
            ::freopen("/dev/null", "w", stderr);
            ::execv(program.constData(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    template <typename Ready>
    static bool WaitFor(Ready ready, pid_t pid)
    {
        for (int i = 0; i < 100; ++i) {
            if (ready())
                return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return false;
            ::usleep(50000);
        }
        return false;
    }

    static void Stop(pid_t& pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t xvfbPid_ = -1;
    pid_t openboxPid_ = -1;
};

QString Xprop(const QStringList& args)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), args);
    if (!xprop.waitForFinished(5000))
        return QString();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

QString Hex(WId id)
{
    return QStringLiteral("0x%1").arg(qulonglong(id), 0, 16);
}

// The words after "=" or "#" of an xprop answer, split at the commas.
QStringList Values(const QString& answer)
{
    const qsizetype at = std::max(answer.indexOf(QLatin1String(" = ")), answer.indexOf(QLatin1String(" # ")));
    if (at < 0)
        return {};
    return answer.mid(at + 3).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

QStringList Property(QWidget* window, const char* name)
{
    return Values(Xprop({QStringLiteral("-id"), Hex(window->winId()), QString::fromLatin1(name)}));
}

// The client windows bottom to top.
QList<WId> Stacking()
{
    QList<WId> ids;
    for (const QString& id : Values(Xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})))
        ids.append(WId(id.toULongLong(nullptr, 16)));
    return ids;
}

WId ActiveWindow()
{
    const QStringList values = Values(Xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return values.isEmpty() ? 0 : WId(values.first().section(QLatin1Char(' '), -1).toULongLong(nullptr, 16));
}

// Waits, handling events, until `ready` holds; false after 5 s.
template <typename Ready>
bool Eventually(Ready ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > 5000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool Managed(QWidget* window)
{
    return Stacking().contains(window->winId());
}

// `top` lies above `below` in the window manager's stacking order.
bool Above(QWidget* top, QWidget* below)
{
    const QList<WId> order = Stacking();
    const qsizetype t = order.indexOf(top->winId()), b = order.indexOf(below->winId());
    return t >= 0 && b >= 0 && t > b;
}

bool OnTop(QWidget* window)
{
    return Property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE"));
}

QString Describe(QWidget* window, QWidget* main)
{
    QStringList order;
    for (WId id : Stacking())
        order << (id == main->winId()         ? QStringLiteral("main")
                      : id == window->winId() ? QStringLiteral("window")
                                              : Hex(id));
    return order.join(QLatin1Char(' '));
}

} // namespace

class StackingTest : public QObject {
    Q_OBJECT
public:
    explicit StackingTest(QString unavailable) : unavailable_(std::move(unavailable)) {}

private slots:
    void initTestCase();
    void mainWindowCannotBeMaximised();
    void stationWindowsStayAboveTheMainWindow_data();
    void stationWindowsStayAboveTheMainWindow();
    void redEntryRaisesWithoutTakingTheFocus();

private:
    QString unavailable_;
};

void StackingTest::initTestCase()
{
    if (!unavailable_.isEmpty())
        QSKIP(qPrintable(unavailable_));
    if (!Eventually([] {
            return Xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        }))
        QSKIP("openbox did not take over the display");
    // The window manager is at work once it manages a window; a window mapped while it
    // was still starting up may go unseen, so the probe is mapped again until it is.
    QWidget first;
    bool managed = false;
    for (int attempt = 0; attempt < 5 && !managed; ++attempt) {
        first.show();
        managed = Eventually([&] { return Managed(&first); });
        first.hide();
    }
    if (!managed)
        QSKIP("openbox does not manage windows");
}

void StackingTest::mainWindowCannotBeMaximised()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    QVERIFY(Eventually([&] { return !Property(&form, "_NET_WM_ALLOWED_ACTIONS").isEmpty(); }));
    const QStringList actions = Property(&form, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions.join(' ')));
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")), qPrintable(actions.join(' ')));
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!actions.contains(QLatin1String(action)), action);
    // On top for an alarm and back: still nothing to maximise.
    form.SetTopmost(true);
    QVERIFY(Eventually([&] { return OnTop(&form); }));
    form.SetTopmost(false);
    QVERIFY(Eventually([&] { return !OnTop(&form); }));
    QVERIFY(!Property(&form, "_NET_WM_ALLOWED_ACTIONS").contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE_HORZ")));
    QCOMPARE(form.size(), QSize(1018, 672));
}

void StackingTest::stationWindowsStayAboveTheMainWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("topmost");
    for (const char* window : {"trend window", "trend's save dialog", "trend's message box", "statistics window",
                               "write dialog", "message box", "confirmation", "open dialog"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, main on top").arg(QLatin1String(window))))
            << QString::fromLatin1(window) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, main not on top").arg(QLatin1String(window))))
            << QString::fromLatin1(window) << false;
    }
}

void StackingTest::stationWindowsStayAboveTheMainWindow()
{
    QFETCH(QString, window);
    QFETCH(bool, topmost);
    StationFixture station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=Boiler\nnode=1\naddres=1\nalarm_mode=0\ndata_mode=0\n"
                                   "lower_limit=100\nupper_limit=500\n"));
    MainWindow& form = station.Start();
    // The real boxes and dialogs of the station, shown through the modal seam.
    form.dialogs.seams.message = nullptr;
    form.dialogs.seams.confirm = nullptr;
    form.dialogs.seams.openFile = nullptr;
    QVERIFY(Eventually([&] { return Managed(&form); }));
    form.SetTopmost(topmost);
    QVERIFY(Eventually([&] { return OnTop(&form) == topmost; }));

    // Checks a window of the station while it is open: above the main window, also
    // after a red entry raises the main window again.
    QStringList failures;
    int checked = 0;
    auto check = [&](QWidget* shown) {
        ++checked;
        if (!Eventually([&] { return Managed(shown) && Above(shown, &form); }))
            failures << QStringLiteral("opened: ") + Describe(shown, &form);
        form.SetTopmost(true);
        QTest::qWait(200);
        if (!Eventually([&] { return OnTop(&form) && Above(shown, &form); }))
            failures << QStringLiteral("after a red entry: ") + Describe(shown, &form);
        // Wholly on the main window's screen.
        if (!form.screen()->availableGeometry().contains(shown->frameGeometry()))
            failures << QStringLiteral("off the screen: %1,%2 %3x%4")
                            .arg(shown->frameGeometry().x())
                            .arg(shown->frameGeometry().y())
                            .arg(shown->frameGeometry().width())
                            .arg(shown->frameGeometry().height());
    };
    auto probe = [&](QDialog& dialog) {
        dialog.show();
        check(&dialog);
        dialog.reject();
    };
    form.dialogs.seams.modal = probe;

    if (window.startsWith(QLatin1String("trend"))) {
        form.nodeListPanel->OpenTrend(0);
        QList<TrendWindow*> trends = form.findChildren<TrendWindow*>();
        QCOMPARE(trends.size(), 1);
        TrendWindow* trend = trends.first();
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        if (window == QLatin1String("trend window"))
            check(trend);
        else if (window == QLatin1String("trend's save dialog"))
            trend->findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
        else
            trend->ExportCsv(station.Folder() + QStringLiteral("/missing/boiler.csv"));
        trend->close();
    } else if (window == QLatin1String("statistics window")) {
        form.nodeListPanel->OpenStatistics();
        StatisticsWindow* statistics = form.nodeListPanel->statisticsWindow;
        QVERIFY(QTest::qWaitForWindowExposed(statistics));
        check(statistics);
        statistics->close();
    } else if (window == QLatin1String("write dialog")) {
        form.manualPanel->WriteClicked();
    } else if (window == QLatin1String("message box")) {
        form.dialogs.ShowMessage(QStringLiteral("Plese Open serial port"));
    } else if (window == QLatin1String("confirmation")) {
        QVERIFY(!form.dialogs.Confirm(QStringLiteral("Caution"), QStringLiteral("Delete the node?")));
    } else {
        QVERIFY(form.dialogs
                    .ChooseFile({QStringLiteral("Open"), QStringLiteral("Config|*.ini"), station.Folder(),
                                 QStringLiteral("ini")})
                    .isEmpty());
    }
    QCOMPARE(checked, 1);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

void StackingTest::redEntryRaisesWithoutTakingTheFocus()
{
    StationFixture station;
    station.WriteConfig(ConfigText(""));
    MainWindow& form = station.Start();
    QVERIFY(Eventually([&] { return Managed(&form); }));
    form.SetTopmost(true);
    QVERIFY(Eventually([&] { return OnTop(&form); }));

    // Another program's window on top too covers the station, and the operator types in it.
    QWidget other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* field = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(field);
    other.setGeometry(form.geometry().adjusted(40, 40, -40, -40));
    other.show();
    other.activateWindow();
    field->setFocus();
    QVERIFY(Eventually([&] { return Managed(&other) && Above(&other, &form) && ActiveWindow() == other.winId(); }));
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("12"));

    // A later red entry brings the station back above it.
    form.SetTopmost(true);
    QVERIFY2(Eventually([&] { return Above(&form, &other); }), qPrintable(Describe(&other, &form)));
    QTest::qWait(200);
    QCOMPARE(ActiveWindow(), other.winId());
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("3"));
    QCOMPARE(field->text(), QStringLiteral("123"));

    // The operator types in the station itself (the run settings of "Local read"): a
    // red entry leaves the field alone.
    form.runPanel->setVisible(true);
    form.activateWindow();
    form.runPanel->nodePauseEdit->setFocus();
    QVERIFY(Eventually([&] { return ActiveWindow() == form.winId(); }));
    QTRY_COMPARE(QApplication::focusWidget(), form.runPanel->nodePauseEdit);
    form.SetTopmost(true);
    QTest::qWait(200);
    QCOMPARE(ActiveWindow(), form.winId());
    QCOMPARE(QApplication::focusWidget(), form.runPanel->nodePauseEdit);
}

int main(int argc, char* argv[])
{
#if defined(__SANITIZE_ADDRESS__)
    // Two reports from system libraries of the xcb platform, none of them in the
    // station's code. libxkbcommon-x11 copies the keyboard map's names with strndup out of
    // X replies that hold no terminating NUL; strndup reads no further than told, but
    // strict_string_checks reports an overflow there. libdbus keeps an allocation to the
    // end (x11-leaks.supp). The program runs itself again with just these two changed.
    if (!qEnvironmentVariableIsSet("STATION_X11_SANITIZER")) {
        ::setenv("STATION_X11_SANITIZER", "1", 1);
        ::setenv("ASAN_OPTIONS", (qgetenv("ASAN_OPTIONS") + ":strict_string_checks=0").constData(), 1);
        ::setenv(
            "LSAN_OPTIONS",
            (qgetenv("LSAN_OPTIONS") + ":suppressions=" STATION_SOURCE_DIR "/tests/window/x11-leaks.supp").constData(),
            1);
        ::execv("/proc/self/exe", argv);
    }
#endif
    X11Session session;
    QString unavailable;
    if (session.Start()) {
        qputenv("DISPLAY", session.display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        unavailable = session.error;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    StackingTest test(unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "Stacking_test.moc"
