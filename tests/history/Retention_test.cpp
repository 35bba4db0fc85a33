// How long the history keeps its rows: the key history_days of [form], as the operator
// writes it, and the moment before which rows go.
#include "config/IniFile.h"
#include "history/Retention.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class RetentionTest : public QObject {
    Q_OBJECT
private slots:
    void days_data();
    void days();
    void readFromTheConfigFile_data();
    void readFromTheConfigFile();
    void cutoff_data();
    void cutoff();
};

void RetentionTest::days_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::newRow("absent") << "" << 90;
    QTest::newRow("a number") << "30" << 30;
    QTest::newRow("keep everything") << "0" << 0;
    QTest::newRow("one day") << "1" << 1;
    // The 0x prefix is honoured: 0x10 is 16 days, not 10 and not the default.
    QTest::newRow("hexadecimal as elsewhere in the file") << "0x10" << 16;
    QTest::newRow("a word") << "thirty" << 90;
    // The whole text has to be a number. Leading digits alone do not count, so this gives 90 and
    // not 30.
    QTest::newRow("a number with a unit") << "30d" << 90;
    // A negative number falls back to 90 days; it is not taken as 0, which would keep everything.
    QTest::newRow("negative") << "-5" << 90;
    QTest::newRow("too large for a number") << "99999999999" << 90;
}

void RetentionTest::days()
{
    QFETCH(QString, text);
    QFETCH(int, days);
    QCOMPARE(HistoryDays(text), days);
}

void RetentionTest::readFromTheConfigFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("days");
    QTest::newRow("key in [form]") << QByteArray("[form]\ncaption=x\nhistory_days = 7\n[node_info1]\n") << 7;
    QTest::newRow("key in another letter case") << QByteArray("[Form]\nHistory_Days=14\n") << 14;
    QTest::newRow("no key") << QByteArray("[form]\ncaption=x\n") << 90;
    QTest::newRow("key of a node section only") << QByteArray("[form]\n[node_info1]\nhistory_days=5\n") << 90;
    QTest::newRow("keep everything") << QByteArray("[form]\nhistory_days=0\n") << 0;
}

void RetentionTest::readFromTheConfigFile()
{
    QFETCH(QByteArray, config);
    QFETCH(int, days);
    // The folder and the file in it are removed when dir goes out of scope, so each row starts
    // with a fresh file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    QCOMPARE(HistoryDays(IniFile(path)), days);
    // Reading it writes nothing.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so that rewritten blanks, letter case or line ends would show as
    // well.
    QCOMPARE(file.readAll(), config);
}

void RetentionTest::cutoff_data()
{
    constexpr qint64 Day = 24 * 60 * 60 * 1000;
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<qint64>("cutoff");
    QTest::newRow("90 days") << 90 << qint64(100 * Day) << true << qint64(10 * Day);
    // The cutoff keeps the time of day: 5 days and 7 ms less one day is 4 days and 7 ms, not
    // rounded to a midnight.
    QTest::newRow("one day") << 1 << qint64(5 * Day + 7) << true << qint64(4 * Day + 7);
    // Keeping everything is told by an empty result. The cutoff column is not looked at here,
    // since 0 would itself be a valid moment.
    QTest::newRow("keep everything") << 0 << qint64(100 * Day) << false << qint64(0);
    // 1 day less 100,000 days is -99,999 days, a moment before 1970. In milliseconds it needs 64
    // bits; in 32 it would overflow.
    QTest::newRow("longer than the clock has run") << 100000 << qint64(Day) << true << qint64(-99999 * Day);
}

void RetentionTest::cutoff()
{
    QFETCH(int, days);
    QFETCH(qint64, now);
    QFETCH(bool, deletes);
    QFETCH(qint64, cutoff);
    const std::optional<qint64> result = RetentionCutoff(days, now);
    QCOMPARE(result.has_value(), deletes);
    if (deletes)
        QCOMPARE(*result, cutoff);
}

QTEST_APPLESS_MAIN(RetentionTest)
#include "Retention_test.moc"
