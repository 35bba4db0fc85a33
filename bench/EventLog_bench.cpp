// A busy day in the event log: 300,000 node entries (600,000 lines) appended through
// LogEntry to the LogView, against the same lines put into a plain QPlainTextEdit with one
// cursor insert per line. Each view runs in a process of its own, shown on the offscreen
// platform and painted as entries come; reported per view: time per entry over the
// whole day, the first 10,000 and the last 10,000 entries, and resident memory per line.
//
// Then, with the day's lines in the log, the text lookups of assistive technology
// (character, word and line at, before and after an offset, the character count and
// the text of a line), each timed at offsets spread over the whole log from its first
// character to its end: mean and slowest.
//
//   bench_EventLog_bench [entries]            both views and the lookups, each in a child process
//   bench_EventLog_bench --view log|plain N   one view in this process
//   bench_EventLog_bench --lookups N          the lookups in this process
#include "polling/LogColours.h"
#include "window/LogView.h"
#include "window/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int Window = 10000;

double ResidentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// The entry of visit i: the stamp, then a message of the usual length in its colour.
struct Entry {
    QString stamp, message;
    QColor colour;
};

Entry MakeEntry(int i)
{
    static const char* const names[] = {"Tank level", "Boiler temperature", "Door switch", "Pump pressure"};
    const int hh = (i / 3600) % 24, mm = (i / 60) % 60, ss = i % 60;
    const QString stamp = QStringLiteral("21/12/2026  %1:%2:%3")
                              .arg(hh, 2, 10, QLatin1Char('0'))
                              .arg(mm, 2, 10, QLatin1Char('0'))
                              .arg(ss, 2, 10, QLatin1Char('0'));
    const QString name = QString::fromLatin1(names[i % 4]);
    switch (i % 4) {
    case 0:
        return {stamp,
                (name + QStringLiteral(":%1").arg(i % 500)).leftJustified(20)
                    + QStringLiteral("Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  "),
                LogColour::Green};
    case 1:
        return {stamp,
                (name + QStringLiteral(":820")).leftJustified(20)
                    + QStringLiteral("Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  "),
                LogColour::Red};
    case 2:
        return {stamp,
                (name + QStringLiteral(":NC")).leftJustified(20)
                    + QStringLiteral("Custom alarm setting    Date type:NO/NC     Alarm type:NC alarm    "),
                LogColour::Red};
    default:
        return {QStringLiteral("  [") + stamp + QLatin1Char(']'),
                (name + QStringLiteral(":Read Failed")).leftJustified(30)
                    + QStringLiteral("Read alarm remotely     Date type:Read failed   "),
                LogColour::Maroon};
    }
}

int RunView(const QString& view, int entries)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    MainWindow form;
    QPlainTextEdit plain;
    std::function<void(const Entry&)> append;
    if (view == QLatin1String("log")) {
        form.show();
        append = [&form](const Entry& e) { form.station.Log().Entry(e.stamp, e.message, e.colour); };
    } else {
        plain.setGeometry(0, 0, 625, 361);
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        plain.show();
        append = [&plain](const Entry& e) {
            for (const auto& [text, colour] : {std::pair{e.stamp, LogColour::Black}, std::pair{e.message, e.colour}}) {
                QTextCursor cursor = plain.textCursor();
                cursor.movePosition(QTextCursor::End);
                QTextCharFormat format;
                format.setForeground(colour);
                if (!plain.document()->isEmpty())
                    cursor.insertBlock();
                cursor.insertText(text, format);
                plain.setTextCursor(cursor);
                plain.ensureCursorVisible();
            }
        };
    }
    QApplication::processEvents();
    const double before = ResidentMB();
    QElapsedTimer clock, window;
    clock.start();
    double first = 0, last = 0;
    for (int i = 0; i < entries; ++i) {
        if (i == 0 || i == entries - Window)
            window.start();
        append(MakeEntry(i));
        // The view is painted as a run would show it, a few times a second.
        if (i % 64 == 0)
            QApplication::processEvents();
        if (i == Window - 1)
            first = double(window.nsecsElapsed());
        if (i == entries - 1)
            last = double(window.nsecsElapsed());
    }
    QApplication::processEvents();
    const double total = double(clock.nsecsElapsed());
    const double grown = ResidentMB() - before;
    const double lines = 2.0 * entries;
    std::printf("%-6s entries %d: %.1f us/entry, first %d %.1f us/entry, last %d %.1f us/entry (%.2fx), "
                "%.0f MB for %0.f lines = %.0f bytes/line\n",
                qPrintable(view), entries, total / entries / 1000.0, Window, first / Window / 1000.0, Window,
                last / Window / 1000.0, last / first, grown, lines, grown * 1048576.0 / lines);
    std::fflush(stdout);
    return 0;
}

int RunLookups(int entries)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    MainWindow form;
    form.show();
    for (int i = 0; i < entries; ++i) {
        const Entry e = MakeEntry(i);
        form.station.Log().Entry(e.stamp, e.message, e.colour);
    }
    QApplication::processEvents();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form.outputPanel->log);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    if (!text) {
        std::fprintf(stderr, "the log has no text interface\n");
        return 1;
    }
    const int count = text->characterCount();
    constexpr int Samples = 200;
    struct Lookup {
        const char* name;
        std::function<QString(int, int*, int*)> run;
    };
    std::vector<Lookup> lookups;
    const std::pair<const char*, QAccessible::TextBoundaryType> boundaries[] = {
        {"char", QAccessible::CharBoundary}, {"word", QAccessible::WordBoundary}, {"line", QAccessible::LineBoundary}};
    for (const auto& [name, type] : boundaries) {
        lookups.push_back({name, [text, type](int o, int* s, int* e) { return text->textAtOffset(o, type, s, e); }});
        lookups.push_back(
            {name, [text, type](int o, int* s, int* e) { return text->textBeforeOffset(o, type, s, e); }});
        lookups.push_back({name, [text, type](int o, int* s, int* e) { return text->textAfterOffset(o, type, s, e); }});
    }
    lookups.push_back({"count", [text](int, int* s, int* e) {
                           *s = *e = 0;
                           return QString::number(text->characterCount());
                       }});
    lookups.push_back({"text", [text](int o, int* s, int* e) {
                           *s = o;
                           *e = std::min(o + 80, text->characterCount());
                           return text->text(*s, *e);
                       }});
    const char* const kinds[] = {"at", "before", "after"};
    std::printf("lookups over %d lines, %d characters, %d offsets each:\n", form.outputPanel->log->LineCount(), count,
                Samples);
    for (size_t k = 0; k < lookups.size(); ++k) {
        double total = 0, slowest = 0;
        int slowestAt = 0;
        qsizetype sink = 0;
        for (int i = 0; i < Samples; ++i) {
            // Spread over the log, the last offsets at its very end.
            const int offset = int(qint64(count) * i / (Samples - 1));
            // The best of a few runs: a busy machine's pauses are not the lookup's.
            double ns = 0;
            for (int run = 0; run < 5; ++run) {
                int start = 0, end = 0;
                QElapsedTimer clock;
                clock.start();
                sink += lookups[k].run(offset, &start, &end).size();
                const double elapsed = double(clock.nsecsElapsed());
                ns = run == 0 ? elapsed : std::min(ns, elapsed);
            }
            total += ns;
            if (ns > slowest) {
                slowest = ns;
                slowestAt = offset;
            }
        }
        const QString label = k < 9
            ? QStringLiteral("%1 %2").arg(QLatin1String(kinds[k % 3]), QLatin1String(lookups[k].name))
            : QLatin1String(lookups[k].name);
        std::printf("  %-12s mean %9.1f us, slowest %9.1f us at offset %d (%lld)\n", qPrintable(label),
                    total / Samples / 1000.0, slowest / 1000.0, slowestAt, qlonglong(sink % 10));
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--view"))
        return RunView(args[2], args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("--lookups"))
        return RunLookups(args[2].toInt());

    const int entries = args.size() >= 2 ? args[1].toInt() : 300000;
    const QStringList runs[] = {{QStringLiteral("--view"), QStringLiteral("log")},
                                {QStringLiteral("--view"), QStringLiteral("plain")},
                                {QStringLiteral("--lookups")}};
    for (const QStringList& run : runs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), run + QStringList{QString::number(entries)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "the %s run failed\n", qPrintable(run.join(QLatin1Char(' '))));
            return 1;
        }
    }
    return 0;
}
