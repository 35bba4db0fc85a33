#include "history/HistoryWriter.h"

#include "history/Reduce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <sqlite3.h>
#include <thread>

namespace {

// The tables of this version. A read's two log lines are kept in its row, by their
// forms and by how many ms before the read they were written (lag; 0 since the third
// version, which records them with their read).
const char* const NodesTable =
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
    "slave INTEGER NOT NULL, register INTEGER NOT NULL, UNIQUE(section, name, slave, register))";
// Keyed by node and time, so that a trend reads one stretch of the table. value is NULL
// for a failed read, an integer for a plain register and whole numbers, else a real; raw
// holds the registers the value came from, big-endian, NULL where it says no more than
// the value (a plain register); seq is the number of the read's stamp line in the log's order, its
// message line the next.
const char* const ReadsTable =
    "CREATE TABLE reads(node INTEGER NOT NULL, time INTEGER NOT NULL, seq INTEGER NOT NULL, value INTEGER, "
    "verdict INTEGER NOT NULL, reason INTEGER, stamp INTEGER, stamp_lag INTEGER, message INTEGER, "
    "message_lag INTEGER, raw BLOB, PRIMARY KEY(node, time, seq)) WITHOUT ROWID";
// The forms of the log lines of reads (history/LineForm.h); separator is empty but for
// a stamp's.
const char* const FormsTable = "CREATE TABLE forms(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, head TEXT NOT NULL, "
                               "tail TEXT NOT NULL, colour INTEGER NOT NULL, separator TEXT NOT NULL, "
                               "shift INTEGER NOT NULL)";
const char* const Tables[] = {
    NodesTable,
    // Verdicts and reasons.
    "CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT NOT NULL UNIQUE)",
    FormsTable,
    ReadsTable,
    // The other log lines, by their number in the log's order.
    "CREATE TABLE IF NOT EXISTS log(time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS log_by_time ON log(time)",
    "CREATE TABLE state(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID",
};

// The alarm journal: every transition of a node's alarms. A table of its own that any
// version's file gains at its opening, so that no conversion is needed for it.
const char* const AlarmJournal[] = {
    "CREATE TABLE IF NOT EXISTS alarm_journal(time INTEGER NOT NULL, section TEXT NOT NULL, name TEXT NOT NULL, "
    "communication INTEGER NOT NULL, transition TEXT NOT NULL, value REAL, priority TEXT NOT NULL, "
    "user TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS alarm_journal_by_time ON alarm_journal(time)",
};

// For other programs: the reads with their names and words.
const char* const ReadRowsView =
    "CREATE VIEW read_rows AS SELECT r.time AS time, n.section AS section, n.name AS name, n.slave AS slave, "
    "n.register AS register, r.value AS value, v.word AS verdict, w.word AS reason, r.raw AS raw FROM reads r "
    "JOIN nodes n ON n.id = r.node JOIN words v ON v.id = r.verdict LEFT JOIN words w ON w.id = r.reason";

// The third version's reads had no raw registers.
const char* const ThirdVersionChanges[] = {
    "ALTER TABLE reads ADD COLUMN raw BLOB",
    "DROP VIEW IF EXISTS read_rows",
};

// For other programs: every line of the log in its order, the lines kept in read rows
// put together from their forms (each read's stamp line by its number, the message line
// the next).
QByteArray LogLinesView()
{
    return "CREATE VIEW log_lines AS SELECT time, colour, text FROM ("
           "SELECT rowid AS seq, time, colour, line AS text FROM log "
           "UNION ALL SELECT k.seq, k.time, f.colour, "
        + FormTextSql("f", "k.value", "k.time")
        + " FROM (SELECT seq, time - stamp_lag AS time, NULL AS value, stamp AS form FROM reads "
          "WHERE stamp IS NOT NULL "
          "UNION ALL SELECT seq + 1, time - message_lag, value, message FROM reads WHERE message IS NOT NULL) k "
          "JOIN forms f ON f.id = k.form) ORDER BY seq";
}

// The tables of the first version, as SQLite keeps their text.
const char* const FirstTables[][2] = {
    {"nodes",
     "CREATE TABLE nodes(id INTEGER PRIMARY KEY, section TEXT NOT NULL, name TEXT NOT NULL, "
     "slave INTEGER NOT NULL, register INTEGER NOT NULL, UNIQUE(section, name, slave, register))"},
    {"reads",
     "CREATE TABLE reads(time INTEGER NOT NULL, node INTEGER NOT NULL REFERENCES nodes(id), "
     "value INTEGER, verdict TEXT NOT NULL)"},
    {"log", "CREATE TABLE log(time INTEGER NOT NULL, colour INTEGER NOT NULL, line TEXT NOT NULL)"},
};

// The forms table of the second version, whose forms held the whole text and the place
// in it (in UTF-16 units) where the part left out goes.
const char* const SecondForms =
    "CREATE TABLE forms(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, text TEXT NOT NULL, "
    "colour INTEGER NOT NULL, at INTEGER NOT NULL, separator INTEGER NOT NULL, shift INTEGER NOT NULL)";

const char* const TableNames[] = {"nodes", "words", "forms", "reads", "log", "state"};

// The second version kept log lines written up to this long before their read (or after)
// in the read's row.
constexpr qint64 MaxLag = 60 * 1000;
constexpr qint64 SeqReserve = 1 << 16;

QString NodeHashKey(const QString& section, const QString& name, quint16 slave, quint16 reg)
{
    return section + QChar(0x1F) + name + QChar(0x1F) + QString::number(slave) + QChar(0x1F) + QString::number(reg);
}

QString Text(sqlite3_stmt* statement, int column)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    return QString::fromUtf16(text, sqlite3_column_bytes16(statement, column) / 2);
}

void Bind(sqlite3_stmt* statement, int index, const QString& text)
{
    sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void Bind(sqlite3_stmt* statement, int index, std::optional<qint64> value)
{
    if (value)
        sqlite3_bind_int64(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

// A whole value as an integer, as a plain register always was; any other as a real.
void BindValue(sqlite3_stmt* statement, int index, std::optional<double> value)
{
    constexpr double Exact = 9007199254740992.0; // 2^53: every integer up to it is a double
    if (!value)
        sqlite3_bind_null(statement, index);
    else if (std::abs(*value) <= Exact && *value == std::trunc(*value))
        sqlite3_bind_int64(statement, index, qint64(*value));
    else
        sqlite3_bind_double(statement, index, *value);
}

void BindRaw(sqlite3_stmt* statement, int index, const std::vector<quint16>& raw)
{
    if (raw.empty()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(raw.size() * 2));
    for (const quint16 word : raw) {
        bytes.append(char(word >> 8));
        bytes.append(char(word & 0xFF));
    }
    sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

std::vector<quint16> RawColumn(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    std::vector<quint16> raw;
    for (int i = 0; bytes && i + 1 < size; i += 2)
        raw.push_back(quint16(bytes[i] << 8 | bytes[i + 1]));
    return raw;
}

std::optional<qint64> Column(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

// A statement of a query, finalized when it goes.
class Query {
public:
    Query(sqlite3* db, const QString& sql) { sqlite3_prepare16_v2(db, sql.utf16(), -1, &statement_, nullptr); }
    ~Query() { sqlite3_finalize(statement_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    sqlite3_stmt* operator*() const { return statement_; }
    bool Ok() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

void HistoryBatch::AddRead(const HistoryRead& read, std::optional<ReadLines> lines)
{
    reads.append(read);
    readPlaces.append(places);
    places += lines ? 2 : 1;
    rows += lines ? 3 : 1;
    readLines.append(std::move(lines));
}

void HistoryBatch::AddLine(const HistoryLine& line)
{
    lines.append(line);
    linePlaces.append(places++);
    ++rows;
}

void HistoryBatch::AddAlarm(const HistoryAlarm& alarm)
{
    alarms.append(alarm);
    ++rows;
}

void HistoryBatch::Append(const HistoryBatch& other)
{
    alarms += other.alarms;
    reads += other.reads;
    readLines += other.readLines;
    lines += other.lines;
    for (const int place : other.readPlaces)
        readPlaces.append(place + places);
    for (const int place : other.linePlaces)
        linePlaces.append(place + places);
    places += other.places;
    rows += other.rows;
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
    lock_ = std::make_unique<QLockFile>(LockPath(path));
    // A station holds its history for months: only a lock whose process is gone is stale.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        if (lock_->error() == QLockFile::LockFailedError && lock_->getLockInfo(&pid, &host, &application))
            return Fail(QStringLiteral("used by another station (process %1)").arg(pid));
        return Fail(QStringLiteral("cannot make the lock file %1").arg(QDir::toNativeSeparators(LockPath(path))));
    }
    path_ = path;
    const Found found = Recognise(path);
    if (found == Found::Refused)
        return false;
    // Used on the store's thread alone: no locking of its own.
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK)
        return FailDb();
    sqlite3_extended_result_codes(db_, 1);
    // Closing writes nothing into the file: after a failure the file stays as the last
    // good transaction left it; a station that closes normally checkpoints first.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another program may be writing for a moment (a reader never holds the station up).
    sqlite3_busy_timeout(db_, 2000);
    // Small pages: a transaction rewrites a page of each node it adds reads to.
    if (found == Found::New && !Exec("PRAGMA page_size=1024"))
        return false;
    {
        Query mode(db_, QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!mode.Ok())
            return FailDb();
        if (sqlite3_step(*mode) != SQLITE_ROW)
            return FailDb();
        if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(*mode, 0)))
                .compare(QLatin1String("wal"), Qt::CaseInsensitive)
            != 0)
            return Fail(QStringLiteral("the database cannot use a write-ahead log"));
    }
    // A long trend reads its pages straight from the system's file cache.
    if (!Exec("PRAGMA synchronous=FULL") || !Exec("PRAGMA journal_size_limit=8388608")
        || !Exec("PRAGMA mmap_size=1073741824"))
        return false;
    if (found == Found::New && !CreateSchema())
        return false;
    // An earlier version's file is converted by Convert, which the store runs next
    // without waiting for it.
    converting_ = found == Found::First ? 1 : found == Found::Second ? 2 : found == Found::Third ? 3 : 0;
    return converting_ != 0 || LoadNames();
}

HistoryWriter::Found HistoryWriter::Recognise(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return Found::New;
    if (!info.isFile()) {
        Fail(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
        return Found::Refused;
    }
    // Looked at read-only: nothing in the file changes before it is known as ours.
    sqlite3* db = nullptr;
    const auto close = qScopeGuard([&db] { sqlite3_close_v2(db); });
    QStringList objects;
    QHash<QString, QString> tables;
    qint64 version = 0, application = 0;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        Query master(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
        ok = master.Ok();
        int step = SQLITE_ROW;
        while (ok && (step = sqlite3_step(*master)) == SQLITE_ROW) {
            objects << Text(*master, 1);
            if (Text(*master, 0) == QLatin1String("table"))
                tables.insert(Text(*master, 1), Text(*master, 2));
        }
        ok = ok && step == SQLITE_DONE;
    }
    for (auto [pragma, value] : {std::pair{"PRAGMA user_version", &version}, {"PRAGMA application_id", &application}}) {
        if (!ok)
            break;
        Query query(db, QString::fromLatin1(pragma));
        ok = query.Ok() && sqlite3_step(*query) == SQLITE_ROW;
        if (ok)
            *value = sqlite3_column_int64(*query, 0);
    }
    if (!ok) {
        Fail(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        return Found::Refused;
    }
    if (objects.isEmpty() && version == 0 && application == 0)
        return Found::New;
    if (version > Version) {
        Fail(QStringLiteral("the history was written by a newer version of the station (version %1)").arg(version));
        return Found::Refused;
    }
    if (application == ApplicationId && version >= 2 && version <= Version) {
        for (const char* table : TableNames) {
            if (!tables.contains(QLatin1String(table))) {
                Fail(QStringLiteral("the history has no table %1").arg(QLatin1String(table)));
                return Found::Refused;
            }
        }
        if (version == Version)
            return Found::Current;
        if (version == 3)
            return Found::Third;
        // The second version's forms are converted column by column: only as it made them.
        if (tables.value(QStringLiteral("forms")) == QLatin1String(SecondForms))
            return Found::Second;
    }
    if (application == 0 && version == 1 && tables.size() == 3) {
        bool first = true;
        for (const auto& [name, sql] : FirstTables)
            first = first && tables.value(QLatin1String(name)) == QLatin1String(sql);
        if (first)
            return Found::First;
    }
    Fail(QStringLiteral("%1 is not a history of this station").arg(QDir::toNativeSeparators(path)));
    return Found::Refused;
}

bool HistoryWriter::CreateSchema()
{
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    for (const char* statement : Tables) {
        if (!Exec(statement))
            return false;
    }
    return Exec(ReadRowsView) && Exec(LogLinesView().constData())
        && Exec("INSERT INTO state(key, value) VALUES('seq', 1)")
        && Exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId).toLatin1().constData())
        && Exec(QStringLiteral("PRAGMA user_version=%1").arg(Version).toLatin1().constData()) && Exec("COMMIT");
}

QString HistoryWriter::Convert()
{
    const int version = std::exchange(converting_, 0);
    if (version == 0)
        return QString();
    if (!db_)
        return Finish(Fail(error_));
    bool ok = true;
    if (version == 1)
        ok = MigrateFirstVersion();
    // Each later version's step after the one before, each in its own transaction: a
    // station stopped between them goes on from the version the file has.
    if (version == 2)
        ok = MigrateSecondVersion();
    if (version == 2 || version == 3)
        ok = ok && MigrateThirdVersion();
    return Finish(ok && LoadNames());
}

bool HistoryWriter::MigrateFirstVersion()
{
    // The whole table is written anew: through a rollback journal, which keeps only the
    // few old pages it changes, rather than twice through the write-ahead log. Where
    // another program has the file open the mode stays, and so does the log.
    sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    // One transaction: a station stopped in the middle finds the first version again.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    for (const char* statement : Tables) {
        // The log's table stays as it is; the new reads' table takes the old one's name
        // once the rows are in.
        if (statement == NodesTable || statement == ReadsTable)
            continue;
        if (!Exec(statement))
            return false;
    }
    QByteArray reads(ReadsTable);
    reads.replace("CREATE TABLE reads(", "CREATE TABLE reads_new(");
    if (!Exec(reads.constData()))
        return false;
    // The old reads keep their order by their row numbers, above every log line's.
    return Exec("INSERT INTO words(word) SELECT DISTINCT verdict FROM reads ORDER BY verdict")
        && Exec("INSERT INTO state(key, value) VALUES('seq', "
                "max(coalesce((SELECT max(rowid) FROM log), 0), coalesce((SELECT max(rowid) FROM reads), 0)) + 1)")
        // In the old table's order, which is the file's: each node's new rows go on at
        // its end of the new table, whose last pages stay in the cache.
        && Exec("PRAGMA cache_size=-65536")
        && Exec("INSERT INTO reads_new(node, time, seq, value, verdict) "
                "SELECT r.node, r.time, r.rowid, r.value, w.id FROM reads r JOIN words w ON w.word = r.verdict")
        && Exec("PRAGMA cache_size=-2000") && Exec("DROP TABLE reads") && Exec("ALTER TABLE reads_new RENAME TO reads")
        && Exec(ReadRowsView) && Exec(LogLinesView().constData())
        && Exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId).toLatin1().constData())
        && Exec(QStringLiteral("PRAGMA user_version=%1").arg(Version).toLatin1().constData()) && Exec("COMMIT")
        && Exec("PRAGMA journal_mode=WAL") && CutBackLog();
}

bool HistoryWriter::MigrateSecondVersion()
{
    // Only the forms change, to the text on either side of the part left out, which plain
    // SQL can put together: SQLite counts a text's characters, the place the second
    // version kept counted UTF-16 units. The forms keep their ids, so the read rows stay
    // as they are. One transaction: a station stopped in the middle finds the second
    // version again.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    QByteArray forms(FormsTable);
    forms.replace("CREATE TABLE forms(", "CREATE TABLE forms_new(");
    if (!Exec(forms.constData()))
        return false;
    {
        Query old(db_, QStringLiteral("SELECT id, kind, text, colour, at, separator, shift FROM forms"));
        Query insert(db_,
                     QStringLiteral("INSERT INTO forms_new(id, kind, head, tail, colour, separator, shift) "
                                    "VALUES(?, ?, ?, ?, ?, ?, ?)"));
        if (!old.Ok() || !insert.Ok())
            return FailDb();
        int step;
        while ((step = sqlite3_step(*old)) == SQLITE_ROW) {
            const int kind = sqlite3_column_int(*old, 1);
            const QString text = Text(*old, 2);
            // Where the second version put the part in: `at`, within the text; a literal
            // form's text stands whole.
            const qsizetype at = kind == LineForm::Literal
                ? text.size()
                : std::clamp<qsizetype>(sqlite3_column_int64(*old, 4), 0, text.size());
            sqlite3_bind_int64(*insert, 1, sqlite3_column_int64(*old, 0));
            sqlite3_bind_int(*insert, 2, kind);
            Bind(*insert, 3, text.left(at));
            Bind(*insert, 4, text.mid(at));
            sqlite3_bind_int64(*insert, 5, sqlite3_column_int64(*old, 3));
            Bind(*insert, 6,
                 kind == LineForm::TimeOfDay ? QString(QChar(char16_t(sqlite3_column_int(*old, 5)))) : QString());
            sqlite3_bind_int(*insert, 7, sqlite3_column_int(*old, 6));
            if (!Run(*insert))
                return false;
        }
        if (step != SQLITE_DONE)
            return FailDb();
    }
    return Exec("DROP TABLE forms") && Exec("ALTER TABLE forms_new RENAME TO forms") && Exec(LogLinesView().constData())
        && Exec("PRAGMA user_version=3") && Exec("COMMIT");
}

bool HistoryWriter::MigrateThirdVersion()
{
    // A column added at the end: SQLite changes only the table's definition, not a row,
    // so the old reads stay as they are with no raw registers.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    for (const char* statement : ThirdVersionChanges) {
        if (!Exec(statement))
            return false;
    }
    return Exec(ReadRowsView) && Exec(QStringLiteral("PRAGMA user_version=%1").arg(Version).toLatin1().constData())
        && Exec("COMMIT");
}

bool HistoryWriter::CutBackLog()
{
    // Where the table went through the write-ahead log after all. Readers may keep it
    // from being cut back: then it is at the next checkpoint.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return true;
}

bool HistoryWriter::LoadNames()
{
    for (const char* statement : AlarmJournal) {
        if (!Exec(statement))
            return false;
    }
    {
        Query nodes(db_, QStringLiteral("SELECT id, section, name, slave, register FROM nodes"));
        if (!nodes.Ok())
            return FailDb();
        while (sqlite3_step(*nodes) == SQLITE_ROW) {
            const NodeName node{Text(*nodes, 1), Text(*nodes, 2), quint16(sqlite3_column_int(*nodes, 3)),
                                quint16(sqlite3_column_int(*nodes, 4))};
            const qint64 id = sqlite3_column_int64(*nodes, 0);
            nodeIds_.insert(NodeHashKey(node.section, node.name, node.slave, node.reg), id);
            nodes_.insert(id, node);
        }
    }
    {
        Query words(db_, QStringLiteral("SELECT id, word FROM words"));
        if (!words.Ok())
            return FailDb();
        while (sqlite3_step(*words) == SQLITE_ROW) {
            wordIds_.insert(Text(*words, 1), sqlite3_column_int64(*words, 0));
            words_.insert(sqlite3_column_int64(*words, 0), Text(*words, 1));
        }
    }
    {
        // Only to share them: the lines are put together by the database (FormTextSql).
        Query forms(db_, QStringLiteral("SELECT id, kind, head, tail, colour, separator, shift FROM forms"));
        if (!forms.Ok())
            return FailDb();
        while (sqlite3_step(*forms) == SQLITE_ROW) {
            LineForm form;
            form.kind = LineForm::Kind(sqlite3_column_int(*forms, 1));
            form.head = Text(*forms, 2);
            form.tail = Text(*forms, 3);
            form.colour = QRgb(sqlite3_column_int64(*forms, 4));
            const QString separator = Text(*forms, 5);
            form.separator = separator.isEmpty() ? QChar() : separator.front();
            form.shift = sqlite3_column_int(*forms, 6);
            formIds_.insert(form.Key(), sqlite3_column_int64(*forms, 0));
        }
    }
    Query seq(db_, QStringLiteral("SELECT value FROM state WHERE key = 'seq'"));
    if (!seq.Ok() || sqlite3_step(*seq) != SQLITE_ROW)
        return seq.Ok() ? Fail(QStringLiteral("the history has no sequence number")) : FailDb();
    // Numbers up to the mark may have been used by a station that was stopped.
    nextSeq_ = reservedSeq_ = sqlite3_column_int64(*seq, 0);
    return true;
}

bool HistoryWriter::Exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    const QString reason = QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return Fail(reason);
}

sqlite3_stmt* HistoryWriter::Prepared(sqlite3_stmt*& statement, const char* sql)
{
    if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        FailDb();
    return statement;
}

bool HistoryWriter::Run(sqlite3_stmt* statement)
{
    if (!statement || failed_)
        return false;
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result == SQLITE_DONE || result == SQLITE_ROW || FailDb();
}

std::optional<qint64> HistoryWriter::NodeId(const HistoryRead& read)
{
    const QString key = NodeHashKey(read.section, read.nodeName, read.slave, read.reg);
    if (const auto found = nodeIds_.constFind(key); found != nodeIds_.constEnd())
        return *found;
    sqlite3_stmt* insert = Prepared(insertNode_,
                                    "INSERT INTO nodes(section, name, slave, register) VALUES(?, ?, ?, ?)");
    if (!insert)
        return std::nullopt;
    Bind(insert, 1, read.section);
    Bind(insert, 2, read.nodeName);
    sqlite3_bind_int(insert, 3, read.slave);
    sqlite3_bind_int(insert, 4, read.reg);
    if (!Run(insert))
        return std::nullopt;
    const qint64 id = sqlite3_last_insert_rowid(db_);
    nodeIds_.insert(key, id);
    nodes_.insert(id, {read.section, read.nodeName, read.slave, read.reg});
    return id;
}

std::optional<qint64> HistoryWriter::WordId(const QString& word)
{
    if (const auto found = wordIds_.constFind(word); found != wordIds_.constEnd())
        return *found;
    sqlite3_stmt* insert = Prepared(insertWord_, "INSERT INTO words(word) VALUES(?)");
    if (!insert)
        return std::nullopt;
    Bind(insert, 1, word);
    if (!Run(insert))
        return std::nullopt;
    const qint64 id = sqlite3_last_insert_rowid(db_);
    wordIds_.insert(word, id);
    words_.insert(id, word);
    return id;
}

std::optional<qint64> HistoryWriter::FormId(const LineForm& form)
{
    const QString key = form.Key();
    if (const auto found = formIds_.constFind(key); found != formIds_.constEnd())
        return *found;
    sqlite3_stmt* insert = Prepared(
        insertForm_, "INSERT INTO forms(kind, head, tail, colour, separator, shift) VALUES(?, ?, ?, ?, ?, ?)");
    if (!insert)
        return std::nullopt;
    sqlite3_bind_int(insert, 1, form.kind);
    Bind(insert, 2, form.head);
    Bind(insert, 3, form.tail);
    sqlite3_bind_int64(insert, 4, form.colour);
    Bind(insert, 5, form.kind == LineForm::TimeOfDay ? QString(form.separator) : QString());
    sqlite3_bind_int(insert, 6, form.shift);
    if (!Run(insert))
        return std::nullopt;
    const qint64 id = sqlite3_last_insert_rowid(db_);
    formIds_.insert(key, id);
    return id;
}

QString HistoryWriter::Take(const HistoryBatch& batch)
{
    if (!db_)
        return Finish(Fail(error_));
    if (group_.reads.isEmpty() && !batch.reads.isEmpty())
        groupFirstTime_ = batch.reads.front().time;
    group_.Append(batch);
    return QString();
}

bool HistoryWriter::GroupDue() const
{
    if (group_.rows >= GroupRows)
        return true;
    // Reads made faster than the clock runs (a run catching up, a test) are written by
    // their own times too.
    return !group_.reads.isEmpty() && qAbs(group_.reads.back().time - groupFirstTime_) >= GroupMs;
}

QString HistoryWriter::Flush()
{
    return Finish(WriteGroup());
}

QString HistoryWriter::Stop()
{
    const QString reason = Finish(WriteGroup());
    // The write-ahead log into the file and cut to nothing, or, while a reader holds
    // it, as far as the reader lets; the station does not wait for readers to go. What
    // is left is taken up at the next opening.
    if (db_) {
        sqlite3_busy_timeout(db_, 0);
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    Close();
    return reason;
}

bool HistoryWriter::WriteGroup()
{
    if (!db_)
        return Fail(error_);
    const HistoryBatch group = std::exchange(group_, {});
    if (group.IsEmpty())
        return true;
    if (!Run(Prepared(begin_, "BEGIN IMMEDIATE")))
        return false;
    const qint64 first = nextSeq_;
    const qint64 needed = group.places;
    if (first + needed > reservedSeq_) {
        sqlite3_stmt* reserve = Prepared(reserve_, "UPDATE state SET value = ? WHERE key = 'seq'");
        if (!reserve)
            return false;
        sqlite3_bind_int64(reserve, 1, first + needed + SeqReserve);
        if (!Run(reserve))
            return false;
        reservedSeq_ = first + needed + SeqReserve;
    }
    // The lines of reads whose stamp no form gives back, kept as text by their numbers.
    std::vector<std::pair<qint64, HistoryLine>> unformed;
    sqlite3_stmt* insertRead = Prepared(
        insertRead_,
        "INSERT INTO reads(node, time, seq, value, verdict, reason, stamp, stamp_lag, message, "
        "message_lag, raw) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insertRead)
        return false;
    for (qsizetype i = 0; i < group.reads.size(); ++i) {
        const HistoryRead& read = group.reads[i];
        const std::optional<qint64> node = NodeId(read);
        const std::optional<qint64> verdict = node ? WordId(read.verdict) : std::nullopt;
        std::optional<qint64> reason;
        if (!verdict || (!read.reason.isEmpty() && !(reason = WordId(read.reason))))
            return false;
        const qint64 seq = first + group.readPlaces[i];
        std::optional<qint64> stamp, message, lag;
        if (const std::optional<ReadLines>& lines = group.readLines[i]) {
            const HistoryLine stampLine{read.time, lines->stamp, ReadLines::StampColour};
            const HistoryLine messageLine{read.time, lines->message, lines->colour};
            if (const std::optional<LineForm> stampForm = FormOfStamp(stampLine)) {
                if (!(stamp = FormId(*stampForm)) || !(message = FormId(FormOfMessage(messageLine, read))))
                    return false;
                lag = 0;
            } else {
                unformed.push_back({seq, stampLine});
                unformed.push_back({seq + 1, messageLine});
            }
        }
        sqlite3_bind_int64(insertRead, 1, *node);
        sqlite3_bind_int64(insertRead, 2, read.time);
        sqlite3_bind_int64(insertRead, 3, seq);
        BindValue(insertRead, 4, read.value);
        sqlite3_bind_int64(insertRead, 5, *verdict);
        Bind(insertRead, 6, reason);
        Bind(insertRead, 7, stamp);
        Bind(insertRead, 8, lag);
        Bind(insertRead, 9, message);
        Bind(insertRead, 10, lag);
        BindRaw(insertRead, 11, read.raw);
        if (!Run(insertRead))
            return false;
    }
    sqlite3_stmt* insertLine = Prepared(insertLine_, "INSERT INTO log(rowid, time, colour, line) VALUES(?, ?, ?, ?)");
    if (!insertLine)
        return false;
    const auto insert = [&](qint64 seq, const HistoryLine& line) {
        sqlite3_bind_int64(insertLine, 1, seq);
        sqlite3_bind_int64(insertLine, 2, line.time);
        sqlite3_bind_int64(insertLine, 3, line.colour);
        Bind(insertLine, 4, line.text);
        return Run(insertLine);
    };
    for (qsizetype j = 0; j < group.lines.size(); ++j) {
        if (!insert(first + group.linePlaces[j], group.lines[j]))
            return false;
    }
    for (const auto& [seq, line] : unformed) {
        if (!insert(seq, line))
            return false;
    }
    if (!group.alarms.isEmpty()) {
        sqlite3_stmt* insertAlarm = Prepared(
            insertAlarm_,
            "INSERT INTO alarm_journal(time, section, name, communication, transition, "
            "value, priority, user) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        if (!insertAlarm)
            return false;
        for (const HistoryAlarm& alarm : group.alarms) {
            sqlite3_bind_int64(insertAlarm, 1, alarm.time);
            Bind(insertAlarm, 2, alarm.section);
            Bind(insertAlarm, 3, alarm.name);
            sqlite3_bind_int(insertAlarm, 4, alarm.communication ? 1 : 0);
            Bind(insertAlarm, 5, alarm.transition);
            if (alarm.value)
                sqlite3_bind_double(insertAlarm, 6, *alarm.value);
            else
                sqlite3_bind_null(insertAlarm, 6);
            Bind(insertAlarm, 7, alarm.priority);
            Bind(insertAlarm, 8, alarm.user);
            if (!Run(insertAlarm))
                return false;
        }
    }
    if (!Run(Prepared(commit_, "COMMIT")))
        return false;
    nextSeq_ = first + needed;
    return true;
}

QString HistoryWriter::DeleteBefore(qint64 cutoff)
{
    return Finish(WriteGroup() && DeleteRows(cutoff));
}

bool HistoryWriter::DeleteRows(qint64 cutoff)
{
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    {
        // Node by node, along the key, so that the daily deletion does not read the
        // whole table.
        Query reads(db_, QStringLiteral("DELETE FROM reads WHERE node = ? AND time < ?"));
        if (!reads.Ok())
            return FailDb();
        for (const qint64 node : nodes_.keys()) {
            sqlite3_bind_int64(*reads, 1, node);
            sqlite3_bind_int64(*reads, 2, cutoff);
            if (!Run(*reads))
                return false;
        }
        Query lines(db_, QStringLiteral("DELETE FROM log WHERE time < ?"));
        if (!lines.Ok())
            return FailDb();
        sqlite3_bind_int64(*lines, 1, cutoff);
        if (!Run(*lines))
            return false;
        Query alarms(db_, QStringLiteral("DELETE FROM alarm_journal WHERE time < ?"));
        if (!alarms.Ok())
            return FailDb();
        sqlite3_bind_int64(*alarms, 1, cutoff);
        if (!Run(*alarms))
            return false;
    }
    return Exec("COMMIT");
}

QList<qint64> HistoryWriter::NodeIds(const NodeKey& key) const
{
    QList<qint64> ids;
    for (auto node = nodes_.constBegin(); node != nodes_.constEnd(); ++node) {
        if (node->section == key.section && node->slave == key.slave && node->reg == key.reg)
            ids.append(node.key());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString HistoryWriter::Points(const NodeKey& key, qint64 from, qint64 to, TrendReads& reads)
{
    return Finish(WriteGroup() && QueryPoints(key, from, to, reads));
}

namespace {

// Where the trend points of a scan go, one after another in time order; a failed read's
// point holds its reason's word id for now (0: none).
using PointSink = std::function<void(const TrendPoint&)>;

// The reads of one node in [from, to] (or the one nearest before or after, `edge`) as
// trend points, handed to `sink`. An empty answer when it went well.
enum class Edge { None, Before, After };
QString ScanPoints(sqlite3* db, qint64 node, qint64 from, qint64 to, qint64 normal, qint64 alarm, const PointSink& sink,
                   Edge edge = Edge::None)
{
    // The kind is worked out by the database, and for a failed read its reason's id as
    // a negative number, so that per row only three numbers cross over.
    static const QString select = QStringLiteral(
        "SELECT time, value, CASE WHEN value IS NULL THEN -1 - coalesce(reason, 0) "
        "WHEN verdict = ?4 THEN 0 WHEN verdict = ?5 THEN 1 ELSE 2 END FROM reads WHERE node = ?1 AND ");
    const QString where = edge == Edge::Before ? QStringLiteral("time < ?2 ORDER BY time DESC, seq DESC LIMIT 1")
        : edge == Edge::After                  ? QStringLiteral("time > ?3 ORDER BY time, seq LIMIT 1")
                                               : QStringLiteral("time BETWEEN ?2 AND ?3 ORDER BY time, seq");
    Query query(db, select + where);
    if (!query.Ok())
        return QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_bind_int64(*query, 1, node);
    sqlite3_bind_int64(*query, 2, from);
    sqlite3_bind_int64(*query, 3, to);
    sqlite3_bind_int64(*query, 4, normal);
    sqlite3_bind_int64(*query, 5, alarm);
    constexpr TrendKind kinds[] = {TrendKind::Normal, TrendKind::Alarm, TrendKind::Other};
    int step;
    while ((step = sqlite3_step(*query)) == SQLITE_ROW) {
        const qint64 code = sqlite3_column_int64(*query, 2);
        TrendPoint point{sqlite3_column_int64(*query, 0), 0, TrendKind::Failed};
        if (code >= 0) {
            point.value = sqlite3_column_double(*query, 1);
            point.kind = kinds[std::clamp<qint64>(code, 0, 2)];
        } else {
            point.reason = quint32(std::min<qint64>(-1 - code, std::numeric_limits<quint32>::max()));
        }
        sink(point);
    }
    return step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
}

// Long ranges are read in parts at once, each through a reader connection of its own:
// a month of one-second reads is 2.6 million rows.
constexpr qint64 PartMs = 6 * 60 * 60 * 1000;
constexpr qint64 MaxPartedSpan = qint64(100) * 365 * 24 * 60 * 60 * 1000;
// The threads (and reader connections) a query scans with at most.
constexpr int MaxReaders = 8;

bool ByTime(const TrendPoint& a, const TrendPoint& b)
{
    return a.time < b.time;
}

} // namespace

sqlite3* HistoryWriter::Reader(size_t i)
{
    // The readers go without mapping the file: each of eight would hold the pages it
    // touched of a file of gigabytes, counted in the station's memory. A scan in key
    // order reads each page once: a small page cache will do.
    while (readers_.size() <= i) {
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr)
                != SQLITE_OK
            || sqlite3_exec(reader, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(reader);
            return nullptr;
        }
        readers_.push_back(reader);
    }
    return readers_[i];
}

bool HistoryWriter::ScanParts(qint64 node, const std::vector<std::pair<qint64, qint64>>& spans,
                              const std::function<PointSink(size_t part)>& sinkOf)
{
    std::vector<Scan> scans;
    for (const auto& [begin, end] : spans)
        scans.push_back({node, begin, end});
    return ScanAll(scans, sinkOf);
}

bool HistoryWriter::ScanAll(const std::vector<Scan>& scans, const std::function<PointSink(size_t part)>& sinkOf)
{
    const qint64 normal = wordIds_.value(Verdict::Normal, -1), alarm = wordIds_.value(Verdict::Alarm, -1);
    std::vector<QString> errors(scans.size());
    if (scans.size() == 1) {
        errors[0] = ScanPoints(db_, scans[0].node, scans[0].from, scans[0].to, normal, alarm, sinkOf(0));
    } else {
        std::vector<PointSink> sinks;
        for (size_t i = 0; i < scans.size(); ++i)
            sinks.push_back(sinkOf(i));
        // The scans of every node at once, each thread taking the next one waiting: the
        // nodes of a trend are not read one after another.
        const size_t threads = std::min(scans.size(), size_t(std::clamp(QThread::idealThreadCount(), 1, MaxReaders)));
        std::vector<sqlite3*> readers;
        for (size_t t = 0; t < threads; ++t) {
            sqlite3* reader = Reader(t);
            if (!reader)
                return Fail(QStringLiteral("cannot open a reader of the history"));
            readers.push_back(reader);
        }
        std::atomic<size_t> next{0};
        std::vector<std::thread> running;
        for (sqlite3* reader : readers) {
            running.emplace_back([&, reader] {
                for (size_t i = next++; i < scans.size(); i = next++)
                    errors[i] = ScanPoints(reader, scans[i].node, scans[i].from, scans[i].to, normal, alarm, sinks[i]);
            });
        }
        for (std::thread& part : running)
            part.join();
    }
    for (const QString& error : errors) {
        if (!error.isEmpty())
            return Fail(error);
    }
    return true;
}

void HistoryWriter::NumberReasons(std::vector<TrendPoint>& points, TrendReads& reads) const
{
    QHash<qint64, quint32> numbers;
    for (qsizetype i = 1; i < reads.reasons.size(); ++i)
        numbers.insert(wordIds_.value(reads.reasons[i], -1), quint32(i));
    for (TrendPoint& point : points) {
        if (point.kind != TrendKind::Failed || point.reason == 0)
            continue;
        auto found = numbers.constFind(point.reason);
        if (found == numbers.constEnd()) {
            found = numbers.insert(point.reason, quint32(reads.reasons.size()));
            reads.reasons.append(words_.value(point.reason));
        }
        point.reason = *found;
    }
}

bool HistoryWriter::QueryPoints(const NodeKey& key, qint64 from, qint64 to, TrendReads& reads)
{
    std::vector<TrendPoint>& points = reads.points;
    const size_t parts = to - from >= PartMs && to - from <= MaxPartedSpan
        ? size_t(std::clamp(QThread::idealThreadCount(), 1, 4))
        : 1;
    std::vector<std::pair<qint64, qint64>> spans;
    for (size_t i = 0; i < parts; ++i) {
        const qint64 begin = from + (to - from) / qint64(parts) * qint64(i);
        const qint64 end = i + 1 == parts ? to : from + (to - from) / qint64(parts) * qint64(i + 1) - 1;
        spans.push_back({begin, end});
    }
    for (const qint64 id : NodeIds(key)) {
        std::vector<std::vector<TrendPoint>> scans(parts);
        if (!ScanParts(id, spans, [&scans](size_t i) -> PointSink {
                return [&part = scans[i]](const TrendPoint& p) { part.push_back(p); };
            }))
            return false;
        const size_t begin = points.size();
        size_t total = begin;
        for (const auto& scan : scans)
            total += scan.size();
        points.reserve(total);
        for (auto& scan : scans) {
            NumberReasons(scan, reads);
            points.insert(points.end(), scan.begin(), scan.end());
        }
        // A node renamed: its stretches, by time.
        std::inplace_merge(points.begin(), points.begin() + qsizetype(begin), points.end(), ByTime);
    }
    // The points are kept for as long as the trend is open: no room to spare.
    points.shrink_to_fit();
    return true;
}

QString HistoryWriter::Trend(const NodeKey& key, qint64 from, qint64 to, int columns, TrendReads& reads)
{
    std::vector<TrendReads> lines(1);
    const QString reason = Trends({key}, from, to, columns, lines);
    reads = std::move(lines.front());
    return reason;
}

QString HistoryWriter::Trends(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns,
                              std::vector<TrendReads>& lines)
{
    lines.assign(keys.size(), TrendReads());
    return Finish(WriteGroup() && QueryTrends(keys, from, to, columns, lines));
}

bool HistoryWriter::QueryTrends(const std::vector<NodeKey>& keys, qint64 from, qint64 to, int columns,
                                std::vector<TrendReads>& lines)
{
    if (to < from)
        return true;
    const ColumnReduction whole(from, to, columns);
    // The parts hold whole columns, so that each reduces its own: nothing of a column
    // is split between two threads. A few nodes are cut into more parts, so that every
    // reader has one.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, MaxReaders);
    const int share = threads / int(std::max<size_t>(keys.size(), 1));
    const int parts = to - from >= PartMs && to - from <= MaxPartedSpan
        ? std::min(std::max(std::min(threads, 4), share), whole.Columns())
        : 1;
    std::vector<std::pair<qint64, qint64>> spans;
    for (int i = 0; i < parts; ++i) {
        const int first = whole.Columns() * i / parts, last = whole.Columns() * (i + 1) / parts;
        spans.push_back({whole.ColumnStart(first), whole.ColumnStart(last) - 1});
    }
    // Every part of every node's ids (a node renamed has several) scanned at once.
    std::vector<QList<qint64>> ids;
    std::vector<Scan> scans;
    for (const NodeKey& key : keys) {
        ids.push_back(NodeIds(key));
        for (const qint64 id : ids.back()) {
            for (const auto& [begin, end] : spans)
                scans.push_back({id, begin, end});
        }
    }
    std::vector<ColumnReduction> reductions(scans.size(), whole);
    if (!scans.empty() && !ScanAll(scans, [&reductions](size_t i) -> PointSink {
            return [&reduction = reductions[i]](const TrendPoint& p) { reduction.Add(p); };
        }))
        return false;

    const qint64 normal = wordIds_.value(Verdict::Normal, -1), alarm = wordIds_.value(Verdict::Alarm, -1);
    size_t scan = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        TrendReads& reads = lines[k];
        std::vector<TrendPoint> merged;
        std::optional<TrendPoint> before, after;
        bool reduced = false;
        for (const qint64 id : ids[k]) {
            std::vector<TrendPoint> node;
            for (int part = 0; part < parts; ++part, ++scan) {
                ColumnReduction& reduction = reductions[scan];
                const std::vector<TrendPoint> kept = reduction.Take();
                node.insert(node.end(), kept.begin(), kept.end());
                reduced = reduced || reduction.Reduced();
                reads.count += reduction.Counted();
            }
            const size_t begin = merged.size();
            merged.insert(merged.end(), node.begin(), node.end());
            std::inplace_merge(merged.begin(), merged.begin() + qsizetype(begin), merged.end(), ByTime);
            // The nearest read on either side, so that the line runs on to the plot's edges.
            for (auto [edge, nearest] : {std::pair{Edge::Before, &before}, std::pair{Edge::After, &after}}) {
                const QString error = ScanPoints(
                    db_, id, from, to, normal, alarm,
                    [&, edge = edge, nearest = nearest](const TrendPoint& p) {
                        if (!*nearest || (edge == Edge::Before ? p.time > (*nearest)->time : p.time < (*nearest)->time))
                            *nearest = p;
                    },
                    edge);
                if (!error.isEmpty())
                    return Fail(error);
            }
        }
        if (ids[k].size() > 1) {
            // A node renamed: the columns of its stretches put together.
            ColumnReduction again = whole;
            for (const TrendPoint& p : merged)
                again.Add(p);
            merged = again.Take();
            reduced = reduced || again.Reduced();
        }
        reads.reduced = reduced;
        std::vector<TrendPoint>& points = reads.points;
        points.clear();
        points.reserve(merged.size() + 2);
        if (before)
            points.push_back(*before);
        points.insert(points.end(), merged.begin(), merged.end());
        if (after)
            points.push_back(*after);
        NumberReasons(points, reads);
    }
    return true;
}

QString HistoryWriter::Reads(const NodeKey& key, qint64 from, qint64 to,
                             const std::function<void(const HistoryRead&)>& each)
{
    return Finish(WriteGroup() && QueryReads(key, from, to, each));
}

bool HistoryWriter::QueryReads(const NodeKey& key, qint64 from, qint64 to,
                               const std::function<void(const HistoryRead&)>& each)
{
    const QList<qint64> ids = NodeIds(key);
    if (ids.isEmpty())
        return true;
    QStringList placeholders;
    for (const qint64 id : ids)
        placeholders << QString::number(id);
    Query query(db_,
                QStringLiteral("SELECT time, node, value, verdict, reason, raw FROM reads "
                               "WHERE node IN (%1) AND time BETWEEN ? AND ? ORDER BY time, seq")
                    .arg(placeholders.join(QLatin1Char(','))));
    if (!query.Ok())
        return FailDb();
    sqlite3_bind_int64(*query, 1, from);
    sqlite3_bind_int64(*query, 2, to);
    HistoryRead read;
    int step;
    while ((step = sqlite3_step(*query)) == SQLITE_ROW) {
        const NodeName node = nodes_.value(sqlite3_column_int64(*query, 1));
        read.time = sqlite3_column_int64(*query, 0);
        read.section = node.section;
        read.nodeName = node.name;
        read.slave = node.slave;
        read.reg = node.reg;
        read.value = sqlite3_column_type(*query, 2) == SQLITE_NULL
            ? std::nullopt
            : std::optional<double>(sqlite3_column_double(*query, 2));
        read.verdict = words_.value(sqlite3_column_int64(*query, 3));
        const std::optional<qint64> reason = Column(*query, 4);
        read.reason = reason ? words_.value(*reason) : QString();
        read.raw = RawColumn(*query, 5);
        each(read);
    }
    return step == SQLITE_DONE || FailDb();
}

QString HistoryWriter::Lines(qint64 from, qint64 to, std::vector<HistoryLine>& lines)
{
    return Finish(WriteGroup() && QueryLines(from, to, lines));
}

bool HistoryWriter::QueryLines(qint64 from, qint64 to, std::vector<HistoryLine>& lines)
{
    std::vector<std::pair<qint64, HistoryLine>> numbered;
    int step;
    {
        Query text(db_, QStringLiteral("SELECT rowid, time, colour, line FROM log WHERE time BETWEEN ? AND ?"));
        if (!text.Ok())
            return FailDb();
        sqlite3_bind_int64(*text, 1, from);
        sqlite3_bind_int64(*text, 2, to);
        while ((step = sqlite3_step(*text)) == SQLITE_ROW)
            numbered.push_back(
                {sqlite3_column_int64(*text, 0),
                 {sqlite3_column_int64(*text, 1), Text(*text, 3), QRgb(sqlite3_column_int64(*text, 2))}});
        if (step != SQLITE_DONE)
            return FailDb();
    }
    // The lines kept in read rows, put together by the database with the view's own
    // expression, node by node along the key. The second version kept lines up to MaxLag
    // away from their read.
    const QByteArray sql = "SELECT r.seq, r.time - r.stamp_lag, s.colour, "
        + FormTextSql("s", "NULL", "r.time - r.stamp_lag") + ", r.time - r.message_lag, m.colour, "
        + FormTextSql("m", "r.value", "r.time - r.message_lag")
        + " FROM reads r CROSS JOIN forms s CROSS JOIN forms m "
          "WHERE r.node = ? AND r.time BETWEEN ? AND ? AND s.id = r.stamp AND m.id = r.message";
    Query kept(db_, QString::fromLatin1(sql));
    if (!kept.Ok())
        return FailDb();
    for (const qint64 node : nodes_.keys()) {
        sqlite3_bind_int64(*kept, 1, node);
        sqlite3_bind_int64(*kept, 2, from > std::numeric_limits<qint64>::min() + MaxLag ? from - MaxLag : from);
        sqlite3_bind_int64(*kept, 3, to < std::numeric_limits<qint64>::max() - MaxLag ? to + MaxLag : to);
        while ((step = sqlite3_step(*kept)) == SQLITE_ROW) {
            const qint64 seq = sqlite3_column_int64(*kept, 0);
            for (const int column : {1, 4}) {
                const qint64 at = sqlite3_column_int64(*kept, column);
                if (at >= from && at <= to)
                    numbered.push_back({seq + (column == 4),
                                        {at, Text(*kept, column + 2), QRgb(sqlite3_column_int64(*kept, column + 1))}});
            }
        }
        sqlite3_reset(*kept);
        if (step != SQLITE_DONE)
            return FailDb();
    }
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    lines.reserve(lines.size() + numbered.size());
    for (auto& [seq, line] : numbered)
        lines.push_back(std::move(line));
    return true;
}

QString HistoryWriter::Alarms(qint64 from, qint64 to, std::vector<HistoryAlarm>& alarms)
{
    return Finish(WriteGroup() && QueryAlarms(from, to, alarms));
}

bool HistoryWriter::QueryAlarms(qint64 from, qint64 to, std::vector<HistoryAlarm>& alarms)
{
    Query rows(db_,
               QStringLiteral("SELECT time, section, name, communication, transition, value, priority, user "
                              "FROM alarm_journal WHERE time BETWEEN ? AND ? ORDER BY rowid"));
    if (!rows.Ok())
        return FailDb();
    sqlite3_bind_int64(*rows, 1, from);
    sqlite3_bind_int64(*rows, 2, to);
    int step;
    while ((step = sqlite3_step(*rows)) == SQLITE_ROW) {
        HistoryAlarm alarm;
        alarm.time = sqlite3_column_int64(*rows, 0);
        alarm.section = Text(*rows, 1);
        alarm.name = Text(*rows, 2);
        alarm.communication = sqlite3_column_int(*rows, 3) != 0;
        alarm.transition = Text(*rows, 4);
        if (sqlite3_column_type(*rows, 5) != SQLITE_NULL)
            alarm.value = sqlite3_column_double(*rows, 5);
        alarm.priority = Text(*rows, 6);
        alarm.user = Text(*rows, 7);
        alarms.push_back(std::move(alarm));
    }
    return step == SQLITE_DONE || FailDb();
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

bool HistoryWriter::FailDb()
{
    return Fail(QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory"));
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
    for (sqlite3_stmt** statement : {&begin_, &commit_, &insertRead_, &insertLine_, &insertNode_, &insertWord_,
                                     &insertForm_, &reserve_, &insertAlarm_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    for (sqlite3* reader : readers_)
        sqlite3_close_v2(reader);
    readers_.clear();
    if (db_) {
        // A transaction that failed half-way is undone now, not when the file is next
        // opened: until then it would keep every other program from writing.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (lock_)
        lock_->unlock();
    lock_.reset();
    converting_ = 0;
    group_ = {};
    nodeIds_.clear();
    nodes_.clear();
    wordIds_.clear();
    words_.clear();
    formIds_.clear();
}
