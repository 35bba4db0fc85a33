#pragma once
// The write dialog "Updata": writes one value into one holding register of one slave
// with function 06 on the station's line; with another type chosen, an engineering value
// of that type (06, 16 for the registers of a wide value, 05 for a coil). It opens empty or prefilled from its
// WriteTarget, checks its three fields, and reports every refusal and the write's
// outcome on its prompt line. The manual panel creates it for each opening and destroys
// it when it closes (ManualPanel::OpenWriteDialog); tests may also construct it, show it
// without a modal loop and call its handlers.
#include "manual/WriteRequest.h"

#include <QColor>
#include <QDialog>
#include <QPointer>

class QComboBox;
struct LineResult;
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
    // The type chosen (u16: today's 16-bit write) and, for another type, the value's text
    // (empty: `value`).
    WriteType type;
    QString valueText;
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
    QLabel *typeLabel, *scaleLabel;
    // The type, its word order (only for wide types), the scale and offset of the value.
    QComboBox *typeBox, *orderBox;
    QLineEdit *scaleEdit, *offsetEdit;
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
    // The type chosen: the function shown and the fields that apply follow it.
    void TypeChosen();
    // The type, order, scale and offset as the fields show them.
    WriteType ChosenType() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prompt(const QString& text, const QColor& colour);
    void WriteTyped();
    // The prompt for a write's result, if the dialog is still open.
    static void ShowResult(const QPointer<WriteDialog>& dialog, const LineResult& result);

    Station& station_;
    Dialogs& dialogs_;
    WriteTarget& target_;
    // A write of this dialog is in flight.
    bool writing_ = false;
};
