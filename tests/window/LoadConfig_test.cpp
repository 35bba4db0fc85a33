// Loading the config file into the window, the node table and the node list, and
// pointing the station at another file with "Select file".
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

namespace {

// Each test writes a config file as raw bytes, starts the main window on it through
// StationFixture, and compares what the window and the station then hold. Items and Settings
// flatten the node list and the form into string lists, so that one comparison covers all of it.
// The file has to be written before Start, which loads it; a test that changes the file later
// calls LoadConfig itself. Messages to the operator are collected by the fixture instead of being
// waited on, so a test can also require silence. Ticking a list item writes straight back to the
// file, which the later tests use to check the saved bytes.
QStringList Items(const MainWindow& form)
{
    QStringList items;
    // A ticked entry gets a "+" after its text, so {"A+", "B"} means that A is ticked and B is
    // not.
    for (int i = 0; i < form.nodeListPanel->nodeList->count(); ++i)
        items.append(form.nodeListPanel->nodeList->item(i)->text()
                     + (form.nodeListPanel->nodeList->Checked(i) ? "+" : ""));
    return items;
}

// The order here is the order of the expected lists in settings_data: title, port, data bits,
// baud, stop bits, parity, server host, server port. A value added or moved here must be added or
// moved in every row there.
QStringList Settings(const MainWindow& form)
{
    return {form.windowTitle(),
            form.portPanel->portBox->currentText(),
            form.portPanel->dataBitsBox->currentText(),
            form.portPanel->baudBox->currentText(),
            form.portPanel->stopBitsBox->currentText(),
            form.portPanel->parityBox->currentText(),
            form.serverPanel->serverHostEdit->text(),
            form.serverPanel->serverPortEdit->text()};
}

QByteArray Fixture()
{
    // The source folder is compiled in as a string literal, so the fixture is found whatever
    // folder the test runs from.
    QFile file(QStringLiteral(STATION_SOURCE_DIR "/tests/fixtures/windows-station-config.ini"));
    // Opened without the Text flag, so the CR LF line ends stay as they are in the file;
    // windowsFileKeepsItsBytes relies on the "\r".
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return file.readAll();
}

// Bytes of a literal that may hold NUL bytes.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    // N counts the closing NUL of the literal, hence N - 1. Passing the length matters: built from
    // the pointer alone, "; saved\0by hand\n" would end after 7 bytes instead of 16.
    return QByteArray(text, N - 1);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like another plus "_data" supplies
// that one's rows. Every test builds its own StationFixture, so no state passes from one to the
// next.
class LoadConfigTest : public QObject {
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
    void nodeRecord_data();
    void nodeRecord();
    void noCaptionLoadsNodesButRefusesAdd();
    void emptyNodeSectionHasDefaults();
    void firstSectionIsTakenAsSettings();
    void deletionLeavesStaleRecordsAboveN();
    void moreThan200NodesLoadsTheFirst200();
    void tenThousandSectionsLoad();
    void windowsFileKeepsItsBytes();
    void nulBytesKeepTheNodes_data();
    void nulBytesKeepTheNodes();
    void unicodeFileRoundTrips_data();
    void unicodeFileRoundTrips();
    void selectFile();
    void selectFileCancelled();
};

void LoadConfigTest::settings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("valid");
    const QStringList defaults{"File read error", "COM1", "8", "19200", "1", "none", "localhost", "3003"};
    // A null array stands for no file at all, while the next row's QByteArray("") is empty but not
    // null and gets written as a file of zero bytes. settings() tells them apart with isNull.
    QTest::newRow("no file") << QByteArray() << defaults << false;
    QTest::newRow("empty file") << QByteArray("") << defaults << false;
    // The length is given because the first byte is NUL; without it the array would be empty and
    // this row would repeat the one above.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01\x02=\x80\n\x7f", 10) << defaults << false;
    QTest::newRow("all settings") << QByteArray(
        "[form]\ncaption=Plant A\nport=COM7\ndata_bit=7\nbaud=4800\nstop_bit=2\nparity=even\n"
        "server=10.0.0.5\nserver_port=4004\n")
                                  << QStringList{"Plant A", "COM7", "7", "4800", "2", "even", "10.0.0.5", "4004"}
                                  << true;
    // A missing caption makes the config invalid but does not stop the other settings: the port is
    // still taken from the file.
    QTest::newRow("no caption") << QByteArray("[form]\nport=COM4\n[n]\nnode_name=A\n")
                                << QStringList{"File read error", "COM4", "8", "19200", "1", "none",
                                               "localhost",       "3003"}
                                << false;
    // The default title doubles as the sign of a failed load, so a file whose caption is exactly
    // that text counts as invalid. The next row shows that the comparison is case-sensitive.
    QTest::newRow("caption is the error text") << QByteArray("[form]\ncaption=File read error\n") << defaults << false;
    QTest::newRow("caption in another case")
        << QByteArray("[form]\ncaption=file read error\n")
        << QStringList{"file read error", "COM1", "8", "19200", "1", "none", "localhost", "3003"} << true;
    // Section and key names match in any case and blanks around the value are dropped, but the
    // value itself is shown as written: "fast" as baud, "9" as data bits, and "None" with its
    // capital.
    QTest::newRow("texts shown unchecked")
        << QByteArray("[FORM]\nCaption = x \nBAUD=fast\nparity=None\ndata_bit=9\n")
        << QStringList{"x", "COM1", "9", "fast", "1", "None", "localhost", "3003"} << true;
}

void LoadConfigTest::settings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, settings);
    QFETCH(bool, valid);
    StationFixture station;
    // Only the "no file" row skips the write, so Start finds nothing to read.
    if (!content.isNull())
        station.WriteConfig(content);
    MainWindow& form = station.Start();
    QCOMPARE(Settings(form), settings);
    QCOMPARE(form.station.ConfigValid(), valid);
    // Even an absent or unreadable config is reported by the title alone, without a message.
    QVERIFY(station.messages.isEmpty());
}

void LoadConfigTest::nodeRecord_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << QByteArray("node=12") << "node" << 12;
    QTest::newRow("0x hex") << QByteArray("node=0x0A") << "node" << 10;
    QTest::newRow("$ hex") << QByteArray("node=$0A") << "node" << 10;
    // Text that is not a number gives the key's default, 0 for "node". An empty value does the
    // same, so "command=" below gives 3.
    QTest::newRow("word gives default") << QByteArray("node=ten") << "node" << 0;
    QTest::newRow("empty gives default") << QByteArray("command=") << "command" << 3;
    // Values are cut to 16 bits, not clamped: 65536 becomes 0, and -1 in the next row becomes
    // 65535.
    QTest::newRow("65536 wraps to 0") << QByteArray("upper_limit=65536") << "upper_limit" << 0;
    QTest::newRow("-1 is 65535") << QByteArray("lower_limit=-1") << "lower_limit" << 65535;
    QTest::newRow("65535 kept") << QByteArray("upper_limit=65535") << "upper_limit" << 65535;
    QTest::newRow("device id default") << QByteArray("node=1") << "device_id" << 65535;
    QTest::newRow("device id") << QByteArray("device_id=7") << "device_id" << 7;
    // The record keeps the 2 as read, but the list ticks a node only for exactly 1; nodeRecord
    // checks both.
    QTest::newRow("run flag 2 is not ticked") << QByteArray("run_read_flag=2") << "run_read_flag" << 2;
    // Two keys of which one name begins like the other's ending; the row checks the second, so the
    // first must not be taken for it.
    QTest::newRow("remote keys") << QByteArray("data_mode_addres=20\nswitch_signal_alarm_mode_addres=21")
                                 << "switch_signal_alarm_mode_addres" << 21;
    QTest::newRow("case of keys") << QByteArray("Lower_Limit_Addres=33") << "lower_limit_addres" << 33;
}

void LoadConfigTest::nodeRecord()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, field);
    QFETCH(int, value);
    StationFixture station;
    station.WriteConfig(ConfigText("[node_info1]\n" + keys + "\n"));
    MainWindow& form = station.Start();
    // Node records count from 1 while list rows count from 0, so the first node is record 1 and
    // row 0.
    const NodeRecord& r = form.station.Nodes()[1];
    // Maps the key names of the file to the record's fields; "addres" is the file's spelling for
    // the field address.
    const std::map<QString, quint16> fields{{"run_read_flag", r.run_read_flag},
                                            {"node", r.node},
                                            {"addres", r.address},
                                            {"command", r.command},
                                            {"device_id_flag", r.device_id_flag},
                                            {"device_id", r.device_id},
                                            {"alarm_mode", r.alarm_mode},
                                            {"data_mode", r.data_mode},
                                            {"data_mode_addres", r.data_mode_addres},
                                            {"switch_signal_alarm_mode", r.switch_signal_alarm_mode},
                                            {"switch_signal_alarm_mode_addres", r.switch_signal_alarm_mode_addres},
                                            {"upper_limit", r.upper_limit},
                                            {"upper_limit_addres", r.upper_limit_addres},
                                            {"lower_limit", r.lower_limit},
                                            {"lower_limit_addres", r.lower_limit_addres}};
    // at() throws on a name that is not in the map, so a misspelt field in a row cannot pass as a
    // 0.
    QCOMPARE(int(fields.at(field)), value);
    QCOMPARE(form.nodeListPanel->nodeList->Checked(0), r.run_read_flag == 1);
}

// Without a caption the config is invalid, yet its nodes are listed and ticked as usual. What is
// refused is adding a node.
void LoadConfigTest::noCaptionLoadsNodesButRefusesAdd()
{
    StationFixture station;
    station.WriteConfig("[form]\nport=COM4\n[a]\nnode_name=A\nrun_read_flag=1\n[b]\nnode_name=B\n");
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    QCOMPARE(Items(form), (QStringList{"A+", "B"}));
    form.nodeListPanel->addButton->click();
    QCOMPARE(station.TakeMessages(), QStringList{"Config file open error, Please re doing"});
    // The refusal must come before the editor is prepared: nothing is pending and the name field
    // stays disabled.
    QVERIFY(!form.nodeEditor->AddPending);
    QVERIFY(!form.nodeEditor->nodeNameEdit->isEnabled());
}

void LoadConfigTest::emptyNodeSectionHasDefaults()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[empty]\n"));
    MainWindow& form = station.Start();
    const NodeRecord& r = form.station.Nodes()[1];
    QCOMPARE(r.node_name, QStringLiteral("no name"));
    QCOMPARE(r.node, quint16(0));
    QCOMPARE(r.address, quint16(0));
    QCOMPARE(r.command, quint16(3));
    QCOMPARE(r.alarm_mode, quint16(2));
    QCOMPARE(r.data_mode, quint16(1));
    QCOMPARE(r.device_id, quint16(65535));
    QCOMPARE(r.run_read_flag, quint16(0));
    QCOMPARE(Items(form), QStringList{"no name"});
    // The list of sections includes the settings section at index 0, so node k has its section at
    // index k.
    QCOMPARE(form.station.Sections(), (QStringList{"form", "empty"}));
}

// Two separate rules meet here. The first section is left out of the nodes whatever its name,
// while the settings are looked up by the name "form" wherever it stands. So [first] is skipped,
// and [form] in third place gives the settings and also counts as a node, listed as "no name"
// because it has no node_name.
void LoadConfigTest::firstSectionIsTakenAsSettings()
{
    StationFixture station;
    station.WriteConfig("[first]\nnode_name=Skipped\n[n1]\nnode_name=One\n[form]\ncaption=Late form\nport=COM5\n");
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Late form"));
    QCOMPARE(form.portPanel->portBox->currentText(), QStringLiteral("COM5"));
    QCOMPARE(Items(form), (QStringList{"One", "no name"}));
    QCOMPARE(form.station.Sections(), (QStringList{"first", "n1", "form"}));
}

void LoadConfigTest::deletionLeavesStaleRecordsAboveN()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[a]\nnode_name=A\n[b]\nnode_name=B\nnode=9\n[c]\nnode_name=C\nnode=33\n"));
    MainWindow& form = station.Start();
    QCOMPARE(Items(form), (QStringList{"A", "B", "C"}));
    // With b gone, c moves from record 3 to record 2. The reload must overwrite record 2
    // completely, or node 9 of the old b would remain there.
    station.WriteConfig(ConfigText("[a]\nnode_name=A\n[c]\nnode_name=C\nnode=33\n"));
    form.station.LoadConfig(form.station.ConfigPath());
    QCOMPARE(Items(form), (QStringList{"A", "C"}));
    QCOMPARE(form.station.Nodes()[2].node_name, QStringLiteral("C"));
    QCOMPARE(form.station.Nodes()[2].node, quint16(33));
    // The old last record stays as it was, outside the list.
    QCOMPARE(form.station.Nodes()[3].node_name, QStringLiteral("C"));
    // The settings section and the two nodes left; unlike the records, the section list is cut to
    // the new length.
    QCOMPARE(form.station.Sections().size(), 3);
}

void LoadConfigTest::moreThan200NodesLoadsTheFirst200()
{
    QByteArray nodes;
    for (int k = 1; k <= 205; ++k)
        nodes += "[node_info" + QByteArray::number(k) + "]\nnode_name=N" + QByteArray::number(k)
            + "\nrun_read_flag=1\n";
    StationFixture station;
    station.WriteConfig(ConfigText(nodes));
    MainWindow& form = station.Start();
    QCOMPARE(form.nodeListPanel->nodeList->count(), 200);
    // The settings section plus 200 nodes: the sections beyond the limit are dropped as well,
    // though the message still gives the 205 found.
    QCOMPARE(form.station.Sections().size(), 201);
    QCOMPARE(form.station.Nodes()[200].node_name, QStringLiteral("N200"));
    QCOMPARE(station.TakeMessages(), QStringList{"The config file holds 205 nodes; only the first 200 were loaded"});
    // Once for the file: a reload after a save or a deletion says nothing more.
    form.station.LoadConfig(form.station.ConfigPath());
    QVERIFY(station.messages.isEmpty());
    QCOMPARE(form.nodeListPanel->nodeList->count(), 200);
    // Exactly 200 is no reason to speak.
    nodes.clear();
    // Bare headers are enough, since a section without keys still counts as a node.
    for (int k = 1; k <= 200; ++k)
        nodes += "[n" + QByteArray::number(k) + "]\n";
    station.WriteConfig(ConfigText(nodes));
    form.station.LoadConfig(form.station.ConfigPath());
    QCOMPARE(form.nodeListPanel->nodeList->count(), 200);
    QVERIFY(station.messages.isEmpty());
}

void LoadConfigTest::tenThousandSectionsLoad()
{
    QByteArray nodes;
    // Each round adds a new section and then another [s1] with node=2. If a later duplicate could
    // override the first, record 1 would end up with 2 instead of 1.
    for (int k = 1; k <= 10000; ++k)
        nodes += "[s" + QByteArray::number(k) + "]\nnode_name=" + QByteArray(300, 'x') + "\nnode=1\n[s1]\nnode=2\n";
    StationFixture station;
    station.WriteConfig(ConfigText(nodes));
    MainWindow& form = station.Start();
    QCOMPARE(form.nodeListPanel->nodeList->count(), 200);
    // The duplicate [s1] acts as the first one: its first "node" wins.
    QCOMPARE(form.station.Nodes()[1].node, quint16(1));
    QCOMPARE(station.TakeMessages().size(), 1);
}

void LoadConfigTest::windowsFileKeepsItsBytes()
{
    const QByteArray original = Fixture();
    StationFixture station;
    station.WriteConfig(original);
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("设备监控站"));
    QCOMPARE(Items(form), (QStringList{"1号温度+", "门禁开关", "水泵压力+", "电表"}));
    QCOMPARE(form.station.Nodes()[4].device_id_flag, quint16(1));
    QCOMPARE(form.station.Nodes()[4].device_id, quint16(7));
    QCOMPARE(form.station.Nodes()[3].alarm_mode, quint16(1));
    QCOMPARE(form.station.Nodes()[3].upper_limit_addres, quint16(23));

    // Untick the first node: the file differs in that one line only.
    QListWidgetItem* first = form.nodeListPanel->nodeList->item(0);
    // Changing the check state saves at once through the list's signal; no button is pressed.
    first->setCheckState(Qt::Unchecked);
    QVERIFY(station.messages.isEmpty());
    // Splitting at the line feed leaves the "\r" on each line, so a changed line end would show up
    // as a difference too.
    const QList<QByteArray> before = original.split('\n');
    const QList<QByteArray> after = station.ReadConfig().split('\n');
    QCOMPARE(after.size(), before.size());
    int changed = 0;
    for (int i = 0; i < before.size(); ++i) {
        // The lines are compared as bytes, so Chinese text that came back in another encoding
        // would count as changed even if it looked the same in the window.
        if (before[i] != after[i]) {
            ++changed;
            QCOMPARE(before[i], QByteArray("run_read_flag=1\r"));
            QCOMPARE(after[i], QByteArray("run_read_flag=0\r"));
        }
    }
    QCOMPARE(changed, 1);
    QCOMPARE(form.station.Nodes()[1].run_read_flag, quint16(0));
}

void LoadConfigTest::nulBytesKeepTheNodes_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray nodes = "[a]\nnode_name=A\nrun_read_flag=1\n[b]\nnode_name=B\n";
    // The padding follows the last line, so the saved file must still end in all 512 NUL bytes.
    QTest::newRow("NUL padding after the last line") << ConfigText(nodes) + QByteArray(512, '\0');
    // The NUL sits before the first section, so a reader that stopped at it would find neither
    // settings nor nodes.
    QTest::newRow("NUL inside a comment line") << Bytes("; saved\0by hand\n") + ConfigText(nodes);
}

void LoadConfigTest::nulBytesKeepTheNodes()
{
    QFETCH(QByteArray, content);
    StationFixture station;
    station.WriteConfig(content);
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Test station"));
    QCOMPARE(Items(form), (QStringList{"A+", "B"}));
    QVERIFY(form.station.ConfigValid());

    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(station.messages.isEmpty());
    QByteArray unticked = content;
    // Node b has no such key, so this replaces just the line of node a.
    unticked.replace("run_read_flag=1", "run_read_flag=0");
    QCOMPARE(station.ReadConfig(), unticked);
    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Checked);
    // Ticking again must give back the exact bytes at the start, NUL bytes included.
    QCOMPARE(station.ReadConfig(), content);
    // Loading the saved file again shows that it still reads the same, not just that its bytes
    // match.
    form.station.LoadConfig(form.station.ConfigPath());
    QCOMPARE(Items(form), (QStringList{"A+", "B"}));
}

void LoadConfigTest::unicodeFileRoundTrips_data()
{
    // The byte order mark is a column of its own because the test puts it in front of the text
    // itself, both for the file it writes and for the bytes it expects back.
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("encoding");
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
}

// The Windows station's file as Notepad saves it with "Unicode".
void LoadConfigTest::unicodeFileRoundTrips()
{
    QFETCH(QByteArray, mark);
    QFETCH(int, encoding);
    QStringDecoder gb18030("GB18030");
    const QString text = gb18030(Fixture());
    // The file and the expected results go through the same function, so a mismatch can come only
    // from what the window saved. Each call makes a fresh encoder and carries nothing over.
    const auto encode = [&](const QString& t) {
        QStringEncoder encoder(QStringConverter::Encoding(encoding), QStringConverter::Flag::Stateless);
        return mark + QByteArray(encoder(t));
    };
    const QByteArray original = encode(text);
    StationFixture station;
    station.WriteConfig(original);
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("设备监控站"));
    QCOMPARE(Items(form), (QStringList{"1号温度+", "门禁开关", "水泵压力+", "电表"}));
    QCOMPARE(form.station.Nodes()[4].device_id, quint16(7));

    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(station.messages.isEmpty());
    const qsizetype first = text.indexOf(u"run_read_flag=1");
    // indexOf gives -1 when the text is absent, and replacing at -1 would leave the expected text
    // unchanged.
    QVERIFY(first > 0);
    // 15 is the length of "run_read_flag=1". The replacement is made at one position because
    // another node in the fixture is ticked too, and replacing every match would untick it as
    // well.
    QCOMPARE(station.ReadConfig(), encode(QString(text).replace(first, 15, QStringLiteral("run_read_flag=0"))));
    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(station.ReadConfig(), original);
}

void LoadConfigTest::selectFile()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[a]\nnode_name=A\n"));
    const QString other = station.Folder() + "/elsewhere/other.ini";
    station.WriteFile(other, "[form]\ncaption=Other\nport=COM8\n[x]\nnode_name=X\n[y]\nnode_name=Y\nrun_read_flag=1\n");
    MainWindow& form = station.Start();
    // The row is set from code, so the click handler is called by hand to select the node; row 0
    // gives SelectedNode 1.
    form.nodeListPanel->nodeList->setCurrentRow(0);
    form.nodeListPanel->NodeListClicked();
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(1));

    // The editor open on a remote alarm, its register labels active.
    form.nodeEditor->ShowNode(0, true);
    form.nodeEditor->remoteAlarmButton->setChecked(true);
    form.nodeEditor->UpdateAlarmControls();
    // Checks the starting state: the label has to be active now for the inactive colour after the
    // switch to prove anything.
    QCOMPARE(form.nodeEditor->dataTypeRegisterLabel->palette().color(QPalette::WindowText),
             NodeEditorPanel::ActiveLabelColor());

    // The fixture answers the file dialog with this path and records the request, so no dialog
    // waits for input.
    station.openFileAnswer = other;
    form.nodeListPanel->selectFileButton->click();
    QCOMPARE(station.openRequests.size(), size_t(1));
    const OpenDialogRequest& request = station.openRequests.front();
    QCOMPARE(request.title, QStringLiteral("请选择配置文件"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("ini"));
    QCOMPARE(request.filter, QStringLiteral("Text files(*.ini)|*.ini"));
    // The working folder's config folder, wherever the program is installed.
    QCOMPARE(request.initialDir, QDir::toNativeSeparators(QDir::currentPath() + "/config"));

    QCOMPARE(form.station.ConfigPath(), other);
    QCOMPARE(form.windowTitle(), QStringLiteral("Other"));
    QCOMPARE(Items(form), (QStringList{"X", "Y+"}));
    // Loading another file drops the selection and clears the editor. Otherwise an update or a
    // deletion could apply the old node's number to the new file; SelectedNode 0 means none, as
    // nodes count from 1.
    QCOMPARE(form.nodeEditor->nodeNameEdit->text(), QString());
    QVERIFY(!form.nodeEditor->nodeNameEdit->isEnabled());
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(0));
    QVERIFY(!form.nodeListPanel->updateButton->isEnabled());
    QVERIFY(!form.nodeListPanel->deleteButton->isEnabled());
    QVERIFY(!form.nodeEditor->remoteAlarmButton->isChecked());
    for (QLabel* label : {form.nodeEditor->dataTypeLabel, form.nodeEditor->noNcTypeLabel,
                          form.nodeEditor->lowerLimitLabel, form.nodeEditor->upperLimitLabel,
                          form.nodeEditor->dataTypeRegisterLabel, form.nodeEditor->noNcTypeRegisterLabel,
                          form.nodeEditor->lowerLimitRegisterLabel, form.nodeEditor->upperLimitRegisterLabel})
        QCOMPARE(label->palette().color(QPalette::WindowText), NodeEditorPanel::InactiveLabelColor());
    // Later writes go to the chosen file.
    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Checked);
    QFile chosen(other);
    QVERIFY(chosen.open(QIODevice::ReadOnly));
    // X had no run_read_flag, so ticking it adds the key at the end of its own section, ahead of
    // [y].
    QVERIFY(chosen.readAll().contains("[x]\nnode_name=X\nrun_read_flag=1\n"));
}

void LoadConfigTest::selectFileCancelled()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[a]\nnode_name=A\nnode=4\n"));
    MainWindow& form = station.Start();
    form.nodeListPanel->nodeList->setCurrentRow(0);
    form.nodeListPanel->NodeListClicked();
    // Taken before the dialog, so the comparison below is against what the window showed and not a
    // list written out by hand.
    const QStringList settings = Settings(form);
    // An empty answer is how the dialog reports a cancel.
    station.openFileAnswer.clear();
    form.nodeListPanel->selectFileButton->click();
    // The dialog was really asked for, so the unchanged state below comes from the cancel and not
    // from a click that did nothing.
    QCOMPARE(station.openRequests.size(), size_t(1));
    QCOMPARE(Settings(form), settings);
    QCOMPARE(Items(form), QStringList{"A"});
    QCOMPARE(form.nodeEditor->nodeSlaveEdit->text(), QStringLiteral("4"));
    // Unlike after a real choice, the selection and the Update button survive.
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(1));
    QVERIFY(form.nodeListPanel->updateButton->isEnabled());
}

// Supplies main with a QApplication, which the widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(LoadConfigTest)
#include "LoadConfig_test.moc"
