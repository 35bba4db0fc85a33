#pragma once
// The write dialog "Updata": writes one value into one holding register of one slave
// with function 06 on the station's line. It opens empty or prefilled from its
// WriteTarget, checks its three fields, and reports every refusal and the write's
// outcome on its prompt line. The manual panel creates it for each opening and destroys
// it when it closes (ManualPanel::OpenWriteDialog); tests may also construct it, show it
// without a modal loop and call its handlers.
#include <QColor>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Dialogs;
class Station;

// What the dialog opens with: empty fields (blank), or the slave, register and value
// given. A write's numbers are stored back.
struct WriteTarget {
    bool blank = false;
    int slave = 0;
    int reg = 0;
    int value = 0;
};

class WriteDialog : public QDialog {
    Q_OBJECT
public:
    // A dialog of the main window, the owner of `dialogs`.
    WriteDialog(Station& station, Dialogs& dialogs, WriteTarget& target);

    QLabel *slaveLabel, *functionLabel, *registerLabel, *valueLabel;
    QLineEdit* slaveEdit;
    QComboBox* functionBox;
    QLineEdit *registerEdit, *valueEdit;
    // The prompt line.
    QLabel* promptLabel;
    QPushButton *writeButton, *cancelButton;

    void DialogShown();
    void WriteClicked();
    void CancelClicked();
    void SlaveEditClicked();
    void RegisterEditClicked();
    void ValueEditClicked();
    void SlaveEditKeyPress(QChar& Key);
    void RegisterEditKeyPress(QChar& Key);
    void ValueEditKeyPress(QChar& Key);
    void FunctionBoxKeyPress(QChar& Key);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prompt(const QString& text, const QColor& colour);

    Station& station_;
    Dialogs& dialogs_;
    WriteTarget& target_;
    // A write of this dialog is in flight.
    bool writing_ = false;
};
