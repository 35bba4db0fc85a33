#pragma once
// The write dialog worked as the operator works it, on a station in "User-defined read":
// opened through the modal seam, a listed line double-clicked, the prompt as seen.
#include "polling/LogColours.h"
#include "tests/support/UserRead.h"
#include "window/WriteDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <functional>

// Opens the write dialog by `open` and runs `work` with it while it is open, shown and
// active. False when no dialog opened.
inline bool WithWriteDialog(UserRead& line, const std::function<void()>& open,
                            const std::function<void(WriteDialog&)>& work)
{
    const qsizetype before = line.station.dialogs.size();
    line.station.dialogAction = [&work](QDialog& dialog) {
        auto* write = qobject_cast<WriteDialog*>(&dialog);
        QVERIFY(write);
        dialog.show();
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("write dialog not active");
        work(*write);
    };
    open();
    line.station.dialogAction = nullptr;
    return line.station.dialogs.size() > before;
}

// A double-click on a listed line as the system delivers it: press, release, press, release.
inline void DoubleClickListed(MainWindow& f, int row)
{
    const QRect rect = f.outputPanel->blockList->visualItemRect(f.outputPanel->blockList->item(row));
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {},
                       f.outputPanel->blockList->viewport()->mapTo(&f, rect.center()));
}

// The prompt as the operator sees it: "text (red)", "text (green)", or "hidden".
inline QString PromptSeen(const WriteDialog& d)
{
    if (!d.promptLabel->isVisible())
        return QStringLiteral("hidden");
    const QColor colour = d.promptLabel->palette().color(QPalette::WindowText);
    const QString name = colour == LogColour::Red ? "red" : colour == LogColour::Green ? "green" : colour.name();
    return d.promptLabel->text() + " (" + name + ')';
}
