/*
 * Formats history reads as CSV and writes them to a file. CsvRecord escapes and joins the fields
 * of the header and of each row; CsvWriter collects the UTF-8 text in a buffer and passes it on in
 * blocks. Open comes first, then Add for each read, then Finish, which commits the file.
 */
#include "history/CsvExport.h"

#include <QDateTime>
#include <QLocale>

QString CsvField(const QString& text)
{
    // A separator, a quote or a line break inside a field would otherwise split the row.
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (const QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    // Quotes are doubled before the outer pair is added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvRecord(const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& field : fields)
        escaped.append(CsvField(field));
    return escaped.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

QString CsvHeader()
{
    return CsvRecord({QStringLiteral("time"), QStringLiteral("node"), QStringLiteral("slave"),
                      QStringLiteral("register"), QStringLiteral("value"), QStringLiteral("verdict"),
                      QStringLiteral("reason"), QStringLiteral("unit"), QStringLiteral("raw")});
}

QString IsoLocalTime(qint64 time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time);
    // A local time prints without its offset; the same moment at a fixed offset prints it.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString RawText(const HistoryRead& read)
{
    std::vector<quint16> raw = read.raw;
    // Without stored words the single register value stands in, if there is one. A word of 10
    // prints as 000A.
    if (const std::optional<quint16> plain = RegisterValue(read); raw.empty() && plain)
        raw.push_back(*plain);
    QStringList words;
    for (const quint16 word : raw)
        words << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return words.join(QLatin1Char(' '));
}

QString CsvRecord(const HistoryRead& read, const CsvValueForm& form)
{
    QString value;
    // A read without a value leaves the field empty. With decimals 2, 2.5 prints as 2.50; negative
    // decimals give the shortest exact form.
    if (read.value)
        value = form.decimals >= 0 ? QString::number(*read.value, 'f', form.decimals)
                                   : QString::number(*read.value, 'g', QLocale::FloatingPointShortest);
    return CsvRecord({IsoLocalTime(read.time), read.nodeName, QString::number(read.slave), QString::number(read.reg),
                      value, read.verdict, read.reason, form.unit, RawText(read)});
}

bool CsvWriter::Open(const QString& path, const QString& header)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly))
        return false;
    // The UTF-8 byte order mark must come before the header; assigning also drops anything left in
    // the buffer.
    buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
    Write(header);
    return true;
}

void CsvWriter::Write(const QString& text)
{
    buffer_.append(text.toUtf8());
    // Rows reach the file in blocks of at least 64 KiB, not one by one.
    if (buffer_.size() >= 64 * 1024) {
        file_.write(buffer_);
        buffer_.clear();
    }
}

void CsvWriter::Add(const HistoryRead& read, const CsvValueForm& form)
{
    Write(CsvRecord(read, form));
}

bool CsvWriter::Finish()
{
    // The last rows, less than a block, are still in the buffer and must go out before the commit.
    if (!buffer_.isEmpty())
        file_.write(buffer_);
    buffer_.clear();
    return file_.commit();
}
