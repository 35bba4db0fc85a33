#pragma once
// "User-defined read": the station reads a run of registers of one slave, which the
// output area lists; "Updata" opens the write dialog empty, a double-click on a listed
// line opens it for that line's register. The buttons follow the port and the run.
#include "station/Station.h"
#include "manual/BlockListing.h"
#include "window/WriteDialog.h"

#include <QGroupBox>
#include <QStringList>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ManualPanel : public QGroupBox {
    Q_OBJECT
public:
    ManualPanel(Station& station, Dialogs& dialogs, QWidget* parent);

    QLabel *readSlaveLabel, *readFunctionLabel, *readStartLabel, *readQuantityLabel;
    QLineEdit *readSlaveEdit, *readStartEdit, *readQuantityEdit;
    QComboBox* readFunctionBox;
    // "Show as": how the registers are listed (manual/BlockListing.h).
    QLabel* showAsLabel;
    QComboBox* showAsBox;
    QPushButton *blockReadButton, *writeButton;

    // What the write dialog opens with; the dialog stores a write's numbers back here.
    WriteTarget writeTarget;

    void BlockReadClicked();
    void WriteClicked();
    // Opens the write dialog for line `index` of the block-read list; nothing without a
    // selected line (-1).
    void OpenWriteFor(int index);
    // Creates the write dialog, shows it modally (seams.modal when set) and destroys it
    // when it closes.
    void OpenWriteDialog();
    // The listing's "Show as" as chosen.
    ShowAs CurrentShowAs() const;
    // "Show as" changed: the last good read is listed again in the new form.
    void ShowAsChosen();
    // A press of the port's button: the buttons are enabled whether the port opens or not.
    void PortPressed() { EnableButtons(true); }

signals:
    // The lines of a block read, when its job has ended.
    void Listed(const QStringList& lines);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableButtons(bool enabled);

    Station& station_;
    Dialogs& dialogs_;
};
