#include "window/MainWindow.h"

#include "window/NodeListBox.h"

void TForm1::ShowNode(quint16 index, bool editable)
{
    // Filling the fields is not a choice of the operator: no handler runs for it.
    const QSignalBlocker block1(RadioButton1), block2(RadioButton2), block8(ComboBox8), block9(ComboBox9);
    if (index == 0) {
        for (QLineEdit* edit : {Edit1, Edit5, Edit6, Edit7})
            edit->clear();
        ComboBox8->setCurrentIndex(-1);
        ComboBox9->setCurrentIndex(-1);
        for (QLineEdit* edit : {Edit8, Edit10, Edit20, Edit21, Edit22, Edit23})
            edit->clear();
        Deselect(RadioButton1);
        Deselect(RadioButton2);
    } else {
        const Node_Info& record = NodeTable[index];
        Edit1->setText(record.node_name);
        Edit5->setText(QString::number(record.node));
        Edit6->setText(QString::number(record.command));
        Edit7->setText(QString::number(record.addres));
        if (record.alarm_mode == 0) {
            RadioButton1->setChecked(true);
            Deselect(RadioButton2);
        } else if (record.alarm_mode == 1) {
            Deselect(RadioButton1);
            RadioButton2->setChecked(true);
        } else {
            Deselect(RadioButton1);
            Deselect(RadioButton2);
        }
        ComboBox8->setCurrentIndex(record.data_mode == 0       ? ComboBox8->findText(QStringLiteral("Analog"))
                                       : record.data_mode == 1 ? ComboBox8->findText(QStringLiteral("NO/NC"))
                                                               : -1);
        ComboBox9->setCurrentIndex(
            record.switch_signal_alarm_mode == 0       ? ComboBox9->findText(QStringLiteral("NO Alarm"))
                : record.switch_signal_alarm_mode == 1 ? ComboBox9->findText(QStringLiteral("NC Alarm"))
                                                       : -1);
        Edit8->setText(QString::number(record.lower_limit));
        Edit10->setText(QString::number(record.upper_limit));
        Edit20->setText(QString::number(record.data_mode_addres));
        Edit21->setText(QString::number(record.switch_signal_alarm_mode_addres));
        Edit22->setText(QString::number(record.lower_limit_addres));
        Edit23->setText(QString::number(record.upper_limit_addres));
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{Edit1, Edit5, Edit6, Edit7, RadioButton1, ComboBox8, ComboBox9, Edit8, Edit10,
                                         RadioButton2, Edit20, Edit21, Edit22, Edit23})
        control->setEnabled(editable);
}

void TForm1::UpdateAlarmControls()
{
    const bool custom = RadioButton1->isChecked() && !RadioButton2->isChecked();
    const bool remote = RadioButton2->isChecked() && !RadioButton1->isChecked();
    const QString dataType = ComboBox8->currentText();
    const bool noNc = custom && dataType == QLatin1String("NO/NC");
    const bool analog = custom && dataType == QLatin1String("Analog");

    ComboBox8->setEnabled(custom);
    ComboBox9->setEnabled(noNc);
    Edit8->setEnabled(analog);
    Edit10->setEnabled(analog);
    for (QLineEdit* edit : {Edit20, Edit21, Edit22, Edit23})
        edit->setEnabled(remote);

    auto color = [](bool active) { return active ? ActiveLabelColor() : InactiveLabelColor(); };
    SetTextColor(Label18, color(custom));
    SetTextColor(Label19, color(noNc));
    SetTextColor(Label20, color(analog));
    SetTextColor(Label21, color(analog));
    for (QLabel* label : {Label22, Label23, Label37, Label38})
        SetTextColor(label, color(remote));
}

void TForm1::GreyAlarmLabels()
{
    for (QLabel* label : {Label18, Label19, Label20, Label21, Label22, Label23, Label37, Label38})
        SetTextColor(label, InactiveLabelColor());
}

void TForm1::RadioButton1Click()
{
    UpdateAlarmControls();
}

void TForm1::RadioButton2Click()
{
    UpdateAlarmControls();
}

void TForm1::ComboBox8Change()
{
    UpdateAlarmControls();
}

void TForm1::ComboBox8KeyPress(QChar& Key)
{
    NoKeys(Key);
}

void TForm1::ComboBox9KeyPress(QChar& Key)
{
    NoKeys(Key);
}
