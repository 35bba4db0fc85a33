#pragma once
// Reads as CSV by RFC 4180: fields separated by commas, records ended by CR LF, a field
// with a comma, a quote, a CR or a LF in quotes with its quotes doubled. The file is
// UTF-8 and starts with a byte-order mark, by which spreadsheets tell UTF-8 from the
// system's code page, so that names in any script come out right.
#include "history/HistoryRecord.h"

#include <QSaveFile>
#include <QStringList>

QString CsvField(const QString& text);
QString CsvRecord(const QStringList& fields);
// The header record: time, node, slave, register, value, verdict, reason, unit, raw.
QString CsvHeader();
// How a node's values are written: its unit, and the decimals of its value (-1: as few
// digits as give the value back exactly, a plain register's as its integer).
struct CsvValueForm {
    QString unit;
    int decimals = -1;
};
// A read's record: its time in ISO 8601 local time with the offset, the node's name,
// slave, register, the value (empty for a failed read), the verdict, the reason of a
// failed read (empty for a good one), the unit and the raw registers in hex, separated
// by blanks ("47F1 2000"; a plain register's value is its one register).
QString CsvRecord(const HistoryRead& read, const CsvValueForm& form = {});
QString RawText(const HistoryRead& read);
// ISO 8601 local time with milliseconds and the offset from UTC, e.g.
// 2024-03-31T02:59:59.500+01:00.
QString IsoLocalTime(qint64 time);

// Writes a CSV file: the header at Open (the reads' unless another is given), one record
// per Add; Finish replaces the file
// only when every byte was written, so a failed export leaves no half file.
class CsvWriter {
public:
    bool Open(const QString& path, const QString& header = CsvHeader());
    void Add(const HistoryRead& read, const CsvValueForm& form = {});
    // A record made by one of the CsvRecord functions.
    void Add(const QString& record) { Write(record); }
    bool Finish();
    QString Error() const { return file_.errorString(); }

private:
    void Write(const QString& text);
    QSaveFile file_;
    QByteArray buffer_;
};
