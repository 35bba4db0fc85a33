// The event log on standard error for the journal: each colour's priority, an entry's
// stamp and message on one line, plain lines alone, the stamps of every form and locale
// recognised, control characters escaped, UTF-8, and whole lines written at once.
#include "polling/LogColours.h"
#include "polling/Stamp.h"
#include "service/JournalLine.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Lines = QList<std::pair<QString, QColor>>;

// What a JournalLog writes for `lines`, its held stamp flushed at the end.
QByteArray Written(const Lines& lines)
{
    FILE* file = std::tmpfile();
    if (!file)
        qFatal("no temporary file");
    {
        JournalLog log(file);
        for (const auto& [text, colour] : lines)
            log.Line(text, colour);
    }
    std::rewind(file);
    QByteArray out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, qsizetype(n));
    std::fclose(file);
    return out;
}

const QString kRead = FormatStamp(StampForm::Read, QStringLiteral("1/2/26"), QStringLiteral("12:34:56"));
const QString kFailed = FormatStamp(StampForm::Failed, QStringLiteral("1/2/26"), QStringLiteral("12:34:57"));
const QString kFrame = FormatStamp(StampForm::Frame, QStringLiteral("1/2/26"), QStringLiteral("12:34:58"));

} // namespace

Q_DECLARE_METATYPE(Lines)

class JournalLineTest : public QObject {
    Q_OBJECT
private slots:
    void priority_data();
    void priority();
    void line_data();
    void line();
    void stampForms_data();
    void stampForms();
    void log_data();
    void log();
    void wholeLinesThroughAPipe();
};

void JournalLineTest::priority_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("priority");
    QTest::newRow("maroon: a failed read") << LogColour::Maroon << 3;
    QTest::newRow("red: in alarm") << LogColour::Red << 4;
    QTest::newRow("green: a good read") << LogColour::Green << 6;
    QTest::newRow("black: stamps and plain lines") << LogColour::Black << 6;
    QTest::newRow("maroon, half transparent") << QColor(0x80, 0, 0, 0x80) << 3;
    QTest::newRow("no colour") << QColor() << 6;
    QTest::newRow("blue") << QColor(Qt::blue) << 6;
    QTest::newRow("almost red") << QColor(0xFE, 0, 0) << 6;
}

void JournalLineTest::priority()
{
    QFETCH(QColor, colour);
    QFETCH(int, priority);
    QCOMPARE(JournalPriority(colour), priority);
}

void JournalLineTest::line_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << "Run started" << LogColour::Black << QByteArray("<6>Run started\n");
    QTest::newRow("alarm") << "Tank 1 level 98.0 upper limit 95.0" << LogColour::Red
                           << QByteArray("<4>Tank 1 level 98.0 upper limit 95.0\n");
    QTest::newRow("failure") << "Node 3 no answer" << LogColour::Maroon << QByteArray("<3>Node 3 no answer\n");
    QTest::newRow("empty") << "" << LogColour::Black << QByteArray("<6>\n");
    QTest::newRow("newline inside") << "Tank\nA" << LogColour::Green << QByteArray("<6>Tank\\nA\n");
    QTest::newRow("carriage return") << "Tank A\r\n" << LogColour::Green << QByteArray("<6>Tank A\\r\\n\n");
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << LogColour::Black
                         << QByteArray("<6>a\\x00b\n");
    QTest::newRow("escape sequence") << "\x1b[31mred" << LogColour::Black << QByteArray("<6>\\x1b[31mred\n");
    QTest::newRow("DEL and NEL") << QString(QStringLiteral("a\x7f") + QChar(0x85)) << LogColour::Black
                                 << QByteArray("<6>a\\x7f\\x85\n");
    QTest::newRow("tab kept") << "a\tb" << LogColour::Black << QByteArray("<6>a\tb\n");
    QTest::newRow("backslash kept") << "C:\\plant" << LogColour::Black << QByteArray("<6>C:\\plant\n");
    QTest::newRow("a priority of its own stays text")
        << "<7>node name" << LogColour::Red << QByteArray("<4><7>node name\n");
    QTest::newRow("UTF-8") << QString::fromUtf8("Überdruck 水位 \xF0\x9F\x9A\xB0 לחץ") << LogColour::Red
                           << QByteArray("<4>\xC3\x9C"
                                         "berdruck \xE6\xB0\xB4\xE4\xBD\x8D \xF0\x9F\x9A\xB0 "
                                         "\xD7\x9C\xD7\x97\xD7\xA5\n");
}

void JournalLineTest::line()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(QByteArray, line);
    QCOMPARE(JournalLine(text, colour), line);
}

void JournalLineTest::stampForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stamp");
    // The stamps as the log makes them, in the short date formats of a few locales and
    // with the time separators they use.
    const QDate date(2026, 1, 2);
    const char* locales[] = {"en_US", "de_DE", "hu_HU", "zh_CN", "ja_JP", "he_IL", "ar_EG", "fi_FI", "C"};
    for (const char* name : locales) {
        const QString day = QLocale(QString::fromLatin1(name)).toString(date, QLocale::ShortFormat);
        for (const QString& time : {QStringLiteral("23:59:07"), QStringLiteral("23.59.07")}) {
            const QByteArray row = QByteArray(name) + ' ' + time.toLatin1();
            QTest::newRow((row + " read").constData()) << FormatStamp(StampForm::Read, day, time) << true;
            QTest::newRow((row + " failed").constData()) << FormatStamp(StampForm::Failed, day, time) << true;
            QTest::newRow((row + " frame").constData()) << FormatStamp(StampForm::Frame, day, time) << true;
        }
    }
    QTest::newRow("plain line") << "Run started" << false;
    QTest::newRow("plain line ending in a time") << "Autostart at 12:00:00" << false;
    QTest::newRow("a time alone") << "12:00:00" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("read, one space") << "1/2/26 12:00:00" << false;
    QTest::newRow("frame, two spaces") << "[1/2/26  12:00:00]" << true; // a failed stamp without its indent
    QTest::newRow("failed, no bracket") << "  [1/2/26  12:00:00" << false;
    QTest::newRow("frame, no bracket") << "[1/2/26 12:00:00" << false;
    QTest::newRow("text after the time") << "1/2/26  12:00:00 Node 1" << false;
    QTest::newRow("short time") << "1/2/26  12:00" << false;
}

void JournalLineTest::stampForms()
{
    QFETCH(QString, text);
    QFETCH(bool, stamp);
    QCOMPARE(JournalLog::IsStamp(text), stamp);
}

void JournalLineTest::log_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("written");
    const QColor black = LogColour::Black;
    const QByteArray read = kRead.toUtf8();
    const QByteArray failed = kFailed.toUtf8();
    const QByteArray frame = kFrame.toUtf8();
    QTest::newRow("nothing") << Lines{} << QByteArray();
    QTest::newRow("read") << Lines{{kRead, black}, {"Node 1 value 12.5", LogColour::Green}}
                          << "<6>" + read + " Node 1 value 12.5\n";
    QTest::newRow("alarm") << Lines{{kRead, black}, {"Node 1 value 99.0 in alarm", LogColour::Red}}
                           << "<4>" + read + " Node 1 value 99.0 in alarm\n";
    QTest::newRow("failed read") << Lines{{kFailed, black}, {"Node 2 no answer", LogColour::Maroon}}
                                 << "<3>" + failed + " Node 2 no answer\n";
    QTest::newRow("pushed frame") << Lines{{kFrame, black}, {"Frame from device 7", LogColour::Green}}
                                  << "<6>" + frame + " Frame from device 7\n";
    QTest::newRow("entry with a black message")
        << Lines{{kRead, black}, {"Run ended", black}} << "<6>" + read + " Run ended\n";
    QTest::newRow("plain lines alone") << Lines{{"Run started", black}, {"Autostart: ttyUSB0 is open", black}}
                                       << QByteArray("<6>Run started\n<6>Autostart: ttyUSB0 is open\n");
    QTest::newRow("plain, entry, plain") << Lines{{"Run started", black},
                                                  {kRead, black},
                                                  {"Node 1 value 1", LogColour::Green},
                                                  {"Run ended", black}}
                                         << "<6>Run started\n<6>" + read + " Node 1 value 1\n<6>Run ended\n";
    QTest::newRow("entries in a row") << Lines{{kRead, black},   {"Node 1 value 1", LogColour::Green},
                                               {kFailed, black}, {"Node 2 no answer", LogColour::Maroon},
                                               {kRead, black},   {"Node 3 in alarm", LogColour::Red}}
                                      << "<6>" + read + " Node 1 value 1\n<3>" + failed + " Node 2 no answer\n<4>"
            + read + " Node 3 in alarm\n";
    QTest::newRow("two stamps in a row: the first alone")
        << Lines{{kRead, black}, {kFailed, black}, {"Node 2 no answer", LogColour::Maroon}}
        << "<6>" + read + "\n<3>" + failed + " Node 2 no answer\n";
    QTest::newRow("a stamp last: written at the end")
        << Lines{{"Run started", black}, {kRead, black}} << "<6>Run started\n<6>" + read + "\n";
    QTest::newRow("a red line in a stamp's form is a message")
        << Lines{{kRead, LogColour::Red}, {"Run ended", black}} << "<4>" + read + "\n<6>Run ended\n";
    QTest::newRow("message with a line break")
        << Lines{{kRead, black}, {"Tank\nA in alarm", LogColour::Red}} << "<4>" + read + " Tank\\nA in alarm\n";
    QTest::newRow("message in UTF-8") << Lines{{kRead, black}, {QString::fromUtf8("水位 Überlauf"), LogColour::Red}}
                                      << "<4>" + read
            + " \xE6\xB0\xB4\xE4\xBD\x8D \xC3\x9C"
              "berlauf\n";
    const QString hungarian = FormatStamp(
        StampForm::Read, QLocale(QStringLiteral("hu_HU")).toString(QDate(2026, 1, 2), QLocale::ShortFormat),
        QStringLiteral("08:00:00"));
    QTest::newRow("a date with spaces") << Lines{{hungarian, black}, {"Node 1 value 1", LogColour::Green}}
                                        << "<6>" + hungarian.toUtf8() + " Node 1 value 1\n";
}

void JournalLineTest::log()
{
    QFETCH(Lines, lines);
    QFETCH(QByteArray, written);
    QCOMPARE(Written(lines), written);
}

void JournalLineTest::wholeLinesThroughAPipe()
{
    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    FILE* out = ::fdopen(ends[1], "w");
    QVERIFY(out);
    const auto available = [&] {
        QByteArray got;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, n);
        return got;
    };
    {
        JournalLog log(out);
        log.Line(QStringLiteral("Run started"), LogColour::Black);
        // Each line is in the pipe as soon as it is complete, not when a buffer fills.
        QCOMPARE(available(), QByteArray("<6>Run started\n"));
        log.Line(kFailed, LogColour::Black);
        // The stamp waits for its message.
        QCOMPARE(available(), QByteArray());
        log.Line(QStringLiteral("Node 2 no answer"), LogColour::Maroon);
        QCOMPARE(available(), "<3>" + kFailed.toUtf8() + " Node 2 no answer\n");
        log.Line(kRead, LogColour::Black);
        QCOMPARE(available(), QByteArray());
        log.Flush();
        QCOMPARE(available(), "<6>" + kRead.toUtf8() + "\n");
        log.Flush();
        QCOMPARE(available(), QByteArray());
    }
    std::fclose(out);
    ::close(ends[0]);
}

QTEST_APPLESS_MAIN(JournalLineTest)
#include "JournalLine_test.moc"
