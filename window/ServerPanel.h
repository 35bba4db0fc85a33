#pragma once
// The server panel of "Upload server ": "Cloud service", the server and its port,
// "Connect" and "Disconnect", and the status line, which stands on the run panel while
// "Local read" keeps the link. The station's upload does the work; the panel shows what
// it says.
#include "station/Station.h"

#include <QGroupBox>

class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ServerPanel : public QGroupBox {
    Q_OBJECT
public:
    // `keptStatusPanel`: where the status line stands while "Local read" keeps the link.
    ServerPanel(Station& station, Dialogs& dialogs, QWidget* keptStatusPanel, QWidget* parent);

    QCheckBox* cloudServiceBox;
    QLabel *serverHostLabel, *serverPortLabel, *serverStatusLabel, *commandLabel;
    QLineEdit *serverHostEdit, *serverPortEdit, *commandEdit;
    // The hidden command field's text as the form has always carried it: the designer's
    // default for a new field (its own name), never replaced because nothing shows the
    // field or reads it.
    static QString UnusedCommandText() { return QStringLiteral("Edit16"); }
    QPushButton *connectButton, *sendButton, *disconnectButton;

    void ConnectClicked();
    void DisconnectClicked() { DisconnectServer(); }

private:
    void DisconnectServer();
    void ShowMode(Station::Mode mode);
    // Puts the status line on `panel`: this panel, or the run panel while the link is
    // kept.
    void ShowStatusIn(QWidget* panel);

    Station& station_;
    Dialogs& dialogs_;
    QWidget* keptStatusPanel_;
};
