#pragma once
// The write dialog "Updata": writes one value into one holding register of one slave
// with function 06 on the main window's port. It opens empty or prefilled from the main
// window's WriteBlank, WriteSlave, WriteRegister and WriteValue, checks its three
// fields, and reports every refusal and the write's outcome on its prompt line. The
// main window creates it for each opening and destroys it when it closes
// (MainWindow::OpenWriteDialog); tests may also construct it, show it without a modal loop
// and call its handlers.
#include <QColor>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MainWindow;

class WriteDialog : public QDialog {
    Q_OBJECT
public:
    explicit WriteDialog(MainWindow& main);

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

    MainWindow& main_;
    // A write of this dialog is in flight.
    bool writing_ = false;
};
