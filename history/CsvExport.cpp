#include "history/CsvExport.h"

#include <QDateTime>

QString CsvField(const QString& text)
{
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
                      QStringLiteral("reason")});
}

QString IsoLocalTime(qint64 time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time);
    // A local time prints without its offset; the same moment at a fixed offset prints it.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString CsvRecord(const HistoryRead& read)
{
    return CsvRecord({IsoLocalTime(read.time), read.nodeName, QString::number(read.slave), QString::number(read.reg),
                      read.value ? QString::number(*read.value) : QString(), read.verdict, read.reason});
}

bool CsvWriter::Open(const QString& path, const QString& header)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly))
        return false;
    buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
    Write(header);
    return true;
}

void CsvWriter::Write(const QString& text)
{
    buffer_.append(text.toUtf8());
    if (buffer_.size() >= 64 * 1024) {
        file_.write(buffer_);
        buffer_.clear();
    }
}

void CsvWriter::Add(const HistoryRead& read)
{
    Write(CsvRecord(read));
}

bool CsvWriter::Finish()
{
    if (!buffer_.isEmpty())
        file_.write(buffer_);
    buffer_.clear();
    return file_.commit();
}
