/*
 * Fills the write form from its WriteTarget, filters what is typed into it and turns one press of
 * the write button into one job on the station's line. Each show the program makes loads the
 * target into the fields, and eventFilter hands clicks and typed characters to the small handlers.
 * A press checks the fields first, then stores the numbers in the target and starts the job,
 * either as a plain 16-bit write or through WriteTyped. The result comes back later through
 * ShowResult, which clears writing_, the flag that refuses a second press until then.
 */
#include "window/WriteDialog.h"

#include "link/LineThread.h"
#include "manual/FieldChecks.h"
#include "polling/LogColours.h"
#include "station/Station.h"
#include "window/Dialogs.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// The caption sits two pixels below the field's top. Setting the buddy ties it to one field only,
// which is why orderBox and offsetEdit, second in their rows, get an accessible name of their own.
QLabel* MakeCaption(QWidget* parent, const char* name, const QString& text, int y, QWidget* buddy)
{
    auto* label = Make<QLabel>(parent, name, 16, y + 2, 120, 18);
    label->setText(text);
    label->setBuddy(buddy);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x)
{
    auto* button = Make<QPushButton>(parent, name, x, 236, 100, 30);
    button->setText(caption);
    // Enter in a field writes nothing; only a press of "Updata" does.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Station, dialogs and target are kept as references, so all three must outlive the dialog. The
// target is also written to when a write starts.
WriteDialog::WriteDialog(Station& station, Dialogs& dialogs, WriteTarget& target)
    : QDialog(&dialogs.Owner()), station_(station), dialogs_(dialogs), target_(target)
{
    setObjectName(QStringLiteral("writeDialog"));
    setWindowTitle(QStringLiteral("Updata"));
    setFixedSize(300, 282);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);

    slaveEdit = Make<QLineEdit>(this, "slaveEdit", 140, 14, 140, 22);
    functionBox = Make<QComboBox>(this, "functionBox", 140, 44, 140, 22);
    // The box holds this one item for good; TypeChosen rewrites its text at index 0, so it must
    // exist before the first call.
    functionBox->addItem(QStringLiteral("06"));
    functionBox->setCurrentIndex(0);
    functionBox->setEnabled(false);
    registerEdit = Make<QLineEdit>(this, "registerEdit", 140, 74, 140, 22);
    valueEdit = Make<QLineEdit>(this, "valueEdit", 140, 104, 140, 22);
    slaveLabel = MakeCaption(this, "slaveLabel", QStringLiteral("Modbus address"), 14, slaveEdit);
    functionLabel = MakeCaption(this, "functionLabel", QStringLiteral("Function code"), 44, functionBox);
    registerLabel = MakeCaption(this, "registerLabel", QStringLiteral("Register address"), 74, registerEdit);
    valueLabel = MakeCaption(this, "valueLabel", QStringLiteral("Data value"), 104, valueEdit);
    typeBox = Make<QComboBox>(this, "typeBox", 140, 134, 68, 22);
    typeBox->addItems(WriteTypeNames());
    // Two fields share this row: 68 pixels, a gap of 4 and 68 again make the 140 of the single
    // fields above.
    orderBox = Make<QComboBox>(this, "orderBox", 212, 134, 68, 22);
    for (WordOrder order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA})
        orderBox->addItem(WordOrderName(order));
    orderBox->setAccessibleName(QStringLiteral("Word order"));
    scaleEdit = Make<QLineEdit>(this, "scaleEdit", 140, 164, 68, 22);
    offsetEdit = Make<QLineEdit>(this, "offsetEdit", 212, 164, 68, 22);
    offsetEdit->setAccessibleName(QStringLiteral("Offset"));
    typeLabel = MakeCaption(this, "typeLabel", QStringLiteral("Data type"), 134, typeBox);
    scaleLabel = MakeCaption(this, "scaleLabel", QStringLiteral("Scale, offset"), 164, scaleEdit);
    promptLabel = Make<QLabel>(this, "promptLabel", 16, 200, 268, 22);
    promptLabel->setText(QStringLiteral("Prompt:"));
    promptLabel->setVisible(false);
    writeButton = MakeButton(this, "writeButton", QStringLiteral("Updata"), 40);
    cancelButton = MakeButton(this, "cancelButton", QStringLiteral("Cancel"), 160);

    for (QWidget* filtered : std::initializer_list<QWidget*>{slaveEdit, registerEdit, valueEdit, functionBox,
                                                             typeBox, orderBox, scaleEdit, offsetEdit})
        filtered->installEventFilter(this);
    // activated comes only from a choice by the user, not from setCurrentText, so code that sets
    // the box itself has to call TypeChosen afterwards.
    connect(typeBox, &QComboBox::activated, this, [this] { dialogs_.Guard([this] { TypeChosen(); }); });
    // A dialog worked before it is shown writes as always: u16, scale 1, offset 0.
    scaleEdit->setText(QStringLiteral("1"));
    offsetEdit->setText(QStringLiteral("0"));
    TypeChosen();
    connect(writeButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { WriteClicked(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { dialogs_.Guard([this] { CancelClicked(); }); });
}

void WriteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised dialog shows it again without opening it anew.
    if (!event->spontaneous())
        dialogs_.Guard([this] { DialogShown(); });
}

// Sees the events of the watched fields before the fields do. Text that arrives without key
// presses, such as a drop, passes unfiltered, so the checks made on writing are still needed.
bool WriteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click into a field, not a move of the keyboard focus, hides the prompt.
        if (watched == slaveEdit)
            dialogs_.Guard([this] { SlaveEditClicked(); });
        else if (watched == registerEdit)
            dialogs_.Guard([this] { RegisterEditClicked(); });
        else if (watched == valueEdit)
            dialogs_.Guard([this] { ValueEditClicked(); });
        // The press still goes on to the field, which needs it to take the focus and place the
        // cursor.
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // Held in a variable because the handlers take it by reference and refuse a character by
    // setting it to null. A key that is null from the start is none of their concern and goes to
    // the field untouched.
    QChar character = TypedCharacter(*static_cast<QKeyEvent*>(event));
    if (character.isNull())
        return QDialog::eventFilter(watched, event);
    if (watched == slaveEdit)
        SlaveEditKeyPress(character);
    else if (watched == registerEdit)
        RegisterEditKeyPress(character);
    else if (watched == valueEdit)
        ValueEditKeyPress(character);
    else if (watched == functionBox || watched == typeBox || watched == orderBox)
        FunctionBoxKeyPress(character);
    else if (watched == scaleEdit || watched == offsetEdit)
        NumberKeys(character);
    else
        return QDialog::eventFilter(watched, event);
    // True swallows the key, so a refused character never reaches the field; an accepted one is
    // passed on.
    return character.isNull();
}

void WriteDialog::DialogShown()
{
    // A blank target opens with the default type, whatever type it carries. The boxes must be set
    // before TypeChosen runs, since it reads the type back from them.
    const WriteType type = target_.blank ? WriteType{} : target_.type;
    typeBox->setCurrentText(WriteTypeName(type));
    orderBox->setCurrentText(WordOrderName(type.order));
    // Scale and offset are not part of the target, so each opening starts from 1 and 0 even when
    // the type is restored.
    scaleEdit->setText(QStringLiteral("1"));
    offsetEdit->setText(QStringLiteral("0"));
    TypeChosen();
    if (target_.blank) {
        slaveEdit->clear();
        registerEdit->clear();
        valueEdit->clear();
        slaveEdit->setFocus();
        return;
    }
    slaveEdit->setText(QString::number(target_.slave));
    registerEdit->setText(QString::number(target_.reg));
    valueEdit->setText(target_.valueText.isEmpty() ? QString::number(target_.value) : target_.valueText);
    valueEdit->setFocus();
}

// Scale and offset are not in the result; callers read those from their fields. The order is
// parsed last, so the box's order stands whatever the type's parse put there.
WriteType WriteDialog::ChosenType() const
{
    WriteType type;
    ParseWriteType(typeBox->currentText(), type);
    ParseWordOrder(orderBox->currentText(), type.order);
    return type;
}

void WriteDialog::TypeChosen()
{
    const WriteType type = ChosenType();
    functionBox->setItemText(0, WriteFunctionText(type));
    // Word order matters only when a value spans several registers. A disabled box keeps its text,
    // and ChosenType still reads it.
    orderBox->setEnabled(!type.coil && RegisterCount(type.type) > 1);
    scaleEdit->setEnabled(!type.coil);
    offsetEdit->setEnabled(!type.coil);
}

void WriteDialog::Prompt(const QString& text, const QColor& colour)
{
    promptLabel->setVisible(true);
    SetTextColor(promptLabel, colour);
    promptLabel->setText(text);
}

void WriteDialog::WriteClicked()
{
    // One press, one job: a press while the last write is in flight is not taken.
    if (writing_)
        return;
    if (!IsPlainWrite(ChosenType(), scaleEdit->text(), offsetEdit->text())) {
        WriteTyped();
        return;
    }
    // Register 0 is accepted, whatever the message's wording says.
    const FieldResult fields = CheckFields({
        {slaveEdit->text(), 1, 247, QStringLiteral("Modbus addres cannot be empty"),
         QStringLiteral("Modbus address error Please input 1 ~ 247")},
        {registerEdit->text(), 0, 250, QStringLiteral("Register address cannot be empty"),
         QStringLiteral("Register address error,Please input 1 ~ 250")},
        {valueEdit->text(), std::numeric_limits<int>::min(), 65535, QStringLiteral("Input data cannot be empty"),
         QStringLiteral("Input data error,Please input 0~65535")},
    });
    if (fields.failed >= 0) {
        // Must list the fields in the order of the checks above, as failed is an index into both.
        // With slave 5, register 251 and value 10, only the register is out of range: failed is 1
        // and the focus goes to registerEdit.
        QLineEdit* const order[] = {slaveEdit, registerEdit, valueEdit};
        Prompt(fields.message, LogColour::Red);
        order[fields.failed]->setFocus();
        return;
    }
    // Reached only when all three checks pass, so a refused entry leaves the target as it was. The
    // numbers are stored before the outcome is known and stay there if the write fails.
    target_.slave = fields.values[0];
    target_.reg = fields.values[1];
    target_.value = fields.values[2];
    // No check of the port: the line's answer decides. A negative value (pasted) is
    // refused by the library rather than written as its low 16 bits. The prompt shows
    // the result when the job has ended, if the dialog is still open.
    writing_ = true;
    const int slave = target_.slave, reg = target_.reg, value = target_.value;
    // The job can outlast the dialog. The QPointer turns null when the dialog is destroyed, where
    // a captured this would dangle.
    QPointer<WriteDialog> dialog(this);
    station_.WriteRegister(slave, reg, value, [dialog](const LineResult& result) { ShowResult(dialog, result); });
}

// Static, because there may be no dialog left to call it on. It touches widgets, so it has to run
// on the GUI thread.
void WriteDialog::ShowResult(const QPointer<WriteDialog>& dialog, const LineResult& result)
{
    if (!dialog)
        return;
    // Cleared on success and failure alike; otherwise one failed write would block every later
    // press.
    dialog->writing_ = false;
    if (result.Ok())
        dialog->Prompt(QStringLiteral("Write Successful"), LogColour::Green);
    else
        dialog->Prompt(QStringLiteral("Write failure"), LogColour::Red);
}

// Called from WriteClicked, which has already turned away a press during a running write. The
// value gets no fixed range here, since its limits depend on the type; EncodeWrite judges it.
void WriteDialog::WriteTyped()
{
    // The slave and the register as for a 16-bit write; the value is the type's.
    const FieldResult fields = CheckFields({
        {slaveEdit->text(), 1, 247, QStringLiteral("Modbus addres cannot be empty"),
         QStringLiteral("Modbus address error Please input 1 ~ 247")},
        {registerEdit->text(), 0, 250, QStringLiteral("Register address cannot be empty"),
         QStringLiteral("Register address error,Please input 1 ~ 250")},
    });
    QLineEdit* const order[] = {slaveEdit, registerEdit};
    if (fields.failed >= 0) {
        Prompt(fields.message, LogColour::Red);
        order[fields.failed]->setFocus();
        return;
    }
    // Tested after slave and register, so the messages follow the order of the fields from top to
    // bottom.
    if (valueEdit->text().isEmpty()) {
        Prompt(QStringLiteral("Input data cannot be empty"), LogColour::Red);
        valueEdit->setFocus();
        return;
    }
    const WriteType type = ChosenType();
    const TypedWrite write = EncodeWrite(type, scaleEdit->text(), offsetEdit->text(), valueEdit->text());
    if (!write.refusal.isEmpty()) {
        Prompt(write.refusal, LogColour::Red);
        // The refusal's first word picks the field to focus, so rewording those texts in
        // EncodeWrite would send the focus to valueEdit instead.
        QLineEdit* field = write.refusal.startsWith(QLatin1String("scale")) ? scaleEdit
            : write.refusal.startsWith(QLatin1String("offset"))             ? offsetEdit
                                                                            : valueEdit;
        field->setFocus();
        return;
    }
    target_.slave = fields.values[0];
    target_.reg = fields.values[1];
    target_.type = type;
    // Keeps the text as typed, so the next opening shows the same digits rather than a number
    // converted back.
    target_.valueText = valueEdit->text();
    // Set before the job is handed over. If it were set afterwards, a result delivered during the
    // call would be overwritten and the button would stay dead.
    writing_ = true;
    QPointer<WriteDialog> dialog(this);
    auto done = [dialog](const LineResult& result) { ShowResult(dialog, result); };
    // The encoded function decides which part of the write counts: coilOn for 5, the first
    // register for 6, which therefore needs a non-empty list, and the whole list otherwise.
    switch (write.function) {
    case 5: station_.WriteCoil(target_.slave, target_.reg, write.coilOn, done); break;
    case 6: station_.WriteRegister(target_.slave, target_.reg, write.registers.front(), done); break;
    default: station_.WriteRegisters(target_.slave, target_.reg, write.registers, done); break;
    }
}

// Closing does not withdraw a write in flight; the job runs on, and its result is dropped if the
// dialog is gone by then.
void WriteDialog::CancelClicked()
{
    close();
}

// Hides the prompt but keeps its text. A result that arrives after the click makes it visible
// again through Prompt.
void WriteDialog::SlaveEditClicked()
{
    promptLabel->setVisible(false);
}

void WriteDialog::RegisterEditClicked()
{
    promptLabel->setVisible(false);
}

void WriteDialog::ValueEditClicked()
{
    promptLabel->setVisible(false);
}

void WriteDialog::SlaveEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void WriteDialog::RegisterEditKeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void WriteDialog::ValueEditKeyPress(QChar& Key)
{
    // Today's 16-bit write takes digits only; a typed value may be negative or decimal.
    if (IsPlainWrite(ChosenType(), scaleEdit->text(), offsetEdit->text()))
        DigitsOnly(Key);
    else
        NumberKeys(Key);
}

// Serves the type and order boxes as well. Refusing characters keeps a combo box's search by
// typing from changing the selection unnoticed.
void WriteDialog::FunctionBoxKeyPress(QChar& Key)
{
    NoKeys(Key);
}
