// The alarm journal in the history: transitions kept in order with every column, read
// back after the file is opened again, deleted with the reads past the retention, and
// readable by other programs with plain SQL.
#include "history/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Sends five alarm transitions through a HistoryStore and checks them in three ways: by the
// store's own query, by plain SQL on a separate SQLite connection, and by a second store on the
// same folder. The scopes carry the order, since the first store and then the reader are closed
// before the next step opens the file. The last step deletes what is older than 3000 and counts
// what stays.
constexpr qint64 All = std::numeric_limits<qint64>::max();

HistoryAlarm Row(qint64 time, const char* transition, std::optional<double> value, const char* user = "")
{
    return {time,  QStringLiteral("node_info2"), QStringLiteral("锅炉温度"), false, QString::fromLatin1(transition),
            value, QStringLiteral("critical"),   QString::fromLatin1(user)};
}

} // namespace

class AlarmJournalTest : public QObject {
    Q_OBJECT
private slots:
    void keptReopenedAndDeleted();
};

void AlarmJournalTest::keptReopenedAndDeleted()
{
    QTemporaryDir dir;
    const std::vector<HistoryAlarm> rows{Row(1000, "raised", -20.5), Row(2000, "acknowledged", -20.5, "anna"),
                                         Row(3000, "cleared", 4), Row(4000, "shelved", std::nullopt, "ben")};
    {
        HistoryStore store;
        QVERIFY(store.Open(dir.path()));
        for (const HistoryAlarm& row : rows)
            store.Record(row);
        // Its time lies between rows[2] and rows[3], yet it is expected last: the journal comes
        // back in the order of recording, not of time.
        HistoryAlarm communication = Row(3500, "raised", std::nullopt);
        communication.communication = true;
        store.Record(communication);
        QVERIFY(store.Commit());
        const std::vector<HistoryAlarm> read = store.Alarms(0, All);
        QCOMPARE(read.size(), size_t(5));
        QCOMPARE(read[0], rows[0]);
        QCOMPARE(read[1], rows[1]);
        QCOMPARE(read[2], rows[2]);
        QCOMPARE(read[3], rows[3]);
        QCOMPARE(read[4], communication);
        // Both ends of the range count: 2000 and 3000 are found, 1000, 3500 and 4000 are not.
        QCOMPARE(store.Alarms(1500, 3000).size(), size_t(2));
    }
    {
        // Another program reads the journal with SQL alone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(dir.filePath(QStringLiteral("history/history.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("select name, transition, value, user from alarm_journal order by time")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("锅炉温度"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("raised"));
        QCOMPARE(query.value(2).toDouble(), -20.5);
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, so this
    // stands after the block that holds them.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    HistoryStore store;
    QVERIFY(store.Open(dir.path()));
    QCOMPARE(store.Alarms(0, All).size(), size_t(5));
    // Past the retention like the reads.
    store.DeleteBefore(3000);
    QVERIFY(store.Sync());
    const std::vector<HistoryAlarm> kept = store.Alarms(0, All);
    // The row exactly at 3000 stays, with those at 4000 and 3500.
    QCOMPARE(kept.size(), size_t(3));
    QCOMPARE(kept.front(), rows[2]);
}

QTEST_GUILESS_MAIN(AlarmJournalTest)
#include "AlarmJournal_test.moc"
