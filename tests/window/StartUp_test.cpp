// The main window right after start-up: every control's text and state, the boxes at
// their places, the port list, the timers, and where the config file is looked for.
#include "polling/RunTimer.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"

#include "polling/LogColours.h"

#include <QAbstractButton>
#include <QTest>
#include <cmath>

namespace {

// Relative luminance and contrast ratio of two colours, as the web's accessibility
// guidelines define them.
double Luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void windowIsFixed();
    void inactiveLabelsAreReadable();
    void missingConfigIsNamedInTheLog_data();
    void missingConfigIsNamedInTheLog();
    void groupBoxes_data();
    void groupBoxes();
    void controls_data();
    void controls();
    void hiddenForGood();
    void mainButtonsAreBoldBlue();
    void timers();
    void outputArea();
    void labelsNameTheirFields();
    void portList_data();
    void portList();
    void typingIntoLockedListsChangesNothing();
    void configIsReadFromTheWorkingFolder();
    void screenshot();
};

void StartUpTest::windowIsFixed()
{
    Station station;
    station.WriteConfig(ConfigText(""));
    TForm1& form = station.Start();
    QCOMPARE(form.size(), QSize(1018, 672));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.windowTitle(), QStringLiteral("Test station"));
    QVERIFY(station.messages.isEmpty());
    // Nothing to maximise: the buttons are minimise and close.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(form.windowHandle() && !form.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    // Also when the alarm puts it on top and takes it back.
    form.SetTopmost(true);
    form.SetTopmost(false);
    QVERIFY(!form.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.size(), QSize(1018, 672));
}

void StartUpTest::inactiveLabelsAreReadable()
{
    Station station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=A\n"));
    TForm1& form = station.Start();
    const QColor background = form.palette().color(QPalette::Window);
    const QColor grey = form.Label18->palette().color(QPalette::WindowText);
    QCOMPARE(grey, TForm1::InactiveLabelColor());
    const double ratio = Contrast(grey, background);
    qInfo("inactive label %s on %s: %.2f:1", qPrintable(grey.name()), qPrintable(background.name()), ratio);
    QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
    // Still plainly lighter than an active label.
    QVERIFY(Contrast(TForm1::ActiveLabelColor(), background) > 2 * ratio);
}

void StartUpTest::missingConfigIsNamedInTheLog_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("no config file") << false;
    QTest::newRow("config file there") << true;
}

void StartUpTest::missingConfigIsNamedInTheLog()
{
    QFETCH(bool, withFile);
    Station station;
    if (withFile)
        station.WriteConfig(ConfigText(""));
    TForm1& form = station.Start();
    QVERIFY(station.messages.isEmpty());
    if (withFile) {
        QCOMPARE(form.RichEdit1->LineCount(), 0);
        return;
    }
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    QCOMPARE(form.RichEdit1->LineCount(), 2);
    QVERIFY(form.RichEdit1->Line(0).startsWith(QLatin1String("  [")));
    QCOMPARE(form.RichEdit1->Line(1),
             "No configuration file: " + form.ConfigPath + " was not found; the defaults are shown");
    QCOMPARE(form.RichEdit1->LineColour(1), LogColour::Maroon);
    QCOMPARE(QDir(QFileInfo(form.ConfigPath).absolutePath()).canonicalPath(),
             QDir(station.Folder() + "/config").canonicalPath());
}

void StartUpTest::groupBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("visible");
    QTest::newRow("GroupBox3") << "GroupBox3"
                               << "Command List" << QRect(8, 8, 353, 193) << true;
    QTest::newRow("GroupBox5") << "GroupBox5"
                               << "" << QRect(8, 192, 353, 41) << true;
    QTest::newRow("GroupBox6") << "GroupBox6"
                               << "Data Acquisition Setting" << QRect(8, 240, 353, 81) << true;
    QTest::newRow("GroupBox7") << "GroupBox7"
                               << "Alarm Data" << QRect(8, 328, 353, 313) << true;
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "Serial Port Setting" << QRect(368, 8, 641, 89) << true;
    QTest::newRow("GroupBox11") << "GroupBox11"
                                << "" << QRect(368, 104, 641, 49) << true;
    QTest::newRow("GroupBox4") << "GroupBox4"
                               << "" << QRect(369, 160, 641, 129) << false;
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "" << QRect(368, 160, 641, 129) << false;
    QTest::newRow("GroupBox9") << "GroupBox9"
                               << "" << QRect(368, 161, 641, 128) << false;
    QTest::newRow("GroupBox8") << "GroupBox8"
                               << "" << QRect(368, 296, 641, 374) << true;
}

void StartUpTest::groupBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, visible);
    Station station;
    station.WriteConfig(ConfigText(""));
    TForm1& form = station.Start();
    auto* box = form.findChild<QGroupBox*>(name);
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &form);
    QCOMPARE(box->title(), caption);
    QCOMPARE(box->geometry(), place);
    QCOMPARE(box->isVisible(), visible);
}

// text: the control's text ("-" for none to compare); state: "on" or "off".
void StartUpTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    const auto row = [](const char* name, const char* box, const QString& text, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(box) << text << enabled;
    };
    // The settings come from the file written by ConfigText.
    row("ComboBox1", "GroupBox1", "COM3", true);
    row("ComboBox2", "GroupBox1", "9600", false);
    row("ComboBox3", "GroupBox1", "8", false);
    row("ComboBox4", "GroupBox1", "none", false);
    row("ComboBox5", "GroupBox1", "1", false);
    row("BitBtn3", "GroupBox1", "Open serial port", true);
    row("RadioButton3", "GroupBox11", "Local read", true);
    row("RadioButton4", "GroupBox11", "Upload server ", true);
    row("RadioButton5", "GroupBox11", "User-defined read", true);
    row("Edit4", "GroupBox4", "1", true);
    row("Edit9", "GroupBox4", "1", true);
    row("Edit11", "GroupBox4", "24", true);
    row("Label26", "GroupBox4", "\"0\"means running all the time", true);
    row("BitBtn2", "GroupBox4", "Start", false);
    row("BitBtn4", "GroupBox4", "Stop", false);
    row("Edit12", "GroupBox2", "1", true);
    row("ComboBox6", "GroupBox2", "03", true);
    row("Edit2", "GroupBox2", "0", true);
    row("Edit3", "GroupBox2", "20", true);
    row("BitBtn1", "GroupBox2", "User-defined read", false);
    row("BitBtn6", "GroupBox2", "Updata", false);
    row("CheckBox1", "GroupBox9", "Cloud service", true);
    row("Edit13", "GroupBox9", "127.0.0.1", true);
    row("Edit14", "GroupBox9", "3003", true);
    row("Button1", "GroupBox9", "Connect", true);
    row("Button3", "GroupBox9", "Disconnect", false);
    row("label27", "GroupBox9", "The server is not connected", true);
    row("BitBtn5", "GroupBox3", "Select file", true);
    row("BitBtn9", "GroupBox3", "Add", true);
    row("BitBtn10", "GroupBox3", "Updata", false);
    row("BitBtn11", "GroupBox3", "Delete", false);
    row("Edit1", "GroupBox5", "", false);
    row("Edit5", "GroupBox6", "", false);
    row("Edit6", "GroupBox6", "", false);
    row("Edit7", "GroupBox6", "", false);
    row("RadioButton1", "GroupBox7", "Custom alarm setting", false);
    row("RadioButton2", "GroupBox7", "Read alarm remotely", false);
    row("ComboBox8", "GroupBox7", "", false);
    row("ComboBox9", "GroupBox7", "", false);
    for (const char* edit : {"Edit8", "Edit10", "Edit20", "Edit21", "Edit22", "Edit23"})
        row(edit, "GroupBox7", "", false);
    row("BitBtn12", "Form1", "Save", false);
    row("Label24", "Form1", "Version:V3.02", true);
}

void StartUpTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    Station station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=A\nalarm_mode=0\n"));
    TForm1& form = station.Start();
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget()->objectName(), box);
    QCOMPARE(widget->isEnabled(), enabled);
    QString shown;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        shown = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        shown = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown = button->text();
        QVERIFY2(!button->isChecked(), "nothing is selected or ticked at start");
    } else if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    QCOMPARE(shown, text);
}

void StartUpTest::hiddenForGood()
{
    Station station;
    TForm1& form = station.Start();
    for (QWidget* widget : std::initializer_list<QWidget*>{form.Label29, form.Edit16, form.Button2})
        QVERIFY(widget->isHidden());
    QCOMPARE(form.Label29->text(), QStringLiteral("COMMAND"));
    QCOMPARE(form.Edit16->text(), QStringLiteral("Edit16"));
    QCOMPARE(form.Button2->text(), QStringLiteral("SEND"));
}

void StartUpTest::mainButtonsAreBoldBlue()
{
    Station station;
    TForm1& form = station.Start();
    for (QPushButton* button :
         {form.BitBtn3, form.BitBtn2, form.BitBtn4, form.BitBtn1, form.BitBtn6, form.Button1, form.Button3}) {
        QVERIFY2(button->font().bold(), qPrintable(button->objectName()));
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
        QVERIFY(button->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::blue));
    }
    QVERIFY(!form.BitBtn5->font().bold());
    QCOMPARE(form.Label26->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x00));
    QCOMPARE(form.label27->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
    for (QLabel* label : {form.Label18, form.Label19, form.Label20, form.Label21, form.Label22, form.Label23,
                          form.Label37, form.Label38})
        QCOMPARE(label->palette().color(QPalette::WindowText), TForm1::InactiveLabelColor());
}

void StartUpTest::timers()
{
    Station station;
    TForm1& form = station.Start();
    struct Expected {
        QTimer* timer;
        int interval;
        bool active;
    };
    for (const Expected& e :
         {Expected{form.Timer1, 300, false}, Expected{form.Timer2, 5000, false}, Expected{form.Timer3, 1000, false},
          Expected{form.Timer4, 0, false}, Expected{form.Timer5, 5000, false}, Expected{form.Timer6, 86400000, true}}) {
        QCOMPARE(e.timer->interval(), e.interval);
        QCOMPARE(e.timer->isActive(), e.active);
    }
    QVERIFY(!form.PortOpen);
    QVERIFY(!form.Running);
    QCOMPARE(form.SelectedNode, quint16(0));
}

void StartUpTest::outputArea()
{
    Station station;
    station.WriteConfig(ConfigText(""));
    TForm1& form = station.Start();
    QCOMPARE(form.RichEdit1->geometry(), QRect(8, 8, 625, 361));
    QCOMPARE(form.ListBox1->geometry(), QRect(8, 8, 625, 361));
    QVERIFY(form.RichEdit1->isVisible());
    QVERIFY(form.ListBox1->isVisible());
    // The list lies in front of the log.
    const QObjectList& children = form.GroupBox8->children();
    QVERIFY(children.indexOf(form.ListBox1) > children.indexOf(form.RichEdit1));
    QVERIFY(form.RichEdit1->toPlainText().isEmpty());
    QCOMPARE(form.ListBox1->count(), 0);
    // The log takes no typing: only the station writes it.
    form.RichEdit1->setFocus();
    QTest::keyClicks(form.RichEdit1, QStringLiteral("typed"));
    QVERIFY(form.RichEdit1->toPlainText().isEmpty());
    QCOMPARE(form.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void StartUpTest::labelsNameTheirFields()
{
    Station station;
    TForm1& form = station.Start();
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    int withBuddy = 0;
    for (QLabel* label : labels) {
        if (label == form.Label24 || label == form.Label26 || label == form.label27)
            continue;
        QVERIFY2(label->buddy(), qPrintable(label->objectName() + " has no field"));
        ++withBuddy;
    }
    QCOMPARE(form.Label18->buddy(), form.ComboBox8);
    QCOMPARE(form.Label38->buddy(), form.Edit23);
    QCOMPARE(form.Label11->text(), QStringLiteral("Custom name"));
    QVERIFY(withBuddy > 20);
}

void StartUpTest::portList_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no ports, no file") << QStringList() << QByteArray() << QStringList() << "COM1";
    QTest::newRow("no ports, port from the file") << QStringList() << ConfigText("") << QStringList() << "COM3";
    QTest::newRow("case-independent order")
        << QStringList{"COM2", "com10", "COM1", "ttyUSB0", "COM10a"} << ConfigText("")
        << QStringList{"COM1", "com10", "COM10a", "COM2", "ttyUSB0"} << "COM3";
    QTest::newRow("file names a listed port")
        << QStringList{"ttyS1", "COM3"} << ConfigText("") << QStringList{"COM3", "ttyS1"} << "COM3";
}

void StartUpTest::portList()
{
    QFETCH(QStringList, system);
    QFETCH(QByteArray, config);
    QFETCH(QStringList, items);
    QFETCH(QString, shown);
    Station station;
    if (!config.isNull())
        station.WriteConfig(config);
    station.serialPorts = system;
    TForm1& form = station.Start();
    QStringList listed;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        listed.append(form.ComboBox1->itemText(i));
    QCOMPARE(listed, items);
    QCOMPARE(form.ComboBox1->currentText(), shown);
}

void StartUpTest::typingIntoLockedListsChangesNothing()
{
    Station station;
    station.serialPorts = {"COM1", "COM3", "COM4"};
    station.WriteConfig(ConfigText(""));
    TForm1& form = station.Start();
    form.ComboBox1->setFocus();
    QTest::keyClicks(form.ComboBox1, "COM9x");
    QTest::keyClicks(form.ComboBox1->lineEdit(), "4");
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("COM3"));
    // A choice from the list does change it.
    form.ComboBox1->setCurrentIndex(2);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("COM4"));
    for (QComboBox* fixed : {form.ComboBox2, form.ComboBox3, form.ComboBox4, form.ComboBox5}) {
        QVERIFY(!fixed->isEnabled());
        QVERIFY(fixed->lineEdit()->isReadOnly());
    }
}

void StartUpTest::configIsReadFromTheWorkingFolder()
{
    Station station;
    station.WriteConfig(ConfigText("[a]\nnode_name=First\n[b]\nnode_name=Second\n", "Working folder"));
    TForm1& form = station.Start();
    QCOMPARE(QDir(form.ConfigPath).canonicalPath(), QDir(station.ConfigPath()).canonicalPath());
    QVERIFY(QDir::currentPath() != QCoreApplication::applicationDirPath());
    QCOMPARE(form.windowTitle(), QStringLiteral("Working folder"));
    QCOMPARE(form.CheckListBox1->count(), 2);
    QCOMPARE(form.CheckListBox1->item(1)->text(), QStringLiteral("Second"));
}

// Leaves a picture of the main window after start-up in the build folder.
void StartUpTest::screenshot()
{
    Station station;
    QFile sample(QStringLiteral(STATION_SOURCE_DIR "/demo/config.ini"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    station.WriteConfig(sample.readAll());
    station.serialPorts = {"ttyS0", "ttyUSB0"};
    TForm1& form = station.Start();
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/main-window.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(form.grab().save(path));
}

QTEST_MAIN(StartUpTest)
#include "StartUp_test.moc"
