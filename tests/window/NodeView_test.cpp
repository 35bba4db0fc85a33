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

QList<QWidget*> EditorControls(TForm1& f)
{
    return {f.Edit1, f.Edit5,  f.Edit6,        f.Edit7,  f.RadioButton1, f.ComboBox8, f.ComboBox9,
            f.Edit8, f.Edit10, f.RadioButton2, f.Edit20, f.Edit21,       f.Edit22,    f.Edit23};
}

QList<QLabel*> AlarmLabels(TForm1& f)
{
    return {f.Label18, f.Label19, f.Label20, f.Label21, f.Label22, f.Label23, f.Label37, f.Label38};
}

// The view as one line: name|node|command|addres|radio1|radio2|type|kind|lower|upper|r1|r2|r3|r4
QString View(TForm1& f)
{
    return QStringList{f.Edit1->text(),
                       f.Edit5->text(),
                       f.Edit6->text(),
                       f.Edit7->text(),
                       f.RadioButton1->isChecked() ? "custom" : "-",
                       f.RadioButton2->isChecked() ? "remote" : "-",
                       f.ComboBox8->currentText(),
                       f.ComboBox9->currentText(),
                       f.Edit8->text(),
                       f.Edit10->text(),
                       f.Edit20->text(),
                       f.Edit21->text(),
                       f.Edit22->text(),
                       f.Edit23->text()}
        .join('|');
}

void ClickItem(TForm1& f, int row)
{
    const QRect rect = f.CheckListBox1->visualItemRect(f.CheckListBox1->item(row));
    QTest::mouseClick(f.CheckListBox1->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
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
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    ClickItem(form, row);
    QCOMPARE(form.SelectedNode, quint16(row + 1));
    QCOMPARE(View(form), view);
    for (QWidget* control : EditorControls(form))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), TForm1::InactiveLabelColor());
    QVERIFY(form.BitBtn10->isEnabled());
    QVERIFY(form.BitBtn11->isEnabled());
    QVERIFY(station.messages.isEmpty());
}

void NodeViewTest::clickWithoutCurrentItem()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    QCOMPARE(form.CheckListBox1->currentRow(), -1);
    // Below the last item.
    QTest::mouseClick(form.CheckListBox1->viewport(), Qt::LeftButton, {},
                      QPoint(20, form.CheckListBox1->viewport()->height() - 3));
    QCOMPARE(form.SelectedNode, quint16(0));
    QCOMPARE(View(form), QStringLiteral("||||-|-||||||||"));
    QVERIFY(form.BitBtn10->isEnabled());
    QVERIFY(form.BitBtn11->isEnabled());
    QVERIFY(!form.Edit1->isEnabled());
}

void NodeViewTest::clickClearsPendingFlagsAndKeepsSave()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    form.ModifyPending = true;
    form.BitBtn12->setEnabled(true);
    ClickItem(form, 1);
    QVERIFY(!form.ModifyPending);
    QVERIFY(!form.AddPending);
    QVERIFY(form.BitBtn12->isEnabled());
    // The keyboard moves the current item like a click.
    form.CheckListBox1->setFocus();
    QTest::keyClick(form.CheckListBox1, Qt::Key_Down);
    QCOMPARE(form.SelectedNode, quint16(3));
    QVERIFY(form.Edit1->text() == QStringLiteral("Remote"));
}

void NodeViewTest::checkMarkIsWrittenAtOnce()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    form.ModifyPending = true;
    form.CheckListBox1->setFocus();
    form.CheckListBox1->setCurrentRow(2);
    QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
    QVERIFY(form.CheckListBox1->Checked(2));
    QCOMPARE(form.NodeTable[3].run_read_flag, quint16(1));
    QVERIFY(!form.ModifyPending);
    const QByteArray written = station.ReadConfig();
    QVERIFY(written.contains("upper_limit_addres=23\nrun_read_flag=1\n[node_info4]"));
    // And cleared again, in place; the editor is not touched.
    const QString view = View(form);
    QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
    QCOMPARE(form.NodeTable[3].run_read_flag, quint16(0));
    QVERIFY(station.ReadConfig().contains("upper_limit_addres=23\nrun_read_flag=0\n[node_info4]"));
    QCOMPARE(View(form), view);
    // Unticking the first node rewrites its existing key.
    form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(station.ReadConfig().startsWith(ConfigText("[node_info1]\nrun_read_flag=0\nnode_name=Analog\n")));
    QVERIFY(station.messages.isEmpty());
}

void NodeViewTest::checkMarkWriteFailure()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    // The file's folder is gone: the write cannot be made.
    const QString path = form.ConfigPath;
    QVERIFY(QDir(station.Folder() + "/config").removeRecursively());
    form.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + path});
    QVERIFY(form.CheckListBox1->Checked(1));
    QCOMPARE(form.NodeTable[2].run_read_flag, quint16(0));
}

// radio: "custom", "remote", "both" or "none"; then the enabled state of ComboBox8,
// ComboBox9, Edit8/Edit10, Edit20-23 and the active labels.
void NodeViewTest::alarmRule_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("active");
    QTest::newRow("custom NO/NC") << "custom" << 0 << "8 9"
                                  << "18 19";
    QTest::newRow("custom analog") << "custom" << 1 << "8 limits"
                                   << "18 20 21";
    QTest::newRow("custom, no data type") << "custom" << -1 << "8"
                                          << "18";
    QTest::newRow("remote") << "remote" << 1 << "addresses"
                            << "22 23 37 38";
    QTest::newRow("neither") << "none" << 1 << ""
                             << "";
}

void NodeViewTest::alarmRule()
{
    QFETCH(QString, radio);
    QFETCH(int, dataType);
    QFETCH(QString, enabled);
    QFETCH(QString, active);
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    ClickItem(form, 0);
    form.ShowNode(form.SelectedNode, true);
    if (radio == "custom")
        form.RadioButton1->setChecked(true);
    else if (radio == "remote")
        form.RadioButton2->setChecked(true);
    else
        Deselect(form.RadioButton1);
    form.ComboBox8->setCurrentIndex(dataType);
    form.UpdateAlarmControls();

    const QStringList on = enabled.split(' ', Qt::SkipEmptyParts);
    QCOMPARE(form.ComboBox8->isEnabled(), on.contains("8"));
    QCOMPARE(form.ComboBox9->isEnabled(), on.contains("9"));
    QCOMPARE(form.Edit8->isEnabled(), on.contains("limits"));
    QCOMPARE(form.Edit10->isEnabled(), on.contains("limits"));
    for (QLineEdit* edit : {form.Edit20, form.Edit21, form.Edit22, form.Edit23})
        QCOMPARE(edit->isEnabled(), on.contains("addresses"));
    // The rule touches the alarm fields only.
    QVERIFY(form.Edit1->isEnabled());
    QVERIFY(form.RadioButton1->isEnabled());
    const QStringList lit = active.split(' ', Qt::SkipEmptyParts);
    for (QLabel* label : AlarmLabels(form)) {
        const bool isActive = lit.contains(label->objectName().mid(5));
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 isActive ? TForm1::ActiveLabelColor() : TForm1::InactiveLabelColor());
    }
}

void NodeViewTest::alarmChoicesReapplyTheRule()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    form.ShowNode(0, true);
    form.UpdateAlarmControls();
    for (QLabel* label : AlarmLabels(form))
        QCOMPARE(label->palette().color(QPalette::WindowText), TForm1::InactiveLabelColor());
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(form.ComboBox8->isEnabled());
    QVERIFY(!form.ComboBox9->isEnabled());
    // Choosing "Analog" from the list opens the limits.
    form.ComboBox8->setFocus();
    QTest::keyClick(form.ComboBox8, Qt::Key_Down);
    QCOMPARE(form.ComboBox8->currentText(), QStringLiteral("NO/NC"));
    QVERIFY(form.ComboBox9->isEnabled());
    QTest::keyClick(form.ComboBox8, Qt::Key_Down);
    QCOMPARE(form.ComboBox8->currentText(), QStringLiteral("Analog"));
    QVERIFY(form.Edit8->isEnabled());
    QVERIFY(!form.ComboBox9->isEnabled());
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton, {}, QPoint(8, 10));
    QVERIFY(!form.Edit8->isEnabled());
    QVERIFY(form.Edit23->isEnabled());
    QCOMPARE(form.Label38->palette().color(QPalette::WindowText), TForm1::ActiveLabelColor());
}

void NodeViewTest::typedKeysAreDiscarded()
{
    Station station;
    station.WriteConfig(ConfigText(Nodes));
    TForm1& form = station.Start();
    form.ShowNode(1, true);
    for (QComboBox* combo : {form.ComboBox8, form.ComboBox9}) {
        combo->setEnabled(true);
        combo->setFocus();
        const int before = combo->currentIndex();
        QTest::keyClicks(combo, "NANCO/");
        QCOMPARE(combo->currentIndex(), before);
    }
}

QTEST_MAIN(NodeViewTest)
#include "NodeView_test.moc"
