// The node editor's "Value" group: a typed node saved with its value keys and limits as
// engineering values, the checks that follow the type, a default node written as always,
// and the decode preview of the node's last registers, on the real widgets.
#include "tests/support/LocalRead.h"
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"
#include "window/NodeValuePanel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Has no data_type or other value key, so it stands for a node saved without a type. The limits
// come last on purpose: typedNodeShownAgain cuts the text at "lower_limit" and appends its own,
// and the coil row of typedSave_data expects 10 and 900 to come through unchanged.
const QByteArray Node = "[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=2\ncommand=3\nalarm_mode=0\n"
                        "data_mode=0\nlower_limit=10\nupper_limit=900\n";

// One running main window over a config holding the given nodes. The fixture member supplies the
// window and form only points at it, so references taken through f() must not outlive the Editor.
struct Editor {
    StationFixture station;
    MainWindow* form = nullptr;

    explicit Editor(const QByteArray& nodes)
    {
        // The config is written before Start so that the window comes up with these nodes.
        station.WriteConfig(ConfigText(nodes));
        form = &station.Start();
        // An inactive window only warns: the focus check in typedSave asks the field's window for
        // its focus widget, which Qt tracks whether or not that window is active.
        if (!QTest::qWaitForWindowActive(form))
            qWarning("main window not active");
    }
    MainWindow& f() { return *form; }

    // "Updata" on node 1.
    void Modify()
    {
        // setCurrentRow emits no click signal, so the click handler is called by hand before the
        // button is pressed.
        f().nodeListPanel->nodeList->setCurrentRow(0);
        f().nodeListPanel->NodeListClicked();
        f().nodeListPanel->updateButton->click();
    }
};

// "field=text;..." by control name, combo boxes by their item; "alarm=remote|analog".
void Fill(MainWindow& f, const QString& input)
{
    // Assignments are applied from left to right, so rows name the type before the fields that
    // depend on it. A value cannot contain ';', but it may contain '=', since only the first one
    // splits name from value.
    for (const QString& assignment : input.split(';', Qt::SkipEmptyParts)) {
        const QString name = assignment.section('=', 0, 0);
        const QString value = assignment.section('=', 1);
        // "alarm" names no widget, so it is handled before the lookups. Any value other than
        // "remote" presses the custom button.
        if (name == "alarm") {
            (value == "remote" ? f.nodeEditor->remoteAlarmButton : f.nodeEditor->customAlarmButton)->click();
        } else if (auto* combo = f.findChild<QComboBox*>(name)) {
            // findText gives -1 for an unknown item, which clears the selection instead of
            // stopping the test.
            combo->setCurrentIndex(combo->findText(value));
            // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
            // emitted here to run what the editor does on a real pick.
            emit combo->activated(combo->currentIndex());
        } else if (auto* edit = f.findChild<QLineEdit*>(name)) {
            // setText emits textChanged but not textEdited; a test that relies on the latter emits
            // it itself, as preview does.
            edit->setText(value);
        } else {
            // Aborts the whole run, so a misspelt field name cannot pass as a row that changed
            // nothing.
            qFatal("no field %s", qPrintable(name));
        }
    }
    f.nodeEditor->UpdateAlarmControls();
}

} // namespace

class NodeValueTest : public QObject {
    Q_OBJECT
private slots:
    void defaultNodeWrittenAsAlways();
    void typedSave_data();
    void typedSave();
    void typedNodeShownAgain();
    void fieldsFollowTheType();
    void preview();
    void previewOfARead();
};

// "Updata" and "Save" of a node that sets no value key leave its file byte for byte.
void NodeValueTest::defaultNodeWrittenAsAlways()
{
    // The type box must show u16 although the file has no data_type, and saving must not add the
    // key because of that.
    Editor e(Node);
    const QByteArray before = e.station.ReadConfig();
    e.Modify();
    QCOMPARE(e.f().nodeEditor->valuePanel->valueTypeBox->currentText(), QStringLiteral("u16"));
    e.f().nodeEditor->saveButton->click();
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(e.station.ReadConfig(), before);
}

// A message of "Added successfully" makes the result the expected end of the file; with any other
// message it is the object name of the widget that must get the focus.
void NodeValueTest::typedSave_data()
{
    QTest::addColumn<QString>("input");
    // The message, and then the field focused or the section's tail as written.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("result");
    const QString ok = "Added successfully";
    // With scale 0.1 the limits stand for raw -205 and 850, both within s16.
    QTest::newRow("signed temperature, negative decimal limits")
        << "valueTypeBox=s16;valueScaleEdit=0.1;unitEdit=°C;lowerLimitEdit=-20.5;upperLimitEdit=85" << ok
        << "lower_limit=-20.5\nupper_limit=85\ndata_type=s16\nscale=0.1\nunit=°C\n";
    // The limit is typed as -1e3 and written as -1000, so the file gets the number in plain form
    // and not the typed text.
    QTest::newRow("float in CDAB") << "valueTypeBox=f32;wordOrderBox=CDAB;decimalsEdit=3;lowerLimitEdit=-1e3;"
                                      "upperLimitEdit=2.25"
                                   << ok
                                   << "lower_limit=-1000\nupper_limit=2.25\ndata_type=f32\nword_order=CDAB\n"
                                      "decimals=3\n";
    // The expected tail starts at command=1 to cover the function code too. The analog limits stay
    // in the section although the alarm is now of the NO/NC kind.
    QTest::newRow("a coil") << "valueTypeBox=bit;nodeFunctionEdit=1;alarm=custom;dataTypeBox=NO/NC;"
                               "noNcTypeBox=NC Alarm"
                            << ok << "command=1\nalarm_mode=0\ndata_mode=1\nlower_limit=10\nupper_limit=900\n"
                                     "switch_signal_alarm_mode=1\ndata_type=bit\n";
    // The type is left at the default u16, for which the message offers only 3 and 4; the next row
    // shows the wider range once a type is chosen.
    QTest::newRow("function 1 needs a type") << "nodeFunctionEdit=1"
                                             << "Function code is 3 or 4"
                                             << "nodeFunctionEdit";
    QTest::newRow("function 5 with a type") << "valueTypeBox=bit;nodeFunctionEdit=5"
                                            << "Function code is 1, 2, 3 or 4"
                                            << "nodeFunctionEdit";
    // The s16 range times the scale gives the bounds: -32768 * 0.1 = -3276.8 and 32767 * 0.1 =
    // 3276.7. The unit is repeated in the message.
    QTest::newRow("limit beyond the type and scale")
        << "valueTypeBox=s16;valueScaleEdit=0.1;unitEdit=°C;lowerLimitEdit=-4000;upperLimitEdit=85"
        << "Lower limit of analog alarm should be -3276.8 °C to 3276.7 °C"
        << "lowerLimitEdit";
    // 4294967296 is 2^32, one above the largest u32.
    QTest::newRow("upper limit beyond u32") << "valueTypeBox=u32;lowerLimitEdit=0;upperLimitEdit=4294967296"
                                            << "Upper limit of analog alarm should be 0 to 4294967295"
                                            << "upperLimitEdit";
    QTest::newRow("limit no number") << "valueTypeBox=s16;lowerLimitEdit=1,5"
                                     << "Lower limit of analog alarm '1,5' is not a number"
                                     << "lowerLimitEdit";
    QTest::newRow("remote rule on a wide type")
        << "valueTypeBox=s32;alarm=remote;dataTypeRegisterEdit=1;noNcTypeRegisterEdit=2;lowerLimitRegisterEdit=3;"
           "upperLimitRegisterEdit=4"
        << "Read alarm remotely needs a 16-bit data type, not s32"
        << "remoteAlarmButton";
    QTest::newRow("scale 0") << "valueTypeBox=s16;valueScaleEdit=0"
                             << "scale '0' is not a number other than 0"
                             << "valueScaleEdit";
    QTest::newRow("scale no number") << "valueScaleEdit=x"
                                     << "scale 'x' is not a number other than 0"
                                     << "valueScaleEdit";
    // Seventeen characters, one over the limit.
    QTest::newRow("unit too long") << "unitEdit=abcdefghijklmnopq"
                                   << "unit 'abcdefghijklmnopq' is longer than 16 characters"
                                   << "unitEdit";
    QTest::newRow("bit number 16") << "valueTypeBox=bit;bitNumberEdit=16"
                                   << "bit_number 16 is not 0 to 15"
                                   << "bitNumberEdit";
    QTest::newRow("decimals 10") << "decimalsEdit=10"
                                 << "decimals 10 is not 0 to 9"
                                 << "decimalsEdit";
    // Function 2 is accepted because a type is set, so the check of type against command fails
    // instead and the focus goes to the type box, not to the function field.
    QTest::newRow("a wide type on a coil") << "valueTypeBox=f32;nodeFunctionEdit=2"
                                           << "data_type 'f32' needs registers (command 3 or 4), not bits (command 2)"
                                           << "valueTypeBox";
}

void NodeValueTest::typedSave()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(QString, result);
    Editor e(Node);
    MainWindow& f = e.f();
    const QByteArray before = e.station.ReadConfig();
    e.Modify();
    Fill(f, input);
    // Puts the focus on a known widget elsewhere, so that a rejected save has to move it to the
    // field.
    f.nodeListPanel->nodeList->setFocus();
    f.nodeEditor->saveButton->click();
    // Comparing the whole list also fails on a second message.
    QCOMPARE(e.station.TakeMessages(), QStringList{message});
    if (message != "Added successfully") {
        QCOMPARE(e.station.ReadConfig(), before);
        // The field at fault has the focus in its window (the value group's stands apart).
        auto* field = f.findChild<QWidget*>(result);
        QVERIFY(field);
        QCOMPARE(field->window()->focusWidget(), field);
        return;
    }
    const QByteArray file = e.station.ReadConfig();
    // endsWith fixes the order of the keys as well as their values, and relies on the node's
    // section being the last text in the file.
    QVERIFY2(file.endsWith(result.toUtf8()), file.constData());
}

// A typed node comes back into the editor with its keys and its limits as written.
void NodeValueTest::typedNodeShownAgain()
{
    // Cutting at "lower_limit" replaces the limits of Node instead of giving the keys twice.
    Editor e(Node.left(Node.indexOf("lower_limit")) + "lower_limit=-20.5\nupper_limit=85\ndata_type=s16\n"
                                                      "scale=0.1\nunit=°C\n");
    MainWindow& f = e.f();
    e.Modify();
    NodeValuePanel* v = f.nodeEditor->valuePanel;
    QCOMPARE(v->valueTypeBox->currentText(), QStringLiteral("s16"));
    QCOMPARE(v->valueScaleEdit->text(), QStringLiteral("0.1"));
    QCOMPARE(v->unitEdit->text(), QStringLiteral("°C"));
    QCOMPARE(f.nodeEditor->lowerLimitEdit->text(), QStringLiteral("-20.5"));
    QCOMPARE(f.nodeEditor->upperLimitEdit->text(), QStringLiteral("85"));
    const QByteArray before = e.station.ReadConfig();
    f.nodeEditor->saveButton->click();
    QCOMPARE(e.station.TakeMessages(), QStringList{"Added successfully"});
    QCOMPARE(e.station.ReadConfig(), before);
}

void NodeValueTest::fieldsFollowTheType()
{
    Editor e(Node);
    MainWindow& f = e.f();
    NodeValuePanel* v = f.nodeEditor->valuePanel;
    // Shown read-only until "Updata" or "Add"; the button shows the group.
    QVERIFY(!v->isVisible());
    f.nodeEditor->valueButton->click();
    QVERIFY(v->isVisible());
    QVERIFY(!v->valueGroup->isEnabled());
    e.Modify();
    QVERIFY(v->valueGroup->isEnabled());
    // Word order matters only to types wider than one register, the bit number only to bit.
    // Running all rows in one editor also checks that a field is switched off again, as word order
    // is when f64 gives way to bit.
    const struct {
        const char* type;
        bool order;
        bool bit;
    } rows[] = {{"u16", false, false}, {"s16", false, false}, {"u32", true, false},
                {"f64", true, false},  {"bit", false, true}};
    for (const auto& row : rows) {
        Fill(f, QStringLiteral("valueTypeBox=%1").arg(row.type));
        QCOMPARE(v->wordOrderBox->isEnabled(), row.order);
        QCOMPARE(v->bitNumberEdit->isEnabled(), row.bit);
    }
}

// The preview follows the node in the editor and the registers handed to it.
void NodeValueTest::preview()
{
    Editor e(Node + "[node_info2]\nnode_name=Flow\nnode=2\naddres=8\ncommand=3\nalarm_mode=2\ndata_type=f32\n"
                    "word_order=CDAB\n");
    MainWindow& f = e.f();
    NodeValuePanel* v = f.nodeEditor->valuePanel;
    f.nodeListPanel->nodeList->setCurrentRow(1);
    f.nodeListPanel->NodeListClicked();
    QCOMPARE(v->decodePreview->toPlainText(), QStringLiteral("No registers read from this node yet"));
    // CDAB puts the low word first, so 2000 47F1 is 0x47F12000: 123456.0 as f32 and 1206984704 as
    // u32. The s16 line takes the first register alone, 0x2000 = 8192. The "<" marks the node's
    // own type.
    f.nodeEditor->ShowLastRegisters("node_info2", {0x2000, 0x47F1});
    QStringList lines = v->decodePreview->toPlainText().split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Registers: 2000 47F1"));
    QVERIFY(lines.contains("f32 CDAB  123456.00  <"));
    QVERIFY(lines.contains("u32 CDAB  1206984704"));
    QVERIFY(lines.contains("s16       8192"));
    // Another node's read does not change what is shown; its own is kept for it.
    f.nodeEditor->ShowLastRegisters("node_info1", {0xFF33});
    QCOMPARE(v->decodePreview->toPlainText().split('\n'), lines);
    f.nodeListPanel->nodeList->setCurrentRow(0);
    f.nodeListPanel->NodeListClicked();
    // One register leaves only the 16-bit readings: 0xFF33 is 65331 unsigned and 65331 - 65536 =
    // -205 signed.
    QCOMPARE(v->decodePreview->toPlainText(), QStringLiteral("Registers: FF33\nu16       65331  <\ns16       -205"));
    // A change of the fields redraws it with the new keys.
    e.Modify();
    Fill(f, "valueTypeBox=s16;valueScaleEdit=0.1");
    // Fill's setText does not emit textEdited, so it is sent here as typing would. The scale
    // applies to both readings, 6533.1 and -20.5, and the mark moves to s16.
    emit v->valueScaleEdit->textEdited("0.1");
    QCOMPARE(v->decodePreview->toPlainText(),
             QStringLiteral("Registers: FF33\nu16       6533.1\ns16       -20.5  <"));
}

// A node read on the simulator's line gives the preview its registers; a failed read
// afterwards keeps those of the last good one.
void NodeValueTest::previewOfARead()
{
    // The simulated slave holds the same two registers as in preview, so the same f32 value is
    // expected, this time through a real read.
    LocalRead line(QStringLiteral("slave 1 holding 8 = 0x2000 0x47F1\n"));
    QVERIFY(line.Start(NodeSection("node_info1", "Flow",
                                   "node=1\naddres=8\ncommand=3\nalarm_mode=2\ndata_type=f32\nword_order=CDAB")));
    MainWindow& f = *line.form;
    NodeValuePanel* v = f.nodeEditor->valuePanel;
    f.nodeListPanel->nodeList->setCurrentRow(0);
    f.nodeListPanel->NodeListClicked();
    QCOMPARE(v->decodePreview->toPlainText(), QStringLiteral("No registers read from this node yet"));
    // Visit only starts the read; the preview is compared after WaitForLine reports it finished.
    f.station.Visit(1);
    QVERIFY(WaitForLine(f));
    const QStringList lines = v->decodePreview->toPlainText().split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Registers: 2000 47F1"));
    QVERIFY(lines.contains("f32 CDAB  123456.00  <"));
    // From here the slave gives no reply, so the second visit fails and must leave the text as it
    // was.
    QVERIFY(line.sim.SetFault(QStringLiteral("noreply")));
    f.station.Visit(1);
    QVERIFY(WaitForLine(f));
    QCOMPARE(v->decodePreview->toPlainText().split('\n'), lines);
}

// Runs the private slots in the order declared, typedSave once per row of typedSave_data. The moc
// include has to follow the class, because Q_OBJECT is used in a source file.
QTEST_MAIN(NodeValueTest)
#include "NodeValue_test.moc"
