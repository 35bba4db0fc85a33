// Saving a node: the editor's fields are checked in a fixed order, every number is
// converted during the checks, and only then are the node's keys written, one write
// each, straight to the file.
#include "base/Convert.h"
#include "config/NodeWrite.h"
#include "window/Dialogs.h"
#include "values/EngineeringValue.h"
#include "window/NodeEditorPanel.h"
#include "window/NodeValuePanel.h"

#include <QComboBox>
#include <QLocale>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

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

bool Refuse(Dialogs& dialogs, QWidget* field, const QString& message)
{
    dialogs.ShowMessage(message);
    field->setFocus();
    return false;
}

// A node that sets a value key; one that sets none is checked and written as always.
bool Typed(const ValueKeys& keys)
{
    return SetsValueKeys(keys);
}

// A typed node's analog limit: an engineering value the type and scale can give.
bool RealLimit(Dialogs& dialogs, QLineEdit* edit, const ValueKeys& keys, const char* what, double& value)
{
    const QString name = QString::fromLatin1(what);
    if (edit->text().isEmpty())
        return Refuse(dialogs, edit, name + QStringLiteral(" cannot be empty"));
    bool ok = false;
    value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return Refuse(dialogs, edit, QStringLiteral("%1 '%2' is not a number").arg(name, edit->text()));
    const ValueRange range = EngineeringRange(keys);
    if (value < range.lowest || value > range.highest)
        return Refuse(dialogs, edit, QStringLiteral("%1 should be %2").arg(name, EngineeringRangeText(keys)));
    return true;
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
    QStringList problems;
    QWidget* faultyField = nullptr;
    in.value = f.valuePanel->Keys(problems, faultyField);
    const bool typed = Typed(in.value) || !problems.isEmpty();
    in.command = StrToInt(f.nodeFunctionEdit->text());
    // Coils and discrete inputs are read by a node that says how: its data type.
    if (!typed && in.command != 3 && in.command != 4)
        return Refuse(dialogs, f.nodeFunctionEdit, "Function code is 3 or 4");
    if (typed && !IsReadCommand(in.command))
        return Refuse(dialogs, f.nodeFunctionEdit, "Function code is 1, 2, 3 or 4");
    if (f.nodeRegisterEdit->text().isEmpty())
        return Refuse(dialogs, f.nodeRegisterEdit, "Register address cannot be empty");
    in.address = StrToInt(f.nodeRegisterEdit->text());
    if (!IsRegister(in.address))
        return Refuse(dialogs, f.nodeRegisterEdit, wording.registerAddress);

    const bool custom = f.customAlarmButton->isChecked() && !f.remoteAlarmButton->isChecked();
    const bool remote = f.remoteAlarmButton->isChecked() && !f.customAlarmButton->isChecked();
    in.alarm = custom ? AlarmRule::Custom : remote ? AlarmRule::Remote : AlarmRule::None;

    if (problems.isEmpty()) {
        problems = CheckValueKeys(in.value, in.command);
        if (!problems.isEmpty())
            faultyField = f.valuePanel->FieldOf(problems.first());
    }
    if (!problems.isEmpty()) {
        f.valuePanel->show();
        return Refuse(dialogs, faultyField, problems.first());
    }
    // The limits' registers are read as one register each, with the node's scale.
    if (in.alarm == AlarmRule::Remote && RegisterCount(in.value.data_type) > 1)
        return Refuse(dialogs, f.remoteAlarmButton,
                      QStringLiteral("Read alarm remotely needs a 16-bit data type, not %1")
                          .arg(DataTypeName(in.value.data_type)));

    if (in.alarm == AlarmRule::Custom) {
        const QString dataType = f.dataTypeBox->currentText();
        if (dataType.isEmpty())
            return Refuse(dialogs, f.dataTypeBox, "Please select the data type");
        in.noNc = dataType == QLatin1String("NO/NC");
        if (in.noNc) {
            if (f.noNcTypeBox->currentText().isEmpty())
                return Refuse(dialogs, f.noNcTypeBox, "Please select the alarm type of NO/NC");
            in.nc = f.noNcTypeBox->currentText() == QLatin1String("NC Alarm");
        } else if (typed) {
            in.realLimits = true;
            if (!RealLimit(dialogs, f.lowerLimitEdit, in.value, "Lower limit of analog alarm", in.lowerValue))
                return false;
            if (!RealLimit(dialogs, f.upperLimitEdit, in.value, "Upper limit of analog alarm", in.upperValue))
                return false;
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
