#pragma once
// The configuration file layer, with the rules of the Windows profile functions:
// case-insensitive section and key names, first occurrence wins, values trimmed,
// sections listed in file order, writes that go to the file at once.
//
// Every write re-reads the file from disk, changes only the lines it must and stores it
// with StoreFile (atomic replace where the file can stay what it is, else in place), so
// that an edit made outside the station between two writes is kept. Untouched lines stay
// byte for byte, line endings included; a NUL byte is an ordinary byte of its line. Text
// is UTF-16 (little or big endian) when the file starts with that byte order mark, else
// UTF-8 when the file is valid UTF-8, otherwise GB18030, and is written back in the
// file's own encoding with its own mark.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class IniFile {
public:
    explicit IniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    // Reads come from the file as it was read last (at construction or at the last write).
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$"; any other
    // text, the empty one included, gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Section names in file order, each name once.
    QStringList ReadSections() const;
    bool SectionExists(const QString& section) const;
    // Whether the section holds the key (with any value, the empty one included).
    bool KeyExists(const QString& section, const QString& key) const;

    // Writes throw StationError "Unable to write to <path>", its reason "<path>: <why>"
    // (config/WriteFailure.h), when the file cannot be
    // written: its mode has no write bit for anyone (read-only for root too), the
    // process may not write it, or it does not exist (a node edit never makes a new
    // file), or the disk is full; the file is then unchanged.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void EraseSection(const QString& section);
    // Removes the key's lines from the section (every one, so that a later duplicate does
    // not take its place), so that a read gives the default again; the file's other
    // lines stay as they are. A key that is not there leaves the file untouched.
    void EraseKey(const QString& section, const QString& key);
    // A write of a settings key ("port", "server", "server_port" of "form"): as
    // WriteString, but a missing file is made when its folder exists, holding just this
    // key, in UTF-8 with the platform's line ending.
    void WriteSetting(const QString& section, const QString& key, const QString& value);

private:
    enum class Kind : unsigned char { Blank, Comment, Section, Key, Other };
    enum class Encoding : unsigned char { Utf8, Gb18030, Utf16LE, Utf16BE };
    struct Line {
        QByteArray raw;       // the line's bytes as in the file, line ending included
        qsizetype ending = 0; // how many bytes at the end of raw are its line ending
        QString text;         // decoded, without the line ending
        Kind kind = Kind::Other;
    };
    // One place where a section stands: its header line and the line after its last.
    struct Block {
        qsizetype header;
        qsizetype end;
    };
    // The file as read from disk, with an index of its sections.
    struct Contents {
        std::vector<Line> lines;
        Encoding encoding = Encoding::Utf8;
        QByteArray mark;                             // the byte order mark the file starts with, apart from its lines
        bool readable = true;                        // false: the file exists but could not be read
        bool changed = false;                        // an edit changed the file's bytes
        QByteArray ending;                           // the file's first line ending; empty when it has none
        QHash<QString, std::vector<Block>> sections; // case-folded name -> its blocks in file order
        QStringList names;                           // section names in file order, each once
    };

    static Contents Read(const QString& fileName);
    static void Split(Contents& contents, QByteArrayView data);
    static void Index(Contents& contents);
    static Kind Classify(QStringView text, QStringView* sectionName = nullptr);
    static qsizetype FindKey(const Contents& contents, const QString& section, const QString& key);
    static QByteArray Encode(const Contents& contents, const QString& text);
    static QByteArray LineEnding(const Contents& contents);
    static void InsertLine(Contents& contents, qsizetype index, const QString& text);
    static void AppendSection(Contents& contents, const QString& section, const QString& keyLine);
    static void EraseBlocks(Contents& contents, const std::vector<Block>& blocks);
    void Write(const QString& section, const QString& key, const QString& value, bool mayCreate);
    Contents ReadForWrite(bool mayCreate) const;
    void Save(Contents& contents);
    // mayCreate: the write would have made a missing file; error: errno of a failed
    // store, with the size it needed.
    [[noreturn]] void ThrowWriteError(bool mayCreate, int error = 0, qint64 bytesNeeded = 0) const;

    QString fileName_;
    Contents contents_;
};

// Parses an integer value by the profile rules; returns false for text that is none.
bool ParseProfileInteger(const QString& text, int& value);
