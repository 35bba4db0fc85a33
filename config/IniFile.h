#pragma once
// The configuration file layer, with the rules of the Windows profile functions:
// case-insensitive section and key names, first occurrence wins, values trimmed,
// sections listed in file order, writes that go to the file at once.
//
// Every write re-reads the file from disk, changes only the lines it must and
// replaces the file atomically, so that an edit made outside the station between two
// writes is kept and a crash never leaves half a file. Untouched lines stay byte for
// byte, line endings included. Text is UTF-8 when the file is valid UTF-8, otherwise
// GB18030, and is written back in the file's own encoding.
#include <QByteArray>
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

    // Writes throw StationError "Unable to write to <path>" when the file cannot be
    // written or does not exist (a write never makes a new file); the file is then
    // unchanged.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void EraseSection(const QString& section);

private:
    enum class Kind : unsigned char { Blank, Comment, Section, Key, Other };
    struct Line {
        QByteArray raw;   // the line's bytes as in the file, line ending included
        QString text;     // decoded, without the line ending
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
        bool gb18030 = false;
        bool binary = false;    // NUL bytes: no text file, so no sections and no keys
        bool readable = true;   // false: the file exists but could not be read
        bool changed = false;   // an edit changed the file's bytes
        QByteArray ending;      // the file's first line ending; empty when it has none
        QHash<QString, std::vector<Block>> sections;  // case-folded name -> its blocks in file order
        QStringList names;      // section names in file order, each once
    };

    static Contents Read(const QString& fileName);
    static void Index(Contents& contents);
    static Kind Classify(QStringView text, QStringView* sectionName = nullptr);
    static qsizetype FindKey(const Contents& contents, const QString& section, const QString& key);
    static QByteArray Encode(const Contents& contents, const QString& text);
    static QByteArray LineEnding(const Contents& contents);
    static void InsertLine(Contents& contents, qsizetype index, const QString& text);
    static void AppendSection(Contents& contents, const QString& section, const QString& keyLine);
    static void EraseBlocks(Contents& contents, const std::vector<Block>& blocks);
    Contents ReadForWrite() const;
    void Save(Contents& contents);
    [[noreturn]] void ThrowWriteError() const;

    QString fileName_;
    Contents contents_;
};

// Parses an integer value by the profile rules; returns false for text that is none.
bool ParseProfileInteger(const QString& text, int& value);
