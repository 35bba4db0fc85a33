/*
 * Puts IniFile through its public calls and judges it by what it returns and by the exact bytes it
 * leaves on disk. Where a test has a partner ending in _data, that partner fills a table and Qt
 * Test runs the test once per row. A typical run writes the row's bytes to a file in one temporary
 * folder, opens an IniFile on it, reads or writes, then compares the file and often a second,
 * fresh IniFile with the first. The helpers build text in each encoding and read owners and modes.
 * The Unix tests of ownership need root, and one of them forks a child that gives root up.
 */
#include "base/StationError.h"
#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <functional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Expected in text added to a file that has no line ending of its own to copy, such as the empty
// file and the "; only" rows of writeNewSection_data.
const QByteArray NativeEnding = "\r\n";
#else
const QByteArray NativeEnding = "\n";
#endif

// Looks the codec up by name, so it needs a Qt whose converters know GB18030, for instance one
// built with ICU.
QByteArray Gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    // The encoder returns a lazy proxy; the return type turns it into bytes here, while the
    // encoder and the text still exist.
    return encoder(text);
}

// Takes the literal's bytes as the compiler stored them and measures them up to the first NUL.
// Literals with a NUL inside must go through Bytes instead, or they would be cut short.
QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

// A file as Windows Notepad saves "Unicode": the byte order mark, then UTF-16 text.
QByteArray Utf16(QStringConverter::Encoding encoding, const QString& text)
{
    // The encoder below writes no mark unless asked to, so the mark is put in front by hand. "A"
    // in UTF-16LE thus becomes FF FE 41 00.
    const QByteArray mark = encoding == QStringConverter::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    QStringEncoder encoder(encoding);
    return mark + QByteArray(encoder(text));
}

// With an empty text the result is the two mark bytes alone, which the "mark only" rows rely on.
QByteArray Utf16LE(const QString& text)
{
    return Utf16(QStringConverter::Utf16LE, text);
}

QByteArray Utf16BE(const QString& text)
{
    return Utf16(QStringConverter::Utf16BE, text);
}

// Bytes of a literal that may hold NUL bytes.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    // N counts the NUL that ends every literal, so one is taken off: "k\0" has N = 3 and gives 2
    // bytes.
    return QByteArray(text, N - 1);
}

// Reads from the source tree through a path fixed at build time. The tests change copies made by
// FixtureCopy, so this content can also serve as the expected text after an edit.
QByteArray Fixture()
{
    QFile file(QStringLiteral(STATION_SOURCE_DIR "/tests/fixtures/windows-station-config.ini"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return file.readAll();
}

// Opening with WriteOnly empties an existing file, so nothing of an earlier row stays behind. A
// failure ends the whole run with qFatal, because a QVERIFY in a helper would return from the
// helper only and let the test go on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened gives a marker text instead of ending the run, so the caller's
// QCOMPARE fails and shows it. An empty file gives empty bytes and stays distinct from that.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The one place in `text` where `from` stands, replaced by `to`; fails the test when
// `from` is not there exactly once.
QByteArray ReplacedOnce(const QByteArray& text, const QByteArray& from, const QByteArray& to)
{
    if (text.count(from) != 1)
        qFatal("expected exactly one '%s'", from.constData());
    QByteArray result = text;
    // replace() changes every occurrence; the count above has made sure that there is just one.
    return result.replace(from, to);
}

// Runs `write` and returns the message of the StationError it throws; empty when none.
template <typename Write>
QString ErrorOf(Write write)
{
    // Only StationError is caught. An exception of another type goes on to the test framework and
    // cannot pass for the expected failure.
    try {
        write();
    } catch (const StationError& error) {
        return error.Message();
    }
    return QString();
}

#ifdef Q_OS_UNIX
// A user and group that exist on every Debian machine: nobody and nogroup.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// The three things about a file that a write has to hand on, kept in one value so that a single
// QCOMPARE covers them.
struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner&) const = default;
};

// stat follows symbolic links, so for a link the answer describes the file it points to.
Owner OwnerOf(const QString& path)
{
    struct stat st {};
    // The impossible ids make the caller's comparison fail when the file is missing, without
    // ending the run.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {uid_t(-1), gid_t(-1), 0};
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0106664
    // becomes 06664.
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// QCOMPARE finds this overload by the argument's type and prints its text on a mismatch, for
// example "65534:65534 0664". The framework frees the returned string.
char* toString(const Owner& owner)
{
    return QTest::toString(QString("%1:%2 %3").arg(owner.uid).arg(owner.gid).arg(owner.mode, 4, 8, QChar(u'0')));
}

// The owner is changed before the mode, because chown may clear set-id bits. In the other order a
// mode such as 06664 could lose some of them before the test begins.
bool SetOwner(const QString& path, const Owner& owner)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner.uid, owner.gid) == 0 && ::chmod(name.constData(), owner.mode) == 0;
}

// Runs `work` in a child process that has become nobody:nogroup and returns its exit
// code; -1 when the child could not become nobody or died.
int AsNobody(const std::function<int()>& work)
{
    // A child process is used because root given up with setuid cannot be taken back; the parent
    // stays root for the checks and the rows that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first and the user id last, since after setuid the process may no longer
        // change its groups. The child leaves through _exit, so it never returns into the test and
        // runs no exit handlers on state copied from the parent.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    int status = 0;
    // Exit code 100 is reserved for a child that failed to become nobody, so `work` must not
    // return it. The tests run from left to right: `status` is looked at only after waitpid has
    // filled it.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    // An exit status carries 8 bits, so `work` should return small non-negative numbers.
    return WEXITSTATUS(status);
}
#endif

} // namespace

// One object serves the whole run, so files stay in dir_ from row to row and from test to test.
// Each test therefore overwrites or removes the files it starts from, and a new test should do the
// same or pick a name of its own.
class IniFileTest : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and everything in it when the test object goes.
    QTemporaryDir dir_;
    // Builds a name only; nothing is created on disk.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString FixtureCopy() const
    {
        const QString path = Path("station.ini");
        // Removing the old copy first yields a new file with default permissions, whatever an
        // earlier row had set on it.
        QFile::remove(path);
        WriteFile(path, Fixture());
        return path;
    }

private slots:
    // Qt Test calls this one before the others, and a failure here keeps them from running without
    // a folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readSections_data();
    void readSections();
    void unreadableFileReadsEmpty_data();
    void unreadableFileReadsEmpty();
    void readsFixture();

    void fixtureEditChangesOnlyItsLines_data();
    void fixtureEditChangesOnlyItsLines();
    void writeKey_data();
    void writeKey();
    void writeNewSection_data();
    void writeNewSection();
    void eraseSection_data();
    void eraseSection();
    void eraseOfMissingSectionWritesNothing();
    void encodingKept_data();
    void encodingKept();
    void utf16RoundTrip_data();
    void utf16RoundTrip();
    void nulBytesAreOrdinary_data();
    void nulBytesAreOrdinary();
    void outsideEditKeptAndReadsServeLastRead();
    void replaceKeepsModeAndLink();
    void writeKeepsOwnerModeAndLinks_data();
    void writeKeepsOwnerModeAndLinks();
    void writeAsAnotherUser_data();
    void writeAsAnotherUser();

    void writeSettingMakesMissingFile();
    void writeFailure_data();
    void writeFailure();
    void refusedByPermissions_data();
    void refusedByPermissions();

    void garbageSurvives_data();
    void garbageSurvives();
    void megabyteLine();
    void tenThousandSections();
};

// "default" is the fallback readString passes, so as an expected value it means that the key was
// not found. An empty expected value means that the key was found and holds nothing.
void IniFileTest::readString_data()
{
    // The content is wrapped in Utf8() or another helper because a bare literal streamed into a
    // row is stored as a QString, which does not match a QByteArray column.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section name case") << Utf8("[Form]\ncaption=A\n") << "FORM"
                                       << "caption"
                                       << "A";
    QTest::newRow("key name case") << Utf8("[form]\nCaption=A\n") << "form"
                                   << "CAPTION"
                                   << "A";
    QTest::newRow("blanks and tabs trimmed") << Utf8(" \t[ form ]\t \n\t caption \t=\t A b \t\n") << "form"
                                             << "caption"
                                             << "A b";
    // The blanks around the value are trimmed before the quotes come off, so quotes are the way to
    // keep blanks at the ends of a value.
    QTest::newRow("double quotes removed") << Utf8("[s]\nk=\"  x  \"\n") << "s"
                                           << "k"
                                           << "  x  ";
    QTest::newRow("single quotes removed") << Utf8("[s]\nk= 'x' \n") << "s"
                                           << "k"
                                           << "x";
    // Quotes come off only as a pair of the same kind; here both stay part of the value.
    QTest::newRow("quotes that do not match") << Utf8("[s]\nk=\"x'\n") << "s"
                                              << "k"
                                              << "\"x'";
    // The first and the last character are the same one here. A check of those two alone would
    // take it for a pair, so the length matters as well.
    QTest::newRow("a lone quote") << Utf8("[s]\nk=\"\n") << "s"
                                  << "k"
                                  << "\"";
    QTest::newRow("quotes inside") << Utf8("[s]\nk=a \"b\"\n") << "s"
                                   << "k"
                                   << "a \"b\"";
    QTest::newRow("empty value is no default") << Utf8("[s]\nk=\n") << "s"
                                               << "k"
                                               << "";
    // The line is split at its first "=", and later ones belong to the value.
    QTest::newRow("value holding =") << Utf8("[s]\nk=a=b\n") << "s"
                                     << "k"
                                     << "a=b";
    QTest::newRow("missing key") << Utf8("[s]\nj=1\n") << "s"
                                 << "k"
                                 << "default";
    QTest::newRow("missing section") << Utf8("[s]\nk=1\n") << "t"
                                     << "k"
                                     << "default";
    QTest::newRow("key of the next section") << Utf8("[s]\n[t]\nk=1\n") << "s"
                                             << "k"
                                             << "default";
    QTest::newRow("key before any section") << Utf8("k=0\n[s]\nj=1\n") << "s"
                                            << "k"
                                            << "default";
    // Both lines match "k" without regard to case, so the order in the file decides.
    QTest::newRow("first key wins") << Utf8("[s]\nk=1\nK=2\n") << "s"
                                    << "k"
                                    << "1";
    QTest::newRow("duplicate section, first occurrence wins") << Utf8("[s]\nk=1\n[t]\nk=9\n[S]\nk=2\n") << "s"
                                                              << "k"
                                                              << "1";
    // Sections whose names differ only in case are searched as one, in file order. The first [s]
    // lacks "k", so the search goes on to [S] and skips [t].
    QTest::newRow("duplicate section, key of a later occurrence") << Utf8("[s]\na=1\n[t]\nk=9\n[S]\nk=2\n") << "s"
                                                                  << "k"
                                                                  << "2";
    QTest::newRow("comments are no keys") << Utf8("[s]\n;k=1\n \t; k=2\nk=3\n") << "s"
                                          << "k"
                                          << "3";
    // Such a line is not a key with an empty value, or the result would be "" here.
    QTest::newRow("line without =") << Utf8("[s]\nk\n") << "s"
                                    << "k"
                                    << "default";
    QTest::newRow("text after the bracket") << Utf8("[s] ; note\nk=1\n") << "s"
                                            << "k"
                                            << "1";
    // Without the closing bracket the line opens nothing, so k=1 still belongs to [s].
    QTest::newRow("unclosed bracket is no section") << Utf8("[s]\n[t\nk=1\n") << "s"
                                                    << "k"
                                                    << "1";
    // A lone CR ends a line too, and the last line counts although nothing ends it.
    QTest::newRow("CR endings") << Utf8("[s]\rj=1\rk=2") << "s"
                                << "k"
                                << "2";
    QTest::newRow("CRLF endings") << Utf8("[s]\r\nk=2\r\n") << "s"
                                  << "k"
                                  << "2";
    QTest::newRow("mixed endings") << Utf8("[s]\rj=1\r\nk=2\n") << "s"
                                   << "k"
                                   << "2";
    // The mark has to be taken off before the first line is looked at, or that line would not
    // begin with "[" and the section would be missed.
    QTest::newRow("UTF-8 byte order mark") << Utf8("\xEF\xBB\xBF[s]\nk=1\n") << "s"
                                           << "k"
                                           << "1";
    QTest::newRow("UTF-8 text") << Utf8("[站]\nk=温度\n") << "站"
                                << "k"
                                << "温度";
    // Nothing in the file names its encoding and IniFile is given only a path, so the reader has
    // to tell GB18030 from UTF-8 by the bytes.
    QTest::newRow("GB18030 text") << "[s]\nk=" + Gb18030("温度") + "\n"
                                  << "s"
                                  << "k"
                                  << "温度";
    QTest::newRow("empty file") << QByteArray() << "s"
                                << "k"
                                << "default";
    // The line holding NUL, 01 and FF must neither end the reading nor hide the section that
    // follows it.
    QTest::newRow("NUL line between sections") << Bytes("[s]\nk=1\n\0\x01\xFF\n[t]\nk=2\n") << "t"
                                               << "k"
                                               << "2";
    QTest::newRow("NUL padding after the last line") << Bytes("[s]\nk=1\n\0\0\0\0") << "s"
                                                     << "k"
                                                     << "1";
    QTest::newRow("NUL inside a comment") << Bytes("[s]\n; a\0b\nk=2\n") << "s"
                                          << "k"
                                          << "2";
    QTest::newRow("UTF-16LE text") << Utf16LE("[站]\r\nk = 温度 \r\n") << "站"
                                   << "k"
                                   << "温度";
    QTest::newRow("UTF-16BE text") << Utf16BE("[站]\nk=温度\n") << "站"
                                   << "k"
                                   << "温度";
    // U+20000 takes two UTF-16 units, D840 DC00. The second has a zero byte, and the pair has to
    // come back as one character.
    QTest::newRow("UTF-16 text outside the BMP") << Utf16LE("[s]\rk=𠀀\r") << "s"
                                                 << "k"
                                                 << "𠀀";
    // The mark, eight characters and the extra byte make 19 bytes. The odd one is no half of a
    // character and must not spoil the line before it.
    QTest::newRow("UTF-16, a lone last byte") << Utf16LE("[s]\nk=1\n") + "x"
                                              << "s"
                                              << "k"
                                              << "1";
    QTest::newRow("UTF-16 mark only") << Utf16BE("") << "s"
                                      << "k"
                                      << "default";
}

void IniFileTest::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = Path("read.ini");
    WriteFile(path, content);
    // The IniFile is made after the file is written, because reads are answered from what the
    // object last read.
    QCOMPARE(IniFile(path).ReadString(section, key, "default"), expected);
}

// The expected -7 is the fallback readInteger passes. No row stores -7 as a value, so it can only
// mean that the text was not taken as a number.
void IniFileTest::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("plus sign") << "+12" << 12;
    QTest::newRow("minus sign") << "-12" << -12;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("0x") << "0x0A" << 10;
    QTest::newRow("0X, lower-case digits") << "0X0a" << 10;
    QTest::newRow("$") << "$0A" << 10;
    // The line reads `k= "5" `: the blanks are trimmed, then the quotes removed, and only then is
    // the number parsed.
    QTest::newRow("quoted, padded") << " \"5\" " << 5;
    QTest::newRow("word") << "ten" << -7;
    QTest::newRow("empty") << "" << -7;
    // The whole value has to be a number; leading digits alone do not count.
    QTest::newRow("trailing text") << "12abc" << -7;
    QTest::newRow("blank inside") << "1 2" << -7;
    QTest::newRow("sign alone") << "-" << -7;
    QTest::newRow("prefix alone 0x") << "0x" << -7;
    QTest::newRow("prefix alone $") << "$" << -7;
    // A sign is accepted in front of decimal digits only.
    QTest::newRow("sign before hexadecimal") << "-0x10" << -7;
    QTest::newRow("hexadecimal digit in decimal") << "1A" << -7;
    // These are Arabic-Indic digits. A Unicode digit test would accept them, so the row pins the
    // parser to the digits 0 to 9.
    QTest::newRow("digits of another script") << "١٢" << -7;
    // Cut to 16 bits the value would be 0, so the row shows that a full int comes back.
    QTest::newRow("65536 comes back whole") << "65536" << 65536;
    QTest::newRow("-1 comes back whole") << "-1" << -1;
    QTest::newRow("largest int") << "2147483647" << INT_MAX;
    // One above INT_MAX. Decimal values outside the range of int give the fallback and do not
    // wrap, unlike the hexadecimal ones below.
    QTest::newRow("above int") << "2147483648" << -7;
    QTest::newRow("smallest int") << "-2147483648" << INT_MIN;
    QTest::newRow("below int") << "-2147483649" << -7;
    QTest::newRow("far above int") << "99999999999999999999999" << -7;
    // Hexadecimal text is read as 32 bits and those bits are taken as an int: FFFFFFFF becomes -1
    // and 80000000 becomes INT_MIN.
    QTest::newRow("0xFFFFFFFF wraps") << "0xFFFFFFFF" << -1;
    QTest::newRow("0x80000000 wraps") << "$80000000" << INT_MIN;
    // Ten digits but a small value: the limit applies to the number, not to its length. The next
    // row is 2 to the power of 32, which needs a 33rd bit and is refused.
    QTest::newRow("hexadecimal leading zeros") << "0x0000000010" << 16;
    QTest::newRow("above 32 bits") << "0x100000000" << -7;
}

void IniFileTest::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    const QString path = Path("integer.ini");
    WriteFile(path, "[s]\nk=" + value.toUtf8() + "\n");
    const IniFile ini(path);
    QCOMPARE(ini.ReadInteger("s", "k", -7), expected);
    // The same file also covers a key that does not exist, so each row tries both ways to the
    // fallback.
    QCOMPARE(ini.ReadInteger("s", "missing", -7), -7);
}

void IniFileTest::readSections_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // [B] and [A] repeat earlier names in another case. They add no entry, and the spelling met
    // first is the one reported.
    QTest::newRow("file order, each once, first spelling")
        << Utf8("[b]\n[a]\nk=1\n[B]\n[c]\n[A]\n") << QStringList{"b", "a", "c"};
    QTest::newRow("names trimmed") << Utf8("  [ x y ]  \r\n") << QStringList{"x y"};
    QTest::newRow("comments and values are no sections")
        << Utf8("; [no]\nk=[no]\n[yes]\nv=[no]\n") << QStringList{"yes"};
    QTest::newRow("no sections") << Utf8("k=1\n[unclosed\n") << QStringList{};
    // Whatever follows the closing bracket is ignored, a NUL included, so [u] is still a section.
    QTest::newRow("NUL bytes are ordinary bytes of their line")
        << Bytes("[s]\nk=1\n\0\x01\xFF\n[t]\n[u]\0\n") << QStringList{"s", "t", "u"};
    QTest::newRow("UTF-16BE") << Utf16BE("[一]\r\n[二]\r\n") << QStringList{"一", "二"};
}

void IniFileTest::readSections()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = Path("sections.ini");
    WriteFile(path, content);
    const IniFile ini(path);
    QCOMPARE(ini.ReadSections(), expected);
    // The listed names are looked up in both cases, since SectionExists has to ignore case just as
    // reading does. For names without case, such as the Chinese ones, both lookups are the same.
    for (const QString& name : expected) {
        QVERIFY(ini.SectionExists(name.toUpper()));
        QVERIFY(ini.SectionExists(name.toLower()));
    }
    // "no" stands in one row, but only inside a comment and in values, so no row may report it as
    // a section.
    QVERIFY(!ini.SectionExists("no"));
}

void IniFileTest::unreadableFileReadsEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file; "<dir>": a folder

    QTest::newRow("missing file") << "missing.ini" << QByteArray();
    // QByteArray("") is empty but not null. The test creates a file for it, while the null array
    // of the row above stands for no file at all.
    QTest::newRow("empty file") << "empty.ini" << QByteArray("");
    QTest::newRow("folder") << "folder.ini" << QByteArray("<dir>");
}

void IniFileTest::unreadableFileReadsEmpty()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = Path(name);
    // The marker is checked first and makes a folder under the file's name. A null content skips
    // both branches, so nothing is created.
    if (content == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (!content.isNull())
        WriteFile(path, content);
    // Opening a file that cannot be read does not throw. The object behaves as if the file were
    // empty, and each read falls back to its default.
    const IniFile ini(path);
    QCOMPARE(ini.ReadSections(), QStringList());
    QVERIFY(!ini.SectionExists("s"));
    QCOMPARE(ini.ReadString("s", "k", "default"), QString("default"));
    QCOMPARE(ini.ReadInteger("s", "k", 42), 42);
}

// Reads a whole station file with Chinese text in GB18030. One lookup uses other letter case for
// section and key, and the list of sections must follow the file's order.
void IniFileTest::readsFixture()
{
    const IniFile ini(FixtureCopy());
    QCOMPARE(ini.ReadSections(), QStringList({"form", "node_info1", "node_info2", "node_info3", "node_info4"}));
    QCOMPARE(ini.ReadString("form", "caption", ""), QString("设备监控站"));
    QCOMPARE(ini.ReadString("node_info2", "node_name", ""), QString("门禁开关"));
    QCOMPARE(ini.ReadString("NODE_INFO4", "Node_Name", ""), QString("电表"));
    QCOMPARE(ini.ReadInteger("node_info4", "device_id", 0), 7);
    QCOMPARE(ini.ReadInteger("node_info3", "upper_limit_addres", 0), 23);
}

// Each row names the one stretch of the fixture that may change, as the bytes before and after.
// `from` has to occur exactly once, or ReplacedOnce ends the run.
void IniFileTest::fixtureEditChangesOnlyItsLines_data()
{
    QTest::addColumn<int>("operation"); // 0 write, 1 erase
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");

    // The line breaks on both sides tie the match to a whole line, so it cannot hit a longer key
    // or a value such as node=23.
    QTest::newRow("value changed in place") << 0 << "node_info2"
                                            << "node"
                                            << "9" << Utf8("\r\nnode=2\r\n") << Utf8("\r\nnode=9\r\n");
    // The key is passed in upper case and the file keeps its own spelling. The new value is stored
    // in GB18030 like the rest of the file.
    QTest::newRow("Chinese value in GB18030") << 0 << "node_info3"
                                              << "NODE_NAME"
                                              << "新的泵"
                                              << "\r\nnode_name=" + Gb18030("水泵压力") + "\r\n"
                                              << "\r\nnode_name=" + Gb18030("新的泵") + "\r\n";
    // The new line goes right after the last key. The blank line and the comment below it are
    // treated as leading up to the next section and stay where they are.
    QTest::newRow("new key after the last key, before the comment")
        << 0 << "node_info2"
        << "upper_limit"
        << "50" << Utf8("switch_signal_alarm_mode=1\r\n\r\n;")
        << Utf8("switch_signal_alarm_mode=1\r\nupper_limit=50\r\n\r\n;");
    // `from` is the last line of the file. The new section follows it after one blank line, with
    // the file's own CRLF endings.
    QTest::newRow("new section at the end")
        << 0 << "node_info5"
        << "node_name"
        << "新" << Utf8("device_id=7\r\n") << "device_id=7\r\n\r\n[node_info5]\r\nnode_name=" + Gb18030("新") + "\r\n";
    // The erased stretch runs from the header through the blank line after the last key. It stops
    // before the comment, which stays in front of the next section.
    QTest::newRow("erase keeps the comment of the next section")
        << 1 << "node_info2"
        << ""
        << ""
        << "[node_info2]\r\nrun_read_flag=0\r\nnode_name=" + Gb18030("门禁开关")
            + "\r\nnode=2\r\naddres=10\r\ncommand=4\r\nalarm_mode=0\r\ndata_mode=1\r\n"
              "switch_signal_alarm_mode=1\r\n\r\n;"
        << Utf8(";");
}

void IniFileTest::fixtureEditChangesOnlyItsLines()
{
    QFETCH(int, operation);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QString path = FixtureCopy();
    IniFile ini(path);
    if (operation == 0)
        ini.WriteString(section, key, value);
    else
        ini.EraseSection(section);
    // The expected text is the fixture with one stretch replaced, so a changed byte anywhere else,
    // an altered line ending included, fails the row.
    QCOMPARE(ReadFile(path), ReplacedOnce(Fixture(), from, to));

    // The object that wrote and one that reads the file anew must give the same answers; a state
    // that drifted from the disk would show here.
    const IniFile reread(path);
    if (operation == 0) {
        QCOMPARE(ini.ReadString(section, key, "default"), value);
        QCOMPARE(reread.ReadString(section, key, "default"), value);
    } else {
        QVERIFY(!ini.SectionExists(section));
        // The list can be fixed because the table's only erase row removes node_info2.
        QCOMPARE(reread.ReadSections(), QStringList({"form", "node_info1", "node_info3", "node_info4"}));
    }
}

// The key written is "z" in each row. An existing "z" in the section is changed where it stands;
// otherwise a line is added after the last key of the section's first occurrence.
void IniFileTest::writeKey_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("after the last key, before blank line and comment")
        << Utf8("[a]\nx=1\n\n; b\n[b]\ny=2\n") << "a"
        << "3" << Utf8("[a]\nx=1\nz=3\n\n; b\n[b]\ny=2\n");
    // The last key line decides the place, not the end of the section: z=3 goes below x=1 and
    // above ";d".
    QTest::newRow("comment between keys stays above") << Utf8("[a]\n;c\nx=1\n;d\n[b]\n") << "a"
                                                      << "3" << Utf8("[a]\n;c\nx=1\nz=3\n;d\n[b]\n");
    QTest::newRow("section without keys: after the header") << Utf8("[a]\n\n[b]\n") << "a"
                                                            << "3" << Utf8("[a]\nz=3\n\n[b]\n");
    // The old last line first gets the ending it lacked; without it the new key would run on as
    // "x=1z=3".
    QTest::newRow("last key without line ending") << Utf8("[a]\nx=1") << "a"
                                                  << "3" << Utf8("[a]\nx=1\nz=3\n");
    QTest::newRow("header without line ending") << Utf8("[a]") << "a"
                                                << "3" << Utf8("[a]\nz=3\n");
    QTest::newRow("duplicate section: into its first occurrence") << Utf8("[a]\nx=1\n[b]\n[A]\ny=2\n") << "a"
                                                                  << "3" << Utf8("[a]\nx=1\nz=3\n[b]\n[A]\ny=2\n");
    QTest::newRow("key before any section is not the section's") << Utf8("z=1\n[a]\n") << "a"
                                                                 << "3" << Utf8("z=1\n[a]\nz=3\n");
    QTest::newRow("CR file gets CR lines") << Utf8("[a]\rx=1\r") << "a"
                                           << "3" << Utf8("[a]\rx=1\rz=3\r");
    // The line is written anew as key, "=" and value, so its blanks go while the spelling "Z"
    // stays. The second z=2 is left alone, because reading takes the first match.
    QTest::newRow("existing key keeps its spelling") << Utf8("[a]\n  Z = 1 \nz=2\n") << "A"
                                                     << "3" << Utf8("[a]\nZ=3\nz=2\n");
    // A changed line keeps the ending it had, even when the rest of the file uses another one.
    QTest::newRow("existing key keeps its own line ending") << Utf8("[a]\r\nz=1\nx=2\r\n") << "a"
                                                            << "3" << Utf8("[a]\r\nz=3\nx=2\r\n");
    QTest::newRow("existing last key keeps having no ending") << Utf8("[a]\r\nz=1") << "a"
                                                              << "3" << Utf8("[a]\r\nz=3");
    // The existing "z" in the second [a] is changed there. Adding one to the first [a] would leave
    // two, and the z in [b] must not be touched.
    QTest::newRow("existing key in a later occurrence") << Utf8("[a]\n[b]\nz=0\n[a]\nz=1\n") << "a"
                                                        << "3" << Utf8("[a]\n[b]\nz=0\n[a]\nz=3\n");
    // Each CR and each LF becomes one blank, so the CRLF gives two. Kept as they are, the breaks
    // would turn part of the value into a section header and a key of their own.
    QTest::newRow("line breaks in the value become blanks") << Utf8("[a]\nz=1\n") << "a"
                                                            << "3\r\n[x]\nk=v\r" << Utf8("[a]\nz=3  [x] k=v \n");
    // The NULs form a last line that is no key, so the new key goes in front of them.
    QTest::newRow("NUL padding after the last line stays after it") << Bytes("[a]\nx=1\n\0\0\0\0") << "a"
                                                                    << "3" << Bytes("[a]\nx=1\nz=3\n\0\0\0\0");
    QTest::newRow("NUL inside a comment line") << Bytes("[a]\n; c\0d\r\nx=1\n[b]\n") << "a"
                                               << "3" << Bytes("[a]\n; c\0d\r\nx=1\nz=3\n[b]\n");
    QTest::newRow("existing key after a NUL line") << Bytes("[a]\n\0\xFE\nz=1\n\0") << "A"
                                                   << "3" << Bytes("[a]\n\0\xFE\nz=3\n\0");
    // The odd byte has to stay at the very end. Text put after it would have its byte pairs
    // shifted by one and turn into other characters.
    QTest::newRow("UTF-16, lone last byte stays last") << Utf16LE("[a]\nx=1\n") + "\x01"
                                                       << "a"
                                                       << "3" << Utf16LE("[a]\nx=1\nz=3\n") + "\x01";
    QTest::newRow("UTF-16, existing key keeps its ending") << Utf16BE("[a]\r\nz=1\r\n") << "a"
                                                           << "温度" << Utf16BE("[a]\r\nz=温度\r\n");
}

void IniFileTest::writeKey()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    const QString path = Path("key.ini");
    WriteFile(path, content);
    IniFile ini(path);
    ini.WriteString(section, "z", value);
    QCOMPARE(ReadFile(path), expected);
    // Compares the sections as a fresh read finds them with those the writing object now reports.
    QCOMPARE(IniFile(path).ReadSections(), ini.ReadSections());

    // A settings write into a file that exists is the same write.
    WriteFile(path, content);
    IniFile settings(path);
    settings.WriteSetting(section, "z", value);
    QCOMPARE(ReadFile(path), expected);
}

// Covers what comes between the old end of a file and a new section: a missing line ending is
// added, then one blank line unless there is one already. An empty file gets neither.
void IniFileTest::writeNewSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray n = NativeEnding;
    QTest::newRow("empty file") << QByteArray("") << "[s]" + n + "k=v" + n;
    QTest::newRow("ends in a key line") << Utf8("[a]\nx=1\n") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    QTest::newRow("ends without line ending") << Utf8("[a]\nx=1") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    QTest::newRow("ends in a blank line") << Utf8("[a]\nx=1\n\n") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    // A line of blanks counts as a blank line. It only receives its ending, and no second blank
    // line follows.
    QTest::newRow("ends in blanks without ending") << Utf8("[a]\n \t") << Utf8("[a]\n \t\n[s]\nk=v\n");
    QTest::newRow("ends in a comment") << Utf8("[a]\n; end") << Utf8("[a]\n; end\n\n[s]\nk=v\n");
    QTest::newRow("CRLF file") << Utf8("[a]\r\nx=1\r\n") << Utf8("[a]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n");
    // The first ending in the file, CRLF, is used for the added lines, while the existing line
    // that ends in LF is left as it is.
    QTest::newRow("first ending found wins") << Utf8("[a]\r\nx=1\n") << Utf8("[a]\r\nx=1\n\r\n[s]\r\nk=v\r\n");
    QTest::newRow("single line without ending") << Utf8("; only") << "; only" + n + n + "[s]" + n + "k=v" + n;
    // The two NULs are a last line without an ending and are not blank, so one CRLF ends that line
    // and another makes the blank line.
    QTest::newRow("NUL padding: the section after it")
        << Bytes("[a]\r\nx=1\r\n\0\0") << Bytes("[a]\r\nx=1\r\n\0\0\r\n\r\n[s]\r\nk=v\r\n");
    // A byte order mark alone counts as an empty file: the section follows it directly, with no
    // blank line between.
    QTest::newRow("UTF-8 mark only") << Utf8("\xEF\xBB\xBF") << "\xEF\xBB\xBF[s]" + n + "k=v" + n;
    QTest::newRow("UTF-16LE mark only") << Utf16LE("") << Utf16LE("[s]" + n + "k=v" + n);
    // The first CR ends x=1 and the second is the blank line, both as two-byte characters in the
    // file's encoding.
    QTest::newRow("UTF-16BE, CR file") << Utf16BE("[a]\rx=1") << Utf16BE("[a]\rx=1\r\r[s]\rk=v\r");
}

void IniFileTest::writeNewSection()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    const QString path = Path("new-section.ini");
    QFile::remove(path);
    if (!content.isNull())
        WriteFile(path, content);
    IniFile ini(path);
    ini.WriteString("s", "k", "v");
    QCOMPARE(ReadFile(path), expected);
    QCOMPARE(ini.ReadString("S", "K", "default"), QString("v"));
    // A new section goes last in the list as well as in the file.
    QCOMPARE(ini.ReadSections().last(), QString("s"));
}

// A section is erased from its header through its last line with content and the blank lines after
// that. A comment further down is treated as part of what follows and is kept.
void IniFileTest::eraseSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("middle: the comment before the next section stays")
        << Utf8("[a]\nx=1\n\n[b]\ny=2\n\n; c\n[c]\nz=3\n") << Utf8("[a]\nx=1\n\n; c\n[c]\nz=3\n");
    // A key follows this comment, so it lies inside the section and is erased with it.
    QTest::newRow("comment inside the section goes") << Utf8("[a]\n[b]\n; in b\ny=2\n[c]\n") << Utf8("[a]\n[c]\n");
    // Removing only the first occurrence would let the next one show through and bring the section
    // back with other values.
    QTest::newRow("every occurrence, any case") << Utf8("[b]\ny=1\n\n[a]\nx=1\n[B]\ny=2\n") << Utf8("[a]\nx=1\n");
    QTest::newRow("last section without ending") << Utf8("[a]\nx=1\n\n[b]\ny=2") << Utf8("[a]\nx=1\n\n");
    QTest::newRow("lines before the first section stay") << Utf8("k=0\n[b]\ny=2\n\n[a]\n") << Utf8("k=0\n[a]\n");
    // With no content line the stretch is just the header and its blank line, so the comment
    // stays.
    QTest::newRow("section without keys") << Utf8("[b]\n\n;c\n\n[a]\n") << Utf8(";c\n\n[a]\n");
    // Text that is neither a key nor a comment still belongs to the section and must not be left
    // behind as part of another one.
    QTest::newRow("lines without = are content") << Utf8("[b]\njunk\n\n[a]\n") << Utf8("[a]\n");
    QTest::newRow("CRLF, first section") << Utf8("[b]\r\ny=2\r\n\r\n[a]\r\nx=1\r\n") << Utf8("[a]\r\nx=1\r\n");
    QTest::newRow("missing section: unchanged") << Utf8("[a]\nx=1") << Utf8("[a]\nx=1");
    // The mark stands before the first header but is not part of that line. Losing it would change
    // how the file is read next time.
    QTest::newRow("first section: the UTF-8 mark stays")
        << Utf8("\xEF\xBB\xBF[b]\ny=2\n[a]\nx=1\n") << Utf8("\xEF\xBB\xBF[a]\nx=1\n");
    QTest::newRow("first section: the UTF-16 mark stays")
        << Utf16LE("[b]\r\ny=2\r\n\r\n[a]\r\nx=1\r\n") << Utf16LE("[a]\r\nx=1\r\n");
    // The two mark bytes remain, so a later write still goes out as UTF-16.
    QTest::newRow("only section of a UTF-16 file") << Utf16BE("[b]\ny=2\n") << Utf16BE("");
    QTest::newRow("section after NUL bytes") << Bytes("[a]\n\0\n[b]\ny=\0\n\n[c]\n") << Bytes("[a]\n\0\n[c]\n");
}

void IniFileTest::eraseSection()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    const QString path = Path("erase.ini");
    WriteFile(path, content);
    IniFile ini(path);
    ini.EraseSection("b");
    QCOMPARE(ReadFile(path), expected);
    QVERIFY(!ini.SectionExists("b"));
    QCOMPARE(ini.ReadString("b", "y", "default"), QString("default"));
    // The sections left in memory must match those a new read of the file finds.
    QCOMPARE(ini.ReadSections(), IniFile(path).ReadSections());
}

void IniFileTest::eraseOfMissingSectionWritesNothing()
{
    const QString path = Path("station.ini");
    WriteFile(path, "[a]\r\nx=1\r\n");
    const QDateTime modified = QFileInfo(path).lastModified();
    IniFile ini(path);
    ini.EraseSection("s");
    QCOMPARE(ReadFile(path), QByteArray("[a]\r\nx=1\r\n"));
    // Equal bytes alone would not rule out that the file was written again with the same content;
    // the time of change can tell.
    QCOMPARE(QFileInfo(path).lastModified(), modified);

    // A file that is gone cannot have a node deleted from it: that is a failed write.
    const QString gone = Path("never-created.ini");
    IniFile missing(gone);
    QCOMPARE(ErrorOf([&] { missing.EraseSection("s"); }), QString("Unable to write to %1").arg(gone));
    QVERIFY(!QFileInfo::exists(gone));
}

void IniFileTest::encodingKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("UTF-8 file stays UTF-8")
        << Utf8("[a]\nname=温度\n") << Utf8("[a]\nname=温度\nz=压力\n\n[新]\nz=压力\n");
    // Plain ASCII does not settle an encoding. The first Chinese text written makes the file
    // UTF-8, not GB18030.
    QTest::newRow("ASCII file becomes UTF-8") << Utf8("[a]\nx=1\n") << Utf8("[a]\nx=1\nz=压力\n\n[新]\nz=压力\n");
    QTest::newRow("byte order mark kept")
        << Utf8("\xEF\xBB\xBF[a]\nz=1\n") << Utf8("\xEF\xBB\xBF[a]\nz=压力\n\n[新]\nz=压力\n");
    QTest::newRow("GB18030 file stays GB18030") << "[a]\nname=" + Gb18030("温度") + "\n"
                                                << "[a]\nname=" + Gb18030("温度") + "\nz=" + Gb18030("压力") + "\n\n["
            + Gb18030("新") + "]\nz=" + Gb18030("压力") + "\n";
    QTest::newRow("UTF-16LE file stays UTF-16LE")
        << Utf16LE("[a]\r\nname=温度\r\n") << Utf16LE("[a]\r\nname=温度\r\nz=压力\r\n\r\n[新]\r\nz=压力\r\n");
    // The file ends without a line ending. The first write keeps it so, and the second adds the
    // missing ending and a blank line before the new section.
    QTest::newRow("UTF-16BE file stays UTF-16BE") << Utf16BE("[a]\nz=1") << Utf16BE("[a]\nz=压力\n\n[新]\nz=压力\n");
}

void IniFileTest::encodingKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    const QString path = Path("encoding.ini");
    WriteFile(path, content);
    IniFile ini(path);
    ini.WriteString("a", "z", "压力");
    // The second write meets the file as the first one left it, so the encoding has to be
    // recognised again from text that IniFile itself wrote.
    ini.WriteString("新", "z", "压力");
    QCOMPARE(ReadFile(path), expected);
    const IniFile reread(path);
    QCOMPARE(reread.ReadString("a", "z", ""), QString("压力"));
    QCOMPARE(reread.ReadString("新", "z", ""), QString("压力"));
}

void IniFileTest::utf16RoundTrip_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");

    const QString crlf = "[form]\r\ncaption=监控站\r\n\r\n; 节点\r\n[node_info1]\r\nnode_name=1号温度\r\n"
                         "run_read_flag=1\r\nnode=1\r\n";
    QTest::newRow("UTF-16LE, CRLF") << int(QStringConverter::Utf16LE) << crlf;
    QTest::newRow("UTF-16BE, CRLF") << int(QStringConverter::Utf16BE) << crlf;
    QTest::newRow("UTF-16LE, LF, no last ending")
        << int(QStringConverter::Utf16LE) << "[form]\n[node_info1]\nnode_name=𠀀泵\nrun_read_flag=1";
}

// Sets a flag from 1 to 0 and back. After the second write the file must equal the original byte
// for byte, mark and line endings included.
void IniFileTest::utf16RoundTrip()
{
    QFETCH(int, encoding);
    QFETCH(QString, text);
    const auto e = QStringConverter::Encoding(encoding);
    const QByteArray original = Utf16(e, text);
    const QString path = Path("unicode.ini");
    WriteFile(path, original);

    IniFile ini(path);
    QCOMPARE(ini.ReadSections(), QStringList({"form", "node_info1"}));
    QCOMPARE(ini.ReadInteger("node_info1", "run_read_flag", 0), 1);
    ini.WriteInteger("node_info1", "run_read_flag", 0);
    // The expected text is changed as characters and then encoded with the same helper as the
    // original, so the comparison covers the bytes of the whole file.
    QString unticked = text;
    unticked.replace("run_read_flag=1", "run_read_flag=0");
    QCOMPARE(ReadFile(path), Utf16(e, unticked));
    ini.WriteInteger("node_info1", "run_read_flag", 1);
    QCOMPARE(ReadFile(path), original);
    // The two defaults differ on purpose: if neither object found the key, "" and "x" would not
    // compare equal.
    QCOMPARE(IniFile(path).ReadString("NODE_INFO1", "node_name", ""), ini.ReadString("node_info1", "node_name", "x"));
}

void IniFileTest::nulBytesAreOrdinary_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected"); // after the three writes below

    QTest::newRow("NUL padding after the last line")
        << Bytes("[form]\r\ncaption=A\r\n\r\n[n1]\r\nrun_read_flag=1\r\n\0\0\0\0\0\0\0\0")
        << Bytes("[form]\r\ncaption=A\r\nport=COM3\r\n\r\n[n1]\r\nrun_read_flag=0\r\n\0\0\0\0\0\0\0\0");
    QTest::newRow("NUL inside a comment line")
        << Bytes("; saved \0 by hand\n[form]\ncaption=A\n[n1]\n;\0\nrun_read_flag=1\n")
        << Bytes("; saved \0 by hand\n[form]\ncaption=A\nport=COM3\n[n1]\n;\0\nrun_read_flag=0\n");
    // The padding must not upset the recognition of GB18030, or the caption would no longer be
    // kept as it was.
    QTest::newRow("NUL padding in GB18030 text")
        << "[form]\ncaption=" + Gb18030("监控") + "\n[n1]\nrun_read_flag=1\n" + QByteArray(16, '\0')
        << "[form]\ncaption=" + Gb18030("监控") + "\nport=COM3\n[n1]\nrun_read_flag=0\n" + QByteArray(16, '\0');
}

void IniFileTest::nulBytesAreOrdinary()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    const QString path = Path("nul.ini");
    WriteFile(path, content);
    IniFile ini(path);
    QCOMPARE(ini.ReadSections(), QStringList({"form", "n1"}));
    QCOMPARE(ini.ReadInteger("n1", "run_read_flag", 0), 1);

    // Each write finds the section the reader sees: never a second [form].
    ini.WriteSetting("form", "port", "COM2");
    // The write before this one added the port line; this one has to find and change it. The
    // expected text therefore holds a single port line, with COM3.
    ini.WriteSetting("form", "port", "COM3");
    ini.WriteInteger("n1", "run_read_flag", 0);
    QCOMPARE(ReadFile(path), expected);
    QCOMPARE(IniFile(path).ReadString("form", "port", ""), QString("COM3"));
}

void IniFileTest::outsideEditKeptAndReadsServeLastRead()
{
    const QString path = Path("outside.ini");
    // Starts from an empty file, so the lines ini writes first use the platform's ending, while
    // those added from outside use LF.
    WriteFile(path, "");
    IniFile ini(path);
    ini.WriteString("a", "x", "1");
    // The added "y" follows x=1 directly and so belongs to [a]. Only the file changes here; ini
    // still holds its earlier view.
    WriteFile(path, ReadFile(path) + "y=outside\n\n[other]\nk=2\n");

    // Reads come from the last read, until the next write reads the file again.
    QCOMPARE(ini.ReadString("a", "y", "default"), QString("default"));
    QCOMPARE(ini.ReadSections(), QStringList({"a"}));

    // A write reads the file again before it changes a line. Written from the older view, it would
    // have dropped "y" and [other].
    ini.WriteInteger("a", "x", -5);
    QCOMPARE(ReadFile(path), "[a]" + NativeEnding + "x=-5" + NativeEnding + "y=outside\n\n[other]\nk=2\n");
    QCOMPARE(ini.ReadString("a", "y", "default"), QString("outside"));
    QCOMPARE(ini.ReadInteger("other", "k", 0), 2);
    QCOMPARE(ini.ReadSections(), QStringList({"a", "other"}));
}

// A write through a symbolic link has to change the file behind it. Putting a new file under the
// link's own name would cut the link and leave the target with its old text.
void IniFileTest::replaceKeepsModeAndLink()
{
    const QString target = Path("target.ini");
    const QString link = Path("link.ini");
    WriteFile(target, "[a]\nx=1\n");
    // Read and write for the owner and read for the group, 0640 in Unix terms. Unlike 0644 it is
    // not a common default, so a new file that missed the old mode would be noticed.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, mode));
    QFile::remove(link);
    QVERIFY(QFile::link(target, link));

    IniFile ini(link);
    ini.WriteString("a", "x", "2");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(target), QByteArray("[a]\nx=2\n"));
    // The "user" bits describe what the current process may do and come on top of the stored mode,
    // so they are left out of the comparison.
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
}

void IniFileTest::writeKeepsOwnerModeAndLinks_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("gid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("links"); // other names: "", "hard", "symbolic" (the name written), or both

    QTest::newRow("own file") << 0 << 0 << 0640 << "";
    QTest::newRow("another user's file") << int(Nobody) << int(NoGroup) << 0664 << "";
    QTest::newRow("another group") << 0 << int(NoGroup) << 0660 << "";
    // These bits are the easiest to lose, since a change of owner may clear them; the mode has to
    // come out right after ownership is settled.
    QTest::newRow("set-id bits") << int(Nobody) << int(NoGroup) << 06664 << "";
    QTest::newRow("hard link") << 0 << 0 << 0644 << "hard";
    QTest::newRow("hard link, another user's file") << int(Nobody) << int(NoGroup) << 0664 << "hard";
    QTest::newRow("symbolic link") << 0 << 0 << 0644 << "symbolic";
    QTest::newRow("symbolic link to another user's hard-linked file")
        << int(Nobody) << int(NoGroup) << 0600 << "symbolic+hard";
}

void IniFileTest::writeKeepsOwnerModeAndLinks()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and links of Unix files");
#else
    if (::geteuid() != 0)
        QSKIP("giving a file to another user takes root");
    QFETCH(int, uid);
    QFETCH(int, gid);
    QFETCH(int, mode);
    QFETCH(QString, links);
    const QString target = Path("owned.ini");
    const QString hard = Path("owned-hard.ini");
    const QString symbolic = Path("owned-symbolic.ini");
    // The rows share these three names, and making a link fails when its name is already taken by
    // an earlier row.
    for (const QString& name : {target, hard, symbolic})
        QFile::remove(name);
    WriteFile(target, "[a]\r\nx=1\r\n; end\r\n");
    const Owner owner{uid_t(uid), gid_t(gid), mode_t(mode)};
    // A file written by root belongs to root, so the owner under test is given only after the
    // content is there.
    QVERIFY(SetOwner(target, owner));
    // A hard link is a second name for the same file. Replacing the file under one name would
    // leave the old content under the other, which the check of `hard` below would show.
    if (links.contains("hard"))
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(hard).constData()), 0);
    if (links.contains("symbolic"))
        QVERIFY(QFile::link(target, symbolic));

    IniFile ini(links.contains("symbolic") ? symbolic : target);
    ini.WriteString("a", "x", "2");
    const QByteArray expected = "[a]\r\nx=2\r\n; end\r\n";
    QCOMPARE(ReadFile(target), expected);
    QCOMPARE(OwnerOf(target), owner);
    if (links.contains("hard"))
        QCOMPARE(ReadFile(hard), expected);
    if (links.contains("symbolic")) {
        QVERIFY(QFileInfo(symbolic).isSymLink());
        // symLinkTarget() gives an absolute path, so the target's name is made absolute too before
        // the two are compared.
        QCOMPARE(QFileInfo(symbolic).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    }
#endif
}

// The outcome says how the write should go for nobody: by a new file where that file can have the
// same owner, group and mode, in place where only the content may be changed, or not at all.
void IniFileTest::writeAsAnotherUser_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("gid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("outcome"); // "replaced", "in place" or "refused"

    QTest::newRow("own file: replaced") << 0777 << int(Nobody) << int(NoGroup) << 0644 << "replaced";
    // A new file made by nobody would belong to nobody, not to root. The group may write the file
    // itself, so the content is changed in place.
    QTest::newRow("root's file, writable for the group") << 0777 << 0 << int(NoGroup) << 0664 << "in place";
    // In a sticky folder a file can be replaced only by its owner, the folder's owner or root, so
    // nobody may write into this file but not swap it.
    QTest::newRow("root's file in a sticky folder") << 01777 << 0 << 0 << 0666 << "in place";
    // No new file can be made in this folder, yet the existing one is open to all for writing.
    QTest::newRow("root's file in a folder the user may not write") << 0755 << 0 << 0 << 0666 << "in place";
    // Nobody owns the file but is not in group 0 and so could not give a new file that group.
    QTest::newRow("own file of a group the user is not in") << 0777 << int(Nobody) << 0 << 0664 << "in place";
    QTest::newRow("root's file, not writable for the user") << 0777 << 0 << 0 << 0644 << "refused";
    // The folder would allow nobody to put a new file in place of this one. The missing write bit
    // must still count as a refusal.
    QTest::newRow("own file, read-only") << 0777 << int(Nobody) << int(NoGroup) << 0444 << "refused";
}

// The station run as an ordinary user (nobody): what it may not give the new file, it
// keeps by writing in place.
void IniFileTest::writeAsAnotherUser()
{
#ifndef Q_OS_UNIX
    QSKIP("owners of Unix files");
#else
    if (::geteuid() != 0)
        QSKIP("becoming another user takes root");
    QFETCH(int, folderMode);
    QFETCH(int, uid);
    QFETCH(int, gid);
    QFETCH(int, mode);
    QFETCH(QString, outcome);
    // A folder apart from dir_ is used because a QTemporaryDir is open to its creator alone. The
    // next lines give the top 0755 so that nobody can reach the file inside.
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(SetOwner(top.path(), {0, 0, 0755}));
    const QString folder = top.filePath("config");
    QVERIFY(QDir().mkpath(folder));
    // The folder stays root's in each row, so its mode alone decides whether nobody may create or
    // swap files in it.
    QVERIFY(SetOwner(folder, {0, 0, mode_t(folderMode)}));
    const QString path = folder + "/config.ini";
    const QByteArray original = "[form]\ncaption=A\n[a]\nx=1\n";
    WriteFile(path, original);
    const Owner owner{uid_t(uid), gid_t(gid), mode_t(mode)};
    QVERIFY(SetOwner(path, owner));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    const QString message = "Unable to write to " + path;
    // Runs the write as nobody and passes the result through the exit code: 0 for written, 1 for
    // refused with the expected message, 2 for any other message. -1 means that the child did not
    // get as far.
    const int result = AsNobody([&] {
        try {
            IniFile ini(path);
            ini.WriteString("a", "x", "2");
            return 0;
        } catch (const StationError& error) {
            return error.Message() == message ? 1 : 2;
        }
    });
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Codes 2 and -1 match neither expected value, so a wrong message or a failed child fails the
    // row.
    QCOMPARE(result, outcome == "refused" ? 1 : 0);
    QCOMPARE(ReadFile(path), outcome == "refused" ? original : QByteArray("[form]\ncaption=A\n[a]\nx=2\n"));
    QCOMPARE(OwnerOf(path), owner);
    // A replaced file has another inode number, while a file written in place or left alone keeps
    // its own. This tells "replaced" from "in place", which look the same by content and owner.
    QCOMPARE(after.st_ino != before.st_ino, outcome == "replaced");
#endif
}

void IniFileTest::writeSettingMakesMissingFile()
{
    const QString path = Path("made/config.ini");
    QVERIFY(QDir().mkpath(Path("made")));
    QFile::remove(path);
    IniFile ini(path);
    QCOMPARE(ini.ReadSections(), QStringList());

    const QByteArray n = NativeEnding;
    ini.WriteSetting("form", "port", "COM2");
    QCOMPARE(ReadFile(path), "[form]" + n + "port=COM2" + n);
#ifdef Q_OS_UNIX
    // Made as any program makes a file: readable and writable as the umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, so the two lines above set it to 0 and put it
    // back. With a umask of 022 the expected mode is 0644.
    QCOMPARE(OwnerOf(path), (Owner{::geteuid(), ::getegid(), mode_t(0666 & ~mask)}));
#endif
    // The further settings go after the last key of the section made by the first one, so the file
    // lists them in the order they were written.
    ini.WriteSetting("form", "server", "127.0.0.1");
    ini.WriteSetting("form", "server_port", "3003");
    QCOMPARE(ReadFile(path), "[form]" + n + "port=COM2" + n + "server=127.0.0.1" + n + "server_port=3003" + n);
    QCOMPARE(ini.ReadString("form", "server", ""), QString("127.0.0.1"));
    QCOMPARE(IniFile(path).ReadSections(), QStringList{"form"});

    // A node edit on a file that has vanished still makes none.
    QVERIFY(QFile::remove(path));
    // A plain write needs the file to exist; only WriteSetting may create it. Otherwise the edit
    // would bring back a file that holds one key and nothing else.
    QCOMPARE(ErrorOf([&] { ini.WriteInteger("form", "run_read_flag", 1); }),
             QString("Unable to write to %1").arg(path));
    QVERIFY(!QFileInfo::exists(path));
}

void IniFileTest::writeFailure_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("operation"); // 0 WriteString, 1 WriteInteger, 2 EraseSection, 3 WriteSetting

    QTest::newRow("missing folder") << "missing folder" << 0;
    QTest::newRow("missing folder, erase") << "missing folder" << 2;
    // The station never makes a config file: one that vanished stays gone.
    QTest::newRow("missing file") << "missing file" << 0;
    QTest::newRow("missing file, integer") << "missing file" << 1;
    QTest::newRow("through a regular file, erase") << "through file" << 2;
    QTest::newRow("missing folder, integer") << "missing folder" << 1;
    QTest::newRow("through a regular file") << "through file" << 0;
    QTest::newRow("path is a folder") << "folder" << 1;
    // A settings write makes a missing file, but no folder and nothing in place of one.
    QTest::newRow("missing folder, setting") << "missing folder" << 3;
    QTest::newRow("through a regular file, setting") << "through file" << 3;
    QTest::newRow("path is a folder, setting") << "folder" << 3;
}

// Tries the four operations on paths that cannot be written. Each must report the same message and
// leave neither a new file or folder nor a changed one behind.
void IniFileTest::writeFailure()
{
    QFETCH(QString, where);
    QFETCH(int, operation);
    const QString plain = Path("plain");
    // A regular file used as if it were a folder: a path below it cannot be created, and its own
    // content must survive the attempt.
    WriteFile(plain, "[a]\nx=1\n");
    QVERIFY(QDir().mkpath(Path("folder.ini")));
    const QString path = where == "missing folder" ? Path("no-such-folder/station.ini")
        : where == "missing file"                  ? Path("vanished.ini")
        : where == "through file"                  ? plain + "/station.ini"
                                                   : Path("folder.ini");

    IniFile ini(path);
    const QString error = ErrorOf([&] {
        if (operation == 0)
            ini.WriteString("a", "x", "2");
        else if (operation == 1)
            ini.WriteInteger("a", "x", 2);
        else if (operation == 2)
            ini.EraseSection("a");
        else
            ini.WriteSetting("a", "x", "2");
    });
    QCOMPARE(error, QString("Unable to write to %1").arg(path));
    QCOMPARE(ReadFile(plain), QByteArray("[a]\nx=1\n"));
    QVERIFY(!QFileInfo::exists(Path("no-such-folder")));
    QVERIFY(!QFileInfo::exists(Path("vanished.ini")));
    QVERIFY(QFileInfo(Path("folder.ini")).isDir());
    // Looks for anything the failed write may have left inside the folder that bears the file's
    // name.
    QCOMPARE(QDir(Path("folder.ini")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(ini.ReadSections(), QStringList());
}

void IniFileTest::refusedByPermissions_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("operation"); // 0 WriteString, 1 EraseSection, 2 WriteSetting

    // No write bit for anyone: read-only whoever runs the station, root included.
    const int readOnly = int(QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("read-only, write") << readOnly << 0;
    QTest::newRow("read-only, erase") << readOnly << 1;
    QTest::newRow("read-only, setting") << readOnly << 2;
    // Takes reading from the group and others as well; with no write bit the refusal must be the
    // same.
    QTest::newRow("read-only for the owner alone, write") << int(QFile::ReadOwner | QFile::ReadUser) << 0;
    // What cannot be read must not be replaced by the few lines of one write.
    QTest::newRow("write-only, write") << int(QFile::WriteOwner) << 0;
}

void IniFileTest::refusedByPermissions()
{
    QFETCH(int, permissions);
    QFETCH(int, operation);
    const QString path = FixtureCopy();
    // Opened while the file is still the plain fixture, so its view has node=2. The checks at the
    // end depend on that view being older than the edit below.
    IniFile ini(path);
    // Changed outside after the last read: a failed write must not take it in.
    const QByteArray edited = ReplacedOnce(Fixture(), "\r\nnode=2\r\n", "\r\nnode=8\r\n");
    WriteFile(path, edited);
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    const QFileInfo info(path);
    // Root may read and write whatever the mode says. The read-only rows still run for root,
    // because they carry no owner write bit; the write-only row is the one that skips.
    if (info.isReadable() && info.isWritable() && (info.permissions() & QFile::WriteOwner))
        QSKIP("file permissions do not bind this user (root)");

    const QString error = ErrorOf([&] {
        if (operation == 0)
            ini.WriteString("node_info2", "node", "9");
        else if (operation == 1)
            ini.EraseSection("node_info2");
        else
            ini.WriteSetting("form", "port", "COM9");
    });
    // The permissions are noted before the next line changes them, and that line is needed so that
    // ReadFile can open the file again.
    const QFile::Permissions left = QFile::permissions(path);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(error, QString("Unable to write to %1").arg(path));
    // The "user" bits are the owner's as this process sees them; the mode is the rest.
    const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(left & ~user, QFile::Permissions(permissions) & ~user);
    QCOMPARE(ReadFile(path), edited);
    // 2 is the value from before the outside edit and 8 the one now in the file. A failed write
    // leaves the object's view as it was, neither refreshed nor half changed.
    QCOMPARE(ini.ReadInteger("node_info2", "node", 0), 2);
    QVERIFY(ini.SectionExists("node_info2"));
}

void IniFileTest::garbageSurvives_data()
{
    QTest::addColumn<bool>("withNul");

    QTest::newRow("random bytes with NUL") << true;
    QTest::newRow("random high bytes and line breaks") << false;
}

void IniFileTest::garbageSurvives()
{
    QFETCH(bool, withNul);
    // Fixed seeds give the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(withNul ? 1 : 2);
    QByteArray garbage(64 * 1024, '\0');
    for (char& c : garbage) {
        const quint32 r = random.bounded(256);
        // With NUL allowed, any byte may come. Otherwise values below 16 pick one of 12 characters
        // that matter to the format and the rest become bytes from 0x80 up: 13 gives index 1, a
        // line feed, and 0x41 gives 0xC1.
        c = char(withNul ? r : (r < 16 ? "\r\n[]=;\"' \t$x"[r % 12] : 0x80 | r));
    }
    const QString path = Path("garbage.ini");
    WriteFile(path, garbage);

    IniFile ini(path);
    // The result does not matter; the call only has to come back from such content.
    ini.ReadString("s", "k", "");
    ini.WriteString("station", "k", "v");
    const QByteArray written = ReadFile(path);
    // The random bytes have to stand unchanged at the start, so a write may not decode and
    // re-encode text it does not understand.
    QVERIFY(written.startsWith(garbage));
    // The added lines take their ending from the file, and in random bytes that may be any of the
    // three kinds.
    QVERIFY(written.endsWith("[station]\nk=v\n") || written.endsWith("[station]\rk=v\r")
            || written.endsWith("[station]\r\nk=v\r\n"));
    // The state after a write is the file as a new read sees it; NUL bytes or not, the
    // reader sees the section the write added.
    const IniFile reread(path);
    QCOMPARE(ini.ReadString("station", "k", ""), QString("v"));
    QCOMPARE(reread.ReadString("station", "k", ""), QString("v"));
    QCOMPARE(ini.ReadSections(), reread.ReadSections());
    // The second write must find the section the first one added. One that missed it would add
    // another, and the count would grow by two.
    ini.WriteString("station", "k", "w");
    QCOMPARE(ReadFile(path).count("[station]"), garbage.count("[station]") + 1);
}

// Lines of 1,048,576 characters show that neither reading nor writing cuts a line at some fixed
// length, and that a key after such lines is still found.
void IniFileTest::megabyteLine()
{
    const QString path = Path("long.ini");
    const QByteArray long1(1024 * 1024, 'x');
    WriteFile(path, "[s]\n" + long1 + "\nk=" + long1 + "\nj=1\n");
    IniFile ini(path);
    QCOMPARE(ini.ReadString("s", "k", "").size(), long1.size());
    QCOMPARE(ini.ReadInteger("s", "j", 0), 1);

    // Each of these characters takes three bytes in UTF-8, so the value written is about 3 MB
    // long.
    const QString value(1024 * 1024, u'压');
    ini.WriteString("s", "j", value);
    QCOMPARE(IniFile(path).ReadString("s", "j", ""), value);
}

void IniFileTest::tenThousandSections()
{
    const QString path = Path("big.ini");
    QByteArray content;
    // The sections are numbered from 1 and "node" holds the same number, so a lookup in the wrong
    // section shows at once.
    for (int i = 1; i <= 10000; ++i)
        content += "[node_info" + QByteArray::number(i) + "]\r\nnode_name=n\r\nnode=" + QByteArray::number(i)
            + "\r\naddres=0\r\ncommand=3\r\n\r\n";
    WriteFile(path, content);

    IniFile ini(path);
    const QStringList sections = ini.ReadSections();
    QCOMPARE(sections.size(), 10000);
    QCOMPARE(sections.first(), QString("node_info1"));
    QCOMPARE(sections.last(), QString("node_info10000"));
    QCOMPARE(ini.ReadInteger("NODE_INFO9999", "node", 0), 9999);

    ini.WriteInteger("node_info5000", "node", 1);
    ini.EraseSection("node_info1");
    ini.WriteString("extra", "node_name", "n");
    // One section was erased and one added, so the count is 10000 again; the next line shows that
    // the added one stands last.
    QCOMPARE(ini.ReadSections().size(), 10000);
    QCOMPARE(ini.ReadSections().last(), QString("extra"));
    QCOMPARE(IniFile(path).ReadInteger("node_info5000", "node", 0), 1);
}

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(IniFileTest)
#include "IniFile_test.moc"
