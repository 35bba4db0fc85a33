#pragma once
// The window's boxes: the message box, the confirmation, the file dialogs, and the
// top-level error handler that shows what ended a handler. Every panel takes this one
// object, so that tests answer all of them through its seams without a modal loop.
#include "base/Seams.h"

#include <QString>
#include <functional>

class EventLog;
class QWidget;

class Dialogs {
public:
    // `owner`: the main window, whose caption the boxes take and above which they stay;
    // `log`: where the reason of a station error goes.
    Dialogs(QWidget& owner, EventLog& log) : owner_(owner), log_(log) {}

    Seams seams;

    QWidget& Owner() const { return owner_; }
    void ShowMessage(const QString& text);
    bool Confirm(const QString& title, const QString& text);
    QString ChooseFile(const OpenDialogRequest& request);
    // A file to write: an existing one or a new name.
    QString ChooseSaveFile(const OpenDialogRequest& request);
    // Runs a handler under the top-level error handler: a station error ends it and is
    // shown in a message box.
    void Guard(const std::function<void()>& handler);

private:
    // The file dialog the two above show: one to open an existing file, or one to save.
    QString RunFileDialog(const OpenDialogRequest& request, bool save);

    QWidget& owner_;
    EventLog& log_;
};
