/*
 * Fills the node editor's fields from the station's node table and keeps the alarm fields in step
 * with the alarm choice. ShowNode writes the fields and then enables or disables them all alike,
 * without regard to the alarm choice. UpdateAlarmControls narrows that to the fields the choice
 * uses, so for an editable node it has to run after ShowNode, whose blocked signals do not trigger
 * it.
 */
#include "window/MainWindow.h"

#include "window/NodeListBox.h"

// Index 0 shows a blank node; any other index is taken straight from station.Nodes() and must lie
// inside that table.
void MainWindow::ShowNode(quint16 index, bool editable)
{
    // Filling the fields is not a choice of the operator: no handler runs for it.
    const QSignalBlocker block1(customAlarmButton), block2(remoteAlarmButton), block8(dataTypeBox), block9(noNcTypeBox);
    if (index == 0) {
        for (QLineEdit* edit : {nodeNameEdit, nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit})
            edit->clear();
        // Index -1 leaves the box without a choice and its text empty, which a save with a custom
        // alarm answers by asking for the data type.
        dataTypeBox->setCurrentIndex(-1);
        noNcTypeBox->setCurrentIndex(-1);
        for (QLineEdit* edit : {lowerLimitEdit, upperLimitEdit, dataTypeRegisterEdit, noNcTypeRegisterEdit,
                                lowerLimitRegisterEdit, upperLimitRegisterEdit})
            edit->clear();
        Deselect(customAlarmButton);
        Deselect(remoteAlarmButton);
    } else {
        const NodeRecord& record = station.Nodes()[index];
        nodeNameEdit->setText(record.node_name);
        nodeSlaveEdit->setText(QString::number(record.node));
        nodeFunctionEdit->setText(QString::number(record.command));
        nodeRegisterEdit->setText(QString::number(record.address));
        // Mode 0 is the custom alarm, 1 the remote one; any other value leaves both buttons off,
        // which a save reads as no alarm.
        if (record.alarm_mode == 0) {
            customAlarmButton->setChecked(true);
            Deselect(remoteAlarmButton);
        } else if (record.alarm_mode == 1) {
            Deselect(customAlarmButton);
            remoteAlarmButton->setChecked(true);
        } else {
            Deselect(customAlarmButton);
            Deselect(remoteAlarmButton);
        }
        // Entries are found by text, so their order in the box is free. An unknown mode, or a text
        // the box lacks, gives -1 and no choice.
        dataTypeBox->setCurrentIndex(record.data_mode == 0       ? dataTypeBox->findText(QStringLiteral("Analog"))
                                         : record.data_mode == 1 ? dataTypeBox->findText(QStringLiteral("NO/NC"))
                                                                 : -1);
        noNcTypeBox->setCurrentIndex(
            record.switch_signal_alarm_mode == 0       ? noNcTypeBox->findText(QStringLiteral("NO Alarm"))
                : record.switch_signal_alarm_mode == 1 ? noNcTypeBox->findText(QStringLiteral("NC Alarm"))
                                                       : -1);
        lowerLimitEdit->setText(QString::number(record.lower_limit));
        upperLimitEdit->setText(QString::number(record.upper_limit));
        dataTypeRegisterEdit->setText(QString::number(record.data_mode_addres));
        noNcTypeRegisterEdit->setText(QString::number(record.switch_signal_alarm_mode_addres));
        lowerLimitRegisterEdit->setText(QString::number(record.lower_limit_addres));
        upperLimitRegisterEdit->setText(QString::number(record.upper_limit_addres));
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             nodeNameEdit, nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit, customAlarmButton, dataTypeBox,
             noNcTypeBox, lowerLimitEdit, upperLimitEdit, remoteAlarmButton, dataTypeRegisterEdit, noNcTypeRegisterEdit,
             lowerLimitRegisterEdit, upperLimitRegisterEdit})
        control->setEnabled(editable);
}

// An alarm choice counts only when exactly one button is checked, the same rule the save uses.
// Custom with "NO/NC" opens the data type and the NO/NC type, custom with "Analog" the data type
// and both limits, and custom without a data type just the data type box. Remote opens the four
// register fields alone.
void MainWindow::UpdateAlarmControls()
{
    const bool custom = customAlarmButton->isChecked() && !remoteAlarmButton->isChecked();
    const bool remote = remoteAlarmButton->isChecked() && !customAlarmButton->isChecked();
    const QString dataType = dataTypeBox->currentText();
    const bool noNc = custom && dataType == QLatin1String("NO/NC");
    const bool analog = custom && dataType == QLatin1String("Analog");

    dataTypeBox->setEnabled(custom);
    noNcTypeBox->setEnabled(noNc);
    lowerLimitEdit->setEnabled(analog);
    upperLimitEdit->setEnabled(analog);
    for (QLineEdit* edit : {dataTypeRegisterEdit, noNcTypeRegisterEdit, lowerLimitRegisterEdit, upperLimitRegisterEdit})
        edit->setEnabled(remote);

    // The labels repeat each field's state in colour, from the same flags, so the two cannot drift
    // apart.
    auto color = [](bool active) { return active ? ActiveLabelColor() : InactiveLabelColor(); };
    SetTextColor(dataTypeLabel, color(custom));
    SetTextColor(noNcTypeLabel, color(noNc));
    SetTextColor(lowerLimitLabel, color(analog));
    SetTextColor(upperLimitLabel, color(analog));
    for (QLabel* label :
         {dataTypeRegisterLabel, noNcTypeRegisterLabel, lowerLimitRegisterLabel, upperLimitRegisterLabel})
        SetTextColor(label, color(remote));
}

// Changes colours only; which fields are enabled stays as it was.
void MainWindow::GreyAlarmLabels()
{
    for (QLabel* label : {dataTypeLabel, noNcTypeLabel, lowerLimitLabel, upperLimitLabel, dataTypeRegisterLabel,
                          noNcTypeRegisterLabel, lowerLimitRegisterLabel, upperLimitRegisterLabel})
        SetTextColor(label, InactiveLabelColor());
}

// This and the next two handlers work out the whole state afresh rather than switching single
// fields, so the order in which the clicks and changes arrive does not matter.
void MainWindow::CustomAlarmClicked()
{
    UpdateAlarmControls();
}

void MainWindow::RemoteAlarmClicked()
{
    UpdateAlarmControls();
}

void MainWindow::DataTypeChanged()
{
    UpdateAlarmControls();
}

void MainWindow::DataTypeBoxKeyPress(QChar& Key)
{
    NoKeys(Key);
}

void MainWindow::NoNcTypeBoxKeyPress(QChar& Key)
{
    NoKeys(Key);
}
