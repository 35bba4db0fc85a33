// The value keys of a node's section: read from a hand-edited file (what is wrong, named
// by key and value), and written for the editor without ever touching a default node.
#include "config/IniFile.h"
#include "config/NodeRecord.h"
#include "config/ValueKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Text mode is off, so CR LF pairs come back as stored and comparisons are byte for byte. A file
// that cannot be opened reads as empty, which no expected content here equals.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the whole file, so each data row starts from its own text alone. QVERIFY and QCOMPARE
// return from this helper only: a failed write is recorded as a failure, but the calling test
// still runs on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The keys in a line: "f32 CDAB scale=0.1 offset=-40 unit=°C decimals=1 bit=3".
QString Describe(const ValueKeys& k)
{
    // Prints the names the code gives back, not the file's spelling, so S32 with dcba is expected
    // as s32 DCBA. Each arg() fills the lowest marker still open, which ties the order of the
    // calls to %1 to %5, and a unit must hold no such marker itself. The limits are left out;
    // limits() compares them.
    QString text = DataTypeName(k.data_type) + QLatin1Char(' ') + WordOrderName(k.word_order);
    text += QStringLiteral(" bit=%1 scale=%2 offset=%3 unit=%4 decimals=%5")
                .arg(k.bit_number)
                .arg(k.scale)
                .arg(k.offset)
                .arg(k.unit)
                .arg(k.decimals);
    return text;
}

} // namespace

// Each _data() function feeds its rows to the test of the same name. The tests that need a file
// write it into one shared folder under a name of their own, so none depends on another having
// run; the rows of one test overwrite the same file in turn. File contents go in as raw bytes,
// then pass through IniFile to ReadValueKeys or come from WriteValueKeys and EraseKey.
class ValueKeysTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test, and a failure here keeps the others from running
    // against a folder that does not exist.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void read_data();
    void read();
    void noKeysIsTodaysNode();
    void checkEditorKeys_data();
    void checkEditorKeys();
    void defaultWritesNothing();
    void writeThenBackToDefault();
    void eraseKeyKeepsOtherLines();
    void readCommands();
    void limits_data();
    void limits();

private:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Lives as long as the test object, so files stay readable between steps; the folder is
    // removed with it.
    QTemporaryDir dir_;
};

// A row with an empty problems column is a good read and its keys are compared. In a row with
// problems the keys column is not looked at and stays empty.
void ValueKeysTest::read_data()
{
    QTest::addColumn<QByteArray>("lines"); // the section's value keys
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("problems"); // joined by "; "
    QTest::addColumn<QString>("keys");     // Describe() of a good read

    // Decimals of -1 mean that the key was not given. The same -1 written out in a file is
    // refused, as the row "decimals -1" shows, so the marker cannot be typed by hand.
    QTest::newRow("none") << QByteArray() << 3 << "" << "u16 ABCD bit=0 scale=1 offset=0 unit= decimals=-1";
    QTest::newRow("all") << QByteArray("data_type=f32\nword_order=CDAB\nscale=0.1\noffset=-40\nunit=°C\ndecimals=1\n")
                         << 3 << "" << "f32 CDAB bit=0 scale=0.1 offset=-40 unit=°C decimals=1";
    // Key names and values both ignore case.
    QTest::newRow("any case") << QByteArray("DATA_TYPE=S32\nWord_Order=dcba\n") << 4 << ""
                              << "s32 DCBA bit=0 scale=1 offset=0 unit= decimals=-1";
    QTest::newRow("bit 15") << QByteArray("data_type=bit\nbit_number=15\n") << 3 << ""
                            << "bit ABCD bit=15 scale=1 offset=0 unit= decimals=-1";
    QTest::newRow("bit hex") << QByteArray("data_type=bit\nbit_number=0xA\n") << 3 << ""
                             << "bit ABCD bit=10 scale=1 offset=0 unit= decimals=-1";
    // A key with nothing after the equals sign counts as absent: the empty scale gives 1 and no
    // "not a number" problem.
    QTest::newRow("empty values are left out") << QByteArray("data_type=\nscale=\nunit=\n") << 3 << ""
                                               << "u16 ABCD bit=0 scale=1 offset=0 unit= decimals=-1";
    // Sixteen characters is the longest unit accepted; the row "unit of 17" is one past it.
    QTest::newRow("unit of 16") << QByteArray("unit=abcdefghijklmnop\n") << 3 << ""
                                << "u16 ABCD bit=0 scale=1 offset=0 unit=abcdefghijklmnop decimals=-1";
    // A coil keeps the default u16 without complaint. Only a type asked for in the file is held
    // against the command, as in "f32 of a coil".
    QTest::newRow("coil") << QByteArray("unit=on\n") << 1 << "" << "u16 ABCD bit=0 scale=1 offset=0 unit=on decimals=-1";
    QTest::newRow("discrete input as bit") << QByteArray("data_type=bit\n") << 2 << ""
                                           << "bit ABCD bit=0 scale=1 offset=0 unit= decimals=-1";

    QTest::newRow("unknown type") << QByteArray("data_type=x16\n") << 3 << "data_type 'x16' is not a type" << "";
    QTest::newRow("bit 16") << QByteArray("data_type=bit\nbit_number=16\n") << 3 << "bit_number '16' is not 0 to 15" << "";
    QTest::newRow("bit -1") << QByteArray("data_type=bit\nbit_number=-1\n") << 3 << "bit_number '-1' is not 0 to 15" << "";
    // The number itself is in range, but the type is still the default u16, which has no bit to
    // pick.
    QTest::newRow("bit of a u16") << QByteArray("bit_number=3\n") << 3 << "bit_number 3 needs data_type bit" << "";
    QTest::newRow("scale 0") << QByteArray("scale=0\n") << 3 << "scale '0' is not a number other than 0" << "";
    QTest::newRow("scale text") << QByteArray("scale=ten\n") << 3 << "scale 'ten' is not a number other than 0" << "";
    // Qt's own text-to-double conversion accepts "nan" and "inf", so being convertible is not
    // enough: a scale must also be finite.
    QTest::newRow("scale nan") << QByteArray("scale=nan\n") << 3 << "scale 'nan' is not a number other than 0" << "";
    QTest::newRow("scale inf") << QByteArray("scale=inf\n") << 3 << "scale 'inf' is not a number other than 0" << "";
    // The decimal sign is a point. "0,1" is refused whole rather than read as 0 or 1.
    QTest::newRow("scale comma") << QByteArray("scale=0,1\n") << 3 << "scale '0,1' is not a number other than 0" << "";
    QTest::newRow("offset text") << QByteArray("offset=x\n") << 3 << "offset 'x' is not a number" << "";
    QTest::newRow("order ABDC") << QByteArray("data_type=u32\nword_order=ABDC\n") << 3
                                << "word_order 'ABDC' is not ABCD, CDAB, BADC or DCBA" << "";
    QTest::newRow("unit of 17") << QByteArray("unit=abcdefghijklmnopq\n") << 3
                                << "unit 'abcdefghijklmnopq' is longer than 16 characters" << "";
    // The hex escape ends at z, which is no hex digit, so the unit is a, the byte 1, z. The
    // message leaves the value out, unlike the others, and so carries no control character itself.
    QTest::newRow("unit control") << QByteArray("unit=a\x01z\n") << 3 << "unit holds a control character" << "";
    QTest::newRow("decimals 10") << QByteArray("decimals=10\n") << 3 << "decimals '10' is not 0 to 9" << "";
    QTest::newRow("decimals -1") << QByteArray("decimals=-1\n") << 3 << "decimals '-1' is not 0 to 9" << "";
    QTest::newRow("decimals text") << QByteArray("decimals=two\n") << 3 << "decimals 'two' is not 0 to 9" << "";
    // Reading goes on after the first bad key, and the problems come in a fixed order, type before
    // scale.
    QTest::newRow("two wrong") << QByteArray("data_type=x16\nscale=0\n") << 3
                               << "data_type 'x16' is not a type; scale '0' is not a number other than 0" << "";
    QTest::newRow("f32 of a coil") << QByteArray("data_type=f32\n") << 1
                                   << "data_type 'f32' needs registers (command 3 or 4), not bits (command 1)" << "";
    // A discrete input has a single bit, so data_type bit is accepted with bit_number 0 but not
    // with 3.
    QTest::newRow("bit 3 of a discrete input") << QByteArray("data_type=bit\nbit_number=3\n") << 2
                                               << "bit_number 3 needs a register (command 3 or 4), not bits (command 2)"
                                               << "";
}

// Runs one row through a real file and checks the three results of ReadValueKeys: the returned
// list, the text kept in the record and the keys themselves.
void ValueKeysTest::read()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, command);
    QFETCH(QString, problems);
    QFETCH(QString, keys);
    const QString path = Path("read.ini");
    // The second section holds a data_type of its own. Were the search to run past the end of node
    // 1, the rows that give no type would read f64 instead of u16.
    WriteAll(path, "[form]\ncaption=x\n[node 1]\nnode_name=n\ncommand=" + QByteArray::number(command) + "\n" + lines
                       + "[node 2]\ndata_type=f64\n");
    const IniFile file(path);
    NodeRecord record;
    // The test fills in the command, since the check of type against command works on the record
    // handed in.
    record.command = quint16(command);
    const QStringList found = ReadValueKeys(file, QStringLiteral("node 1"), record);
    QCOMPARE(found.join(QStringLiteral("; ")), problems);
    // The record keeps the same problems, joined in the same way, and an empty text after a good
    // read.
    QCOMPARE(record.value.undecodable, problems);
    if (problems.isEmpty())
        QCOMPARE(Describe(record.value), keys);
}

// A section without value keys reads as the record's defaults, all of them.
void ValueKeysTest::noKeysIsTodaysNode()
{
    const QString path = Path("plain.ini");
    WriteAll(path, "[node 1]\nnode_name=n\ncommand=3\n");
    const IniFile file(path);
    NodeRecord record;
    record.command = 3;
    QVERIFY(ReadValueKeys(file, QStringLiteral("node 1"), record).isEmpty());
    // A fresh record with only the command set alike, so the comparison also catches a change that
    // ReadValueKeys makes outside the value keys.
    NodeRecord expected;
    expected.command = 3;
    QVERIFY(record == expected);
    QVERIFY(record.value == ValueKeys());
}

// The same rules as for a file, but on values already held as numbers: bit_number and decimals are
// named without quotes here, while scale and unit keep theirs. The type is cast to int for its
// column and back in the test.
void ValueKeysTest::checkEditorKeys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bit");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("problems");
    QTest::newRow("default") << int(DataType::U16) << 0 << 1.0 << "" << -1 << "";
    QTest::newRow("bit 16") << int(DataType::Bit) << 16 << 1.0 << "" << -1 << "bit_number 16 is not 0 to 15";
    QTest::newRow("scale 0") << int(DataType::U16) << 0 << 0.0 << "" << -1 << "scale '0' is not a number other than 0";
    // Eight times °C and one more degree sign make 17 characters, one over the limit.
    QTest::newRow("unit") << int(DataType::U16) << 0 << 1.0 << "°C°C°C°C°C°C°C°C°" << -1
                          << "unit '°C°C°C°C°C°C°C°C°' is longer than 16 characters";
    QTest::newRow("decimals") << int(DataType::F32) << 0 << 1.0 << "" << 10 << "decimals 10 is not 0 to 9";
}

void ValueKeysTest::checkEditorKeys()
{
    QFETCH(int, type);
    QFETCH(int, bit);
    QFETCH(double, scale);
    QFETCH(QString, unit);
    QFETCH(int, decimals);
    QFETCH(QString, problems);
    ValueKeys k;
    k.data_type = DataType(type);
    k.bit_number = bit;
    k.scale = scale;
    k.unit = unit;
    k.decimals = decimals;
    // Command 3 reads registers, so the Bit and F32 rows meet only the rule they are about and not
    // the one for coils and discrete inputs.
    QCOMPARE(CheckValueKeys(k, 3).join(QStringLiteral("; ")), problems);
}

// The editor saving a default node writes nothing new: the file stays byte for byte.
void ValueKeysTest::defaultWritesNothing()
{
    const QString path = Path("default.ini");
    const QByteArray before = "[node 1]\r\nnode_name=n\r\ncommand=3\r\n";
    WriteAll(path, before);
    IniFile file(path);
    WriteValueKeys(file, QStringLiteral("node 1"), ValueKeys());
    QCOMPARE(ReadAll(path), before);
    // A bit number or a word order that the type does not use is not written either.
    ValueKeys unused;
    // The type stays u16, a single register with no words to put in order, so DCBA must not reach
    // the file.
    unused.word_order = WordOrder::DCBA;
    WriteValueKeys(file, QStringLiteral("node 1"), unused);
    QCOMPARE(ReadAll(path), before);
}

// Writes a full set of keys, reads them back, then writes the defaults. The last step must undo
// the first to the byte, line ends, comment and blank line included.
void ValueKeysTest::writeThenBackToDefault()
{
    const QString path = Path("write.ini");
    // The blank line before node 2 shows where new keys go: straight after command=3, not behind
    // the blank line.
    const QByteArray before = "; the plant\r\n[node 1]\r\nnode_name=n\r\ncommand=3\r\n\r\n[node 2]\r\nnode_name=m\r\n";
    WriteAll(path, before);
    IniFile file(path);
    ValueKeys k;
    k.data_type = DataType::F32;
    k.word_order = WordOrder::CDAB;
    k.scale = 0.1;
    k.offset = -40;
    k.unit = QStringLiteral("°C");
    k.decimals = 1;
    WriteValueKeys(file, QStringLiteral("node 1"), k);
    // The literal is split before C because C is a hex digit and would be taken into the escape
    // \xB0. The two bytes C2 B0 are the degree sign in UTF-8. No bit_number line appears, since
    // f32 does not use one.
    QCOMPARE(ReadAll(path), QByteArray("; the plant\r\n[node 1]\r\nnode_name=n\r\ncommand=3\r\ndata_type=f32\r\n"
                                       "word_order=CDAB\r\nscale=0.1\r\noffset=-40\r\nunit=\xC2\xB0"
                                       "C\r\ndecimals=1\r\n\r\n[node 2]\r\nnode_name=m\r\n"));
    NodeRecord record;
    record.command = 3;
    // A second IniFile on the same path reads the file afresh, so the result does not rest on what
    // the writing object holds.
    QVERIFY(ReadValueKeys(IniFile(path), QStringLiteral("node 1"), record).isEmpty());
    QVERIFY(record.value == k);

    // Back to the defaults: the keys go and the file is what it was.
    WriteValueKeys(file, QStringLiteral("node 1"), ValueKeys());
    QCOMPARE(ReadAll(path), before);
}

void ValueKeysTest::eraseKeyKeepsOtherLines()
{
    const QString path = Path("erase.ini");
    // Section a comes twice and its second key is in capitals. One EraseKey must take out both
    // lines, while the same key in section b stays.
    WriteAll(path, "[a]\nx=1\nscale=2\n; note\n[b]\nscale=3\n[a]\nSCALE=4\n");
    IniFile file(path);
    QVERIFY(file.KeyExists(QStringLiteral("a"), QStringLiteral("scale")));
    file.EraseKey(QStringLiteral("a"), QStringLiteral("scale"));
    // The second [a] header stays although nothing is left under it, and so does the comment line.
    QCOMPARE(ReadAll(path), QByteArray("[a]\nx=1\n; note\n[b]\nscale=3\n[a]\n"));
    QVERIFY(!file.KeyExists(QStringLiteral("a"), QStringLiteral("scale")));
    QCOMPARE(file.ReadString(QStringLiteral("b"), QStringLiteral("scale"), QString()), QStringLiteral("3"));
    // A key that is not there: nothing changes.
    file.EraseKey(QStringLiteral("a"), QStringLiteral("unit"));
    // Section c does not exist, and erasing from it must not create it.
    file.EraseKey(QStringLiteral("c"), QStringLiteral("unit"));
    QCOMPARE(ReadAll(path), QByteArray("[a]\nx=1\n; note\n[b]\nscale=3\n[a]\n"));
}

void ValueKeysTest::readCommands()
{
    // Runs past both ends: -1, 0, 5 and 6 are no read commands, 1 to 4 are, and of these only 1
    // and 2 read bits.
    for (int c = -1; c <= 6; ++c) {
        QCOMPARE(IsReadCommand(c), c >= 1 && c <= 4);
        QCOMPARE(IsBitCommand(c), c == 1 || c == 2);
    }
}


// The analog limits in engineering units: a plain register's are its 16-bit limits; a
// typed node's read as numbers; the remote rule only for a 16-bit type.
void ValueKeysTest::limits_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("alarmMode");
    QTest::addColumn<QString>("problems");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    // A plain node keeps the low 16 bits of the integer: -1 becomes 65535 and 0x10 becomes 16.
    QTest::newRow("plain: the 16-bit limits") << QByteArray("lower_limit=-1\nupper_limit=0x10\n") << 0 << ""
                                              << 65535.0 << 16.0;
    // A unit alone does not make the node a typed one, so 70000 still wraps: 70000 - 65536 = 4464.
    QTest::newRow("plain with a unit") << QByteArray("unit=bar\nlower_limit=3\nupper_limit=70000\n") << 0 << ""
                                       << 3.0 << 4464.0;
    // Neither the fraction nor the sign would survive in a 16-bit limit, so these values show that
    // the limits were read as numbers.
    QTest::newRow("s16 scaled: decimals and a sign")
        << QByteArray("data_type=s16\nscale=0.1\nlower_limit=-20.5\nupper_limit=85\n") << 0 << "" << -20.5 << 85.0;
    // Both hex prefixes, 0x and $, stay valid for a typed node.
    QTest::newRow("typed: hex as it always read") << QByteArray("data_type=u32\nlower_limit=0x10\nupper_limit=$FF\n")
                                                  << 0 << "" << 16.0 << 255.0;
    QTest::newRow("typed: left out is 0") << QByteArray("data_type=f32\n") << 0 << "" << 0.0 << 0.0;
    // The scale is enough to have the limits read as numbers, even with the type left at u16, so a
    // word in their place is a problem.
    QTest::newRow("typed: a limit not a number") << QByteArray("scale=2\nupper_limit=high\n") << 0
                                                 << "upper_limit 'high' is not a number" << 0.0 << 0.0;
    QTest::newRow("remote on s16") << QByteArray("data_type=s16\n") << 1 << "" << 0.0 << 0.0;
    QTest::newRow("remote on u32") << QByteArray("data_type=u32\n") << 1
                                   << "alarm_mode 1 (read alarm remotely) needs a 16-bit data_type, not 'u32'" << 0.0
                                   << 0.0;
    QTest::newRow("remote on f64") << QByteArray("data_type=f64\n") << 1
                                   << "alarm_mode 1 (read alarm remotely) needs a 16-bit data_type, not 'f64'" << 0.0
                                   << 0.0;
}

// Fills the record as for a station node, then lets ReadValueKeys set the limits in value. These
// are doubles, apart from the record's own 16-bit limits.
void ValueKeysTest::limits()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, alarmMode);
    QFETCH(QString, problems);
    QFETCH(double, lower);
    QFETCH(double, upper);
    const QString path = Path("limits.ini");
    WriteAll(path, "[node 1]\nnode_name=n\ncommand=3\n" + lines);
    const IniFile file(path);
    NodeRecord record;
    record.command = 3;
    record.alarm_mode = quint16(alarmMode);
    // As the station reads them: the low 16 bits of the integer.
    record.lower_limit = quint16(file.ReadInteger(QStringLiteral("node 1"), QStringLiteral("lower_limit"), 0));
    record.upper_limit = quint16(file.ReadInteger(QStringLiteral("node 1"), QStringLiteral("upper_limit"), 0));
    QCOMPARE(ReadValueKeys(file, QStringLiteral("node 1"), record).join(QStringLiteral("; ")), problems);
    if (problems.isEmpty()) {
        // QCOMPARE allows doubles a small relative difference, but where 0 is expected only an
        // exact 0 passes.
        QCOMPARE(record.value.lower_limit, lower);
        QCOMPARE(record.value.upper_limit, upper);
    }
}

QTEST_APPLESS_MAIN(ValueKeysTest)
#include "ValueKeys_test.moc"
