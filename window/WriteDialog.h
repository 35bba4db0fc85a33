#pragma once
// The write dialog "Updata": writes one value into one holding register of one slave
// with function 06 on the main window's port. It opens empty or prefilled from the main
// window's WriteBlank, WriteSlave, WriteRegister and WriteValue, checks its three
// fields, and reports every refusal and the write's outcome on its prompt line. The
// main window creates it for each opening and destroys it when it closes
// (TForm1::OpenWriteDialog); tests may also construct it, show it without a modal loop
// and call its handlers.
#include <QColor>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1& main);

    QLabel *Label2, *Label3, *Label4, *Label5;
    QLineEdit* Edit3;
    QComboBox* ComboBox6;
    QLineEdit *Edit12, *Edit2;
    // The prompt line.
    QLabel* Label1;
    QPushButton *BitBtn1, *BitBtn2;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void Edit3Click();
    void Edit12Click();
    void Edit2Click();
    void Edit3KeyPress(QChar& Key);
    void Edit12KeyPress(QChar& Key);
    void Edit2KeyPress(QChar& Key);
    void ComboBox6KeyPress(QChar& Key);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prompt(const QString& text, const QColor& colour);

    TForm1& main_;
    // A write of this dialog is in flight.
    bool writing_ = false;
};
