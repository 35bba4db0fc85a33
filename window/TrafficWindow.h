#pragma once
// "Traffic": every frame on the line as it happens, one row each (TrafficModel): time,
// direction or event, slave, function, the bytes in hex and what they say. "Pause" stops
// the rows (the frames are still collected and come when it is released), "Clear"
// empties the table, "Slave" shows one slave only, "Copy" puts the selected rows on the
// clipboard and "Save as text…" writes the rows shown to a file. The window listens to
// the line's frames only while it exists, so a station without it builds none.
#include "window/TrafficModel.h"

#include <QWidget>

class Dialogs;
class LineFrames;
class QPushButton;
class QSpinBox;
class QTableView;

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    TrafficWindow(LineFrames& frames, Dialogs& dialogs, QWidget* parent = nullptr);

    TrafficModel& Model() { return model_; }
    QTableView* View() const { return view_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* CopyButton() const { return copy_; }
    QPushButton* SaveButton() const { return save_; }
    QSpinBox* SlaveBox() const { return slave_; }

    // The selected rows as text, in row order.
    QString SelectedText() const;
    // Writes every row shown to `path`, with a header line; false, told, when it cannot.
    bool SaveText(const QString& path);

private:
    void CopyClick();
    void SaveClick();
    void FollowNewRows();

    Dialogs& dialogs_;
    TrafficModel model_;
    QTableView* view_;
    QPushButton* pause_;
    QPushButton* clear_;
    QPushButton* copy_;
    QPushButton* save_;
    QSpinBox* slave_;
    bool followQueued_ = false;
};
