// The node list and the node view: a click shows a node read-only, a check mark is
// written to the file at once, and the alarm fields follow the alarm choice.
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QTest>

namespace {

const QByteArray Nodes =
    "[node_info1]\nrun_read_flag=1\nnode_name=Analog\nnode=1\naddres=2\ncommand=4\nalarm_mode=0\ndata_mode=0\n"
    "lower_limit=100\nupper_limit=500\n"
    "[node_info2]\nnode_name=Odd values\nnode=247\naddres=250\ncommand=3\nalarm_mode=7\ndata_mode=5\n"
    "switch_signal_alarm_mode=9\nlower_limit=-1\nupper_limit=65536\n"
    "[node_info3]\nnode_name=Remote\nnode=3\nalarm_mode=1\ndata_mode_addres=20\n"
    "switch_signal_alarm_mode_addres=21\nlower_limit_addres=22\nupper_limit_addres=23\n"
    "[node_info4]\nnode_name=Switch\nnode=4\nalarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=1\n"
    "[node_info5]\nnode_name=No alarm\nnode=5\nalarm_mode=2\n";

QList<QWidget*> EditorControls(MainWindow& f)
{
    return {f.nodeNameEdit,           f.nodeSlaveEdit,         f.nodeFunctionEdit,     f.nodeRegisterEdit,
            f.customAlarmButton,      f.dataTypeBox,           f.noNcTypeBox,          f.lowerLimitEdit,
            f.upperLimitEdit,         f.remoteAlarmButton,     f.dataTypeRegisterEdit, f.noNcTypeRegisterEdit,
            f.lowerLimitRegisterEdit, f.upperLimitRegisterEdit};
}

QList<QLabel*> AlarmLabels(MainWindow& f)
{
    return {f.dataTypeLabel,         f.noNcTypeLabel,         f.lowerLimitLabel,         f.upperLimitLabel,
            f.dataTypeRegisterLabel, f.noNcTypeRegisterLabel, f.lowerLimitRegisterLabel, f.upperLimitRegisterLabel};
}

// The view as one line: name|node|command|address|radio1|radio2|type|kind|lower|upper|r1|r2|r3|r4
QString View(MainWindow& f)
{
    return QStringList{f.nodeNameEdit->text(),
                       f.nodeSlaveEdit->text(),
                       f.nodeFunctionEdit->text(),
                       f.nodeRegisterEdit->text(),
                       f.customAlarmButton->isChecked() ? "custom" : "-",
                       f.remoteAlarmButton->isChecked() ? "remote" : "-",
                       f.dataTypeBox->currentText(),
                       f.noNcTypeBox->currentText(),
                       f.lowerLimitEdit->text(),
                       f.upperLimitEdit->text(),
                       f.dataTypeRegisterEdit->text(),
                       f.noNcTypeRegisterEdit->text(),
                       f.lowerLimitRegisterEdit->text(),
                       f.upperLimitRegisterEdit->text()}
        .join('|');
}

void ClickItem(MainWindow& f, int row)
{
    const QRect rect = f.nodeList->visualItemRect(f.nodeList->item(row));
    QTest::mouseClick(f.nodeList->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
}

} // namespace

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
    QTest::newRow("values out of range") << 1 << "Odd values|247|3|250|-|-|||65535|0|0|0|0|0";
    QTest::newRow("remote") << 2 << "Remote|3|3|0|-|remote|NO/NC|NO Alarm|0|0|20|21|22|23";
    QTest::newRow("custom NC switch") << 3 << "Switch|4|3|0|custom|-|NO/NC|NC Alarm|0|0|0|0|0|0";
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
    QCOMPARE(form.SelectedNode, quint16(row + 1));
    QCOMPARE(View(form), view);
    for (QWidget* control : EditorControls(form))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), MainWindow::InactiveLabelColor());
    QVERIFY(form.updateButton->isEnabled());
    QVERIFY(form.deleteButton->isEnabled());
    QVERIFY(station.messages.isEmpty());
}

void NodeViewTest::clickWithoutCurrentItem()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    QCOMPARE(form.nodeList->currentRow(), -1);
    // Below the last item.
    QTest::mouseClick(form.nodeList->viewport(), Qt::LeftButton, {},
                      QPoint(20, form.nodeList->viewport()->height() - 3));
    QCOMPARE(form.SelectedNode, quint16(0));
    QCOMPARE(View(form), QStringLiteral("||||-|-||||||||"));
    QVERIFY(form.updateButton->isEnabled());
    QVERIFY(form.deleteButton->isEnabled());
    QVERIFY(!form.nodeNameEdit->isEnabled());
}

void NodeViewTest::clickClearsPendingFlagsAndKeepsSave()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.ModifyPending = true;
    form.saveButton->setEnabled(true);
    ClickItem(form, 1);
    QVERIFY(!form.ModifyPending);
    QVERIFY(!form.AddPending);
    QVERIFY(form.saveButton->isEnabled());
    // The keyboard moves the current item like a click.
    form.nodeList->setFocus();
    QTest::keyClick(form.nodeList, Qt::Key_Down);
    QCOMPARE(form.SelectedNode, quint16(3));
    QVERIFY(form.nodeNameEdit->text() == QStringLiteral("Remote"));
}

void NodeViewTest::checkMarkIsWrittenAtOnce()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.ModifyPending = true;
    form.nodeList->setFocus();
    form.nodeList->setCurrentRow(2);
    QTest::keyClick(form.nodeList, Qt::Key_Space);
    QVERIFY(form.nodeList->Checked(2));
    QCOMPARE(form.station.Nodes()[3].run_read_flag, quint16(1));
    QVERIFY(!form.ModifyPending);
    const QByteArray written = station.ReadConfig();
    QVERIFY(written.contains("upper_limit_addres=23\nrun_read_flag=1\n[node_info4]"));
    // And cleared again, in place; the editor is not touched.
    const QString view = View(form);
    QTest::keyClick(form.nodeList, Qt::Key_Space);
    QCOMPARE(form.station.Nodes()[3].run_read_flag, quint16(0));
    QVERIFY(station.ReadConfig().contains("upper_limit_addres=23\nrun_read_flag=0\n[node_info4]"));
    QCOMPARE(View(form), view);
    // Unticking the first node rewrites its existing key.
    form.nodeList->item(0)->setCheckState(Qt::Unchecked);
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
    form.nodeList->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + path});
    QVERIFY(form.nodeList->Checked(1));
    QCOMPARE(form.station.Nodes()[2].run_read_flag, quint16(0));
}

// radio: "custom", "remote", "both" or "none"; then the enabled state of dataTypeBox,
// noNcTypeBox, lowerLimitEdit/upperLimitEdit, the four register edits and the active labels.
void NodeViewTest::alarmRule_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("active");
    QTest::newRow("custom NO/NC") << "custom" << 0 << "dataType noNcType"
                                  << "dataTypeLabel noNcTypeLabel";
    QTest::newRow("custom analog") << "custom" << 1 << "dataType limits"
                                   << "dataTypeLabel lowerLimitLabel upperLimitLabel";
    QTest::newRow("custom, no data type") << "custom" << -1 << "dataType"
                                          << "dataTypeLabel";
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
    form.ShowNode(form.SelectedNode, true);
    if (radio == "custom")
        form.customAlarmButton->setChecked(true);
    else if (radio == "remote")
        form.remoteAlarmButton->setChecked(true);
    else
        Deselect(form.customAlarmButton);
    form.dataTypeBox->setCurrentIndex(dataType);
    form.UpdateAlarmControls();

    const QStringList on = enabled.split(' ', Qt::SkipEmptyParts);
    QCOMPARE(form.dataTypeBox->isEnabled(), on.contains("dataType"));
    QCOMPARE(form.noNcTypeBox->isEnabled(), on.contains("noNcType"));
    QCOMPARE(form.lowerLimitEdit->isEnabled(), on.contains("limits"));
    QCOMPARE(form.upperLimitEdit->isEnabled(), on.contains("limits"));
    for (QLineEdit* edit : {form.dataTypeRegisterEdit, form.noNcTypeRegisterEdit, form.lowerLimitRegisterEdit,
                            form.upperLimitRegisterEdit})
        QCOMPARE(edit->isEnabled(), on.contains("addresses"));
    // The rule touches the alarm fields only.
    QVERIFY(form.nodeNameEdit->isEnabled());
    QVERIFY(form.customAlarmButton->isEnabled());
    const QStringList lit = active.split(' ', Qt::SkipEmptyParts);
    for (QLabel* label : AlarmLabels(form)) {
        const bool isActive = lit.contains(label->objectName());
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 isActive ? MainWindow::ActiveLabelColor() : MainWindow::InactiveLabelColor());
    }
}

void NodeViewTest::alarmChoicesReapplyTheRule()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.ShowNode(0, true);
    form.UpdateAlarmControls();
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), MainWindow::InactiveLabelColor());
    QTest::mouseClick(form.customAlarmButton, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(form.dataTypeBox->isEnabled());
    QVERIFY(!form.noNcTypeBox->isEnabled());
    // Choosing "Analog" from the list opens the limits.
    form.dataTypeBox->setFocus();
    QTest::keyClick(form.dataTypeBox, Qt::Key_Down);
    QCOMPARE(form.dataTypeBox->currentText(), QStringLiteral("NO/NC"));
    QVERIFY(form.noNcTypeBox->isEnabled());
    QTest::keyClick(form.dataTypeBox, Qt::Key_Down);
    QCOMPARE(form.dataTypeBox->currentText(), QStringLiteral("Analog"));
    QVERIFY(form.lowerLimitEdit->isEnabled());
    QVERIFY(!form.noNcTypeBox->isEnabled());
    QTest::mouseClick(form.remoteAlarmButton, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(!form.lowerLimitEdit->isEnabled());
    QVERIFY(form.upperLimitRegisterEdit->isEnabled());
    QCOMPARE(form.upperLimitRegisterLabel->palette().color(QPalette::WindowText), MainWindow::ActiveLabelColor());
}

void NodeViewTest::typedKeysAreDiscarded()
{
    StationFixture station;
    station.WriteConfig(ConfigText(Nodes));
    MainWindow& form = station.Start();
    form.ShowNode(1, true);
    for (QComboBox* combo : {form.dataTypeBox, form.noNcTypeBox}) {
        combo->setEnabled(true);
        combo->setFocus();
        const int before = combo->currentIndex();
        QTest::keyClicks(combo, "NANCO/");
        QCOMPARE(combo->currentIndex(), before);
    }
}

QTEST_MAIN(NodeViewTest)
#include "NodeView_test.moc"
