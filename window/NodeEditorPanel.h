#pragma once
// The node editor: "Custom name", "Data Acquisition Setting", "Alarm Data" and "Save".
// It shows the node the list selected, read-only, or opens it (or a blank node) for
// change; "Save" checks the fields in a fixed order and has the station write the node.
// Its three group boxes and "Save" stand on the main window itself, so the editor is
// no widget of its own.
#include "station/Station.h"

#include <QHash>
#include <QObject>
#include <vector>
#include <functional>

class Dialogs;
class NodeValuePanel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class NodeEditorPanel : public QObject {
    Q_OBJECT
public:
    // `selectedNode`: the node selected in the list (0: none), which "Save" writes after
    // "Updata".
    NodeEditorPanel(Station& station, Dialogs& dialogs, std::function<quint16()> selectedNode, QWidget* window);

    QGroupBox *nodeNamePanel, *acquisitionPanel, *alarmPanel;
    QLabel *nodeNameLabel, *nodeSlaveLabel, *nodeFunctionLabel, *nodeRegisterLabel;
    QLineEdit *nodeNameEdit, *nodeSlaveEdit, *nodeFunctionEdit, *nodeRegisterEdit;
    QRadioButton *customAlarmButton, *remoteAlarmButton;
    QLabel *dataTypeLabel, *noNcTypeLabel, *lowerLimitLabel, *upperLimitLabel, *dataTypeRegisterLabel,
        *noNcTypeRegisterLabel, *lowerLimitRegisterLabel, *upperLimitRegisterLabel;
    QComboBox *dataTypeBox, *noNcTypeBox;
    QLineEdit *lowerLimitEdit, *upperLimitEdit, *dataTypeRegisterEdit, *noNcTypeRegisterEdit, *lowerLimitRegisterEdit,
        *upperLimitRegisterEdit;
    QPushButton* saveButton;
    // "Value": shows the node's value group (window/NodeValuePanel.h).
    QPushButton* valueButton;
    NodeValuePanel* valuePanel;

    // "Updata" or "Add" was pressed and not yet saved; the section an added node gets.
    bool ModifyPending = false;
    bool AddPending = false;
    QString NewSectionName;

    // Colours of the alarm labels.
    static QColor ActiveLabelColor();
    static QColor InactiveLabelColor();

    void ShowNode(quint16 index, bool editable);
    void UpdateAlarmControls();
    // Draws the eight alarm labels in the inactive colour.
    void GreyAlarmLabels();
    // The list selected `node`: shown read-only, nothing pending.
    void ShowSelected(quint16 node);
    // Another file was loaded: a blank, read-only editor shows no alarm field as in use.
    void ShowBlank();
    // The list's step ended any change or addition begun.
    void DropPending();
    // "Updata" of the list: node `node` opens for change.
    void Modify(quint16 node);
    void AddClicked();
    void SaveClicked();

public slots:
    // The registers node `section` gave at its last read: the decode preview shows them
    // while that node is in the editor.
    void ShowLastRegisters(const QString& section, const std::vector<quint16>& registers);

signals:
    // "Add" opened a blank node: the list's selection no longer counts.
    void AddStarted();
    // Node `node` was saved after "Updata" and the file loaded again.
    void Modified(quint16 node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(QWidget* window);
    bool RefuseFullList();
    void AddNode();
    void ModifyNode(quint16 index);

    Station& station_;
    Dialogs& dialogs_;
    std::function<quint16()> selectedNode_;
    QHash<QString, std::vector<quint16>> lastRegisters_;
    // The section of the node shown; empty for a blank editor.
    QString shownSection_;
};
