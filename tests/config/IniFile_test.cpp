#include "app/StationError.h"
#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

namespace {

#ifdef Q_OS_WIN
const QByteArray NativeEnding = "\r\n";
#else
const QByteArray NativeEnding = "\n";
#endif

QByteArray Gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

// Bytes of a literal that may hold NUL bytes.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QByteArray Fixture()
{
    QFile file(QStringLiteral(STATION_SOURCE_DIR "/tests/fixtures/windows-station-config.ini"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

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
    return result.replace(from, to);
}

// Runs `write` and returns the message of the StationError it throws; empty when none.
template <typename Write>
QString ErrorOf(Write write)
{
    try {
        write();
    } catch (const StationError& error) {
        return error.Message();
    }
    return QString();
}

} // namespace

class IniFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString FixtureCopy() const
    {
        const QString path = Path("station.ini");
        QFile::remove(path);
        WriteFile(path, Fixture());
        return path;
    }

private slots:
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
    void outsideEditKeptAndReadsServeLastRead();
    void replaceKeepsModeAndLink();

    void writeFailure_data();
    void writeFailure();
    void refusedByPermissions_data();
    void refusedByPermissions();

    void garbageSurvives_data();
    void garbageSurvives();
    void megabyteLine();
    void tenThousandSections();
};

void IniFileTest::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section name case") << Utf8("[Form]\ncaption=A\n") << "FORM" << "caption" << "A";
    QTest::newRow("key name case") << Utf8("[form]\nCaption=A\n") << "form" << "CAPTION" << "A";
    QTest::newRow("blanks and tabs trimmed")
        << Utf8(" \t[ form ]\t \n\t caption \t=\t A b \t\n") << "form" << "caption" << "A b";
    QTest::newRow("double quotes removed") << Utf8("[s]\nk=\"  x  \"\n") << "s" << "k" << "  x  ";
    QTest::newRow("single quotes removed") << Utf8("[s]\nk= 'x' \n") << "s" << "k" << "x";
    QTest::newRow("quotes that do not match") << Utf8("[s]\nk=\"x'\n") << "s" << "k" << "\"x'";
    QTest::newRow("a lone quote") << Utf8("[s]\nk=\"\n") << "s" << "k" << "\"";
    QTest::newRow("quotes inside") << Utf8("[s]\nk=a \"b\"\n") << "s" << "k" << "a \"b\"";
    QTest::newRow("empty value is no default") << Utf8("[s]\nk=\n") << "s" << "k" << "";
    QTest::newRow("value holding =") << Utf8("[s]\nk=a=b\n") << "s" << "k" << "a=b";
    QTest::newRow("missing key") << Utf8("[s]\nj=1\n") << "s" << "k" << "default";
    QTest::newRow("missing section") << Utf8("[s]\nk=1\n") << "t" << "k" << "default";
    QTest::newRow("key of the next section") << Utf8("[s]\n[t]\nk=1\n") << "s" << "k" << "default";
    QTest::newRow("key before any section") << Utf8("k=0\n[s]\nj=1\n") << "s" << "k" << "default";
    QTest::newRow("first key wins") << Utf8("[s]\nk=1\nK=2\n") << "s" << "k" << "1";
    QTest::newRow("duplicate section, first occurrence wins")
        << Utf8("[s]\nk=1\n[t]\nk=9\n[S]\nk=2\n") << "s" << "k" << "1";
    QTest::newRow("duplicate section, key of a later occurrence")
        << Utf8("[s]\na=1\n[t]\nk=9\n[S]\nk=2\n") << "s" << "k" << "2";
    QTest::newRow("comments are no keys") << Utf8("[s]\n;k=1\n \t; k=2\nk=3\n") << "s" << "k" << "3";
    QTest::newRow("line without =") << Utf8("[s]\nk\n") << "s" << "k" << "default";
    QTest::newRow("text after the bracket") << Utf8("[s] ; note\nk=1\n") << "s" << "k" << "1";
    QTest::newRow("unclosed bracket is no section") << Utf8("[s]\n[t\nk=1\n") << "s" << "k" << "1";
    QTest::newRow("CR endings") << Utf8("[s]\rj=1\rk=2") << "s" << "k" << "2";
    QTest::newRow("CRLF endings") << Utf8("[s]\r\nk=2\r\n") << "s" << "k" << "2";
    QTest::newRow("mixed endings") << Utf8("[s]\rj=1\r\nk=2\n") << "s" << "k" << "2";
    QTest::newRow("UTF-8 byte order mark") << Utf8("\xEF\xBB\xBF[s]\nk=1\n") << "s" << "k" << "1";
    QTest::newRow("UTF-8 text") << Utf8("[站]\nk=温度\n") << "站" << "k" << "温度";
    QTest::newRow("GB18030 text") << "[s]\nk=" + Gb18030("温度") + "\n" << "s" << "k" << "温度";
    QTest::newRow("empty file") << QByteArray() << "s" << "k" << "default";
}

void IniFileTest::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = Path("read.ini");
    WriteFile(path, content);
    QCOMPARE(IniFile(path).ReadString(section, key, "default"), expected);
}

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
    QTest::newRow("quoted, padded") << " \"5\" " << 5;
    QTest::newRow("word") << "ten" << -7;
    QTest::newRow("empty") << "" << -7;
    QTest::newRow("trailing text") << "12abc" << -7;
    QTest::newRow("blank inside") << "1 2" << -7;
    QTest::newRow("sign alone") << "-" << -7;
    QTest::newRow("prefix alone 0x") << "0x" << -7;
    QTest::newRow("prefix alone $") << "$" << -7;
    QTest::newRow("sign before hexadecimal") << "-0x10" << -7;
    QTest::newRow("hexadecimal digit in decimal") << "1A" << -7;
    QTest::newRow("digits of another script") << "١٢" << -7;
    QTest::newRow("65536 comes back whole") << "65536" << 65536;
    QTest::newRow("-1 comes back whole") << "-1" << -1;
    QTest::newRow("largest int") << "2147483647" << INT_MAX;
    QTest::newRow("above int") << "2147483648" << -7;
    QTest::newRow("smallest int") << "-2147483648" << INT_MIN;
    QTest::newRow("below int") << "-2147483649" << -7;
    QTest::newRow("far above int") << "99999999999999999999999" << -7;
    QTest::newRow("0xFFFFFFFF wraps") << "0xFFFFFFFF" << -1;
    QTest::newRow("0x80000000 wraps") << "$80000000" << INT_MIN;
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
    QCOMPARE(ini.ReadInteger("s", "missing", -7), -7);
}

void IniFileTest::readSections_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("file order, each once, first spelling")
        << Utf8("[b]\n[a]\nk=1\n[B]\n[c]\n[A]\n") << QStringList{"b", "a", "c"};
    QTest::newRow("names trimmed") << Utf8("  [ x y ]  \r\n") << QStringList{"x y"};
    QTest::newRow("comments and values are no sections")
        << Utf8("; [no]\nk=[no]\n[yes]\nv=[no]\n") << QStringList{"yes"};
    QTest::newRow("no sections") << Utf8("k=1\n[unclosed\n") << QStringList{};
}

void IniFileTest::readSections()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = Path("sections.ini");
    WriteFile(path, content);
    const IniFile ini(path);
    QCOMPARE(ini.ReadSections(), expected);
    for (const QString& name : expected) {
        QVERIFY(ini.SectionExists(name.toUpper()));
        QVERIFY(ini.SectionExists(name.toLower()));
    }
    QVERIFY(!ini.SectionExists("no"));
}

void IniFileTest::unreadableFileReadsEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");   // null: no file; "<dir>": a folder

    QTest::newRow("missing file") << "missing.ini" << QByteArray();
    QTest::newRow("empty file") << "empty.ini" << QByteArray("");
    QTest::newRow("folder") << "folder.ini" << QByteArray("<dir>");
    QTest::newRow("binary") << "binary.ini" << Bytes("[s]\nk=1\n\0\x01\xFF\n[t]\n");
}

void IniFileTest::unreadableFileReadsEmpty()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = Path(name);
    if (content == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (!content.isNull())
        WriteFile(path, content);
    const IniFile ini(path);
    QCOMPARE(ini.ReadSections(), QStringList());
    QVERIFY(!ini.SectionExists("s"));
    QCOMPARE(ini.ReadString("s", "k", "default"), QString("default"));
    QCOMPARE(ini.ReadInteger("s", "k", 42), 42);
}

void IniFileTest::readsFixture()
{
    const IniFile ini(FixtureCopy());
    QCOMPARE(ini.ReadSections(),
        QStringList({"form", "node_info1", "node_info2", "node_info3", "node_info4"}));
    QCOMPARE(ini.ReadString("form", "caption", ""), QString("设备监控站"));
    QCOMPARE(ini.ReadString("node_info2", "node_name", ""), QString("门禁开关"));
    QCOMPARE(ini.ReadString("NODE_INFO4", "Node_Name", ""), QString("电表"));
    QCOMPARE(ini.ReadInteger("node_info4", "device_id", 0), 7);
    QCOMPARE(ini.ReadInteger("node_info3", "upper_limit_addres", 0), 23);
}

void IniFileTest::fixtureEditChangesOnlyItsLines_data()
{
    QTest::addColumn<int>("operation");   // 0 write, 1 erase
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");

    QTest::newRow("value changed in place") << 0 << "node_info2" << "node" << "9"
        << Utf8("\r\nnode=2\r\n") << Utf8("\r\nnode=9\r\n");
    QTest::newRow("Chinese value in GB18030") << 0 << "node_info3" << "NODE_NAME" << "新的泵"
        << "\r\nnode_name=" + Gb18030("水泵压力") + "\r\n" << "\r\nnode_name=" + Gb18030("新的泵") + "\r\n";
    QTest::newRow("new key after the last key, before the comment") << 0 << "node_info2" << "upper_limit"
        << "50" << Utf8("switch_signal_alarm_mode=1\r\n\r\n;")
        << Utf8("switch_signal_alarm_mode=1\r\nupper_limit=50\r\n\r\n;");
    QTest::newRow("new section at the end") << 0 << "node_info5" << "node_name" << "新"
        << Utf8("device_id=7\r\n") << "device_id=7\r\n\r\n[node_info5]\r\nnode_name=" + Gb18030("新") + "\r\n";
    QTest::newRow("erase keeps the comment of the next section") << 1 << "node_info2" << "" << ""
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
    QCOMPARE(ReadFile(path), ReplacedOnce(Fixture(), from, to));

    const IniFile reread(path);
    if (operation == 0) {
        QCOMPARE(ini.ReadString(section, key, "default"), value);
        QCOMPARE(reread.ReadString(section, key, "default"), value);
    } else {
        QVERIFY(!ini.SectionExists(section));
        QCOMPARE(reread.ReadSections(), QStringList({"form", "node_info1", "node_info3", "node_info4"}));
    }
}

void IniFileTest::writeKey_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("after the last key, before blank line and comment")
        << Utf8("[a]\nx=1\n\n; b\n[b]\ny=2\n") << "a" << "3" << Utf8("[a]\nx=1\nz=3\n\n; b\n[b]\ny=2\n");
    QTest::newRow("comment between keys stays above")
        << Utf8("[a]\n;c\nx=1\n;d\n[b]\n") << "a" << "3" << Utf8("[a]\n;c\nx=1\nz=3\n;d\n[b]\n");
    QTest::newRow("section without keys: after the header")
        << Utf8("[a]\n\n[b]\n") << "a" << "3" << Utf8("[a]\nz=3\n\n[b]\n");
    QTest::newRow("last key without line ending")
        << Utf8("[a]\nx=1") << "a" << "3" << Utf8("[a]\nx=1\nz=3\n");
    QTest::newRow("header without line ending") << Utf8("[a]") << "a" << "3" << Utf8("[a]\nz=3\n");
    QTest::newRow("duplicate section: into its first occurrence")
        << Utf8("[a]\nx=1\n[b]\n[A]\ny=2\n") << "a" << "3" << Utf8("[a]\nx=1\nz=3\n[b]\n[A]\ny=2\n");
    QTest::newRow("key before any section is not the section's")
        << Utf8("z=1\n[a]\n") << "a" << "3" << Utf8("z=1\n[a]\nz=3\n");
    QTest::newRow("CR file gets CR lines") << Utf8("[a]\rx=1\r") << "a" << "3" << Utf8("[a]\rx=1\rz=3\r");
    QTest::newRow("existing key keeps its spelling")
        << Utf8("[a]\n  Z = 1 \nz=2\n") << "A" << "3" << Utf8("[a]\nZ=3\nz=2\n");
    QTest::newRow("existing key keeps its own line ending")
        << Utf8("[a]\r\nz=1\nx=2\r\n") << "a" << "3" << Utf8("[a]\r\nz=3\nx=2\r\n");
    QTest::newRow("existing last key keeps having no ending")
        << Utf8("[a]\r\nz=1") << "a" << "3" << Utf8("[a]\r\nz=3");
    QTest::newRow("existing key in a later occurrence")
        << Utf8("[a]\n[b]\nz=0\n[a]\nz=1\n") << "a" << "3" << Utf8("[a]\n[b]\nz=0\n[a]\nz=3\n");
    QTest::newRow("line breaks in the value become blanks")
        << Utf8("[a]\nz=1\n") << "a" << "3\r\n[x]\nk=v\r" << Utf8("[a]\nz=3  [x] k=v \n");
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
    QCOMPARE(IniFile(path).ReadSections(), ini.ReadSections());
}

void IniFileTest::writeNewSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray n = NativeEnding;
    QTest::newRow("empty file") << QByteArray("") << "[s]" + n + "k=v" + n;
    QTest::newRow("ends in a key line") << Utf8("[a]\nx=1\n") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    QTest::newRow("ends without line ending") << Utf8("[a]\nx=1") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    QTest::newRow("ends in a blank line") << Utf8("[a]\nx=1\n\n") << Utf8("[a]\nx=1\n\n[s]\nk=v\n");
    QTest::newRow("ends in blanks without ending") << Utf8("[a]\n \t") << Utf8("[a]\n \t\n[s]\nk=v\n");
    QTest::newRow("ends in a comment") << Utf8("[a]\n; end") << Utf8("[a]\n; end\n\n[s]\nk=v\n");
    QTest::newRow("CRLF file") << Utf8("[a]\r\nx=1\r\n") << Utf8("[a]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n");
    QTest::newRow("first ending found wins") << Utf8("[a]\r\nx=1\n") << Utf8("[a]\r\nx=1\n\r\n[s]\r\nk=v\r\n");
    QTest::newRow("single line without ending") << Utf8("; only") << "; only" + n + n + "[s]" + n + "k=v" + n;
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
    QCOMPARE(ini.ReadSections().last(), QString("s"));
}

void IniFileTest::eraseSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("middle: the comment before the next section stays")
        << Utf8("[a]\nx=1\n\n[b]\ny=2\n\n; c\n[c]\nz=3\n") << Utf8("[a]\nx=1\n\n; c\n[c]\nz=3\n");
    QTest::newRow("comment inside the section goes")
        << Utf8("[a]\n[b]\n; in b\ny=2\n[c]\n") << Utf8("[a]\n[c]\n");
    QTest::newRow("every occurrence, any case")
        << Utf8("[b]\ny=1\n\n[a]\nx=1\n[B]\ny=2\n") << Utf8("[a]\nx=1\n");
    QTest::newRow("last section without ending")
        << Utf8("[a]\nx=1\n\n[b]\ny=2") << Utf8("[a]\nx=1\n\n");
    QTest::newRow("lines before the first section stay")
        << Utf8("k=0\n[b]\ny=2\n\n[a]\n") << Utf8("k=0\n[a]\n");
    QTest::newRow("section without keys") << Utf8("[b]\n\n;c\n\n[a]\n") << Utf8(";c\n\n[a]\n");
    QTest::newRow("lines without = are content") << Utf8("[b]\njunk\n\n[a]\n") << Utf8("[a]\n");
    QTest::newRow("CRLF, first section")
        << Utf8("[b]\r\ny=2\r\n\r\n[a]\r\nx=1\r\n") << Utf8("[a]\r\nx=1\r\n");
    QTest::newRow("missing section: unchanged") << Utf8("[a]\nx=1") << Utf8("[a]\nx=1");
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
    QTest::newRow("ASCII file becomes UTF-8")
        << Utf8("[a]\nx=1\n") << Utf8("[a]\nx=1\nz=压力\n\n[新]\nz=压力\n");
    QTest::newRow("byte order mark kept")
        << Utf8("\xEF\xBB\xBF[a]\nz=1\n") << Utf8("\xEF\xBB\xBF[a]\nz=压力\n\n[新]\nz=压力\n");
    QTest::newRow("GB18030 file stays GB18030")
        << "[a]\nname=" + Gb18030("温度") + "\n"
        << "[a]\nname=" + Gb18030("温度") + "\nz=" + Gb18030("压力") + "\n\n[" + Gb18030("新") + "]\nz="
            + Gb18030("压力") + "\n";
}

void IniFileTest::encodingKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    const QString path = Path("encoding.ini");
    WriteFile(path, content);
    IniFile ini(path);
    ini.WriteString("a", "z", "压力");
    ini.WriteString("新", "z", "压力");
    QCOMPARE(ReadFile(path), expected);
    const IniFile reread(path);
    QCOMPARE(reread.ReadString("a", "z", ""), QString("压力"));
    QCOMPARE(reread.ReadString("新", "z", ""), QString("压力"));
}

void IniFileTest::outsideEditKeptAndReadsServeLastRead()
{
    const QString path = Path("outside.ini");
    WriteFile(path, "");
    IniFile ini(path);
    ini.WriteString("a", "x", "1");
    WriteFile(path, ReadFile(path) + "y=outside\n\n[other]\nk=2\n");

    // Reads come from the last read, until the next write reads the file again.
    QCOMPARE(ini.ReadString("a", "y", "default"), QString("default"));
    QCOMPARE(ini.ReadSections(), QStringList({"a"}));

    ini.WriteInteger("a", "x", -5);
    QCOMPARE(ReadFile(path), "[a]" + NativeEnding + "x=-5" + NativeEnding + "y=outside\n\n[other]\nk=2\n");
    QCOMPARE(ini.ReadString("a", "y", "default"), QString("outside"));
    QCOMPARE(ini.ReadInteger("other", "k", 0), 2);
    QCOMPARE(ini.ReadSections(), QStringList({"a", "other"}));
}

void IniFileTest::replaceKeepsModeAndLink()
{
    const QString target = Path("target.ini");
    const QString link = Path("link.ini");
    WriteFile(target, "[a]\nx=1\n");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, mode));
    QFile::remove(link);
    QVERIFY(QFile::link(target, link));

    IniFile ini(link);
    ini.WriteString("a", "x", "2");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(target), QByteArray("[a]\nx=2\n"));
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
}

void IniFileTest::writeFailure_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("operation");   // 0 WriteString, 1 WriteInteger, 2 EraseSection

    QTest::newRow("missing folder") << "missing folder" << 0;
    QTest::newRow("missing folder, erase") << "missing folder" << 2;
    // The station never makes a config file: one that vanished stays gone.
    QTest::newRow("missing file") << "missing file" << 0;
    QTest::newRow("missing file, integer") << "missing file" << 1;
    QTest::newRow("through a regular file, erase") << "through file" << 2;
    QTest::newRow("missing folder, integer") << "missing folder" << 1;
    QTest::newRow("through a regular file") << "through file" << 0;
    QTest::newRow("path is a folder") << "folder" << 1;
}

void IniFileTest::writeFailure()
{
    QFETCH(QString, where);
    QFETCH(int, operation);
    const QString plain = Path("plain");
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
        else
            ini.EraseSection("a");
    });
    QCOMPARE(error, QString("Unable to write to %1").arg(path));
    QCOMPARE(ReadFile(plain), QByteArray("[a]\nx=1\n"));
    QVERIFY(!QFileInfo::exists(Path("no-such-folder")));
    QVERIFY(!QFileInfo::exists(Path("vanished.ini")));
    QVERIFY(QFileInfo(Path("folder.ini")).isDir());
    QCOMPARE(QDir(Path("folder.ini")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(ini.ReadSections(), QStringList());
}

void IniFileTest::refusedByPermissions_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("operation");   // 0 WriteString, 1 EraseSection

    const int readOnly = int(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("read-only, write") << readOnly << 0;
    QTest::newRow("read-only, erase") << readOnly << 1;
    // What cannot be read must not be replaced by the few lines of one write.
    QTest::newRow("write-only, write") << int(QFile::WriteOwner) << 0;
}

void IniFileTest::refusedByPermissions()
{
    QFETCH(int, permissions);
    QFETCH(int, operation);
    const QString path = FixtureCopy();
    IniFile ini(path);
    // Changed outside after the last read: a failed write must not take it in.
    const QByteArray edited = ReplacedOnce(Fixture(), "\r\nnode=2\r\n", "\r\nnode=8\r\n");
    WriteFile(path, edited);
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    const QFileInfo info(path);
    if (info.isReadable() && info.isWritable())
        QSKIP("file permissions do not bind this user (root)");

    const QString error = ErrorOf([&] {
        if (operation == 0)
            ini.WriteString("node_info2", "node", "9");
        else
            ini.EraseSection("node_info2");
    });
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(error, QString("Unable to write to %1").arg(path));
    QCOMPARE(ReadFile(path), edited);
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
    QRandomGenerator random(withNul ? 1 : 2);
    QByteArray garbage(64 * 1024, '\0');
    for (char& c : garbage) {
        const quint32 r = random.bounded(256);
        c = char(withNul ? r : (r < 16 ? "\r\n[]=;\"' \t$x"[r % 12] : 0x80 | r));
    }
    const QString path = Path("garbage.ini");
    WriteFile(path, garbage);

    IniFile ini(path);
    if (withNul)
        QCOMPARE(ini.ReadSections(), QStringList());
    ini.ReadString("s", "k", "");
    ini.WriteString("station", "k", "v");
    const QByteArray written = ReadFile(path);
    QVERIFY(written.startsWith(garbage));
    QVERIFY(written.endsWith("[station]\nk=v\n") || written.endsWith("[station]\rk=v\r")
        || written.endsWith("[station]\r\nk=v\r\n"));
    // The state after a write is the file as a new read sees it.
    const IniFile reread(path);
    QCOMPARE(ini.ReadString("station", "k", ""), withNul ? QString() : QString("v"));
    QCOMPARE(reread.ReadString("station", "k", ""), withNul ? QString() : QString("v"));
    QCOMPARE(ini.ReadSections(), reread.ReadSections());
}

void IniFileTest::megabyteLine()
{
    const QString path = Path("long.ini");
    const QByteArray long1(1024 * 1024, 'x');
    WriteFile(path, "[s]\n" + long1 + "\nk=" + long1 + "\nj=1\n");
    IniFile ini(path);
    QCOMPARE(ini.ReadString("s", "k", "").size(), long1.size());
    QCOMPARE(ini.ReadInteger("s", "j", 0), 1);

    const QString value(1024 * 1024, u'压');
    ini.WriteString("s", "j", value);
    QCOMPARE(IniFile(path).ReadString("s", "j", ""), value);
}

void IniFileTest::tenThousandSections()
{
    const QString path = Path("big.ini");
    QByteArray content;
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
    QCOMPARE(ini.ReadSections().size(), 10000);
    QCOMPARE(ini.ReadSections().last(), QString("extra"));
    QCOMPARE(IniFile(path).ReadInteger("node_info5000", "node", 0), 1);
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "IniFile_test.moc"
