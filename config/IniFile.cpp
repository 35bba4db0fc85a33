#include "config/IniFile.h"

#include "base/StationError.h"
#include "config/StoreFile.h"
#include "config/WriteFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The profile functions trim blanks and tabs only.
QStringView Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The key of a key line, as it is spelled in the file.
QStringView KeyName(QStringView line)
{
    return Trimmed(line.first(line.indexOf(u'=')));
}

// The value of a key line: trimmed, and without the quotes that enclose it.
QStringView KeyValue(QStringView line)
{
    QStringView value = Trimmed(line.sliced(line.indexOf(u'=') + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool IsValidUtf8(QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return true;
    // Stateless: a sequence cut off at the end of the file counts as an error too.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// A value must stay on its line: a line break in it would start new keys or sections.
QString OneLine(const QString& value)
{
    QString text = value;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

QString Folded(QStringView name)
{
    return name.toString().toCaseFolded();
}

} // namespace

IniFile::IniFile(const QString& fileName) : fileName_(fileName), contents_(Read(fileName))
{
}

IniFile::Kind IniFile::Classify(QStringView text, QStringView* sectionName)
{
    const QStringView line = Trimmed(text);
    if (line.isEmpty())
        return Kind::Blank;
    if (line.front() == u';')
        return Kind::Comment;
    if (line.front() == u'[') {
        const qsizetype close = line.indexOf(u']');
        if (close > 0) {
            if (sectionName)
                *sectionName = Trimmed(line.sliced(1, close - 1));
            return Kind::Section;
        }
    }
    return line.contains(u'=') ? Kind::Key : Kind::Other;
}

IniFile::Contents IniFile::Read(const QString& fileName)
{
    Contents contents;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.readable = !QFileInfo::exists(fileName);
        return contents;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.readable = false;
        return contents;
    }

    // What Windows Notepad saves as "Unicode" starts with a UTF-16 byte order mark.
    if (data.startsWith("\xFF\xFE"))
        contents.encoding = Encoding::Utf16LE;
    else if (data.startsWith("\xFE\xFF"))
        contents.encoding = Encoding::Utf16BE;
    else if (!IsValidUtf8(data))
        contents.encoding = Encoding::Gb18030;
    const bool utf16 = contents.encoding == Encoding::Utf16LE || contents.encoding == Encoding::Utf16BE;
    if (utf16)
        contents.mark = data.first(2);
    else if (contents.encoding == Encoding::Utf8 && data.startsWith("\xEF\xBB\xBF"))
        contents.mark = data.first(3);
    Split(contents, QByteArrayView(data).sliced(contents.mark.size()));
    Index(contents);
    return contents;
}

// The file after its byte order mark, cut into lines at CR LF, LF or CR: the same lines
// for the reads and for the write that changes some of them.
void IniFile::Split(Contents& contents, QByteArrayView data)
{
    const Encoding encoding = contents.encoding;
    const qsizetype unit = encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        const uchar first = uchar(data[i]);
        if (unit == 1)
            return first;
        const uchar second = uchar(data[i + 1]);
        return encoding == Encoding::Utf16LE ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    };
    // For GB18030 and UTF-16 lines; UTF-8 ones need none. The mark was taken off
    // already, so a U+FEFF at the start of a line stays a character.
    const QStringConverter::Flags flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder = encoding == Encoding::Gb18030
        ? QStringDecoder("GB18030", QStringConverter::Flag::Stateless)
        : encoding == Encoding::Utf16BE ? QStringDecoder(QStringConverter::Utf16BE, flags)
                                        : QStringDecoder(QStringConverter::Utf16LE, flags);

    const qsizetype size = data.size();
    qsizetype begin = 0;
    while (begin < size) {
        qsizetype end = begin;
        if (unit == 1) {
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
        } else {
            while (end + unit <= size && unitAt(end) != u'\n' && unitAt(end) != u'\r')
                end += unit;
            // A lone last byte of a UTF-16 file belongs to its last line.
            if (end + unit > size)
                end = size;
        }
        qsizetype next = end;
        if (next < size) {
            next += unit;
            if (unitAt(end) == u'\r' && next + unit <= size && unitAt(next) == u'\n')
                next += unit;
        }
        if (contents.ending.isEmpty() && next > end)
            contents.ending = data.sliced(end, next - end).toByteArray();

        Line line;
        line.raw = data.sliced(begin, next - begin).toByteArray();
        line.ending = next - end;
        const QByteArrayView text = data.sliced(begin, end - begin);
        if (unit == 1 && IsAscii(text))
            line.text = QString::fromLatin1(text);
        else if (encoding == Encoding::Utf8)
            line.text = QString::fromUtf8(text);
        else
            line.text = decoder(text);
        line.kind = Classify(line.text);
        contents.lines.push_back(std::move(line));
        begin = next;
    }
}

void IniFile::Index(Contents& contents)
{
    contents.sections.clear();
    contents.names.clear();
    std::vector<Block>* open = nullptr;
    const qsizetype count = qsizetype(contents.lines.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Line& line = contents.lines[size_t(i)];
        if (line.kind != Kind::Section)
            continue;
        if (open)
            open->back().end = i;
        QStringView name;
        Classify(line.text, &name);
        std::vector<Block>& blocks = contents.sections[Folded(name)];
        if (blocks.empty())
            contents.names.append(name.toString());
        blocks.push_back({i, count});
        open = &blocks;
    }
}

qsizetype IniFile::FindKey(const Contents& contents, const QString& section, const QString& key)
{
    const auto found = contents.sections.constFind(Folded(section));
    if (found == contents.sections.cend())
        return -1;
    // A section that stands more than once acts as one; the first key found wins.
    for (const Block& block : *found) {
        for (qsizetype i = block.header + 1; i < block.end; ++i) {
            const Line& line = contents.lines[size_t(i)];
            if (line.kind == Kind::Key && KeyName(line.text).compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype line = FindKey(contents_, section, key);
    if (line < 0)
        return defaultValue;
    return KeyValue(contents_.lines[size_t(line)].text).toString();
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const qsizetype line = FindKey(contents_, section, key);
    int value = defaultValue;
    if (line < 0 || !ParseProfileInteger(KeyValue(contents_.lines[size_t(line)].text).toString(), value))
        return defaultValue;
    return value;
}

QStringList IniFile::ReadSections() const
{
    return contents_.names;
}

bool IniFile::KeyExists(const QString& section, const QString& key) const
{
    return FindKey(contents_, section, key) >= 0;
}

bool IniFile::SectionExists(const QString& section) const
{
    return contents_.sections.contains(Folded(section));
}

QByteArray IniFile::Encode(const Contents& contents, const QString& text)
{
    switch (contents.encoding) {
    case Encoding::Utf8: break;
    case Encoding::Gb18030: return QStringEncoder("GB18030")(text);
    case Encoding::Utf16LE: return QStringEncoder(QStringConverter::Utf16LE)(text);
    case Encoding::Utf16BE: return QStringEncoder(QStringConverter::Utf16BE)(text);
    }
    return text.toUtf8();
}

QByteArray IniFile::LineEnding(const Contents& contents)
{
    if (!contents.ending.isEmpty())
        return contents.ending;
#ifdef Q_OS_WIN
    return Encode(contents, QStringLiteral("\r\n"));
#else
    return Encode(contents, QStringLiteral("\n"));
#endif
}

void IniFile::InsertLine(Contents& contents, qsizetype index, const QString& text)
{
    const QByteArray ending = LineEnding(contents);
    if (index > 0) {
        // Only the file's last line can lack an ending; a line after it needs one.
        Line& before = contents.lines[size_t(index - 1)];
        if (before.ending == 0) {
            before.raw += ending;
            before.ending = ending.size();
        }
    }
    Line line;
    line.raw = Encode(contents, text) + ending;
    line.ending = ending.size();
    line.text = text;
    line.kind = Classify(text);
    contents.lines.insert(contents.lines.begin() + index, std::move(line));
    contents.changed = true;
}

void IniFile::AppendSection(Contents& contents, const QString& section, const QString& keyLine)
{
    if (!contents.lines.empty() && contents.lines.back().kind != Kind::Blank)
        InsertLine(contents, qsizetype(contents.lines.size()), QString());
    InsertLine(contents, qsizetype(contents.lines.size()), u'[' + section + u']');
    InsertLine(contents, qsizetype(contents.lines.size()), keyLine);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Write(section, key, value, false);
}

void IniFile::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    Write(section, key, value, true);
}

void IniFile::Write(const QString& section, const QString& key, const QString& value, bool mayCreate)
{
    Contents contents = ReadForWrite(mayCreate);
    const QString text = OneLine(value);
    const qsizetype keyLine = FindKey(contents, section, key);
    if (keyLine >= 0) {
        Line& line = contents.lines[size_t(keyLine)];
        const QString newText = KeyName(line.text).toString() + u'=' + text;
        const QByteArray raw = Encode(contents, newText) + line.raw.last(line.ending);
        if (raw != line.raw) {
            line.raw = raw;
            line.text = newText;
            line.kind = Classify(newText);
            contents.changed = true;
        }
    } else if (const auto found = contents.sections.constFind(Folded(section)); found != contents.sections.cend()) {
        // After the last key of the section's first block, so that blank lines and the
        // comment of the next section stay where they are.
        const Block block = found->front();
        qsizetype after = block.header;
        for (qsizetype i = block.header + 1; i < block.end; ++i) {
            if (contents.lines[size_t(i)].kind == Kind::Key)
                after = i;
        }
        InsertLine(contents, after + 1, key + u'=' + text);
    } else {
        AppendSection(contents, section, key + u'=' + text);
    }
    Save(contents);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::EraseBlocks(Contents& contents, const std::vector<Block>& blocks)
{
    std::vector<bool> erased(contents.lines.size(), false);
    for (const Block& block : blocks) {
        // The header and its lines up to the last one with content, then the blank
        // lines after it; comments just before the next header belong to that section.
        qsizetype last = block.header;
        for (qsizetype i = block.header + 1; i < block.end; ++i) {
            const Kind kind = contents.lines[size_t(i)].kind;
            if (kind != Kind::Blank && kind != Kind::Comment)
                last = i;
        }
        while (last + 1 < block.end && contents.lines[size_t(last + 1)].kind == Kind::Blank)
            ++last;
        std::fill(erased.begin() + block.header, erased.begin() + last + 1, true);
    }
    std::vector<Line> kept;
    kept.reserve(contents.lines.size());
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        if (!erased[i])
            kept.push_back(std::move(contents.lines[i]));
    }
    contents.lines = std::move(kept);
    contents.changed = true;
}

void IniFile::EraseSection(const QString& section)
{
    Contents contents = ReadForWrite(false);
    const auto found = contents.sections.constFind(Folded(section));
    if (found != contents.sections.cend())
        EraseBlocks(contents, *found);
    Save(contents);
}

void IniFile::EraseKey(const QString& section, const QString& key)
{
    Contents contents = ReadForWrite(false);
    const auto found = contents.sections.constFind(Folded(section));
    if (found != contents.sections.cend()) {
        std::vector<bool> erased(contents.lines.size(), false);
        bool any = false;
        for (const Block& block : *found) {
            for (qsizetype i = block.header + 1; i < block.end; ++i) {
                const Line& line = contents.lines[size_t(i)];
                if (line.kind == Kind::Key && KeyName(line.text).compare(key, Qt::CaseInsensitive) == 0)
                    erased[size_t(i)] = any = true;
            }
        }
        if (any) {
            std::vector<Line> kept;
            kept.reserve(contents.lines.size());
            for (size_t i = 0; i < contents.lines.size(); ++i)
                if (!erased[i])
                    kept.push_back(std::move(contents.lines[i]));
            contents.lines = std::move(kept);
            contents.changed = true;
        }
    }
    Save(contents);
}

IniFile::Contents IniFile::ReadForWrite(bool mayCreate) const
{
    // A node edit never makes a new file: a file that has vanished since it was loaded
    // would come back holding only the keys of this one write. A settings write makes
    // one as the profile functions do, in a folder that exists (else the store fails).
    if (!QFileInfo::exists(fileName_)) {
        if (!mayCreate)
            ThrowWriteError(false);
        return Contents();
    }
    // Writing what could not be read would throw the file's other lines away.
    Contents contents = Read(fileName_);
    if (!contents.readable)
        ThrowWriteError(mayCreate);
    return contents;
}

void IniFile::Save(Contents& contents)
{
    if (contents.changed) {
        QByteArray data = contents.mark;
        for (const Line& line : contents.lines)
            data += line.raw;
        // Read-only is the file's mode: root may write any file, but not get round that.
        // (The "user" bits are what the process may do, always everything for root.)
        constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        const QFileInfo info(fileName_);
        if (info.exists() && (!(info.permissions() & anyWrite) || !info.isWritable()))
            ThrowWriteError(true);
        if (!StoreFile(fileName_, data))
            ThrowWriteError(true, errno, data.size());
        contents.changed = false;
    }
    Index(contents);
    contents_ = std::move(contents);
}

void IniFile::ThrowWriteError(bool mayCreate, int error, qint64 bytesNeeded) const
{
    // The box keeps its text; why goes to the log after it.
    const WriteFailureFacts facts = WriteFailureFactsOf(fileName_, mayCreate, error, bytesNeeded);
    throw StationError(QString("Unable to write to %1").arg(fileName_),
                       fileName_ + QStringLiteral(": ") + WriteFailureReason(facts));
}

bool ParseProfileInteger(const QString& text, int& value)
{
    QStringView digits = text;
    int base = 10;
    bool negative = false;
    if (digits.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.sliced(2);
    } else if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.sliced(1);
    } else if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return false;

    // Hexadecimal covers the 32 bits (0xFFFFFFFF is -1); decimal the int range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 number = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return false;
        number = number * quint64(base) + quint64(digit);
        if (number > limit)
            return false;
    }
    if (base == 16)
        value = int(quint32(number));
    else
        value = negative ? int(-qint64(number)) : int(number);
    return true;
}
