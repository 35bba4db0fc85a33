#include "history/HistoryWriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>
#include <atomic>

namespace {

QString Reason(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.driverText() : text;
}

QString NodeHashKey(const QString& section, const QString& name, quint16 slave, quint16 reg)
{
    return section + QChar(0x1F) + name + QChar(0x1F) + QString::number(slave) + QChar(0x1F) + QString::number(reg);
}

// "?,?,?" for n values.
QString Placeholders(qsizetype n)
{
    QString text;
    for (qsizetype i = 0; i < n; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

} // namespace

HistoryWriter::HistoryWriter()
{
    static std::atomic<int> writers{0};
    connection_ = QStringLiteral("history-%1").arg(++writers);
}

HistoryWriter::~HistoryWriter()
{
    Close();
}

QString HistoryWriter::Open(const QString& path)
{
    return Finish(OpenDatabase(path));
}

bool HistoryWriter::OpenDatabase(const QString& path)
{
    Close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        // A second station is told at once instead of waiting for a lock it never gets.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            return Fail(Reason(db.lastError()));
    }
    open_ = true;
    // Exclusive before WAL: the lock is kept from the first write to the close, and the
    // WAL index lives in this process's memory instead of a shared file.
    if (!Exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")))
        return false;
    {
        QSqlQuery mode(QSqlDatabase::database(connection_, false));
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return Fail(mode);
        if (!mode.next() || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return Fail(QStringLiteral("the database cannot use a write-ahead log"));
    }
    // The log file is cut back after the checkpoints that a large deletion causes.
    if (!Exec(QStringLiteral("PRAGMA synchronous=FULL")) || !Exec(QStringLiteral("PRAGMA journal_size_limit=16777216"))
        || !CreateSchema())
        return false;

    QSqlQuery nodes(QSqlDatabase::database(connection_, false));
    nodes.setForwardOnly(true);
    if (!nodes.exec(QStringLiteral("SELECT id, section, name, slave, register FROM nodes")))
        return Fail(nodes);
    while (nodes.next())
        nodeIds_.insert(NodeHashKey(nodes.value(1).toString(), nodes.value(2).toString(),
                                    quint16(nodes.value(3).toUInt()), quint16(nodes.value(4).toUInt())),
                        nodes.value(0).toLongLong());
    return true;
}

bool HistoryWriter::CreateSchema()
{
    // Taking the write lock here, in a transaction, is what keeps a second station out
    // from the start.
    if (!Exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const bool made = Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS nodes("
                                          "id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
                                          "slave INTEGER NOT NULL, register INTEGER NOT NULL, "
                                          "UNIQUE(section, name, slave, register))"))
        // value is NULL for a failed read.
        && Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reads("
                               "time INTEGER NOT NULL, node INTEGER NOT NULL REFERENCES nodes(id), "
                               "value INTEGER, verdict TEXT NOT NULL)"))
        && Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS reads_by_node ON reads(node, time)"))
        && Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS log("
                               "time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)"))
        && Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS log_by_time ON log(time)"))
        && Exec(QStringLiteral("PRAGMA user_version=1"));
    return made && Exec(QStringLiteral("COMMIT"));
}

bool HistoryWriter::Exec(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement))
        return Fail(query);
    return true;
}

QSqlQuery& HistoryWriter::Prepared(std::optional<QSqlQuery>& query, const QString& statement)
{
    if (!query) {
        query.emplace(QSqlDatabase::database(connection_, false));
        if (!query->prepare(statement))
            Fail(*query);
    }
    return *query;
}

std::optional<qint64> HistoryWriter::NodeId(const HistoryRead& read)
{
    const QString key = NodeHashKey(read.section, read.nodeName, read.slave, read.reg);
    if (const auto found = nodeIds_.constFind(key); found != nodeIds_.constEnd())
        return *found;
    QSqlQuery& insert = Prepared(
        insertNode_, QStringLiteral("INSERT INTO nodes(section, name, slave, register) VALUES(?, ?, ?, ?)"));
    insert.bindValue(0, read.section);
    insert.bindValue(1, read.nodeName);
    insert.bindValue(2, read.slave);
    insert.bindValue(3, read.reg);
    if (failed_ || !insert.exec()) {
        Fail(insert);
        return std::nullopt;
    }
    const qint64 id = insert.lastInsertId().toLongLong();
    nodeIds_.insert(key, id);
    return id;
}

QString HistoryWriter::Write(const QList<HistoryRead>& reads, const QList<HistoryLine>& lines)
{
    return Finish(WriteRows(reads, lines));
}

bool HistoryWriter::WriteRows(const QList<HistoryRead>& reads, const QList<HistoryLine>& lines)
{
    if (!open_)
        return Fail(error_);
    QSqlQuery& begin = Prepared(begin_, QStringLiteral("BEGIN"));
    if (failed_ || !begin.exec())
        return Fail(begin);
    QSqlQuery& insertRead =
        Prepared(insertRead_, QStringLiteral("INSERT INTO reads(time, node, value, verdict) VALUES(?, ?, ?, ?)"));
    for (const HistoryRead& read : reads) {
        const std::optional<qint64> node = NodeId(read);
        if (!node)
            return false;
        insertRead.bindValue(0, read.time);
        insertRead.bindValue(1, *node);
        insertRead.bindValue(2, read.value ? QVariant(uint(*read.value)) : QVariant(QMetaType::fromType<uint>()));
        insertRead.bindValue(3, read.verdict);
        if (failed_ || !insertRead.exec())
            return Fail(insertRead);
    }
    QSqlQuery& insertLine = Prepared(insertLine_, QStringLiteral("INSERT INTO log(time, colour, line) VALUES(?, ?, ?)"));
    for (const HistoryLine& line : lines) {
        insertLine.bindValue(0, line.time);
        insertLine.bindValue(1, uint(line.colour));
        insertLine.bindValue(2, line.text);
        if (failed_ || !insertLine.exec())
            return Fail(insertLine);
    }
    QSqlQuery& commit = Prepared(commit_, QStringLiteral("COMMIT"));
    if (failed_ || !commit.exec())
        return Fail(commit);
    return true;
}

QString HistoryWriter::DeleteBefore(qint64 cutoff)
{
    return Finish(DeleteRows(cutoff));
}

bool HistoryWriter::DeleteRows(qint64 cutoff)
{
    if (!open_)
        return Fail(error_);
    if (!Exec(QStringLiteral("BEGIN")))
        return false;
    {
        // Node by node, along the index, so that the daily deletion does not read the
        // whole table.
        QSqlQuery reads(QSqlDatabase::database(connection_, false));
        reads.prepare(QStringLiteral("DELETE FROM reads WHERE node = ? AND time < ?"));
        for (const qint64 node : std::as_const(nodeIds_)) {
            reads.bindValue(0, node);
            reads.bindValue(1, cutoff);
            if (!reads.exec())
                return Fail(reads);
        }
        QSqlQuery lines(QSqlDatabase::database(connection_, false));
        lines.prepare(QStringLiteral("DELETE FROM log WHERE time < ?"));
        lines.addBindValue(cutoff);
        if (!lines.exec())
            return Fail(lines);
    }
    return Exec(QStringLiteral("COMMIT"));
}

std::optional<QList<qint64>> HistoryWriter::NodeIds(const NodeKey& key)
{
    QList<qint64> ids;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT id FROM nodes WHERE section = ? AND slave = ? AND register = ?"));
    query.addBindValue(key.section);
    query.addBindValue(key.slave);
    query.addBindValue(key.reg);
    if (!query.exec()) {
        Fail(query);
        return std::nullopt;
    }
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

bool HistoryWriter::SelectReads(QSqlQuery& query, const NodeKey& key, qint64 from, qint64 to, const QString& select)
{
    if (!open_)
        return Fail(error_);
    const std::optional<QList<qint64>> ids = NodeIds(key);
    if (!ids)
        return false;
    // A node never read: the query stays inactive and yields no rows.
    if (ids->isEmpty())
        return true;
    query.setForwardOnly(true);
    query.prepare(select.arg(Placeholders(ids->size())));
    for (const qint64 id : *ids)
        query.addBindValue(id);
    query.addBindValue(from);
    query.addBindValue(to);
    return query.exec() || Fail(query);
}

QString HistoryWriter::Points(const NodeKey& key, qint64 from, qint64 to, std::vector<TrendPoint>& points)
{
    return Finish(QueryPoints(key, from, to, points));
}

bool HistoryWriter::QueryPoints(const NodeKey& key, qint64 from, qint64 to, std::vector<TrendPoint>& points)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // One number per read: Qt SQL's cost is per value fetched, and a week of reads is
    // 604,800 rows. The time takes the upper 45 bits (ms since the epoch, good for a
    // thousand years), the value the next 16, the kind the lowest 2; the kind is worked
    // out by the database, so that no verdict text is fetched.
    if (!SelectReads(query, key, from, to,
                     QStringLiteral("SELECT (time << 18) | (coalesce(value, 0) << 2) | CASE WHEN value IS NULL THEN 3 "
                                    "WHEN verdict = 'normal' THEN 0 WHEN verdict = 'alarm' THEN 1 ELSE 2 END "
                                    "FROM reads WHERE node IN (%1) AND time BETWEEN ? AND ? ORDER BY time, rowid")))
        return false;
    while (query.next()) {
        const qint64 packed = query.value(0).toLongLong();
        points.push_back({packed >> 18, quint16((packed >> 2) & 0xFFFF), TrendKind(packed & 3)});
    }
    if (query.lastError().isValid())
        return Fail(query);
    // A week of reads is kept for as long as the trend is open: no room to spare.
    points.shrink_to_fit();
    return true;
}

QString HistoryWriter::Reads(const NodeKey& key, qint64 from, qint64 to,
                             const std::function<void(const HistoryRead&)>& each)
{
    return Finish(QueryReads(key, from, to, each));
}

bool HistoryWriter::QueryReads(const NodeKey& key, qint64 from, qint64 to,
                               const std::function<void(const HistoryRead&)>& each)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!SelectReads(query, key, from, to,
                     QStringLiteral("SELECT r.time, n.section, n.name, n.slave, n.register, r.value, r.verdict "
                                    "FROM reads r JOIN nodes n ON n.id = r.node "
                                    "WHERE r.node IN (%1) AND r.time BETWEEN ? AND ? ORDER BY r.time, r.rowid")))
        return false;
    HistoryRead read;
    while (query.next()) {
        read.time = query.value(0).toLongLong();
        read.section = query.value(1).toString();
        read.nodeName = query.value(2).toString();
        read.slave = quint16(query.value(3).toUInt());
        read.reg = quint16(query.value(4).toUInt());
        const QVariant value = query.value(5);
        read.value = value.isNull() ? std::nullopt : std::optional<quint16>(quint16(value.toUInt()));
        read.verdict = query.value(6).toString();
        each(read);
    }
    if (query.lastError().isValid())
        return Fail(query);
    return true;
}

QString HistoryWriter::Lines(qint64 from, qint64 to, std::vector<HistoryLine>& lines)
{
    return Finish(QueryLines(from, to, lines));
}

bool HistoryWriter::QueryLines(qint64 from, qint64 to, std::vector<HistoryLine>& lines)
{
    if (!open_)
        return Fail(error_);
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time, colour, line FROM log WHERE time BETWEEN ? AND ? ORDER BY rowid"));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return Fail(query);
    while (query.next())
        lines.push_back({query.value(0).toLongLong(), query.value(2).toString(), QRgb(query.value(1).toUInt())});
    return true;
}

bool HistoryWriter::Fail(const QString& reason)
{
    // The first failure is the one that tells.
    if (!failed_) {
        failed_ = true;
        error_ = reason.isEmpty() ? QStringLiteral("unknown database error") : reason;
    }
    return false;
}

bool HistoryWriter::Fail(const QSqlQuery& query)
{
    return Fail(Reason(query.lastError()));
}

QString HistoryWriter::Finish(bool ok)
{
    if (!failed_ && ok)
        return QString();
    const QString reason = failed_ ? error_ : QStringLiteral("unknown database error");
    failed_ = false;
    Close();
    error_ = reason;
    return reason;
}

void HistoryWriter::Close()
{
    begin_.reset();
    commit_.reset();
    insertRead_.reset();
    insertLine_.reset();
    insertNode_.reset();
    nodeIds_.clear();
    open_ = false;
    if (QSqlDatabase::contains(connection_)) {
        // Closing with a transaction open rolls it back.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}
