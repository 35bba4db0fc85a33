#include "history/HistoryStore.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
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

HistoryStore::HistoryStore(QObject* parent) : QObject(parent)
{
    static std::atomic<int> stores{0};
    connection_ = QStringLiteral("history-%1").arg(++stores);
    // Rows recorded outside a tick or a block read are written once the handler that
    // recorded them has returned.
    flush_.setSingleShot(true);
    flush_.setInterval(0);
    connect(&flush_, &QTimer::timeout, this, [this] { Commit(); });
}

HistoryStore::~HistoryStore()
{
    // Nobody is told any more: the station is going away.
    blockSignals(true);
    Commit();
    Close();
}

bool HistoryStore::Open(const QString& workingFolder)
{
    return Finish(OpenDatabase(workingFolder));
}

bool HistoryStore::OpenDatabase(const QString& workingFolder)
{
    Close();
    error_.clear();
    const QDir dir(workingFolder);
    path_ = QDir::toNativeSeparators(dir.filePath(FolderName() + QLatin1Char('/') + FileName()));
    if (!dir.mkpath(FolderName()))
        return Fail(QStringLiteral("cannot make the folder %1")
                        .arg(QDir::toNativeSeparators(dir.filePath(FolderName()))));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path_);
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
            return Fail(Reason(mode.lastError()));
        if (!mode.next() || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return Fail(QStringLiteral("the database cannot use a write-ahead log"));
    }
    // Each commit reaches the disk before the tick goes on: a power cut keeps it. The
    // log file is cut back after the checkpoints that a large deletion causes.
    if (!Exec(QStringLiteral("PRAGMA synchronous=FULL")) || !Exec(QStringLiteral("PRAGMA journal_size_limit=16777216"))
        || !CreateSchema())
        return false;

    QSqlQuery nodes(QSqlDatabase::database(connection_, false));
    nodes.setForwardOnly(true);
    if (!nodes.exec(QStringLiteral("SELECT id, section, name, slave, register FROM nodes")))
        return Fail(Reason(nodes.lastError()));
    while (nodes.next())
        nodeIds_.insert(NodeHashKey(nodes.value(1).toString(), nodes.value(2).toString(),
                                    quint16(nodes.value(3).toUInt()), quint16(nodes.value(4).toUInt())),
                        nodes.value(0).toLongLong());
    return true;
}

bool HistoryStore::CreateSchema()
{
    // Taking the write lock here, in a transaction, is what keeps a second station out
    // from the start.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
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

bool HistoryStore::Exec(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement))
        return Fail(Reason(query.lastError()));
    return true;
}

void HistoryStore::Record(const HistoryRead& read)
{
    if (!open_)
        return;
    reads_.push_back(read);
    if (!flush_.isActive())
        flush_.start();
}

void HistoryStore::Record(const HistoryLine& line)
{
    if (!open_)
        return;
    lines_.push_back(line);
    if (!flush_.isActive())
        flush_.start();
}

std::optional<qint64> HistoryStore::NodeId(const HistoryRead& read)
{
    const QString key = NodeHashKey(read.section, read.nodeName, read.slave, read.reg);
    if (const auto found = nodeIds_.constFind(key); found != nodeIds_.constEnd())
        return *found;
    QSqlQuery insert(QSqlDatabase::database(connection_, false));
    insert.prepare(QStringLiteral("INSERT INTO nodes(section, name, slave, register) VALUES(?, ?, ?, ?)"));
    insert.addBindValue(read.section);
    insert.addBindValue(read.nodeName);
    insert.addBindValue(read.slave);
    insert.addBindValue(read.reg);
    if (!insert.exec()) {
        Fail(Reason(insert.lastError()));
        return std::nullopt;
    }
    const qint64 id = insert.lastInsertId().toLongLong();
    nodeIds_.insert(key, id);
    return id;
}

bool HistoryStore::Commit()
{
    return Finish(CommitRows());
}

bool HistoryStore::CommitRows()
{
    flush_.stop();
    if (!open_) {
        reads_.clear();
        lines_.clear();
        return false;
    }
    if (reads_.empty() && lines_.empty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction())
        return Fail(Reason(db.lastError()));
    {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO reads(time, node, value, verdict) VALUES(?, ?, ?, ?)"));
        for (const HistoryRead& read : reads_) {
            const std::optional<qint64> node = NodeId(read);
            if (!node)
                return false;
            insert.bindValue(0, read.time);
            insert.bindValue(1, *node);
            insert.bindValue(2, read.value ? QVariant(uint(*read.value)) : QVariant(QMetaType::fromType<uint>()));
            insert.bindValue(3, read.verdict);
            if (!insert.exec())
                return Fail(Reason(insert.lastError()));
        }
    }
    {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO log(time, colour, line) VALUES(?, ?, ?)"));
        for (const HistoryLine& line : lines_) {
            insert.bindValue(0, line.time);
            insert.bindValue(1, uint(line.colour));
            insert.bindValue(2, line.text);
            if (!insert.exec())
                return Fail(Reason(insert.lastError()));
        }
    }
    if (!db.commit())
        return Fail(Reason(db.lastError()));
    const QList<HistoryRead> written(reads_.begin(), reads_.end());
    reads_.clear();
    lines_.clear();
    if (!written.isEmpty())
        emit ReadsCommitted(written);
    return true;
}

bool HistoryStore::DeleteBefore(qint64 cutoff)
{
    return Finish(DeleteRows(cutoff));
}

bool HistoryStore::DeleteRows(qint64 cutoff)
{
    if (!open_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction())
        return Fail(Reason(db.lastError()));
    {
        // Node by node, along the index, so that the daily deletion does not read the
        // whole table.
        QSqlQuery reads(db);
        reads.prepare(QStringLiteral("DELETE FROM reads WHERE node = ? AND time < ?"));
        for (const qint64 node : std::as_const(nodeIds_)) {
            reads.bindValue(0, node);
            reads.bindValue(1, cutoff);
            if (!reads.exec())
                return Fail(Reason(reads.lastError()));
        }
        QSqlQuery lines(db);
        lines.prepare(QStringLiteral("DELETE FROM log WHERE time < ?"));
        lines.addBindValue(cutoff);
        if (!lines.exec())
            return Fail(Reason(lines.lastError()));
    }
    if (!db.commit())
        return Fail(Reason(db.lastError()));
    return true;
}

QList<qint64> HistoryStore::NodeIds(const NodeKey& key)
{
    QList<qint64> ids;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT id FROM nodes WHERE section = ? AND slave = ? AND register = ?"));
    query.addBindValue(key.section);
    query.addBindValue(key.slave);
    query.addBindValue(key.reg);
    if (!query.exec()) {
        Fail(Reason(query.lastError()));
        return ids;
    }
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

std::vector<TrendPoint> HistoryStore::Points(const NodeKey& key, qint64 from, qint64 to)
{
    std::vector<TrendPoint> points = QueryPoints(key, from, to);
    if (!Finish(true))
        points.clear();
    return points;
}

std::vector<TrendPoint> HistoryStore::QueryPoints(const NodeKey& key, qint64 from, qint64 to)
{
    std::vector<TrendPoint> points;
    if (!open_)
        return points;
    const QList<qint64> ids = NodeIds(key);
    if (ids.isEmpty())
        return points;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    // The kind is worked out by the database, so that no verdict text is fetched.
    query.prepare(QStringLiteral("SELECT time, value, CASE WHEN value IS NULL THEN 3 WHEN verdict = 'normal' THEN 0 "
                                 "WHEN verdict = 'alarm' THEN 1 ELSE 2 END FROM reads "
                                 "WHERE node IN (%1) AND time BETWEEN ? AND ? ORDER BY time, rowid")
                      .arg(Placeholders(ids.size())));
    for (const qint64 id : ids)
        query.addBindValue(id);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        Fail(Reason(query.lastError()));
        return points;
    }
    while (query.next())
        points.push_back({query.value(0).toLongLong(), quint16(query.value(1).toUInt()),
                          TrendKind(query.value(2).toInt())});
    if (query.lastError().isValid())
        Fail(Reason(query.lastError()));
    return points;
}

bool HistoryStore::Reads(const NodeKey& key, qint64 from, qint64 to,
                         const std::function<void(const HistoryRead&)>& each)
{
    return Finish(QueryReads(key, from, to, each));
}

bool HistoryStore::QueryReads(const NodeKey& key, qint64 from, qint64 to,
                              const std::function<void(const HistoryRead&)>& each)
{
    if (!open_)
        return false;
    const QList<qint64> ids = NodeIds(key);
    if (failed_)
        return false;
    if (ids.isEmpty())
        return true;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT r.time, n.section, n.name, n.slave, n.register, r.value, r.verdict "
                                 "FROM reads r JOIN nodes n ON n.id = r.node "
                                 "WHERE r.node IN (%1) AND r.time BETWEEN ? AND ? ORDER BY r.time, r.rowid")
                      .arg(Placeholders(ids.size())));
    for (const qint64 id : ids)
        query.addBindValue(id);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return Fail(Reason(query.lastError()));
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
        return Fail(Reason(query.lastError()));
    return true;
}

std::vector<HistoryLine> HistoryStore::Lines(qint64 from, qint64 to)
{
    std::vector<HistoryLine> lines = QueryLines(from, to);
    if (!Finish(true))
        lines.clear();
    return lines;
}

std::vector<HistoryLine> HistoryStore::QueryLines(qint64 from, qint64 to)
{
    std::vector<HistoryLine> lines;
    if (!open_)
        return lines;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time, colour, line FROM log WHERE time BETWEEN ? AND ? ORDER BY rowid"));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        Fail(Reason(query.lastError()));
        return lines;
    }
    while (query.next())
        lines.push_back({query.value(0).toLongLong(), query.value(2).toString(), QRgb(query.value(1).toUInt())});
    return lines;
}

bool HistoryStore::Fail(const QString& reason)
{
    // The first failure is the one that tells.
    if (!failed_) {
        failed_ = true;
        error_ = reason.isEmpty() ? QStringLiteral("unknown database error") : reason;
    }
    return false;
}

bool HistoryStore::Finish(bool ok)
{
    if (!failed_)
        return ok;
    // Called once every query of the failed call is gone, so the connection closes cleanly.
    failed_ = false;
    Close();
    emit Unavailable(error_);
    return false;
}

void HistoryStore::Close()
{
    flush_.stop();
    reads_.clear();
    lines_.clear();
    nodeIds_.clear();
    open_ = false;
    if (QSqlDatabase::contains(connection_)) {
        // Closing with a transaction open rolls it back.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}
