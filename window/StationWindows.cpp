#include "window/StationWindows.h"

#include <QDialog>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

void KeepAboveMainWindow(QWidget* window, QWidget* main)
{
    if (!qobject_cast<QDialog*>(window)) {
        // The dialog type is what makes the window transient on X11 (a plain window
        // with a parent is not); the buttons stay those of a main window.
        window->setParent(main,
                          Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                              | Qt::WindowCloseButtonHint);
    }
    QScreen* screen = main->screen();
    if (!screen)
        return;
    // The main window's frame is the best guess of the frame this window will get.
    const QMargins frame = main->windowHandle() ? main->windowHandle()->frameMargins() : QMargins();
    window->setGeometry(PlaceOnScreen(window->size(), frame, main->frameGeometry(), screen->availableGeometry()));
}

void RunModal(QDialog& dialog, const std::function<void(QDialog&)>& modal)
{
    if (modal)
        modal(dialog);
    else
        dialog.exec();
}

QRect PlaceOnScreen(QSize size, QMargins frame, QRect over, QRect available)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::max(1, std::min(size.width(), available.width() - frameWidth));
    const int height = std::max(1, std::min(size.height(), available.height() - frameHeight));
    QRect outer(0, 0, width + frameWidth, height + frameHeight);
    outer.moveCenter(over.center());
    // Within the screen: the right and bottom edges first, so that a window larger than
    // the screen keeps its title bar on it.
    outer.moveLeft(std::min(outer.left(), available.right() - outer.width() + 1));
    outer.moveTop(std::min(outer.top(), available.bottom() - outer.height() + 1));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}
