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
#include <QString>
#include <QStringList>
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
    // written; the file is then unchanged.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void EraseSection(const QString& section);

private:
    struct Line {
        QByteArray raw;   // the line's bytes as in the file, line ending included
        QString text;     // decoded, without the line ending
    };

    void Load();
    void Save() const;
    QByteArray Encode(const QString& text) const;
    QByteArray LineEnding() const;
    int FindSection(const QString& section) const;
    int FindKey(int sectionLine, const QString& key) const;
    int SectionEnd(int sectionLine) const;
    int LastContentLine(int sectionLine) const;

    QString fileName_;
    std::vector<Line> lines_;
    bool gb18030_ = false;
};

// Parses an integer value by the profile rules; returns false for text that is none.
bool ParseProfileInteger(const QString& text, int& value);
