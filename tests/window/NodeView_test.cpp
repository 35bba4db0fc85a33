// The node list and the node view: a click shows a node read-only, a check mark is
// written to the file at once, and the alarm fields follow the alarm choice.
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QTest>

namespace {

// Five sections for five states of the view: custom analog, values that don't fit, remote alarm,
// custom switch and no alarm. Keys are left out on purpose of the checks below: the last three
// sections have no command key and must show 3, and only the first has run_read_flag. Section N is
// row N - 1 of the list, so a new section belongs at the end, or the rows used by the tests shift.
const QByteArray Nodes =
    "[node_info1]\nrun_read_flag=1\nnode_name=Analog\nnode=1\naddres=2\ncommand=4\nalarm_mode=0\ndata_mode=0\n"
    "lower_limit=100\nupper_limit=500\n"
    "[node_info2]\nnode_name=Odd values\nnode=247\naddres=250\ncommand=3\nalarm_mode=7\ndata_mode=5\n"
    "switch_signal_alarm_mode=9\nlower_limit=-1\nupper_limit=65536\n"
    "[node_info3]\nnode_name=Remote\nnode=3\nalarm_mode=1\ndata_mode_addres=20\n"
    "switch_signal_alarm_mode_addres=21\nlower_limit_addres=22\nupper_limit_addres=23\n"
    "[node_info4]\nnode_name=Switch\nnode=4\nalarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=1\n"
    "[node_info5]\nnode_name=No alarm\nnode=5\nalarm_mode=2\n";

// The fourteen controls that a click must leave disabled. The radio buttons and combo boxes are in
// the list too, so a new input of the editor has to be added here to be covered by the read-only
// check.
QList<QWidget*> EditorControls(MainWindow& f)
{
    return {f.nodeEditor->nodeNameEdit,
            f.nodeEditor->nodeSlaveEdit,
            f.nodeEditor->nodeFunctionEdit,
            f.nodeEditor->nodeRegisterEdit,
            f.nodeEditor->customAlarmButton,
            f.nodeEditor->dataTypeBox,
            f.nodeEditor->noNcTypeBox,
            f.nodeEditor->lowerLimitEdit,
            f.nodeEditor->upperLimitEdit,
            f.nodeEditor->remoteAlarmButton,
            f.nodeEditor->dataTypeRegisterEdit,
            f.nodeEditor->noNcTypeRegisterEdit,
            f.nodeEditor->lowerLimitRegisterEdit,
            f.nodeEditor->upperLimitRegisterEdit};
}

// The first four labels belong to the custom alarm, the last four to the remote one. Their colour,
// not their enabled state, tells whether a field counts at present.
QList<QLabel*> AlarmLabels(MainWindow& f)
{
    return {f.nodeEditor->dataTypeLabel,           f.nodeEditor->noNcTypeLabel,
            f.nodeEditor->lowerLimitLabel,         f.nodeEditor->upperLimitLabel,
            f.nodeEditor->dataTypeRegisterLabel,   f.nodeEditor->noNcTypeRegisterLabel,
            f.nodeEditor->lowerLimitRegisterLabel, f.nodeEditor->upperLimitRegisterLabel};
}

// The view as one line: name|node|command|address|radio1|radio2|type|kind|lower|upper|r1|r2|r3|r4
QString View(MainWindow& f)
{
    // A combo box without a current item gives an empty text, and a radio button that is off gives
    // "-". An empty editor therefore reads as four empty fields, "-|-" and eight empty fields,
    // always with thirteen bars.
    return QStringList{f.nodeEditor->nodeNameEdit->text(),
                       f.nodeEditor->nodeSlaveEdit->text(),
                       f.nodeEditor->nodeFunctionEdit->text(),
                       f.nodeEditor->nodeRegisterEdit->text(),
                       f.nodeEditor->customAlarmButton->isChecked() ? "custom" : "-",
                       f.nodeEditor->remoteAlarmButton->isChecked() ? "remote" : "-",
                       f.nodeEditor->dataTypeBox->currentText(),
                       f.nodeEditor->noNcTypeBox->currentText(),
                       f.nodeEditor->lowerLimitEdit->text(),
                       f.nodeEditor->upperLimitEdit->text(),
                       f.nodeEditor->dataTypeRegisterEdit->text(),
                       f.nodeEditor->noNcTypeRegisterEdit->text(),
                       f.nodeEditor->lowerLimitRegisterEdit->text(),
                       f.nodeEditor->upperLimitRegisterEdit->text()}
        .join('|');
}

void ClickItem(MainWindow& f, int row)
{
    // visualItemRect answers in viewport coordinates, so the click must go to the viewport and not
    // to the list widget. The point right of the centre stays clear of the check box at the row's
    // left end, which a click would toggle.
    const QRect rect = f.nodeListPanel->nodeList->visualItemRect(f.nodeListPanel->nodeList->item(row));
    QTest::mouseClick(f.nodeListPanel->nodeList->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
}

} // namespace

// Every test builds its own station, so no check mark or file change carries over to the next one.
// WriteConfig has to come before Start, because the list is filled from the file as the window
// starts.
class NodeViewTest : public QObject {
    Q_OBJECT
private slots:
    void clickShowsNodeReadOnly_data();
    void clickShowsNodeReadOnly();
    void clickWithoutCurrentItem();
    void clickClearsPendingFlagsAndKeepsSave();
    void checkMarkIsWrittenAtOnce();
    void checkMarkWriteFailure();
    void alarmRule_data();
    void alarmRule();
    void alarmChoicesReapplyTheRule();
    void typedKeysAreDiscarded();
};

void NodeViewTest::clickShowsNodeReadOnly_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("view");
    QTest::newRow("custom analog") << 0 << "Analog|1|4|2|custom|-|Analog|NO Alarm|100|500|0|0|0|0";
    // The limits wrap to 16 bits: -1 becomes 65535 and 65536 becomes 0. Alarm mode 7 checks
    // neither radio button, and data mode 5 and switch mode 9 match no entry, so both combo boxes
    // stay blank.
    QTest::newRow("values out of range") << 1 << "Odd values|247|3|250|-|-|||65535|0|0|0|0|0";
    QTest::newRow("remote") << 2 << "Remote|3|3|0|-|remote|NO/NC|NO Alarm|0|0|20|21|22|23";
    QTest::newRow("custom NC switch") << 3 << "Switch|4|3|0|custom|-|NO/NC|NC Alarm|0|0|0|0|0|0";
    // Alarm mode 2 also leaves both radio buttons off, but here the missing type keys count as 0
    // and give the first entry of each combo box instead of a blank.
    QTest::newRow("no alarm shows the defaults") << 4 << "No alarm|5|3|0|-|-|NO/NC|NO Alarm|0|0|0|0|0|0";
}

void NodeViewTest::clickShowsNodeReadOnly()
{
    QFETCH(int, row);
    QFETCH(QString, view);
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    ClickItem(form, row);
    // Rows count from 0 and nodes from 1, which leaves 0 free to mean that no node is selected.
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(row + 1));
    QCOMPARE(View(form), view);
    for (QWidget* control : EditorControls(form))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // The labels stay in the inactive colour even for a node with a custom or remote alarm, since
    // a read-only view has no field open.
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), NodeEditorPanel::InactiveLabelColor());
    QVERIFY(form.nodeListPanel->updateButton->isEnabled());
    QVERIFY(form.nodeListPanel->deleteButton->isEnabled());
    QVERIFY(station.messages.isEmpty());
}

void NodeViewTest::clickWithoutCurrentItem()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    // Nothing is current after the start; the test depends on it, because a click on empty space
    // would otherwise leave an earlier node selected.
    QCOMPARE(form.nodeListPanel->nodeList->currentRow(), -1);
    // Below the last item.
    QTest::mouseClick(form.nodeListPanel->nodeList->viewport(), Qt::LeftButton, {},
                      QPoint(20, form.nodeListPanel->nodeList->viewport()->height() - 3));
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(0));
    // The view must stay empty instead of falling back to the first node.
    QCOMPARE(View(form), QStringLiteral("||||-|-||||||||"));
    QVERIFY(form.nodeListPanel->updateButton->isEnabled());
    QVERIFY(form.nodeListPanel->deleteButton->isEnabled());
    QVERIFY(!form.nodeEditor->nodeNameEdit->isEnabled());
}

void NodeViewTest::clickClearsPendingFlagsAndKeepsSave()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    // The state of a modification in progress is set by hand, so the test doesn't depend on the
    // update button's own path.
    form.nodeEditor->ModifyPending = true;
    form.nodeEditor->saveButton->setEnabled(true);
    ClickItem(form, 1);
    QVERIFY(!form.nodeEditor->ModifyPending);
    QVERIFY(!form.nodeEditor->AddPending);
    QVERIFY(form.nodeEditor->saveButton->isEnabled());
    // The keyboard moves the current item like a click.
    form.nodeListPanel->nodeList->setFocus();
    // Down moves from row 1 to row 2, which is node 3. The view must follow the change of the
    // current item, not just the mouse.
    QTest::keyClick(form.nodeListPanel->nodeList, Qt::Key_Down);
    QCOMPARE(form.nodeListPanel->SelectedNode, quint16(3));
    QVERIFY(form.nodeEditor->nodeNameEdit->text() == QStringLiteral("Remote"));
}

void NodeViewTest::checkMarkIsWrittenAtOnce()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.nodeEditor->ModifyPending = true;
    form.nodeListPanel->nodeList->setFocus();
    // The space key toggles the current item, so the row has to be made current first.
    form.nodeListPanel->nodeList->setCurrentRow(2);
    QTest::keyClick(form.nodeListPanel->nodeList, Qt::Key_Space);
    QVERIFY(form.nodeListPanel->nodeList->Checked(2));
    // Nodes() is indexed by node number: row 2 of the list is entry 3.
    QCOMPARE(form.station.Nodes()[3].run_read_flag, quint16(1));
    QVERIFY(!form.nodeEditor->ModifyPending);
    const QByteArray written = station.ReadConfig();
    // The third section had no run_read_flag, so the key is added as its last line, directly ahead
    // of the next section's header. Written anywhere else it could end up belonging to another
    // node.
    QVERIFY(written.contains("upper_limit_addres=23\nrun_read_flag=1\n[node_info4]"));
    // And cleared again, in place; the editor is not touched.
    const QString view = View(form);
    // The second toggle finds the key it added before and changes its value from 1 to 0 on the
    // same line, without adding a second one.
    QTest::keyClick(form.nodeListPanel->nodeList, Qt::Key_Space);
    QCOMPARE(form.station.Nodes()[3].run_read_flag, quint16(0));
    QVERIFY(station.ReadConfig().contains("upper_limit_addres=23\nrun_read_flag=0\n[node_info4]"));
    QCOMPARE(View(form), view);
    // Unticking the first node rewrites its existing key.
    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Unchecked);
    // The item is changed directly and is not the current one, so the write must follow the
    // changed item and not the selection. The key keeps its place ahead of node_name, which shows
    // that the section is edited and not rebuilt.
    QVERIFY(station.ReadConfig().startsWith(ConfigText("[node_info1]\nrun_read_flag=0\nnode_name=Analog\n")));
    QVERIFY(station.messages.isEmpty());
}

void NodeViewTest::checkMarkWriteFailure()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    // The file's folder is gone: the write cannot be made.
    const QString path = form.station.ConfigPath();
    QVERIFY(QDir(station.Folder() + "/config").removeRecursively());
    form.nodeListPanel->nodeList->item(1)->setCheckState(Qt::Checked);
    // The comparison with a one-entry list also fails if the same error is told twice.
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + path});
    QVERIFY(form.nodeListPanel->nodeList->Checked(1));
    // The mark on screen stays, but the station's flag keeps its 0: a write that failed must not
    // change the node in memory.
    QCOMPARE(form.station.Nodes()[2].run_read_flag, quint16(0));
}

// radio: "custom", "remote", "both" or "none"; then the enabled state of dataTypeBox,
// noNcTypeBox, lowerLimitEdit/upperLimitEdit, the four register edits and the active labels.
void NodeViewTest::alarmRule_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("dataType");
    // "limits" stands for both limit edits and "addresses" for the four register edits, while the
    // words in "active" are the object names of the labels. Renaming a label in the window breaks
    // the match.
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("active");
    QTest::newRow("custom NO/NC") << "custom" << 0 << "dataType noNcType"
                                  << "dataTypeLabel noNcTypeLabel";
    QTest::newRow("custom analog") << "custom" << 1 << "dataType limits"
                                   << "dataTypeLabel lowerLimitLabel upperLimitLabel";
    // Index -1 means no entry is chosen. The type box must remain open then, or there would be no
    // way to choose one.
    QTest::newRow("custom, no data type") << "custom" << -1 << "dataType"
                                          << "dataTypeLabel";
    // The data type is Analog here as well, yet the limits stay closed: with the remote alarm the
    // type box has no say.
    QTest::newRow("remote") << "remote" << 1 << "addresses"
                            << "dataTypeRegisterLabel noNcTypeRegisterLabel lowerLimitRegisterLabel "
                               "upperLimitRegisterLabel";
    QTest::newRow("neither") << "none" << 1 << ""
                             << "";
}

void NodeViewTest::alarmRule()
{
    QFETCH(QString, radio);
    QFETCH(int, dataType);
    QFETCH(QString, enabled);
    QFETCH(QString, active);
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    ClickItem(form, 0);
    // The click leaves the editor read-only; showing the same node again with true opens its
    // fields, which the rule then narrows down.
    form.nodeEditor->ShowNode(form.nodeListPanel->SelectedNode, true);
    if (radio == "custom")
        form.nodeEditor->customAlarmButton->setChecked(true);
    else if (radio == "remote")
        form.nodeEditor->remoteAlarmButton->setChecked(true);
    else
        Deselect(form.nodeEditor->customAlarmButton);
    form.nodeEditor->dataTypeBox->setCurrentIndex(dataType);
    // Called directly, so the result doesn't depend on which signals the setters above send.
    form.nodeEditor->UpdateAlarmControls();

    // The split makes contains compare whole words. For the row "neither" the list is empty, and
    // every field is expected to be closed.
    const QStringList on = enabled.split(' ', Qt::SkipEmptyParts);
    QCOMPARE(form.nodeEditor->dataTypeBox->isEnabled(), on.contains("dataType"));
    QCOMPARE(form.nodeEditor->noNcTypeBox->isEnabled(), on.contains("noNcType"));
    QCOMPARE(form.nodeEditor->lowerLimitEdit->isEnabled(), on.contains("limits"));
    QCOMPARE(form.nodeEditor->upperLimitEdit->isEnabled(), on.contains("limits"));
    for (QLineEdit* edit : {form.nodeEditor->dataTypeRegisterEdit, form.nodeEditor->noNcTypeRegisterEdit,
                            form.nodeEditor->lowerLimitRegisterEdit, form.nodeEditor->upperLimitRegisterEdit})
        QCOMPARE(edit->isEnabled(), on.contains("addresses"));
    // The rule touches the alarm fields only.
    QVERIFY(form.nodeEditor->nodeNameEdit->isEnabled());
    QVERIFY(form.nodeEditor->customAlarmButton->isEnabled());
    const QStringList lit = active.split(' ', Qt::SkipEmptyParts);
    for (QLabel* label : AlarmLabels(form)) {
        const bool isActive = lit.contains(label->objectName());
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 isActive ? NodeEditorPanel::ActiveLabelColor() : NodeEditorPanel::InactiveLabelColor());
    }
}

void NodeViewTest::alarmChoicesReapplyTheRule()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    // Node 0 stands for no node, so the editor opens with no alarm choice and no data type.
    form.nodeEditor->ShowNode(0, true);
    form.nodeEditor->UpdateAlarmControls();
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), NodeEditorPanel::InactiveLabelColor());
    // A radio button reacts on its indicator and text only, so the click aims near the left edge;
    // the centre of a wide button could miss.
    QTest::mouseClick(form.nodeEditor->customAlarmButton, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(form.nodeEditor->dataTypeBox->isEnabled());
    // The data type is still unset, so the choice between NO and NC has nothing to apply to yet.
    QVERIFY(!form.nodeEditor->noNcTypeBox->isEnabled());
    // Choosing "Analog" from the list opens the limits.
    form.nodeEditor->dataTypeBox->setFocus();
    // From no entry, the first Down goes to index 0, NO/NC, and the second to index 1, Analog. The
    // rule must run again after each step.
    QTest::keyClick(form.nodeEditor->dataTypeBox, Qt::Key_Down);
    QCOMPARE(form.nodeEditor->dataTypeBox->currentText(), QStringLiteral("NO/NC"));
    QVERIFY(form.nodeEditor->noNcTypeBox->isEnabled());
    QTest::keyClick(form.nodeEditor->dataTypeBox, Qt::Key_Down);
    QCOMPARE(form.nodeEditor->dataTypeBox->currentText(), QStringLiteral("Analog"));
    QVERIFY(form.nodeEditor->lowerLimitEdit->isEnabled());
    QVERIFY(!form.nodeEditor->noNcTypeBox->isEnabled());
    QTest::mouseClick(form.nodeEditor->remoteAlarmButton, Qt::LeftButton, {}, QPoint(8, 10));
    // The data type is still Analog, so it is the change of radio button alone that closes the
    // limits.
    QVERIFY(!form.nodeEditor->lowerLimitEdit->isEnabled());
    QVERIFY(form.nodeEditor->upperLimitRegisterEdit->isEnabled());
    QCOMPARE(form.nodeEditor->upperLimitRegisterLabel->palette().color(QPalette::WindowText),
             NodeEditorPanel::ActiveLabelColor());
}

void NodeViewTest::typedKeysAreDiscarded()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.nodeEditor->ShowNode(1, true);
    for (QComboBox* combo : {form.nodeEditor->dataTypeBox, form.nodeEditor->noNcTypeBox}) {
        // The rule keeps noNcTypeBox closed for an analog node, and a disabled box would ignore
        // the keys anyway and prove nothing.
        combo->setEnabled(true);
        combo->setFocus();
        const int before = combo->currentIndex();
        // A plain combo box jumps to the entry that starts with the typed letter. N would take the
        // type box from Analog to NO/NC, so an unchanged index shows that the keys were dropped.
        QTest::keyClicks(combo, "NANCO/");
        QCOMPARE(combo->currentIndex(), before);
    }
}

// The class is declared in this source file, so the moc output has to be included below it;
// without it the test's meta-object is missing at link time.
QTEST_MAIN(NodeViewTest)
#include "NodeView_test.moc"
