#pragma once
// The points where the window meets the operator and the clock. The program leaves
// them empty and shows real modal boxes and reads the real clock; tests set them to
// read the texts and give the answers without waiting on a modal window.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class QDialog;

struct OpenDialogRequest {
    QString title;
    QString filter;
    QString initialDir;
    QString defaultSuffix;
};

// A serial port as the port list shows it: the name the station stores and opens, and
// what the system says of the device (empty when it says nothing).
struct SerialPortEntry {
    QString name;
    QString description;
    friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

struct Seams {
    // A modal message box with an OK button.
    std::function<void(const QString& text)> message;
    // The confirmation box with OK and Cancel; true for OK.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // The file-open dialog; the chosen file's full path, empty when cancelled.
    std::function<QString(const OpenDialogRequest& request)> openFile;
    // The file-save dialog, likewise.
    std::function<QString(const OpenDialogRequest& request)> saveFile;
    // A modal dialog: shows it and returns when it has been closed.
    std::function<void(QDialog& dialog)> modal;
    // The system's serial ports, as the system names them.
    std::function<QStringList()> serialPorts;
    // The same with descriptions and stable names; used before serialPorts when set.
    std::function<QList<SerialPortEntry>()> serialPortEntries;
    // The local clock, read separately for the date and the time.
    std::function<QDate()> date;
    std::function<QTime()> time;
};
