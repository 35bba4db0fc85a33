#pragma once
// The station's own windows beside the main window. While a node is in alarm the main
// window stays on top of all others; its trend, statistics and write windows, message
// boxes and file dialogs must still be seen, so each is transient for the main window
// (or for one of its windows): the window manager then keeps it above the main window
// whatever the main window's placement, and raises it with the main window.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <functional>

class QDialog;
class QWidget;

// Makes `window`, not yet shown, one of the station's windows: a top-level window with a
// title bar, minimise, maximise and close buttons, transient for `main`, placed wholly
// on the screen that holds `main`. A dialog made with a parent is transient already and
// is only placed.
void KeepAboveMainWindow(QWidget* window, QWidget* main);

// Shows a modal dialog and returns when it has been closed: through `modal` when it is
// set (tests show and work the dialog there), otherwise by its own modal loop.
void RunModal(QDialog& dialog, const std::function<void(QDialog&)>& modal);

// The client area of a window of `size` with a window frame of `frame`: centred on the
// frame rectangle `over`, then moved, and shrunk where it must be, so that the window
// with its frame lies wholly within `available`.
QRect PlaceOnScreen(QSize size, QMargins frame, QRect over, QRect available);
