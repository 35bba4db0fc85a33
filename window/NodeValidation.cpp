// Saving a node: the editor's fields are checked in a fixed order, every number is
// converted during the checks, and only then are the node's keys written, one write
// each, straight to the file.
#include "base/Convert.h"
#include "config/NodeWrite.h"
#include "window/Dialogs.h"
#include "window/NodeEditorPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Where adding and modifying a node differ.
struct Wording {
    const char* modbusAddress;
    const char* registerAddress;
    int upperLimitMax;
    const char* upperLimit;
};

const Wording AddWording{" Modbus address error Please input 1 ~ 247", "Register address error Please input 1 ~ 250",
                         1000, "Upper limit of analog alarm should be less than 1000"};
const Wording ModifyWording{"Modbus address error,Please input 1 ~ 247", "Register address error,Please input 1 ~ 250",
                            65535, "Upper limit of analog alarm should be less than 65535"};

bool Refuse(Dialogs& dialogs, QWidget* field, const char* message)
{
    dialogs.ShowMessage(QString::fromLatin1(message));
    field->setFocus();
    return false;
}

// Register addresses compare unsigned, so a negative value fails.
bool IsRegister(int value)
{
    return quint32(value) < 251u;
}

// The checks in their order; the first that fails refuses the save. A text that is no
// number throws here, before anything is written.
bool Validate(NodeEditorPanel& f, Dialogs& dialogs, const Wording& wording, NodeInput& in)
{
    if (f.nodeNameEdit->text().isEmpty())
        return Refuse(dialogs, f.nodeNameEdit, "Custom name cannot be empty");
    in.name = f.nodeNameEdit->text();
    if (f.nodeSlaveEdit->text().isEmpty())
        return Refuse(dialogs, f.nodeSlaveEdit, "Modbus addres cannot be empty");
    in.node = StrToInt(f.nodeSlaveEdit->text());
    if (quint32(in.node) - 1u >= 247u)
        return Refuse(dialogs, f.nodeSlaveEdit, wording.modbusAddress);
    if (f.nodeFunctionEdit->text().isEmpty())
        return Refuse(dialogs, f.nodeFunctionEdit, "Function code cannot be empty");
    in.command = StrToInt(f.nodeFunctionEdit->text());
    if (in.command != 3 && in.command != 4)
        return Refuse(dialogs, f.nodeFunctionEdit, "Function code is 3 or 4");
    if (f.nodeRegisterEdit->text().isEmpty())
        return Refuse(dialogs, f.nodeRegisterEdit, "Register address cannot be empty");
    in.address = StrToInt(f.nodeRegisterEdit->text());
    if (!IsRegister(in.address))
        return Refuse(dialogs, f.nodeRegisterEdit, wording.registerAddress);

    const bool custom = f.customAlarmButton->isChecked() && !f.remoteAlarmButton->isChecked();
    const bool remote = f.remoteAlarmButton->isChecked() && !f.customAlarmButton->isChecked();
    in.alarm = custom ? AlarmRule::Custom : remote ? AlarmRule::Remote : AlarmRule::None;

    if (in.alarm == AlarmRule::Custom) {
        const QString dataType = f.dataTypeBox->currentText();
        if (dataType.isEmpty())
            return Refuse(dialogs, f.dataTypeBox, "Please select the data type");
        in.noNc = dataType == QLatin1String("NO/NC");
        if (in.noNc) {
            if (f.noNcTypeBox->currentText().isEmpty())
                return Refuse(dialogs, f.noNcTypeBox, "Please select the alarm type of NO/NC");
            in.nc = f.noNcTypeBox->currentText() == QLatin1String("NC Alarm");
        } else {
            // The limits compare signed and have no lower bound.
            if (f.lowerLimitEdit->text().isEmpty())
                return Refuse(dialogs, f.lowerLimitEdit, "Lower limit of analog alarm cannot be empty");
            in.lower = StrToInt(f.lowerLimitEdit->text());
            if (in.lower > 1000)
                return Refuse(dialogs, f.lowerLimitEdit, "Lower limit of analog alarm should be less than 1000");
            if (f.upperLimitEdit->text().isEmpty())
                return Refuse(dialogs, f.upperLimitEdit, "Upper limit of analog alarm cannot be empty");
            in.upper = StrToInt(f.upperLimitEdit->text());
            if (in.upper > wording.upperLimitMax)
                return Refuse(dialogs, f.upperLimitEdit, wording.upperLimit);
        }
    }

    if (in.alarm == AlarmRule::Remote) {
        struct RemoteField {
            QLineEdit* edit;
            int* value;
            const char* empty;
            const char* range;
        };
        const RemoteField fields[] = {
            {f.dataTypeRegisterEdit, &in.dataModeAddres, "Date type_Register address cannot be empty",
             "Date type_Register address error, Please input 0 ~ 250"},
            {f.noNcTypeRegisterEdit, &in.switchAddres, "NO/NC alarm type_Register address cannot be empty",
             "NO/NC alarm type_Register address error ,Please input 0 ~ 250"},
            {f.lowerLimitRegisterEdit, &in.lowerAddres, "Lower limit of analog alarm_Register address cannot be empty",
             "Lower limit of analog alarm_Register address error,Please input 0 ~ 250"},
            {f.upperLimitRegisterEdit, &in.upperAddres, "Upper limit of analog alarm_Register address cannot be empty",
             "Upper limit of analog alarm_Register address error,Please input 0 ~ 250"},
        };
        for (const RemoteField& field : fields) {
            if (field.edit->text().isEmpty())
                return Refuse(dialogs, field.edit, field.empty);
            *field.value = StrToInt(field.edit->text());
            if (!IsRegister(*field.value))
                return Refuse(dialogs, field.edit, field.range);
        }
    }
    return true;
}

// One write per key, in this order; keys of the other alarm choices keep their values.
void SaveNode(NodeEditorPanel& editor, Station& station, Dialogs& dialogs, const Wording& wording,
              const QString& section)
{
    NodeInput input;
    if (!Validate(editor, dialogs, wording, input))
        return;
    station.SaveNode(section, input);
    dialogs.ShowMessage(QStringLiteral("Added successfully"));
    station.LoadConfig(station.ConfigPath());
}

} // namespace

void NodeEditorPanel::AddNode()
{
    SaveNode(*this, station_, dialogs_, AddWording, NewSectionName);
}

void NodeEditorPanel::ModifyNode(quint16 index)
{
    // After "Select file" the selected node may name no section of the file now loaded.
    if (index == 0 || index >= station_.Sections().size()) {
        dialogs_.ShowMessage(QStringLiteral("Please select a node"));
        return;
    }
    SaveNode(*this, station_, dialogs_, ModifyWording, station_.Sections()[index]);
}
