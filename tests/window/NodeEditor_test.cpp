// The node editor: "Updata", "Add", "Save" and "Delete" against a real config file,
// the checks of a save with their messages and focus, the keys each alarm choice
// writes, the button states, and the digit filters of the numeric fields.
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace {

// The three nodes take a different alarm_mode each: 2 is no alarm, 1 remote and 0 custom, as the
// rows of keysWritten show. Pump has no run_read_flag, so its list item comes up without a check
// mark. Tests count on that: Items gives "Tank+", "Pump", "Valve+".
const QByteArray Nodes =
    "[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=2\ncommand=3\nalarm_mode=2\n"
    "[node_info2]\nnode_name=Pump\nnode=2\naddres=5\ncommand=4\nalarm_mode=1\n"
    "[node_info3]\nrun_read_flag=1\nnode_name=Valve\nnode=3\naddres=8\ncommand=3\nalarm_mode=0\ndata_mode=1\n";

// A started station on a config file, its window active as the operator's would be.
struct Editor {
    StationFixture station;
    MainWindow* form = nullptr;

    // The config is written before Start, so that the window loads it. An inactive window brings
    // only a warning here; the test goes on, and a later focus or key check may then fail for that
    // reason.
    explicit Editor(const QByteArray& config)
    {
        station.WriteConfig(config);
        form = &station.Start();
        if (!QTest::qWaitForWindowActive(form))
            qWarning("main window not active");
    }
    MainWindow& f() { return *form; }
};

// Rows count from 0 while node numbers count from 1, so row 0 selects node 1. The click lands 20
// pixels right of the item's centre, away from a check box at its left end, because a click there
// would change the mark instead of just selecting.
void ClickItem(MainWindow& f, int row)
{
    const QRect rect = f.nodeListPanel->nodeList->visualItemRect(f.nodeListPanel->nodeList->item(row));
    QTest::mouseClick(f.nodeListPanel->nodeList->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
}

// A trailing "+" stands for a check mark, so one comparison covers order, names and marks
// together.
QStringList Items(const MainWindow& f)
{
    QStringList items;
    for (int i = 0; i < f.nodeListPanel->nodeList->count(); ++i)
        items.append(f.nodeListPanel->nodeList->item(i)->text() + (f.nodeListPanel->nodeList->Checked(i) ? "+" : ""));
    return items;
}

// Fills the editor as the operator would: "field=text;..." where field is a control's
// name, and "alarm=none|nonc|analog|remote" picks the radio button. A field's text is
// set as by paste, bypassing the digit filters.
void Fill(MainWindow& f, const QString& input)
{
    // Assignments are applied from left to right, so a later one for the same field wins. Empty
    // parts are skipped, which lets callers join strings with ";" even when the second one is
    // empty.
    for (const QString& assignment : input.split(';', Qt::SkipEmptyParts)) {
        // The split is at the first "=", and nothing is trimmed: "nodeNameEdit=" clears the field
        // and "nodeNameEdit= " leaves a single blank in it.
        const qsizetype eq = assignment.indexOf('=');
        const QString name = assignment.left(eq);
        const QString value = assignment.mid(eq + 1);
        if (name == "alarm") {
            // No alarm has no button of its own; it is the state in which neither radio button is
            // checked.
            if (value == "none") {
                Deselect(f.nodeEditor->customAlarmButton);
                Deselect(f.nodeEditor->remoteAlarmButton);
            } else {
                (value == "remote" ? f.nodeEditor->remoteAlarmButton : f.nodeEditor->customAlarmButton)->click();
            }
        } else if (auto* combo = f.findChild<QComboBox*>(name)) {
            // findText gives -1 for a text the box does not hold, and index -1 leaves the box
            // without a selection. So "dataTypeBox=" produces the empty choice, but a misspelt
            // item text does the same without any complaint.
            combo->setCurrentIndex(combo->findText(value));
        } else if (auto* edit = f.findChild<QLineEdit*>(name)) {
            // Setting text from code works on a disabled field too, so an assignment may name a
            // field that the current alarm choice keeps closed.
            edit->setText(value);
        } else {
            // A wrong field name in a data row ends the whole test program, so that a row cannot
            // pass without having set what it claims to set.
            qFatal("no field %s", qPrintable(name));
        }
    }
    // This comes after the last assignment, so that the controls are brought in line with the
    // final alarm choice and data type and not with a state halfway through the list.
    f.nodeEditor->UpdateAlarmControls();
}

// A complete, valid input for one alarm choice; later assignments override it.
QString ValidInput(const QString& alarm)
{
    // The four common values lie well inside their bounds: slave 10 in 1 to 247, function 3 of 3
    // or 4, register 100 in 0 to 250. A row that changes one field is therefore refused for that
    // field alone.
    QString input = "nodeNameEdit=Boiler;nodeSlaveEdit=10;nodeFunctionEdit=3;nodeRegisterEdit=100;alarm=" + alarm;
    if (alarm == "nonc")
        input += ";dataTypeBox=NO/NC;noNcTypeBox=NC Alarm";
    else if (alarm == "analog")
        input += ";dataTypeBox=Analog;lowerLimitEdit=100;upperLimitEdit=500";
    else if (alarm == "remote")
        input += ";dataTypeRegisterEdit=20;noNcTypeRegisterEdit=21;lowerLimitRegisterEdit=22;upperLimitRegisterEdit=23";
    return input;
}

// Opens the editor for an added node, or for node 1 to be modified.
void Open(MainWindow& f, const QString& mode)
{
    // "Updata" needs a selected node, hence the click on the list first. "Add" needs none.
    if (mode == "modify") {
        ClickItem(f, 0);
        f.nodeListPanel->updateButton->click();
    } else {
        f.nodeListPanel->addButton->click();
    }
}

// Moves the focus away from the editor, so that a refusal must move it back.
void Save(MainWindow& f)
{
    f.nodeListPanel->nodeList->setFocus();
    // click() does not move the focus by itself, so a field that has the focus afterwards got it
    // from the save. On a disabled button click() does nothing, and a test would then see no
    // message at all.
    f.nodeEditor->saveButton->click();
}

// "modify=0 add=1 node=0 save=1 updata=0 delete=0"
QString State(const MainWindow& f)
{
    // node=0 means that no node is selected; otherwise the number is the list row plus 1. Keeping
    // everything in one string makes a failed comparison show the flags and the buttons side by
    // side.
    return QStringLiteral("modify=%1 add=%2 node=%3 save=%4 updata=%5 delete=%6")
        .arg(int(f.nodeEditor->ModifyPending))
        .arg(int(f.nodeEditor->AddPending))
        .arg(f.nodeListPanel->SelectedNode)
        .arg(int(f.nodeEditor->saveButton->isEnabled()))
        .arg(int(f.nodeListPanel->updateButton->isEnabled()))
        .arg(int(f.nodeListPanel->deleteButton->isEnabled()));
}

// Sections run from node_info1 to node_info<count> without gaps and hold only a name. That is
// enough to reach the limit of 200 nodes, and count 0 gives an empty text.
QByteArray ManyNodes(int count)
{
    QByteArray nodes;
    for (int k = 1; k <= count; ++k)
        nodes += "[node_info" + QByteArray::number(k) + "]\nnode_name=N" + QByteArray::number(k) + "\n";
    return nodes;
}

} // namespace

// Each test builds its own Editor, so flags, selection and file start afresh for every data row.
// The usual path is to select or add a node, Fill the fields, Save, and then compare the messages,
// the bytes of the file and the State string. The file on disk is the main witness: a refused or
// failed save must leave it as it was, and an accepted one is compared byte for byte where the
// written keys matter.
class NodeEditorTest : public QObject {
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void keysWritten_data();
    void keysWritten();
    void modifiedNodeKeepsMarkAndSelection();
    void addedNodeIsLastAndUnticked();
    void deleteNode_data();
    void deleteNode();
    void buttonStates_data();
    void buttonStates();
    void newSectionName_data();
    void newSectionName();
    void fullNodeList();
    void fullNodeListLoadedAfterAdd();
    void conversionError_data();
    void conversionError();
    void writeFailure_data();
    void writeFailure();
    void outsideEditIsKept();
    void modifyAfterSelectFileWritesNoSettings();
    void deleteOfVanishedNode();
    void digitFilters_data();
    void digitFilters();
};

// Every case runs twice, for an added and for a modified node, since some messages and the bound
// of the upper limit differ between the two.
void NodeEditorTest::checks_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // name, alarm choice, changes to a valid input, message when adding, when modifying
    // (null: the same), focused field. An empty message means the save passes.
    struct Case {
        // The name becomes part of the row's tag behind "add: " or "modify: ".
        const char* name;
        const char* alarm;
        const char* input;
        const char* add;
        const char* modify;
        const char* focus;
    };
    // Messages are compared character by character, so the leading blank and the differing commas
    // belong to the expected text. The wording for a modified node is kept apart for this reason.
    const char* modbus = " Modbus address error Please input 1 ~ 247";
    const char* modbusModify = "Modbus address error,Please input 1 ~ 247";
    const char* reg = "Register address error Please input 1 ~ 250";
    const char* regModify = "Register address error,Please input 1 ~ 250";
    // The bound itself still passes: 1000 for an added node and 65535 for a modified one. The
    // first refused values are 1001 and 65536.
    const char* upper = "Upper limit of analog alarm should be less than 1000";
    const char* upperModify = "Upper limit of analog alarm should be less than 65535";
    // Each input is appended to the valid input of its alarm choice and overrides it. Numeric
    // bounds appear with the last value accepted and the first one refused, such as 247 and 248.
    // Rows that put bad text into fields of another alarm choice show that only the fields of the
    // chosen alarm are checked.
    const Case cases[] = {
        {"name empty", "none", "nodeNameEdit=", "Custom name cannot be empty", nullptr, "nodeNameEdit"},
        {"name of one blank", "none", "nodeNameEdit= ", "", nullptr, ""},
        {"first failing check wins", "nonc", "nodeNameEdit=;nodeSlaveEdit=;nodeFunctionEdit=9;dataTypeBox=",
         "Custom name cannot be empty", nullptr, "nodeNameEdit"},
        {"modbus empty", "none", "nodeSlaveEdit=", "Modbus addres cannot be empty", nullptr, "nodeSlaveEdit"},
        {"modbus 0", "none", "nodeSlaveEdit=0", modbus, modbusModify, "nodeSlaveEdit"},
        {"modbus 1", "none", "nodeSlaveEdit=1", "", nullptr, ""},
        {"modbus 247", "none", "nodeSlaveEdit=247", "", nullptr, ""},
        {"modbus 248", "none", "nodeSlaveEdit=248", modbus, modbusModify, "nodeSlaveEdit"},
        {"modbus negative", "none", "nodeSlaveEdit=-1", modbus, modbusModify, "nodeSlaveEdit"},
        {"modbus lowest int", "none", "nodeSlaveEdit=-2147483648", modbus, modbusModify, "nodeSlaveEdit"},
        {"function empty", "none", "nodeFunctionEdit=", "Function code cannot be empty", nullptr, "nodeFunctionEdit"},
        {"function 2", "none", "nodeFunctionEdit=2", "Function code is 3 or 4", nullptr, "nodeFunctionEdit"},
        {"function 4", "none", "nodeFunctionEdit=4", "", nullptr, ""},
        {"function 5", "none", "nodeFunctionEdit=5", "Function code is 3 or 4", nullptr, "nodeFunctionEdit"},
        {"register empty", "none", "nodeRegisterEdit=", "Register address cannot be empty", nullptr,
         "nodeRegisterEdit"},
        {"register 0", "none", "nodeRegisterEdit=0", "", nullptr, ""},
        {"register 250", "none", "nodeRegisterEdit=250", "", nullptr, ""},
        {"register 251", "none", "nodeRegisterEdit=251", reg, regModify, "nodeRegisterEdit"},
        {"register negative", "none", "nodeRegisterEdit=-1", reg, regModify, "nodeRegisterEdit"},
        {"no alarm checks nothing else", "none",
         "dataTypeBox=;lowerLimitEdit=x;upperLimitEdit=;dataTypeRegisterEdit=x;upperLimitRegisterEdit=", "", nullptr,
         ""},
        {"data type empty", "nonc", "dataTypeBox=", "Please select the data type", nullptr, "dataTypeBox"},
        {"NO/NC type empty", "nonc", "noNcTypeBox=", "Please select the alarm type of NO/NC", nullptr, "noNcTypeBox"},
        {"NO/NC checks no limits", "nonc", "lowerLimitEdit=;upperLimitEdit=x;dataTypeRegisterEdit=", "", nullptr, ""},
        {"lower limit empty", "analog", "lowerLimitEdit=", "Lower limit of analog alarm cannot be empty", nullptr,
         "lowerLimitEdit"},
        {"lower limit 1000", "analog", "lowerLimitEdit=1000", "", nullptr, ""},
        {"lower limit 1001", "analog", "lowerLimitEdit=1001", "Lower limit of analog alarm should be less than 1000",
         nullptr, "lowerLimitEdit"},
        {"lower limit negative", "analog", "lowerLimitEdit=-5", "", nullptr, ""},
        {"lower above upper", "analog", "lowerLimitEdit=900;upperLimitEdit=10", "", nullptr, ""},
        {"upper limit empty", "analog", "upperLimitEdit=", "Upper limit of analog alarm cannot be empty", nullptr,
         "upperLimitEdit"},
        {"upper limit 1000", "analog", "upperLimitEdit=1000", "", nullptr, ""},
        {"upper limit 1001", "analog", "upperLimitEdit=1001", upper, "", "upperLimitEdit"},
        {"upper limit 65535", "analog", "upperLimitEdit=65535", upper, "", "upperLimitEdit"},
        {"upper limit 65536", "analog", "upperLimitEdit=65536", upper, upperModify, "upperLimitEdit"},
        {"upper limit negative", "analog", "upperLimitEdit=-1", "", nullptr, ""},
        {"analog checks no remote fields", "analog", "noNcTypeBox=;dataTypeRegisterEdit=x", "", nullptr, ""},
        {"remote checks no custom fields", "remote", "dataTypeBox=;lowerLimitEdit=x", "", nullptr, ""},
    };
    for (const char* mode : {"add", "modify"}) {
        for (const Case& c : cases) {
            // A null modify text falls back to the add text, while an empty one is not null and
            // means that the save passes. For "upper limit 1001" the add row expects the refusal
            // and the modify row expects "".
            const char* message = QByteArray(mode) == "modify" && c.modify ? c.modify : c.add;
            QTest::addRow("%s: %s", mode, c.name) << mode << ValidInput(c.alarm) + ";" + c.input << message << c.focus;
        }
        // The four remote register addresses share their bounds.
        struct Remote {
            // These messages are the same for adding and modifying, so one text for empty and one
            // for out of range are enough.
            const char* field;
            const char* empty;
            const char* range;
        };
        const Remote remotes[] = {
            {"dataTypeRegisterEdit", "Date type_Register address cannot be empty",
             "Date type_Register address error, Please input 0 ~ 250"},
            {"noNcTypeRegisterEdit", "NO/NC alarm type_Register address cannot be empty",
             "NO/NC alarm type_Register address error ,Please input 0 ~ 250"},
            {"lowerLimitRegisterEdit", "Lower limit of analog alarm_Register address cannot be empty",
             "Lower limit of analog alarm_Register address error,Please input 0 ~ 250"},
            {"upperLimitRegisterEdit", "Upper limit of analog alarm_Register address cannot be empty",
             "Upper limit of analog alarm_Register address error,Please input 0 ~ 250"},
        };
        for (const Remote& r : remotes) {
            // The string ends in "=", so that the rows below only append the value: base alone is
            // the empty field, base + "251" the first address above the range.
            const QString base = ValidInput("remote") + ";" + r.field + "=";
            QTest::addRow("%s: %s empty", mode, r.field) << mode << base << r.empty << r.field;
            // Address 0 is valid here, so an empty field and a zero must be told apart.
            QTest::addRow("%s: %s 0", mode, r.field) << mode << base + "0"
                                                     << ""
                                                     << "";
            QTest::addRow("%s: %s 250", mode, r.field) << mode << base + "250"
                                                       << ""
                                                       << "";
            QTest::addRow("%s: %s 251", mode, r.field) << mode << base + "251" << r.range << r.field;
            QTest::addRow("%s: %s negative", mode, r.field) << mode << base + "-1" << r.range << r.field;
        }
    }
}

// A row with an empty message must save, and the others must be refused with exactly one message,
// the focus on the named field, and both file and list unchanged.
void NodeEditorTest::checks()
{
    QFETCH(QString, mode);
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    Open(f, mode);
    Fill(f, input);
    // Read after the fields are filled, so that a difference found later can only come from the
    // save.
    const QByteArray before = e.station.ReadConfig();
    // Drops whatever opening the editor reported; the comparisons below then see the messages of
    // the save alone.
    e.station.TakeMessages();
    Save(f);

    // "Save" is disabled whether the node was written or refused.
    QVERIFY(!f.nodeEditor->saveButton->isEnabled());
    // A modified node reports "Added successfully" as well, so the text does not depend on the
    // mode. The file must differ in each passing row, because the valid input renames the node to
    // Boiler or appends a section.
    if (message.isEmpty()) {
        QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
        QVERIFY(e.station.ReadConfig() != before);
        return;
    }
    QCOMPARE(e.station.TakeMessages(), QStringList{message});
    // The window's focus field, which has the keyboard while the window is active.
    QVERIFY(f.focusWidget());
    // Object names equal the control names that Fill looks up, so the same string serves as input
    // field and as expected focus.
    QCOMPARE(f.focusWidget()->objectName(), focus);
    QCOMPARE(e.station.ReadConfig(), before);
    // The list would show a renamed or fourth item if a refused save had gone on to reload.
    QCOMPARE(Items(f), QStringList({"Tank+", "Pump", "Valve+"}));
}

// Node 1 holds every key with an old value; node 2 only its name, so that the keys a
// save adds show the order of the writes.
namespace {
// The old values are distinct where a mix-up would be easy, such as 31 to 34 for the four remote
// registers, so a value written under the wrong key shows up. The comment line between the
// sections must survive each save.
const QByteArray Full =
    "[node_info1]\nrun_read_flag=1\nnode_name=Old\nnode=1\naddres=2\ncommand=3\nalarm_mode=0\ndata_mode=0\n"
    "switch_signal_alarm_mode=1\nlower_limit=100\nupper_limit=900\ndata_mode_addres=31\n"
    "switch_signal_alarm_mode_addres=32\nlower_limit_addres=33\nupper_limit_addres=34\ndevice_id_flag=1\n"
    "device_id=77\n"
    "; the second node\n[node_info2]\nnode_name=Second\n";

// Node 1 with some keys replaced in place.
QByteArray FullWith(const QList<QByteArray>& lines)
{
    QByteArray text = Full;
    for (const QByteArray& line : lines) {
        // The "=" stays in the key, so that "node=" does not match the line "node_name=".
        const QByteArray key = line.left(line.indexOf('=') + 1);
        // The newline in front ties the match to the start of a line; without it "addres=" would
        // be found inside "data_mode_addres=". The first match is in node 1, whose section comes
        // first. A key must be present there: a miss gives -1, at becomes 0, and the header line
        // would be replaced.
        const qsizetype at = text.indexOf("\n" + key) + 1;
        // The length runs up to the end of the line but leaves the newline, so the order and
        // number of lines stay the same.
        text.replace(at, text.indexOf('\n', at) - at, line);
    }
    return text;
}
} // namespace

// The alarm column holds the choice for ValidInput, followed by further assignments after the
// first ";". The row number counts only for "modify"; the add rows carry -1.
void NodeEditorTest::keysWritten_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QByteArray>("expected");

    // The input is "New name", "010", "4", "0250" and the alarm fields below: leading
    // zeros are dropped, the name is written as it stands.
    const QByteArray common = "node_name=New name\nnode=10\naddres=250\ncommand=4\n";
    // Without an alarm only alarm_mode changes among the alarm keys. The old data_mode, limits and
    // register addresses stay in the file, as FullWith replaces nothing else.
    QTest::newRow("modify: no alarm") << "modify" << 0 << "none"
                                      << FullWith({"node_name=New name", "node=10", "addres=250", "command=4",
                                                   "alarm_mode=2"});
    // Custom NO/NC writes data_mode=1 and the switch type, 0 for NO and 1 for NC. The old limits
    // 100 and 900 must remain.
    QTest::newRow("modify: custom NO") << "modify" << 0 << "nonc;noNcTypeBox=NO Alarm"
                                       << FullWith({"node_name=New name", "node=10", "addres=250", "command=4",
                                                    "alarm_mode=0", "data_mode=1", "switch_signal_alarm_mode=0"});
    QTest::newRow("modify: custom NC") << "modify" << 0 << "nonc"
                                       << FullWith({"node_name=New name", "node=10", "addres=250", "command=4",
                                                    "alarm_mode=0", "data_mode=1", "switch_signal_alarm_mode=1"});
    // Custom analog writes data_mode=0 and both limits and leaves the switch type alone. The upper
    // limit of 65535 is accepted because the node is being modified.
    QTest::newRow("modify: custom analog")
        << "modify" << 0 << "analog;lowerLimitEdit=-5;upperLimitEdit=65535"
        << FullWith({"node_name=New name", "node=10", "addres=250", "command=4", "alarm_mode=0", "data_mode=0",
                     "lower_limit=-5", "upper_limit=65535"});
    // A remote alarm writes the four register addresses and keeps the custom keys at their old
    // values. The addresses include both ends of the range, 0 and 250, and "07" must arrive as 7.
    QTest::newRow("modify: remote")
        << "modify" << 0
        << "remote;dataTypeRegisterEdit=0;noNcTypeRegisterEdit=250;lowerLimitRegisterEdit=07;upperLimitRegisterEdit=8"
        << FullWith({"node_name=New name", "node=10", "addres=250", "command=4", "alarm_mode=1", "data_mode_addres=0",
                     "switch_signal_alarm_mode_addres=250", "lower_limit_addres=7", "upper_limit_addres=8"});
    // Node 2 has only its name, which is replaced in place; the missing keys follow it in the
    // order of the writes. The expected text keeps everything before the section header, the
    // comment line included.
    QTest::newRow("modify: keys added in write order")
        << "modify" << 1
        << "remote;dataTypeRegisterEdit=0;noNcTypeRegisterEdit=250;lowerLimitRegisterEdit=07;upperLimitRegisterEdit=8"
        << Full.left(Full.indexOf("[node_info2]")) + "[node_info2]\n" + common
            + "alarm_mode=1\ndata_mode_addres=0\nswitch_signal_alarm_mode_addres=250\nlower_limit_addres=7\n"
              "upper_limit_addres=8\n";
    // A new section is appended after a blank line.
    QTest::newRow("add: no alarm") << "add" << -1 << "none" << Full + "\n[node_info3]\n" + common + "alarm_mode=2\n";
    // The added section holds no run_read_flag, and of the alarm keys only those that the choice
    // uses.
    QTest::newRow("add: custom NO") << "add" << -1 << "nonc;noNcTypeBox=NO Alarm"
                                    << Full + "\n[node_info3]\n" + common
            + "alarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=0\n";
    QTest::newRow("add: custom NC") << "add" << -1 << "nonc"
                                    << Full + "\n[node_info3]\n" + common
            + "alarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=1\n";
    // The upper limit is 1000 here and not 65535 as in the modify row, since 1000 is the highest
    // value accepted for an added node.
    QTest::newRow("add: custom analog") << "add" << -1 << "analog;lowerLimitEdit=-5;upperLimitEdit=1000"
                                        << Full + "\n[node_info3]\n" + common
            + "alarm_mode=0\ndata_mode=0\nlower_limit=-5\nupper_limit=1000\n";
    QTest::newRow("add: remote")
        << "add" << -1
        << "remote;dataTypeRegisterEdit=0;noNcTypeRegisterEdit=250;lowerLimitRegisterEdit=07;upperLimitRegisterEdit=8"
        << Full + "\n[node_info3]\n" + common
            + "alarm_mode=1\ndata_mode_addres=0\nswitch_signal_alarm_mode_addres=250\nlower_limit_addres=7\n"
              "upper_limit_addres=8\n";
}

// Saves one input through the window and compares the whole file, so that a key too many, a lost
// comment or a changed order fails as surely as a wrong value. The loaded records are checked
// afterwards.
void NodeEditorTest::keysWritten()
{
    QFETCH(QString, mode);
    QFETCH(int, row);
    QFETCH(QString, alarm);
    QFETCH(QByteArray, expected);
    Editor e(ConfigText(Full));
    MainWindow& f = e.f();
    // Open would always take row 0, but one row modifies node 2, so the click is made here with
    // the row from the data.
    if (mode == "modify") {
        ClickItem(f, row);
        f.nodeListPanel->updateButton->click();
    } else {
        f.nodeListPanel->addButton->click();
    }
    // For "nonc;noNcTypeBox=NO Alarm" the choice is "nonc" and the rest is appended last.
    // ValidInput sets "NC Alarm" first, and the later assignment turns it into "NO Alarm".
    const QString choice = alarm.section(';', 0, 0);
    Fill(f,
         ValidInput(choice) + ";nodeNameEdit=New name;nodeSlaveEdit=010;nodeFunctionEdit=4;nodeRegisterEdit=0250;"
             + alarm.section(';', 1));
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(e.station.ReadConfig(), ConfigText(expected));

    // The reload reads what was written; a negative limit comes back as its low 16 bits.
    const int index = mode == "modify" ? row + 1 : 3;
    // Node records count from 1, so row 0 is record 1. The added node is record 3, behind the two
    // that the file already had.
    QCOMPARE(f.station.Nodes()[index].node_name, QStringLiteral("New name"));
    QCOMPARE(f.station.Nodes()[index].node, quint16(10));
    // The file keeps the text -5, while the 16-bit record holds 65536 - 5 = 65531.
    if (alarm.contains("lowerLimitEdit=-5"))
        QCOMPARE(f.station.Nodes()[index].lower_limit, quint16(65531));
}

// Saving a modified node reloads the list, and this checks what must outlive the reload: the check
// mark, the current row, the pending flag and the open editor.
void NodeEditorTest::modifiedNodeKeepsMarkAndSelection()
{
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    ClickItem(f, 2);
    f.nodeListPanel->updateButton->click();
    // Only two fields are set; the others keep what "Updata" loaded for node 3, namely slave 3,
    // register 8 and function 3, all of them valid.
    Fill(f, "nodeNameEdit=Valve 2;noNcTypeBox=NO Alarm");
    const QString name = f.nodeEditor->nodeNameEdit->text();
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(Items(f), QStringList({"Tank+", "Pump", "Valve 2+"}));
    // The item is current again, without the list click: the flag and the open editor stay.
    QCOMPARE(f.nodeListPanel->nodeList->currentRow(), 2);
    // "Save" goes off after the write, but the modify flag and the selection stay. Another save
    // would need "Updata" or "Add" first to enable the button.
    QCOMPARE(State(f), QStringLiteral("modify=1 add=0 node=3 save=0 updata=1 delete=1"));
    QCOMPARE(f.nodeEditor->nodeNameEdit->text(), name);
    QVERIFY(f.nodeEditor->nodeNameEdit->isEnabled());
    QVERIFY(f.nodeEditor->noNcTypeBox->isEnabled());
    // The save leaves run_read_flag in place in front of the name, which is why the reloaded item
    // is still checked.
    QVERIFY(e.station.ReadConfig().contains("[node_info3]\nrun_read_flag=1\nnode_name=Valve 2\n"));
}

// An added node goes to the end of both file and list, without a check mark and without becoming
// the selected node.
void NodeEditorTest::addedNodeIsLastAndUnticked()
{
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    // Selecting a node first gives "Add" something to undo: the selection must drop to 0. The
    // click also enables "Updata" and "Delete", which explains their 1 in the state below.
    ClickItem(f, 0);
    f.nodeListPanel->addButton->click();
    // Add blanks the editor and opens it.
    QCOMPARE(f.nodeEditor->nodeNameEdit->text(), QString());
    QVERIFY(f.nodeEditor->nodeNameEdit->isEnabled());
    // Neither button checked means no alarm, so a new node starts without one.
    QVERIFY(!f.nodeEditor->customAlarmButton->isChecked() && !f.nodeEditor->remoteAlarmButton->isChecked());
    Fill(f, ValidInput("none") + ";nodeNameEdit=Heater");
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(Items(f), QStringList({"Tank+", "Pump", "Valve+", "Heater"}));
    QCOMPARE(f.nodeListPanel->nodeList->currentRow(), -1);
    QCOMPARE(State(f), QStringLiteral("modify=0 add=1 node=0 save=0 updata=1 delete=1"));
    // Keys not written are read with their defaults.
    const NodeRecord& added = f.station.Nodes()[4];
    // The save wrote five keys: name, node, addres, command and alarm_mode. The 2 in alarm_mode
    // therefore comes from the file, while the flag, data_mode and device_id are values given to
    // absent keys.
    QCOMPARE(added.run_read_flag, quint16(0));
    QCOMPARE(added.alarm_mode, quint16(2));
    QCOMPARE(added.data_mode, quint16(1));
    QCOMPARE(added.device_id, quint16(65535));
}

// In the last row "Add" has dropped the selection, so no question is asked and nothing is removed,
// although an OK answer is waiting.
void NodeEditorTest::deleteNode_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("addFirst");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("confirmations");
    QTest::addColumn<QStringList>("items");
    // A confirmation is recorded as title and text joined by "|".
    const QStringList asked{"Caution|Are you sure you want to delete the node"};
    QTest::newRow("OK") << 1 << false << true << asked << QStringList{"Tank+", "Valve+"};
    QTest::newRow("OK on the last") << 2 << false << true << asked << QStringList{"Tank+", "Pump"};
    QTest::newRow("Cancel") << 1 << false << false << asked << QStringList{"Tank+", "Pump", "Valve+"};
    QTest::newRow("no node selected") << 1 << true << true << QStringList{} << QStringList{"Tank+", "Pump", "Valve+"};
}

// Deletes through the button and compares question, list and file. The expected file is cut from
// the bytes before the click, so the other sections must stay exactly as they were.
void NodeEditorTest::deleteNode()
{
    QFETCH(int, row);
    QFETCH(bool, addFirst);
    QFETCH(bool, answer);
    QFETCH(QStringList, confirmations);
    QFETCH(QStringList, items);
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    ClickItem(f, row);
    // Either branch sets a pending flag and enables "Save". Only then do the cleared flags and the
    // save=1 in the state below say anything about the delete.
    if (addFirst)
        f.nodeListPanel->addButton->click();
    else
        f.nodeListPanel->updateButton->click();
    const QString view = f.nodeEditor->nodeNameEdit->text();
    const QByteArray before = e.station.ReadConfig();
    // The answer is queued before the click, because the question is asked and answered while
    // click() runs.
    e.station.confirmAnswers.push_back(answer);
    f.nodeListPanel->deleteButton->click();

    QCOMPARE(e.station.confirmations, confirmations);
    QCOMPARE(Items(f), items);
    // Three nodes were loaded, so a shorter expected list marks the rows in which a section is
    // erased.
    const bool erased = items.size() < 3;
    if (erased) {
        const QByteArray section = "[node_info" + QByteArray::number(row + 1) + "]";
        QByteArray expected = before;
        const qsizetype at = expected.indexOf(section);
        // The section ends at the next "[" or at the end of the file. The search begins at + 1 to
        // step over the section's own bracket. For row 1 the cut stops before [node_info3]; for
        // row 2 nothing follows, next is -1, and the cut runs to the end.
        const qsizetype next = expected.indexOf('[', at + 1);
        expected.remove(at, (next < 0 ? expected.size() : next) - at);
        QCOMPARE(e.station.ReadConfig(), expected);
    } else {
        QCOMPARE(e.station.ReadConfig(), before);
    }
    // Flags cleared, buttons disabled; the selection and the editor stay.
    const quint16 selected = addFirst ? 0 : quint16(row + 1);
    // The result is the same for OK, Cancel and no node: flags off, "Updata" and "Delete"
    // disabled, "Save" untouched. The old node number stays even though its section may be gone.
    QCOMPARE(State(f), QStringLiteral("modify=0 add=0 node=%1 save=1 updata=0 delete=0").arg(selected));
    QCOMPARE(f.nodeEditor->nodeNameEdit->text(), view);
    QVERIFY(f.nodeEditor->nodeNameEdit->isEnabled());
    QVERIFY(e.station.messages.isEmpty());
}

// Each row is a short script with the state and all messages expected at its end. Neighbouring
// rows often differ by a single step, which shows what that step changes.
void NodeEditorTest::buttonStates_data()
{
    // Steps: click<row>, updata, add, fill (a valid node), clear (empty name), save,
    // delete (answered OK), cancel (delete answered Cancel), tick<row>, select (the
    // same file again through "Select file").
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("messages");
    const QByteArray valid = ConfigText(Nodes);
    // The second argument of ConfigText puts in a text that makes the station treat the file as
    // invalid. The nodes are still listed, as click1 selects node 2 in the rows that use it.
    const QByteArray invalid = ConfigText(Nodes, "File read error");
    QTest::newRow("start") << valid << ""
                           << "modify=0 add=0 node=0 save=0 updata=0 delete=0" << QStringList{};
    // Selecting a node enables "Updata" and "Delete" but not "Save", which waits for "Updata" or
    // "Add".
    QTest::newRow("list click") << valid << "click1"
                                << "modify=0 add=0 node=2 save=0 updata=1 delete=1" << QStringList{};
    QTest::newRow("Updata") << valid << "click1 updata"
                            << "modify=1 add=0 node=2 save=1 updata=1 delete=1" << QStringList{};
    QTest::newRow("Add") << valid << "click1 add"
                         << "modify=0 add=1 node=0 save=1 updata=1 delete=1" << QStringList{};
    QTest::newRow("Add replaces Updata") << valid << "click1 updata add"
                                         << "modify=0 add=1 node=0 save=1 updata=1 delete=1" << QStringList{};
    // The second click1 is needed because "Add" has set the selection back to 0; the next row
    // leaves it out and gets the refusal.
    QTest::newRow("Updata replaces Add") << valid << "click1 add click1 updata"
                                         << "modify=1 add=0 node=2 save=1 updata=1 delete=1" << QStringList{};
    QTest::newRow("Updata without a node")
        << valid << "click1 add updata"
        << "modify=0 add=1 node=0 save=1 updata=1 delete=1" << QStringList{"Please select a node"};
    // The refused "Add" changes neither the modify flag nor the selection, so the modification in
    // progress can still be saved.
    QTest::newRow("Add while the file is invalid")
        << invalid << "click1 updata add"
        << "modify=1 add=0 node=2 save=1 updata=1 delete=1" << QStringList{"Config file open error, Please re doing"};
    // "Save" is enabled even though "Add" was refused, but no flag is set. Its click then reports
    // the missing choice and leaves the button enabled, unlike a refusal by one of the field
    // checks.
    QTest::newRow("Add while invalid, then Save")
        << invalid << "add save"
        << "modify=0 add=0 node=0 save=1 updata=0 delete=0"
        << QStringList{"Config file open error, Please re doing", "Please select Modify or Add"};
    QTest::newRow("Save of a modified node")
        << valid << "click1 updata save"
        << "modify=1 add=0 node=2 save=0 updata=1 delete=1" << QStringList{"Added successfully"};
    // No list item was clicked, so "Updata" and "Delete" stay disabled throughout. The add flag
    // outlives the save.
    QTest::newRow("Save of a new node") << valid << "add fill save"
                                        << "modify=0 add=1 node=0 save=0 updata=0 delete=0"
                                        << QStringList{"Added successfully"};
    QTest::newRow("Save refused") << valid << "click1 updata clear save"
                                  << "modify=1 add=0 node=2 save=0 updata=1 delete=1"
                                  << QStringList{"Custom name cannot be empty"};
    // Clicking another item clears the modify flag and moves the selection to node 1, but leaves
    // "Save" enabled. The save must then refuse and not write the old input into the newly
    // selected node.
    QTest::newRow("Save with no flag") << valid << "click1 updata click0 save"
                                       << "modify=0 add=0 node=1 save=1 updata=1 delete=1"
                                       << QStringList{"Please select Modify or Add"};
    // Row 1 is the unmarked node, so tick1 really changes the item; setting a state it already has
    // would signal nothing. The change of mark clears the add flag.
    QTest::newRow("Save after a check mark")
        << valid << "add tick1 save"
        << "modify=0 add=0 node=0 save=1 updata=0 delete=0" << QStringList{"Please select Modify or Add"};
    QTest::newRow("Delete") << valid << "click1 updata delete"
                            << "modify=0 add=0 node=2 save=1 updata=0 delete=0" << QStringList{};
    // Even a cancelled delete disables "Updata" and "Delete". A new click on the list is needed to
    // enable them again.
    QTest::newRow("Delete cancelled") << valid << "click1 cancel"
                                      << "modify=0 add=0 node=2 save=0 updata=0 delete=0" << QStringList{};
    QTest::newRow("Delete without a node") << valid << "click1 add delete"
                                           << "modify=0 add=0 node=0 save=1 updata=0 delete=0" << QStringList{};
    // Loading a file clears the selection but keeps the modify flag. The save is then refused for
    // want of a node, and this refusal does disable "Save".
    QTest::newRow("Select file keeps the flag")
        << valid << "click1 updata select save"
        << "modify=1 add=0 node=0 save=0 updata=0 delete=0" << QStringList{"Please select a node"};
}

// Runs the steps in order on one window and compares only the final state. An empty script checks
// the window as it starts.
void NodeEditorTest::buttonStates()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, steps);
    QFETCH(QString, state);
    QFETCH(QStringList, messages);
    Editor e(config);
    MainWindow& f = e.f();
    e.station.openFileAnswer = f.station.ConfigPath();
    // The row number is whatever follows the word: click1 is read from its sixth character and
    // tick1 from its fifth.
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith("click"))
            ClickItem(f, step.mid(5).toInt());
        else if (step.startsWith("tick"))
            f.nodeListPanel->nodeList->item(step.mid(4).toInt())->setCheckState(Qt::Checked);
        else if (step == "updata")
            f.nodeListPanel->updateButton->click();
        else if (step == "add")
            f.nodeListPanel->addButton->click();
        else if (step == "fill")
            Fill(f, ValidInput("none"));
        else if (step == "clear")
            f.nodeEditor->nodeNameEdit->clear();
        else if (step == "save")
            Save(f);
        else if (step == "select")
            f.nodeListPanel->selectFileButton->click();
        else if (step == "delete" || step == "cancel") {
            // One answer is queued for each delete step. Where no node is selected nobody asks,
            // and the answer is left over without effect.
            e.station.confirmAnswers.push_back(step == "delete");
            f.nodeListPanel->deleteButton->click();
        } else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(State(f), state);
    // The list is compared without being emptied in between, so a message from any step counts, an
    // unexpected one included.
    QCOMPARE(e.station.messages, messages);
}

// The number tried first is the count of nodes plus 1, and it goes up until the name is free.
// After a middle node of three is deleted two remain, node_info3 is taken, and the result is
// node_info4. In the row with node_info3, 4 and 6 left, the search starts at 4, finds it taken and
// ends at 5. The empty case gives node_info1, so the settings section is not counted.
void NodeEditorTest::newSectionName_data()
{
    QTest::addColumn<QByteArray>("nodes");
    QTest::addColumn<int>("deleteRow");
    QTest::addColumn<QByteArray>("section");
    QTest::newRow("first node") << QByteArray() << -1 << QByteArray("node_info1");
    QTest::newRow("count is free") << QByteArray("[a]\n[b]\n") << -1 << QByteArray("node_info3");
    QTest::newRow("after deleting a middle node")
        << QByteArray("[node_info1]\nnode_name=A\n[node_info2]\nnode_name=B\n[node_info3]\nnode_name=C\n") << 1
        << QByteArray("node_info4");
    QTest::newRow("the next ones taken too")
        << QByteArray("[node_info3]\nnode=3\n[node_info4]\nnode=4\n[x]\n[node_info6]\n") << 2
        << QByteArray("node_info5");
    // Two nodes make 3 the first number tried, but NODE_INFO3 counts as the same name, so the new
    // section gets 4.
    QTest::newRow("names compare without case")
        << QByteArray("[a]\n[NODE_INFO3]\nnode=3\n") << -1 << QByteArray("node_info4");
}

// The position in the list and the section number need not agree: the new node is always appended,
// whatever number it gets.
void NodeEditorTest::newSectionName()
{
    QFETCH(QByteArray, nodes);
    QFETCH(int, deleteRow);
    QFETCH(QByteArray, section);
    Editor e(ConfigText(nodes));
    MainWindow& f = e.f();
    // No answer is queued for this delete. The delete rows of writeFailure queue none either and
    // still reach the write, so an unqueued question counts as OK.
    if (deleteRow >= 0) {
        ClickItem(f, deleteRow);
        f.nodeListPanel->deleteButton->click();
    }
    // Both the bytes and the count are taken after the delete, so that they describe the file the
    // new section is added to.
    const QByteArray before = e.station.ReadConfig();
    const int count = f.nodeListPanel->nodeList->count();
    f.nodeListPanel->addButton->click();
    Fill(f, ValidInput("none") + ";nodeNameEdit=New");
    Save(f);
    QCOMPARE(f.nodeEditor->NewSectionName, QString::fromLatin1(section));
    // The other nodes keep every byte; the new one is appended.
    QCOMPARE(e.station.ReadConfig(),
             before + "\n[" + section + "]\nnode_name=New\nnode=10\naddres=100\ncommand=3\nalarm_mode=2\n");
    QCOMPARE(f.nodeListPanel->nodeList->count(), count + 1);
    // Before the save the rows ran from 0 to count - 1, so row count is the new last item.
    QCOMPARE(f.nodeListPanel->nodeList->item(count)->text(), QStringLiteral("New"));
}

// Checks both sides of the limit: the step from 199 to 200 nodes succeeds, and at 200 "Add" is
// refused.
void NodeEditorTest::fullNodeList()
{
    // 199 nodes: the 200th can be added.
    {
        // The inner block ends this station before the second one is started.
        Editor e(ConfigText(ManyNodes(199)));
        MainWindow& f = e.f();
        f.nodeListPanel->addButton->click();
        Fill(f, ValidInput("none") + ";nodeNameEdit=Last");
        Save(f);
        QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
        QCOMPARE(f.nodeEditor->NewSectionName, QStringLiteral("node_info200"));
        QCOMPARE(f.nodeListPanel->nodeList->count(), 200);
        // Records count from 1, so a full list uses index 200.
        QCOMPARE(f.station.Nodes()[200].node_name, QStringLiteral("Last"));
    }
    // 200 nodes: "Add" is refused like an invalid file; "Save" was enabled first and
    // acts on the flag set before.
    Editor e(ConfigText(ManyNodes(200)));
    MainWindow& f = e.f();
    ClickItem(f, 0);
    f.nodeListPanel->updateButton->click();
    Fill(f, ValidInput("none") + ";nodeNameEdit=Renamed");
    const QByteArray before = e.station.ReadConfig();
    f.nodeListPanel->addButton->click();
    QCOMPARE(e.station.TakeMessages(), QStringList{"The node list is full, 200 nodes at most"});
    // The refused "Add" leaves the modify flag, the selection and the typed name. The save that
    // follows therefore renames node 1 and must not append a section, which the unchanged count of
    // 200 confirms.
    QCOMPARE(State(f), QStringLiteral("modify=1 add=0 node=1 save=1 updata=1 delete=1"));
    QCOMPARE(f.nodeEditor->nodeNameEdit->text(), QStringLiteral("Renamed"));
    QCOMPARE(e.station.ReadConfig(), before);
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(f.nodeListPanel->nodeList->item(0)->text(), QStringLiteral("Renamed"));
    QCOMPARE(f.nodeListPanel->nodeList->count(), 200);
}

// The add flag survives the loading of another file, so the check made by "Add" no longer fits the
// list. The save has to count the nodes again.
void NodeEditorTest::fullNodeListLoadedAfterAdd()
{
    // "Add" on a small file, then "Select file" loads a full one: "Save" refuses too.
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    const QString full = e.station.Folder() + "/config/full.ini";
    e.station.WriteFile(full, ConfigText(ManyNodes(200)));
    f.nodeListPanel->addButton->click();
    Fill(f, ValidInput("none"));
    e.station.openFileAnswer = full;
    f.nodeListPanel->selectFileButton->click();
    // Filled again, so that the input is valid whatever the load did to the editor. The refusal
    // can then only come from the number of nodes.
    Fill(f, ValidInput("none"));
    const QByteArray before = ConfigText(ManyNodes(200));
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"The node list is full, 200 nodes at most"});
    // Read by its own path, so that the check does not depend on which config file the fixture
    // reads.
    QFile file(full);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(!f.nodeEditor->saveButton->isEnabled());
}

// Text that is no integer gets its own message. 2147483648 is one more than the largest 32-bit
// int, and a leading blank is refused too. Each row brings a correction for the one bad field.
void NodeEditorTest::conversionError_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fix");
    QTest::addColumn<QString>("message");
    for (const char* mode : {"add", "modify"}) {
        QTest::addRow("%s: pasted letters", mode) << mode << ValidInput("none") + ";nodeSlaveEdit=12a"
                                                  << "nodeSlaveEdit=12"
                                                  << "'12a' is not a valid integer value";
        QTest::addRow("%s: above the largest int", mode) << mode << ValidInput("none") + ";nodeRegisterEdit=2147483648"
                                                         << "nodeRegisterEdit=21"
                                                         << "'2147483648' is not a valid integer value";
        QTest::addRow("%s: limit of eleven digits", mode)
            << mode << ValidInput("analog") + ";upperLimitEdit=99999999999"
            << "upperLimitEdit=999"
            << "'99999999999' is not a valid integer value";
        // The bad value is in the field written last. The file must still be unchanged, so all
        // fields have to be converted before the first key is written.
        QTest::addRow("%s: the last field", mode) << mode << ValidInput("remote") + ";upperLimitRegisterEdit=2147483648"
                                                  << "upperLimitRegisterEdit=0"
                                                  << "'2147483648' is not a valid integer value";
        QTest::addRow("%s: a blank", mode) << mode << ValidInput("remote") + ";dataTypeRegisterEdit= 5"
                                           << "dataTypeRegisterEdit=5"
                                           << "' 5' is not a valid integer value";
    }
}

// A failed conversion leaves the whole state alone, "Save" included. This differs from the
// refusals in checks, after which the button is disabled.
void NodeEditorTest::conversionError()
{
    QFETCH(QString, mode);
    QFETCH(QString, input);
    QFETCH(QString, fix);
    QFETCH(QString, message);
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    Open(f, mode);
    Fill(f, input);
    const QByteArray before = e.station.ReadConfig();
    const QString state = State(f);
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{message});
    QCOMPARE(e.station.ReadConfig(), before);
    QCOMPARE(State(f), state);
    // "Save" stayed enabled: the corrected input is saved at once.
    Fill(f, fix);
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QVERIFY(e.station.ReadConfig() != before);
}

// Three actions and four faults give twelve rows. In each of them the write must fail with the
// same message.
void NodeEditorTest::writeFailure_data()
{
    // deleted: the file removed; gone: the file's folder removed; blocked: a regular
    // file where the folder was; folder: a folder where the file was.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("fault");
    for (const char* action : {"modify", "add", "delete"}) {
        for (const char* fault : {"deleted", "gone", "blocked", "folder"})
            QTest::addRow("%s: %s", action, fault) << action << fault;
    }
}

// The fault is made behind the back of a running station, which has already loaded the file and
// offers its nodes.
void NodeEditorTest::writeFailure()
{
    QFETCH(QString, action);
    QFETCH(QString, fault);
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    // This selects node 2 for the delete rows. For "modify" Open then moves on to node 1, and for
    // "add" the selection is dropped.
    ClickItem(f, 1);
    if (action != "delete") {
        Open(f, action);
        Fill(f, ValidInput("remote") + ";nodeNameEdit=Changed");
    }
    const QString state = State(f);
    const QStringList items = Items(f);
    const QString folder = e.station.Folder() + "/config";
    // "deleted" leaves the folder in place; the other three remove it, and two of them then put
    // something else at the path.
    if (fault == "deleted")
        QVERIFY(QFile::remove(f.station.ConfigPath()));
    else
        QVERIFY(QDir(folder).removeRecursively());
    if (fault == "blocked")
        e.station.WriteFile(folder, "not a folder");
    else if (fault == "folder")
        QVERIFY(QDir().mkpath(f.station.ConfigPath()));
    // The delete goes ahead without a queued answer, so the failure comes from the write and not
    // from the question.
    if (action == "delete")
        f.nodeListPanel->deleteButton->click();
    else
        Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Unable to write to " + f.station.ConfigPath()});
    // No reload, and the buttons as they were: "Save", or "Delete" and "Updata", enabled.
    QCOMPARE(Items(f), items);
    // After a delete the expected string is what the list click left: node 2 selected, no flag,
    // and "Save" not yet enabled. The other actions are compared with the state recorded before
    // the fault.
    QCOMPARE(State(f), action == "delete" ? QStringLiteral("modify=0 add=0 node=2 save=0 updata=1 delete=1") : state);
    // A save into a folder that still exists could create the file anew with only one node in it;
    // this makes sure that none appears. It also holds where a folder has the file's name.
    QVERIFY(!QFileInfo(f.station.ConfigPath()).isFile());
}

// A save must work on the file as it is on disk at that moment and not write back the copy loaded
// earlier.
void NodeEditorTest::outsideEditIsKept()
{
    // The station loads one node with two keys. What is added to the file later is unknown to it
    // until a save reloads.
    Editor e(ConfigText("[node_info1]\nnode_name=A\nnode=1\n"));
    MainWindow& f = e.f();
    ClickItem(f, 0);
    f.nodeListPanel->updateButton->click();
    // Another program edits the file: a comment, a changed setting, a new node.
    const QByteArray outside = ConfigText("; edited\n[node_info1]\nnode_name=A\nnode=1\nextra=kept\n"
                                          "[node_info2]\nnode_name=Outside\n",
                                          "Edited station");
    e.station.WriteConfig(outside);
    Fill(f, ValidInput("none") + ";nodeNameEdit=B");
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    // Known keys are replaced where they stand, and the three missing ones follow extra=kept at
    // the end of the section, before node_info2. The changed setting and the comment stay.
    QCOMPARE(e.station.ReadConfig(),
             ConfigText("; edited\n[node_info1]\nnode_name=B\nnode=10\nextra=kept\naddres=100\ncommand=3\n"
                        "alarm_mode=2\n[node_info2]\nnode_name=Outside\n",
                        "Edited station"));
    // The reload after the save is what brings the node added outside into the list.
    QCOMPARE(Items(f), QStringList({"B", "Outside"}));

    // A section added outside after the load is not taken over by a new node.
    e.station.WriteConfig(e.station.ReadConfig() + "[node_info3]\nnode_name=Outside 2\n");
    f.nodeListPanel->addButton->click();
    Fill(f, ValidInput("none") + ";nodeNameEdit=C");
    Save(f);
    // The station had loaded two nodes, so 3 is the first number tried. That name exists only on
    // disk, and the search must look there to reach 4.
    QCOMPARE(f.nodeEditor->NewSectionName, QStringLiteral("node_info4"));
    QVERIFY(e.station.ReadConfig().contains("[node_info3]\nnode_name=Outside 2\n\n[node_info4]\nnode_name=C\n"));
    QCOMPARE(Items(f), QStringList({"B", "Outside", "Outside 2", "C"}));
}

void NodeEditorTest::modifyAfterSelectFileWritesNoSettings()
{
    // "Select file" clears the selection but not the pending flag: the save must not
    // write the node's keys into the settings section.
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    // Node 1 is selected and "Updata" sets the flag; loading the file then takes the selection
    // back to 0 with the flag still set.
    ClickItem(f, 0);
    f.nodeListPanel->updateButton->click();
    e.station.openFileAnswer = f.station.ConfigPath();
    f.nodeListPanel->selectFileButton->click();
    const QByteArray before = e.station.ReadConfig();
    // The input is valid, so the refusal is due to the missing node and not to a field.
    Fill(f, ValidInput("none"));
    Save(f);
    QCOMPARE(e.station.TakeMessages(), QStringList{"Please select a node"});
    QCOMPARE(e.station.ReadConfig(), before);
    QVERIFY(!f.nodeEditor->saveButton->isEnabled());
}

void NodeEditorTest::deleteOfVanishedNode()
{
    // The selected node's section was removed outside the station and a save reloaded
    // the shorter list: "Delete" finds no node to ask about.
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    ClickItem(f, 2);
    f.nodeListPanel->updateButton->click();
    QByteArray text = e.station.ReadConfig();
    // The cut runs from the header of node 1 up to the header of node 2, leaving sections 2 and 3
    // with their old names.
    text.remove(text.indexOf("[node_info1]"), text.indexOf("[node_info2]") - text.indexOf("[node_info1]"));
    e.station.WriteConfig(text);
    Save(f);
    QCOMPARE(Items(f), QStringList({"Pump", "Valve+"}));
    // Node number 3 is still selected although only two nodes are listed, so the number must be
    // checked against the list before it is used.
    QCOMPARE(f.nodeListPanel->SelectedNode, quint16(3));
    const QByteArray before = e.station.ReadConfig();
    f.nodeListPanel->deleteButton->click();
    QVERIFY(e.station.confirmations.isEmpty());
    QCOMPARE(e.station.ReadConfig(), before);
    // As in the other cases without a node, the button is disabled even though nothing was
    // deleted.
    QVERIFY(!f.nodeListPanel->deleteButton->isEnabled());
}

// The typed keys are the same for each field: "1a2-3 ". The numeric fields keep 123, so even a
// minus sign cannot be typed into the limits, while the name keeps everything.
void NodeEditorTest::digitFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    for (const char* field :
         {"nodeSlaveEdit", "nodeFunctionEdit", "nodeRegisterEdit", "lowerLimitEdit", "upperLimitEdit",
          "dataTypeRegisterEdit", "noNcTypeRegisterEdit", "lowerLimitRegisterEdit", "upperLimitRegisterEdit"})
        QTest::newRow(field) << field << "123";
    QTest::newRow("nodeNameEdit takes any text") << "nodeNameEdit"
                                                 << "1a2-3 ";
}

void NodeEditorTest::digitFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    Editor e(ConfigText(Nodes));
    MainWindow& f = e.f();
    f.nodeListPanel->addButton->click();
    auto* edit = f.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // After "Add" no alarm is chosen and the alarm fields may be closed. A disabled field takes no
    // keys, so each one is opened by hand before it gets the focus.
    edit->setEnabled(true);
    edit->setFocus();
    QTest::keyClicks(edit, "1a2-3 ");
    QCOMPARE(edit->text(), typed);
    // Backspace also arrives as a key with a character, so the filter has to let it through. It
    // leaves "12" of "123".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), typed.chopped(1));
    // Paste is a shortcut, not a typed character: it still brings any text.
    QApplication::clipboard()->setText("x-9");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // The cursor is at the end, so the pasted text follows what was left: "12x-9" in a numeric
    // field. This is how letters can reach the save and its conversion check.
    QCOMPARE(edit->text(), typed.chopped(1) + "x-9");
}

QTEST_MAIN(NodeEditorTest)
#include "NodeEditor_test.moc"
