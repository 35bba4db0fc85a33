/*
 * Builds the controls that edit one node, fills them from the station's node record and greys the
 * alarm fields that do not apply. CreateControls has to run first, because signals, key filters
 * and ShowNode use the pointers it sets. ShowNode carries a record into the fields, while
 * UpdateAlarmControls works only from what the radio buttons and the data type box currently say.
 * Registers read from the line are kept per section in lastRegisters_, and shownSection_ tells
 * whose registers the preview shows, so a read may arrive before or after its node is opened.
 */
#include "window/NodeEditorPanel.h"

#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/NodeValuePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The window is the QObject parent, so it deletes this object. The station and dialogs are held by
// reference and must outlive it.
NodeEditorPanel::NodeEditorPanel(Station& station, Dialogs& dialogs, std::function<quint16()> selectedNode,
                                 QWidget* window)
    : QObject(window), station_(station), dialogs_(dialogs), selectedNode_(std::move(selectedNode))
{
    // The connections and key filters below take the control pointers, which are set only here.
    CreateControls(window);
    // The lambda drops the signal's own argument (the bool of clicked, the int of activated) and
    // runs the handler inside Guard. Passing this as the context object ends the connection when
    // the panel is destroyed.
    auto bind = [this](auto* sender, auto signal, void (NodeEditorPanel::*handler)()) {
        connect(sender, signal, this, [this, handler] { dialogs_.Guard([this, handler] { (this->*handler)(); }); });
    };
    // The clicked signal comes from the operator and not from setChecked, so checking a button in
    // code does not run UpdateAlarmControls. Code that does so has to call it itself.
    bind(customAlarmButton, &QRadioButton::clicked, &NodeEditorPanel::UpdateAlarmControls);
    bind(remoteAlarmButton, &QRadioButton::clicked, &NodeEditorPanel::UpdateAlarmControls);
    // The activated signal fires when the operator picks an entry, even the same one again, but
    // not on setCurrentIndex.
    bind(dataTypeBox, &QComboBox::activated, &NodeEditorPanel::UpdateAlarmControls);
    bind(saveButton, &QPushButton::clicked, &NodeEditorPanel::SaveClicked);
    // When the panel is already open, show changes nothing; raise and activateWindow then bring it
    // back to the front.
    connect(valueButton, &QPushButton::clicked, this, [this] {
        valuePanel->show();
        valuePanel->raise();
        valuePanel->activateWindow();
    });
    // The element type is spelled out because combo boxes and line edits share no type the
    // compiler could deduce. nodeNameEdit is left out, as a name may hold any character. A field
    // added here also needs a branch in eventFilter, or its keys pass unchecked.
    for (QWidget* field :
         std::initializer_list<QWidget*>{dataTypeBox, noNcTypeBox, nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit,
                                         lowerLimitEdit, upperLimitEdit, dataTypeRegisterEdit, noNcTypeRegisterEdit,
                                         lowerLimitRegisterEdit, upperLimitRegisterEdit})
        WatchKeys(field, this);
}

// Each field is made before its label, since MakeLabel takes the field as its last argument.
// Positions inside a box are relative to that box.
void NodeEditorPanel::CreateControls(QWidget* window)
{
    nodeNamePanel = MakeBox(window, "nodeNamePanel", QString(), 8, 192, 353, 41);
    nodeNameEdit = MakeEdit(nodeNamePanel, "nodeNameEdit", QString(), 120, 11, 222, 22);
    nodeNameLabel = MakeLabel(nodeNamePanel, "nodeNameLabel", QStringLiteral("Custom name"), 10, 13, 105, 18,
                              nodeNameEdit);

    acquisitionPanel = MakeBox(window, "acquisitionPanel", QStringLiteral("Data Acquisition Setting"), 8, 240, 353, 81);
    nodeSlaveEdit = MakeEdit(acquisitionPanel, "nodeSlaveEdit", QString(), 10, 46, 100, 22);
    nodeFunctionEdit = MakeEdit(acquisitionPanel, "nodeFunctionEdit", QString(), 126, 46, 100, 22);
    nodeRegisterEdit = MakeEdit(acquisitionPanel, "nodeRegisterEdit", QString(), 242, 46, 100, 22);
    nodeSlaveLabel = MakeLabel(acquisitionPanel, "nodeSlaveLabel", QStringLiteral("Modbus address"), 10, 24, 110, 18,
                               nodeSlaveEdit);
    nodeFunctionLabel = MakeLabel(acquisitionPanel, "nodeFunctionLabel", QStringLiteral("Function code"), 126, 24, 110,
                                  18, nodeFunctionEdit);
    nodeRegisterLabel = MakeLabel(acquisitionPanel, "nodeRegisterLabel", QStringLiteral("Register address"), 242, 24,
                                  110, 18, nodeRegisterEdit);

    alarmPanel = MakeBox(window, "alarmPanel", QStringLiteral("Alarm Data"), 8, 328, 353, 313);
    // Shared columns of the alarm box: labels end at 22 + 222 = 244 and fields start at 248. Rows
    // are 28 pixels apart (46, 74, 102, 130, then 190 to 274), with each label 2 pixels below the
    // top of its field.
    const int labelX = 22, labelW = 222, fieldX = 248, fieldW = 95, fieldH = 22;
    customAlarmButton = Make<QRadioButton>(alarmPanel, "customAlarmButton", 10, 20, 300, 20);
    customAlarmButton->setText(QStringLiteral("Custom alarm setting"));
    // These texts also serve as keys: UpdateAlarmControls compares them and ShowNode looks them
    // up, so a changed wording has to be changed there too.
    dataTypeBox = MakeCombo(alarmPanel, "dataTypeBox", {QStringLiteral("NO/NC"), QStringLiteral("Analog")}, false,
                            fieldX, 46, fieldW, fieldH);
    // The order of the entries is not the stored number: "NO Alarm" is entry 1 here but is stored
    // as 0.
    noNcTypeBox = MakeCombo(alarmPanel, "noNcTypeBox", {QStringLiteral("NC Alarm"), QStringLiteral("NO Alarm")}, false,
                            fieldX, 74, fieldW, fieldH);
    lowerLimitEdit = MakeEdit(alarmPanel, "lowerLimitEdit", QString(), fieldX, 102, fieldW, fieldH);
    upperLimitEdit = MakeEdit(alarmPanel, "upperLimitEdit", QString(), fieldX, 130, fieldW, fieldH);
    dataTypeLabel = MakeLabel(alarmPanel, "dataTypeLabel", QStringLiteral("Date type"), labelX, 48, labelW, 18,
                              dataTypeBox);
    noNcTypeLabel = MakeLabel(alarmPanel, "noNcTypeLabel", QStringLiteral("NO/NC alarm type"), labelX, 76, labelW, 18,
                              noNcTypeBox);
    lowerLimitLabel = MakeLabel(alarmPanel, "lowerLimitLabel", QStringLiteral("Lower limit of analog alarm"), labelX,
                                104, labelW, 18, lowerLimitEdit);
    upperLimitLabel = MakeLabel(alarmPanel, "upperLimitLabel", QStringLiteral("Upper limit of analog alarm"), labelX,
                                132, labelW, 18, upperLimitEdit);
    remoteAlarmButton = Make<QRadioButton>(alarmPanel, "remoteAlarmButton", 10, 164, 300, 20);
    remoteAlarmButton->setText(QStringLiteral("Read alarm remotely"));
    dataTypeRegisterEdit = MakeEdit(alarmPanel, "dataTypeRegisterEdit", QString(), fieldX, 190, fieldW, fieldH);
    noNcTypeRegisterEdit = MakeEdit(alarmPanel, "noNcTypeRegisterEdit", QString(), fieldX, 218, fieldW, fieldH);
    lowerLimitRegisterEdit = MakeEdit(alarmPanel, "lowerLimitRegisterEdit", QString(), fieldX, 246, fieldW, fieldH);
    upperLimitRegisterEdit = MakeEdit(alarmPanel, "upperLimitRegisterEdit", QString(), fieldX, 274, fieldW, fieldH);
    dataTypeRegisterLabel = MakeLabel(alarmPanel, "dataTypeRegisterLabel", QStringLiteral("Date type_Register address"),
                                      labelX, 192, labelW, 18, dataTypeRegisterEdit);
    noNcTypeRegisterLabel = MakeLabel(alarmPanel, "noNcTypeRegisterLabel",
                                      QStringLiteral("NO/NC alarm type_Register address"), labelX, 220, labelW, 18,
                                      noNcTypeRegisterEdit);
    lowerLimitRegisterLabel = MakeLabel(alarmPanel, "lowerLimitRegisterLabel",
                                        QStringLiteral("Lower limit of analog alarm_Register address"), labelX, 248,
                                        labelW, 18, lowerLimitRegisterEdit);
    upperLimitRegisterLabel = MakeLabel(alarmPanel, "upperLimitRegisterLabel",
                                        QStringLiteral("Upper limit of analog alarm_Register address"), labelX, 276,
                                        labelW, 18, upperLimitRegisterEdit);
    // The two longest captions get a smaller font for the same label width. font() gives a copy,
    // so the changed font has to be set again.
    for (QLabel* label : {lowerLimitRegisterLabel, upperLimitRegisterLabel}) {
        QFont smaller = label->font();
        smaller.setPixelSize(11);
        label->setFont(smaller);
    }

    valueButton = MakeButton(window, "valueButton", QStringLiteral("Value"), 200, 644, 75, 25);
    saveButton = MakeButton(window, "saveButton", QStringLiteral("Save"), 280, 644, 75, 25);
    // ShowNode does not touch this button, so making the fields editable does not by itself allow
    // saving.
    saveButton->setEnabled(false);
    // ShowNode and ShowLastRegisters use this panel without a null check, so it has to exist
    // before either is called.
    valuePanel = new NodeValuePanel(window);
}

// Qt calls this for every event of a watched control, not just for keys. Returning true stops the
// event before the control sees it.
bool NodeEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The drop-downs are chosen from, never typed into; the numbers take digits only.
    if (watched == dataTypeBox || watched == noNcTypeBox)
        return DropsKey(*event, NoKeys);
    for (QLineEdit* field :
         {nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit, lowerLimitEdit, upperLimitEdit, dataTypeRegisterEdit,
          noNcTypeRegisterEdit, lowerLimitRegisterEdit, upperLimitRegisterEdit}) {
        if (watched == field)
            return DropsKey(*event, DigitsOnly);
    }
    // Objects not listed above get the default treatment, which lets the event through.
    return QObject::eventFilter(watched, event);
}

// The palette is asked on each call, so a changed colour scheme is picked up the next time the
// labels are coloured.
QColor NodeEditorPanel::ActiveLabelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor NodeEditorPanel::InactiveLabelColor()
{
    // Light enough to read as greyed out beside the black of an active label, dark
    // enough to stay readable on the window's background (about 3.5:1 on its E3 grey).
    return QColor(0x76, 0x76, 0x76);
}

// Fills the editor from node `index`, where 0 stands for a blank editor. Any other index must lie
// inside the node table, since only the section list is checked for length. `editable` switches
// the alarm fields on or off together, so UpdateAlarmControls has to run after this call, not
// before it, to narrow them to the chosen mode.
void NodeEditorPanel::ShowNode(quint16 index, bool editable)
{
    // Filling the fields is not a choice of the operator: no handler runs for it.
    const QSignalBlocker block1(customAlarmButton), block2(remoteAlarmButton), block8(dataTypeBox), block9(noNcTypeBox);
    if (index == 0) {
        for (QLineEdit* edit : {nodeNameEdit, nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit})
            edit->clear();
        // With index -1 the box has no current entry and its text is empty, so UpdateAlarmControls
        // counts the node as neither "NO/NC" nor "Analog".
        dataTypeBox->setCurrentIndex(-1);
        noNcTypeBox->setCurrentIndex(-1);
        for (QLineEdit* edit : {lowerLimitEdit, upperLimitEdit, dataTypeRegisterEdit, noNcTypeRegisterEdit,
                                lowerLimitRegisterEdit, upperLimitRegisterEdit})
            edit->clear();
        // setChecked(false) has no effect on the checked button of an auto-exclusive group, so
        // clearing both buttons needs this helper.
        Deselect(customAlarmButton);
        Deselect(remoteAlarmButton);
        valuePanel->ShowKeys(ValueKeys{});
        // An empty section marks the editor as blank, which keeps ShowLastRegisters from showing a
        // preview.
        shownSection_.clear();
    } else {
        const NodeRecord& record = station_.Nodes()[index];
        // A node beyond the end of the section list gets an empty section. The reads from the file
        // below are then skipped and the record's own values stand.
        shownSection_ = index < station_.Sections().size() ? station_.Sections()[index] : QString();
        // The value keys as the file holds them now, whatever the table was loaded with.
        NodeRecord keys = record;
        // The keys are read into the copy, so the station's table stays as it was loaded.
        if (!shownSection_.isEmpty())
            ReadValueKeys(station_.Config(), shownSection_, keys);
        valuePanel->ShowKeys(keys.value);
        nodeNameEdit->setText(record.node_name);
        nodeSlaveEdit->setText(QString::number(record.node));
        nodeFunctionEdit->setText(QString::number(record.command));
        nodeRegisterEdit->setText(QString::number(record.address));
        // Mode 0 is the custom alarm and mode 1 the remote one. Any other number leaves both
        // buttons off rather than pretending a choice was made.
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
        // The stored number is translated through the text, because it runs against the order of
        // the entries: 0 is "Analog" at entry 1, 1 is "NO/NC" at entry 0. Other numbers leave the
        // box empty.
        dataTypeBox->setCurrentIndex(record.data_mode == 0       ? dataTypeBox->findText(QStringLiteral("Analog"))
                                         : record.data_mode == 1 ? dataTypeBox->findText(QStringLiteral("NO/NC"))
                                                                 : -1);
        noNcTypeBox->setCurrentIndex(
            record.switch_signal_alarm_mode == 0       ? noNcTypeBox->findText(QStringLiteral("NO Alarm"))
                : record.switch_signal_alarm_mode == 1 ? noNcTypeBox->findText(QStringLiteral("NC Alarm"))
                                                       : -1);
        // These numbers stay for a plain node; a typed node with a section has them replaced
        // below.
        lowerLimitEdit->setText(QString::number(record.lower_limit));
        upperLimitEdit->setText(QString::number(record.upper_limit));
        // A typed node's limits are engineering values, as the file holds them.
        if (SetsValueKeys(keys.value) && !shownSection_.isEmpty()) {
            // The limits are taken as text, so a sign or decimals are not lost through the
            // record's numbers. A missing key shows as "0".
            const IniFile& file = station_.Config();
            lowerLimitEdit->setText(file.ReadString(shownSection_, QStringLiteral("lower_limit"), QStringLiteral("0")));
            upperLimitEdit->setText(file.ReadString(shownSection_, QStringLiteral("upper_limit"), QStringLiteral("0")));
        }
        dataTypeRegisterEdit->setText(QString::number(record.data_mode_addres));
        noNcTypeRegisterEdit->setText(QString::number(record.switch_signal_alarm_mode_addres));
        lowerLimitRegisterEdit->setText(QString::number(record.lower_limit_addres));
        upperLimitRegisterEdit->setText(QString::number(record.upper_limit_addres));
    }
    // The name, the radio buttons and the fields follow one flag here, whatever the alarm mode is.
    for (QWidget* control : std::initializer_list<QWidget*>{
             nodeNameEdit, nodeSlaveEdit, nodeFunctionEdit, nodeRegisterEdit, customAlarmButton, dataTypeBox,
             noNcTypeBox, lowerLimitEdit, upperLimitEdit, remoteAlarmButton, dataTypeRegisterEdit, noNcTypeRegisterEdit,
             lowerLimitRegisterEdit, upperLimitRegisterEdit})
        control->setEnabled(editable);
    valuePanel->SetEditable(editable);
    // constFind is used because operator[] would add an empty entry for a node that has not been
    // read yet.
    const auto last = lastRegisters_.constFind(shownSection_);
    // The pointer leads into lastRegisters_ itself. A blank editor or a node without a stored read
    // passes null instead.
    valuePanel->ShowPreview(shownSection_.isEmpty() || last == lastRegisters_.cend() ? nullptr : &*last);
}

// Registers are kept for every section that reports, shown or not, so that ShowNode can preview
// them when the node is opened later. A newer read replaces the older one.
void NodeEditorPanel::ShowLastRegisters(const QString& section, const std::vector<quint16>& registers)
{
    lastRegisters_[section] = registers;
    // A blank editor has an empty shownSection_, which would match an empty section name without
    // the second test.
    if (section == shownSection_ && !section.isEmpty())
        valuePanel->ShowPreview(&lastRegisters_[section]);
}

// Enables the alarm fields that fit the chosen mode and colours their labels to match. With the
// custom button on and "Analog" chosen, the data type box and both limits are enabled, while the
// NO/NC type and the four register fields are not.
void NodeEditorPanel::UpdateAlarmControls()
{
    // With neither button checked both flags are false, so every alarm field is disabled and every
    // alarm label greyed.
    const bool custom = customAlarmButton->isChecked() && !remoteAlarmButton->isChecked();
    const bool remote = remoteAlarmButton->isChecked() && !customAlarmButton->isChecked();
    const QString dataType = dataTypeBox->currentText();
    // Both flags include custom, so a data type left in the box has no effect once the remote
    // alarm is chosen.
    const bool noNc = custom && dataType == QLatin1String("NO/NC");
    const bool analog = custom && dataType == QLatin1String("Analog");

    dataTypeBox->setEnabled(custom);
    noNcTypeBox->setEnabled(noNc);
    lowerLimitEdit->setEnabled(analog);
    upperLimitEdit->setEnabled(analog);
    for (QLineEdit* edit : {dataTypeRegisterEdit, noNcTypeRegisterEdit, lowerLimitRegisterEdit, upperLimitRegisterEdit})
        edit->setEnabled(remote);

    // The labels take the same flags as their fields; a new field needs its line in both halves.
    auto color = [](bool active) { return active ? ActiveLabelColor() : InactiveLabelColor(); };
    SetTextColor(dataTypeLabel, color(custom));
    SetTextColor(noNcTypeLabel, color(noNc));
    SetTextColor(lowerLimitLabel, color(analog));
    SetTextColor(upperLimitLabel, color(analog));
    for (QLabel* label :
         {dataTypeRegisterLabel, noNcTypeRegisterLabel, lowerLimitRegisterLabel, upperLimitRegisterLabel})
        SetTextColor(label, color(remote));
}

// Only the colours change here, not the enabled state, and the next UpdateAlarmControls colours
// the labels anew.
void NodeEditorPanel::GreyAlarmLabels()
{
    for (QLabel* label : {dataTypeLabel, noNcTypeLabel, lowerLimitLabel, upperLimitLabel, dataTypeRegisterLabel,
                          noNcTypeRegisterLabel, lowerLimitRegisterLabel, upperLimitRegisterLabel})
        SetTextColor(label, InactiveLabelColor());
}
