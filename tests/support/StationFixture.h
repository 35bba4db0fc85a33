#pragma once
// A fresh station in a temporary working folder: the config file is written there,
// the working directory is changed to it while the station lives, and the message,
// confirmation and file dialogs are answered through the window's seams.
#include "window/MainWindow.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class StationFixture {
public:
    StationFixture();
    ~StationFixture();

    // The working folder and the config file the station reads at start-up.
    QString Folder() const { return dir_.path(); }
    QString ConfigPath() const { return dir_.filePath(QStringLiteral("config/config.ini")); }
    void WriteConfig(const QByteArray& content);
    void WriteFile(const QString& path, const QByteArray& content);
    QByteArray ReadConfig() const;

    // Creates the main window and shows it, which runs the start-up sequence.
    MainWindow& Start();
    MainWindow& Window() { return *window_; }
    // Destroys the main window, as the program does when its window has been closed.
    void Close() { window_.reset(); }

    // What the station said, in order; Take empties the list.
    QStringList messages;
    QStringList TakeMessages();
    // Confirmation boxes asked ("title|text") and the answers to give, OK when empty.
    QStringList confirmations;
    std::deque<bool> confirmAnswers;
    // The file the open dialog returns (empty: cancelled) and the requests it saw.
    QString openFileAnswer;
    std::vector<OpenDialogRequest> openRequests;
    // The system's serial ports.
    QStringList serialPorts;
    // Modal dialogs opened, by title. Instead of its modal loop, an open dialog is handed
    // to dialogAction (when set), which may show it and work it; the dialog is destroyed
    // when that returns.
    QStringList dialogs;
    std::function<void(QDialog&)> dialogAction;

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<MainWindow> window_;
};

// Waits until no job of the window's line is in flight and every outcome has been
// applied; false after timeoutMs.
bool WaitForLine(MainWindow& form, int timeoutMs = 10000);
// A tick of runTick given by hand, and the wait for the outcome of a visit it made (the
// timer's own ticks held meanwhile); false when the outcome did not come.
bool Tick(MainWindow& form);
// Holding register `reg` of `slave`, read through the window's line as a job of its own
// (after the jobs before it); -1 when the read fails.
int ReadThroughLine(MainWindow& form, int slave, int reg);

// A file of the demo (demo/config.ini, demo/registers.map); empty when it cannot be read.
QByteArray DemoFile(const char* file);

// A small config with a settings section and the given node sections.
QByteArray ConfigText(const QByteArray& nodes, const QByteArray& caption = "Test station");
