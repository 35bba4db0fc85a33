#pragma once
// Creates a control of a form with its component name as object name, at its place,
// and the few settings the window's controls share.
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A group box that is itself a panel class: named and placed as Make places a control.
void PlacePanel(QGroupBox* box, const char* name, const QString& caption, int x, int y, int w, int h);
QGroupBox* MakeBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                  QWidget* buddy = nullptr);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h);
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, bool editable, int x, int y, int w,
                     int h);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);
// A drop-down whose text may come from the file: it shows any text, but the operator
// can only choose from its list.
QComboBox* MakeChoiceCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text, int x,
                           int y, int w, int h);
// The bold blue caption of a button that acts on the line or the server.
void MainAction(QPushButton* button);

// Sets a drop-down's text: its item when the list has one, otherwise the text itself
// (line settings and the port come from the file unchecked).
void SetComboText(QComboBox* combo, const QString& text);
// Sets the colour a label's text is drawn in.
void SetTextColor(QWidget* widget, const QColor& color);
// Deselects a radio button of an exclusive group without running its handler.
void Deselect(QRadioButton* button);
