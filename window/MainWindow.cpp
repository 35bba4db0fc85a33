#include "window/MainWindow.h"

#include "base/StationError.h"
#include "history/HistoryStore.h"
#include "link/LineThread.h"
#include "link/SerialReceiver.h"
#include "polling/Readings.h"
#include "polling/RunTimer.h"
#include "publish/MqttPublisher.h"
#include "window/LogView.h"
#include "window/MakeControl.h"
#include "window/NodeListBox.h"
#include "window/PortBox.h"
#include "window/StationWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

QGroupBox* MakeBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* box = Make<QGroupBox>(parent, name, x, y, w, h);
    box->setTitle(caption);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                  QWidget* buddy = nullptr)
{
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(caption);
    return button;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, bool editable, int x, int y, int w,
                     int h)
{
    auto* combo = Make<QComboBox>(parent, name, x, y, w, h);
    combo->setEditable(editable);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    return combo;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
    edit->setText(text);
    return edit;
}

// A drop-down whose text may come from the file: it shows any text, but the operator
// can only choose from its list.
QComboBox* MakeChoiceCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text, int x,
                           int y, int w, int h)
{
    auto* combo = MakeCombo(parent, name, items, true, x, y, w, h);
    combo->lineEdit()->setReadOnly(true);
    SetComboText(combo, text);
    return combo;
}

void MainAction(QPushButton* button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // Blue while enabled; a disabled button keeps the style's grey.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::blue);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::blue);
    button->setPalette(palette);
}

} // namespace

void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void SetComboText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable())
        combo->setEditText(text);
}

void Deselect(QRadioButton* button)
{
    const QSignalBlocker blocker(button);
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

void DigitsOnly(QChar& Key)
{
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)))
        Key = QChar();
}

void NoKeys(QChar& Key)
{
    Key = QChar();
}

QChar TypedCharacter(const QKeyEvent& key)
{
    // Only typed characters are filtered; navigation keys and shortcuts such as paste
    // pass, so text can still arrive by paste. Ctrl with Alt is AltGr on Windows, which
    // types characters.
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool shortcut = (modifiers & Qt::MetaModifier)
        || ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier));
    if (key.text().size() != 1 || shortcut)
        return QChar();
    const QChar character = key.text().at(0);
    if (!character.isPrint() && character != QChar(8))
        return QChar();
    return character;
}

QColor TForm1::ActiveLabelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor TForm1::InactiveLabelColor()
{
    // Light enough to read as greyed out beside the black of an active label, dark
    // enough to stay readable on the window's background (about 3.5:1 on its E3 grey).
    return QColor(0x76, 0x76, 0x76);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    Line = std::make_unique<LineThread>();
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1()
{
    // The job in flight ends and the line is closed and released before anything else goes.
    Line.reset();
}

void TForm1::CreateControls()
{
    setFixedSize(1018, 672);
    // A single border that does not size: no maximise button either.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xE3, 0xE3, 0xE3));
    setPalette(background);
    setAutoFillBackground(true);

    // Command List: the node list and its buttons.
    GroupBox3 = MakeBox(this, "GroupBox3", QStringLiteral("Command List"), 8, 8, 353, 193);
    CheckListBox1 = Make<TCheckListBox>(GroupBox3, "CheckListBox1", 8, 18, 250, 166);
    BitBtn5 = MakeButton(GroupBox3, "BitBtn5", QStringLiteral("Select file"), 266, 20, 79, 30);
    BitBtn9 = MakeButton(GroupBox3, "BitBtn9", QStringLiteral("Add"), 266, 60, 79, 30);
    BitBtn10 = MakeButton(GroupBox3, "BitBtn10", QStringLiteral("Updata"), 266, 100, 79, 30);
    BitBtn11 = MakeButton(GroupBox3, "BitBtn11", QStringLiteral("Delete"), 266, 140, 79, 30);
    BitBtn10->setEnabled(false);
    BitBtn11->setEnabled(false);

    // Node editor.
    GroupBox5 = MakeBox(this, "GroupBox5", QString(), 8, 192, 353, 41);
    Edit1 = MakeEdit(GroupBox5, "Edit1", QString(), 120, 11, 222, 22);
    Label11 = MakeLabel(GroupBox5, "Label11", QStringLiteral("Custom name"), 10, 13, 105, 18, Edit1);

    GroupBox6 = MakeBox(this, "GroupBox6", QStringLiteral("Data Acquisition Setting"), 8, 240, 353, 81);
    Edit5 = MakeEdit(GroupBox6, "Edit5", QString(), 10, 46, 100, 22);
    Edit6 = MakeEdit(GroupBox6, "Edit6", QString(), 126, 46, 100, 22);
    Edit7 = MakeEdit(GroupBox6, "Edit7", QString(), 242, 46, 100, 22);
    Label12 = MakeLabel(GroupBox6, "Label12", QStringLiteral("Modbus address"), 10, 24, 110, 18, Edit5);
    Label15 = MakeLabel(GroupBox6, "Label15", QStringLiteral("Function code"), 126, 24, 110, 18, Edit6);
    Label17 = MakeLabel(GroupBox6, "Label17", QStringLiteral("Register address"), 242, 24, 110, 18, Edit7);

    GroupBox7 = MakeBox(this, "GroupBox7", QStringLiteral("Alarm Data"), 8, 328, 353, 313);
    const int labelX = 22, labelW = 222, fieldX = 248, fieldW = 95, fieldH = 22;
    RadioButton1 = Make<QRadioButton>(GroupBox7, "RadioButton1", 10, 20, 300, 20);
    RadioButton1->setText(QStringLiteral("Custom alarm setting"));
    ComboBox8 = MakeCombo(GroupBox7, "ComboBox8", {QStringLiteral("NO/NC"), QStringLiteral("Analog")}, false, fieldX,
                          46, fieldW, fieldH);
    ComboBox9 = MakeCombo(GroupBox7, "ComboBox9", {QStringLiteral("NC Alarm"), QStringLiteral("NO Alarm")}, false,
                          fieldX, 74, fieldW, fieldH);
    Edit8 = MakeEdit(GroupBox7, "Edit8", QString(), fieldX, 102, fieldW, fieldH);
    Edit10 = MakeEdit(GroupBox7, "Edit10", QString(), fieldX, 130, fieldW, fieldH);
    Label18 = MakeLabel(GroupBox7, "Label18", QStringLiteral("Date type"), labelX, 48, labelW, 18, ComboBox8);
    Label19 = MakeLabel(GroupBox7, "Label19", QStringLiteral("NO/NC alarm type"), labelX, 76, labelW, 18, ComboBox9);
    Label20 = MakeLabel(GroupBox7, "Label20", QStringLiteral("Lower limit of analog alarm"), labelX, 104, labelW, 18,
                        Edit8);
    Label21 = MakeLabel(GroupBox7, "Label21", QStringLiteral("Upper limit of analog alarm"), labelX, 132, labelW, 18,
                        Edit10);
    RadioButton2 = Make<QRadioButton>(GroupBox7, "RadioButton2", 10, 164, 300, 20);
    RadioButton2->setText(QStringLiteral("Read alarm remotely"));
    Edit20 = MakeEdit(GroupBox7, "Edit20", QString(), fieldX, 190, fieldW, fieldH);
    Edit21 = MakeEdit(GroupBox7, "Edit21", QString(), fieldX, 218, fieldW, fieldH);
    Edit22 = MakeEdit(GroupBox7, "Edit22", QString(), fieldX, 246, fieldW, fieldH);
    Edit23 = MakeEdit(GroupBox7, "Edit23", QString(), fieldX, 274, fieldW, fieldH);
    Label22 = MakeLabel(GroupBox7, "Label22", QStringLiteral("Date type_Register address"), labelX, 192, labelW, 18,
                        Edit20);
    Label23 = MakeLabel(GroupBox7, "Label23", QStringLiteral("NO/NC alarm type_Register address"), labelX, 220, labelW,
                        18, Edit21);
    Label37 = MakeLabel(GroupBox7, "Label37", QStringLiteral("Lower limit of analog alarm_Register address"), labelX,
                        248, labelW, 18, Edit22);
    Label38 = MakeLabel(GroupBox7, "Label38", QStringLiteral("Upper limit of analog alarm_Register address"), labelX,
                        276, labelW, 18, Edit23);
    for (QLabel* label : {Label37, Label38}) {
        QFont smaller = label->font();
        smaller.setPixelSize(11);
        label->setFont(smaller);
    }

    BitBtn12 = MakeButton(this, "BitBtn12", QStringLiteral("Save"), 280, 644, 75, 25);
    BitBtn12->setEnabled(false);
    Label24 = MakeLabel(this, "Label24", QStringLiteral("Version:V3.02"), 7, 649, 150, 18);

    // Serial Port Setting.
    GroupBox1 = MakeBox(this, "GroupBox1", QStringLiteral("Serial Port Setting"), 368, 8, 641, 89);
    auto* portBox = Make<PortBox>(GroupBox1, "ComboBox1", 12, 48, 110, 24);
    portBox->setEditable(true);
    portBox->lineEdit()->setReadOnly(true);
    SetComboText(portBox, QStringLiteral("COM2"));
    // An adapter plugged in after start-up is in the list the next time it opens.
    portBox->aboutToOpen = [this] { ListSerialPorts(ComboBox1); };
    ComboBox1 = portBox;
    ComboBox2 = MakeChoiceCombo(GroupBox1, "ComboBox2",
                                {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                                 QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")},
                                QStringLiteral("19200"), 134, 48, 90, 24);
    ComboBox3 = MakeChoiceCombo(GroupBox1, "ComboBox3", {QStringLiteral("7"), QStringLiteral("8")}, QStringLiteral("8"),
                                236, 48, 80, 24);
    ComboBox4 = MakeChoiceCombo(GroupBox1, "ComboBox4",
                                {QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")},
                                QStringLiteral("none"), 328, 48, 90, 24);
    ComboBox5 = MakeChoiceCombo(GroupBox1, "ComboBox5", {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("1"),
                                430, 48, 80, 24);
    for (QComboBox* fixed : {ComboBox2, ComboBox3, ComboBox4, ComboBox5})
        fixed->setEnabled(false);
    Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("Serial port No."), 12, 26, 110, 18, ComboBox1);
    Label2 = MakeLabel(GroupBox1, "Label2", QStringLiteral("Baud rate"), 134, 26, 90, 18, ComboBox2);
    Label3 = MakeLabel(GroupBox1, "Label3", QStringLiteral("Data bits"), 236, 26, 80, 18, ComboBox3);
    Label4 = MakeLabel(GroupBox1, "Label4", QStringLiteral("Parity"), 328, 26, 90, 18, ComboBox4);
    Label5 = MakeLabel(GroupBox1, "Label5", QStringLiteral("Stop bits"), 430, 26, 80, 18, ComboBox5);
    BitBtn3 = MakeButton(GroupBox1, "BitBtn3", QStringLiteral("Open serial port"), 520, 40, 112, 34);

    // The three modes.
    GroupBox11 = MakeBox(this, "GroupBox11", QString(), 368, 104, 641, 49);
    RadioButton3 = Make<QRadioButton>(GroupBox11, "RadioButton3", 40, 14, 160, 22);
    RadioButton3->setText(QStringLiteral("Local read"));
    RadioButton4 = Make<QRadioButton>(GroupBox11, "RadioButton4", 250, 14, 160, 22);
    RadioButton4->setText(QStringLiteral("Upload server "));
    RadioButton5 = Make<QRadioButton>(GroupBox11, "RadioButton5", 460, 14, 160, 22);
    RadioButton5->setText(QStringLiteral("User-defined read"));

    // Run settings.
    GroupBox4 = MakeBox(this, "GroupBox4", QString(), 369, 160, 641, 129);
    Edit4 = MakeEdit(GroupBox4, "Edit4", QStringLiteral("1"), 250, 16, 80, 22);
    Edit9 = MakeEdit(GroupBox4, "Edit9", QStringLiteral("1"), 250, 50, 80, 22);
    Edit11 = MakeEdit(GroupBox4, "Edit11", QStringLiteral("24"), 250, 84, 80, 22);
    Label6 = MakeLabel(GroupBox4, "Label6", QStringLiteral("Running interval of a single node (s)"), 12, 18, 232, 18,
                       Edit4);
    Label7 = MakeLabel(GroupBox4, "Label7", QStringLiteral("Running interval of batch nodes (s)"), 12, 52, 232, 18,
                       Edit9);
    Label8 = MakeLabel(GroupBox4, "Label8", QStringLiteral("Total run time (h)"), 12, 86, 232, 18, Edit11);
    Label26 = MakeLabel(GroupBox4, "Label26", QStringLiteral("\"0\"means running all the time"), 340, 86, 200, 18);
    SetTextColor(Label26, QColor(0x80, 0x80, 0x00));
    BitBtn2 = MakeButton(GroupBox4, "BitBtn2", QStringLiteral("Start"), 400, 16, 100, 32);
    BitBtn4 = MakeButton(GroupBox4, "BitBtn4", QStringLiteral("Stop"), 520, 16, 100, 32);
    BitBtn2->setEnabled(false);
    BitBtn4->setEnabled(false);
    GroupBox4->setVisible(false);

    // User-defined read.
    GroupBox2 = MakeBox(this, "GroupBox2", QString(), 368, 160, 641, 129);
    Edit12 = MakeEdit(GroupBox2, "Edit12", QStringLiteral("1"), 170, 14, 90, 22);
    ComboBox6 = MakeCombo(GroupBox2, "ComboBox6", {QStringLiteral("03"), QStringLiteral("04")}, true, 170, 46, 90, 22);
    SetComboText(ComboBox6, QStringLiteral("03"));
    Edit2 = MakeEdit(GroupBox2, "Edit2", QStringLiteral("0"), 470, 14, 90, 22);
    Edit3 = MakeEdit(GroupBox2, "Edit3", QStringLiteral("20"), 470, 46, 90, 22);
    Label9 = MakeLabel(GroupBox2, "Label9", QStringLiteral("Modbus address"), 12, 16, 150, 18, Edit12);
    Label10 = MakeLabel(GroupBox2, "Label10", QStringLiteral("Function code"), 12, 48, 150, 18, ComboBox6);
    Label13 = MakeLabel(GroupBox2, "Label13", QStringLiteral("Register start address"), 300, 16, 160, 18, Edit2);
    Label14 = MakeLabel(GroupBox2, "Label14", QStringLiteral("Register quantity"), 300, 48, 160, 18, Edit3);
    BitBtn1 = MakeButton(GroupBox2, "BitBtn1", QStringLiteral("User-defined read"), 170, 84, 150, 32);
    BitBtn6 = MakeButton(GroupBox2, "BitBtn6", QStringLiteral("Updata"), 360, 84, 120, 32);
    BitBtn1->setEnabled(false);
    BitBtn6->setEnabled(false);
    GroupBox2->setVisible(false);

    // Server link.
    GroupBox9 = MakeBox(this, "GroupBox9", QString(), 368, 161, 641, 128);
    CheckBox1 = Make<QCheckBox>(GroupBox9, "CheckBox1", 12, 12, 160, 22);
    CheckBox1->setText(QStringLiteral("Cloud service"));
    Edit13 = MakeEdit(GroupBox9, "Edit13", QStringLiteral("localhost"), 100, 44, 180, 22);
    Edit14 = MakeEdit(GroupBox9, "Edit14", QStringLiteral("3003"), 360, 44, 80, 22);
    Label16 = MakeLabel(GroupBox9, "Label16", QStringLiteral("Cloud server"), 12, 46, 86, 18, Edit13);
    Label25 = MakeLabel(GroupBox9, "Label25", QStringLiteral("Port No."), 298, 46, 60, 18, Edit14);
    Button1 = MakeButton(GroupBox9, "Button1", QStringLiteral("Connect"), 460, 38, 80, 32);
    Button3 = MakeButton(GroupBox9, "Button3", QStringLiteral("Disconnect"), 550, 38, 80, 32);
    Button3->setEnabled(false);
    label27 = MakeLabel(GroupBox9, "label27", QStringLiteral("The server is not connected"), 12, 92, 400, 20);
    SetTextColor(label27, QColor(0x80, 0x00, 0x00));
    Edit16 = MakeEdit(GroupBox9, "Edit16", QStringLiteral("Edit16"), 100, 76, 180, 22);
    Label29 = MakeLabel(GroupBox9, "Label29", QStringLiteral("COMMAND"), 12, 78, 86, 18, Edit16);
    Button2 = MakeButton(GroupBox9, "Button2", QStringLiteral("SEND"), 298, 72, 60, 28);
    for (QWidget* unused : std::initializer_list<QWidget*>{Label29, Edit16, Button2})
        unused->setVisible(false);
    GroupBox9->setVisible(false);

    // Output area: the event log and, in front of it, the block-read list.
    GroupBox8 = MakeBox(this, "GroupBox8", QString(), 368, 296, 641, 374);
    RichEdit1 = Make<TRichEdit>(GroupBox8, "RichEdit1", 8, 8, 625, 361);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont logFont(QStringLiteral("Arial"));
    logFont.setPixelSize(12);
    RichEdit1->setFont(logFont);
    ListBox1 = Make<QListWidget>(GroupBox8, "ListBox1", 8, 8, 625, 361);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(14);
    ListBox1->setFont(listFont);
    ListBox1->setUniformItemSizes(true);
    ListBox1->raise();

    for (QPushButton* button : {BitBtn3, BitBtn2, BitBtn4, BitBtn1, BitBtn6, Button1, Button3})
        MainAction(button);

    // Components without a window.
    auto makeTimer = [this](const char* name, int interval) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(interval);
        return timer;
    };
    auto makeRunTimer = [this](const char* name, quint32 interval) {
        auto* timer = new RunTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(int(interval));
        return timer;
    };
    Timer1 = makeTimer("Timer1", 300);
    // The run's pace is measured against this tick.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer2 = makeRunTimer("Timer2", 5000);
    Timer3 = makeRunTimer("Timer3", 1000);
    Timer4 = makeRunTimer("Timer4", 0);
    Timer5 = makeTimer("Timer5", 5000);
    Timer6 = makeTimer("Timer6", 86400000);
    Timer6->start();

    Comm1 = new TComm(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
}

void TForm1::AddKeyFilter(QWidget* widget, void (TForm1::*handler)(QChar&))
{
    widget->installEventFilter(this);
    keyFilters_.emplace_back(widget, handler);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
        combo->lineEdit()->installEventFilter(this);
        keyFilters_.emplace_back(combo->lineEdit(), handler);
    }
}

void TForm1::ConnectHandlers()
{
    // A radio button's handler runs when the operator selects it, not when it is
    // deselected or selected again.
    auto onSelect = [this](QRadioButton* button, void (TForm1::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                Guard([this, handler] { (this->*handler)(); });
        });
    };
    onSelect(RadioButton3, &TForm1::RadioButton3Click);
    onSelect(RadioButton4, &TForm1::RadioButton4Click);
    onSelect(RadioButton5, &TForm1::RadioButton5Click);
    Bind(RadioButton1, &QRadioButton::clicked, &TForm1::RadioButton1Click);
    Bind(RadioButton2, &QRadioButton::clicked, &TForm1::RadioButton2Click);
    Bind(ComboBox8, &QComboBox::activated, &TForm1::ComboBox8Change);

    Bind(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
    Bind(BitBtn5, &QPushButton::clicked, &TForm1::BitBtn5Click);
    Bind(BitBtn9, &QPushButton::clicked, &TForm1::BitBtn9Click);
    Bind(BitBtn10, &QPushButton::clicked, &TForm1::BitBtn10Click);
    Bind(BitBtn11, &QPushButton::clicked, &TForm1::BitBtn11Click);
    Bind(BitBtn12, &QPushButton::clicked, &TForm1::BitBtn12Click);
    Bind(CheckListBox1, &TCheckListBox::Click, &TForm1::CheckListBox1Click);
    Bind(CheckListBox1, &TCheckListBox::ClickCheck, &TForm1::CheckListBox1ClickCheck);
    Bind(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    Bind(BitBtn4, &QPushButton::clicked, &TForm1::BitBtn4Click);
    Bind(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    Bind(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    Bind(Timer3, &QTimer::timeout, &TForm1::Timer3Timer);
    Bind(Timer4, &QTimer::timeout, &TForm1::Timer4Timer);
    Bind(Timer6, &QTimer::timeout, &TForm1::Timer6Timer);

    AddKeyFilter(ComboBox1, &TForm1::ComboBox1KeyPress);
    AddKeyFilter(ComboBox8, &TForm1::ComboBox8KeyPress);
    AddKeyFilter(ComboBox9, &TForm1::ComboBox9KeyPress);
    AddKeyFilter(Edit5, &TForm1::Edit5KeyPress);
    AddKeyFilter(Edit6, &TForm1::Edit6KeyPress);
    AddKeyFilter(Edit7, &TForm1::Edit7KeyPress);
    AddKeyFilter(Edit8, &TForm1::Edit8KeyPress);
    AddKeyFilter(Edit10, &TForm1::Edit10KeyPress);
    AddKeyFilter(Edit20, &TForm1::Edit20KeyPress);
    AddKeyFilter(Edit21, &TForm1::Edit21KeyPress);
    AddKeyFilter(Edit22, &TForm1::Edit22KeyPress);
    AddKeyFilter(Edit23, &TForm1::Edit23KeyPress);
    AddKeyFilter(Edit4, &TForm1::Edit4KeyPress);
    AddKeyFilter(Edit9, &TForm1::Edit9KeyPress);
    AddKeyFilter(Edit11, &TForm1::Edit11KeyPress);
    ConnectManualHandlers();
    SetUpServerUpload();
    ConnectHistoryHandlers();
    ConnectReadings();
    ConnectStatisticsHandlers();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    QChar character = TypedCharacter(*static_cast<QKeyEvent*>(event));
    if (character.isNull())
        return QWidget::eventFilter(watched, event);
    for (const auto& [widget, handler] : keyFilters_) {
        if (widget == watched) {
            (this->*handler)(character);
            return character.isNull();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        Guard([this] { FormShow(); });
    }
}

void TForm1::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const StationError& error) {
        ShowMessage(error.Message());
        if (!error.Reason().isEmpty())
            LogReason(error.Reason());
    } catch (const std::exception& error) {
        ShowMessage(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Unexpected error"));
    }
}

void TForm1::ShowMessage(const QString& text)
{
    if (seams.message) {
        seams.message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    RunModal(box, seams.modal);
}

bool TForm1::Confirm(const QString& title, const QString& text)
{
    if (seams.confirm)
        return seams.confirm(title, text);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::Cancel, this);
    RunModal(box, seams.modal);
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

QString TForm1::ChooseFile(const OpenDialogRequest& request)
{
    if (seams.openFile)
        return seams.openFile(request);
    // The filter comes as "label|pattern".
    const QStringList filter = request.filter.split(QLatin1Char('|'));
    QFileDialog dialog(this, request.title, request.initialDir,
                       filter.size() == 2 ? QStringLiteral("%1 (%2)").arg(filter[0], filter[1]) : request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setSizeGripEnabled(true);
    RunModal(dialog, seams.modal);
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}
