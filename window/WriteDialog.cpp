#include "window/WriteDialog.h"

#include "link/LineThread.h"
#include "manual/FieldChecks.h"
#include "polling/LogColours.h"
#include "window/MainWindow.h"
#include "window/MakeControl.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

QLabel* MakeCaption(QWidget* parent, const char* name, const QString& text, int y, QWidget* buddy)
{
    auto* label = Make<QLabel>(parent, name, 16, y + 2, 120, 18);
    label->setText(text);
    label->setBuddy(buddy);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x)
{
    auto* button = Make<QPushButton>(parent, name, x, 176, 100, 30);
    button->setText(caption);
    // Enter in a field writes nothing; only a press of "Updata" does.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm2::TForm2(TForm1& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Updata"));
    setFixedSize(300, 222);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);

    Edit3 = Make<QLineEdit>(this, "Edit3", 140, 14, 140, 22);
    ComboBox6 = Make<QComboBox>(this, "ComboBox6", 140, 44, 140, 22);
    ComboBox6->addItem(QStringLiteral("06"));
    ComboBox6->setCurrentIndex(0);
    ComboBox6->setEnabled(false);
    Edit12 = Make<QLineEdit>(this, "Edit12", 140, 74, 140, 22);
    Edit2 = Make<QLineEdit>(this, "Edit2", 140, 104, 140, 22);
    Label2 = MakeCaption(this, "Label2", QStringLiteral("Modbus address"), 14, Edit3);
    Label3 = MakeCaption(this, "Label3", QStringLiteral("Function code"), 44, ComboBox6);
    Label4 = MakeCaption(this, "Label4", QStringLiteral("Register address"), 74, Edit12);
    Label5 = MakeCaption(this, "Label5", QStringLiteral("Data value"), 104, Edit2);
    Label1 = Make<QLabel>(this, "Label1", 16, 140, 268, 22);
    Label1->setText(QStringLiteral("Prompt:"));
    Label1->setVisible(false);
    BitBtn1 = MakeButton(this, "BitBtn1", QStringLiteral("Updata"), 40);
    BitBtn2 = MakeButton(this, "BitBtn2", QStringLiteral("Cancel"), 160);

    for (QWidget* filtered : std::initializer_list<QWidget*>{Edit3, Edit12, Edit2, ComboBox6})
        filtered->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { main_.Guard([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { main_.Guard([this] { BitBtn2Click(); }); });
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised dialog shows it again without opening it anew.
    if (!event->spontaneous())
        main_.Guard([this] { FormShow(); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click into a field, not a move of the keyboard focus, hides the prompt.
        if (watched == Edit3)
            main_.Guard([this] { Edit3Click(); });
        else if (watched == Edit12)
            main_.Guard([this] { Edit12Click(); });
        else if (watched == Edit2)
            main_.Guard([this] { Edit2Click(); });
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    QChar character = TypedCharacter(*static_cast<QKeyEvent*>(event));
    if (character.isNull())
        return QDialog::eventFilter(watched, event);
    if (watched == Edit3)
        Edit3KeyPress(character);
    else if (watched == Edit12)
        Edit12KeyPress(character);
    else if (watched == Edit2)
        Edit2KeyPress(character);
    else if (watched == ComboBox6)
        ComboBox6KeyPress(character);
    else
        return QDialog::eventFilter(watched, event);
    return character.isNull();
}

void TForm2::FormShow()
{
    if (main_.WriteBlank == 1) {
        Edit3->clear();
        Edit12->clear();
        Edit2->clear();
        Edit3->setFocus();
        return;
    }
    Edit3->setText(QString::number(main_.WriteSlave));
    Edit12->setText(QString::number(main_.WriteRegister));
    Edit2->setText(QString::number(main_.WriteValue));
    Edit2->setFocus();
}

void TForm2::Prompt(const QString& text, const QColor& colour)
{
    Label1->setVisible(true);
    SetTextColor(Label1, colour);
    Label1->setText(text);
}

void TForm2::BitBtn1Click()
{
    // One press, one job: a press while the last write is in flight is not taken.
    if (writing_)
        return;
    // Register 0 is accepted, whatever the message's wording says.
    const FieldResult fields = CheckFields({
        {Edit3->text(), 1, 247, QStringLiteral("Modbus addres cannot be empty"),
         QStringLiteral("Modbus address error Please input 1 ~ 247")},
        {Edit12->text(), 0, 250, QStringLiteral("Register address cannot be empty"),
         QStringLiteral("Register address error,Please input 1 ~ 250")},
        {Edit2->text(), std::numeric_limits<int>::min(), 65535, QStringLiteral("Input data cannot be empty"),
         QStringLiteral("Input data error,Please input 0~65535")},
    });
    if (fields.failed >= 0) {
        QLineEdit* const order[] = {Edit3, Edit12, Edit2};
        Prompt(fields.message, LogColour::Red);
        order[fields.failed]->setFocus();
        return;
    }
    main_.WriteSlave = fields.values[0];
    main_.WriteRegister = fields.values[1];
    main_.WriteValue = fields.values[2];
    // No check of the port: the line's answer decides. A negative value (pasted) is
    // refused by the library rather than written as its low 16 bits. The prompt shows
    // the result when the job has ended, if the dialog is still open.
    writing_ = true;
    const int slave = main_.WriteSlave, reg = main_.WriteRegister, value = main_.WriteValue;
    QPointer<TForm2> dialog(this);
    TForm1* main = &main_;
    main_.Line->Run([slave, reg, value](ModbusLine& line) { return line.Write(slave, reg, value); },
                    [dialog, main](LineResult result) {
                        // The line is the main window's and ends with it: no continuation outlives it.
                        main->Statistics.CountManual(result.requests, false, main->HistoryNow());
                        if (!dialog)
                            return;
                        dialog->writing_ = false;
                        if (result.Ok())
                            dialog->Prompt(QStringLiteral("Write Successful"), LogColour::Green);
                        else
                            dialog->Prompt(QStringLiteral("Write failure"), LogColour::Red);
                    });
}

void TForm2::BitBtn2Click()
{
    close();
}

void TForm2::Edit3Click()
{
    Label1->setVisible(false);
}

void TForm2::Edit12Click()
{
    Label1->setVisible(false);
}

void TForm2::Edit2Click()
{
    Label1->setVisible(false);
}

void TForm2::Edit3KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void TForm2::Edit12KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void TForm2::Edit2KeyPress(QChar& Key)
{
    DigitsOnly(Key);
}

void TForm2::ComboBox6KeyPress(QChar& Key)
{
    NoKeys(Key);
}
