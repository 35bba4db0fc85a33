/*
 * Builds the controls of a form and sets what they share. The makers go through the Make template,
 * which parents, names and places a control, and then add its caption, items or text. The
 * remaining functions change a control that already exists: its place, the look of its caption,
 * its shown text or its checked state.
 */
#include "window/MakeControl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void PlacePanel(QGroupBox* box, const char* name, const QString& caption, int x, int y, int w, int h)
{
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, w, h);
    box->setTitle(caption);
}

QGroupBox* MakeBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* box = Make<QGroupBox>(parent, name, x, y, w, h);
    box->setTitle(caption);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h, QWidget* buddy)
{
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(caption);
    return button;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, bool editable, int x, int y, int w,
                     int h)
{
    auto* combo = Make<QComboBox>(parent, name, x, y, w, h);
    combo->setEditable(editable);
    combo->addItems(items);
    // Qt selects the first item when items go into an empty box; this leaves the box without a
    // choice until a caller sets one.
    combo->setCurrentIndex(-1);
    return combo;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
    edit->setText(text);
    return edit;
}

QComboBox* MakeChoiceCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text, int x,
                           int y, int w, int h)
{
    // Editable, since only an editable box has a line edit and can show a text outside its list.
    auto* combo = MakeCombo(parent, name, items, true, x, y, w, h);
    combo->lineEdit()->setReadOnly(true);
    SetComboText(combo, text);
    return combo;
}

void MainAction(QPushButton* button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // Blue while enabled; a disabled button keeps the style's grey.
    QPalette palette = button->palette();
    // Both groups are set so that the caption stays blue when the window loses the focus.
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::blue);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::blue);
    button->setPalette(palette);
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void SetComboText(QComboBox* combo, const QString& text)
{
    // No match gives -1, which clears the choice; a box that is not editable then stays blank.
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable())
        combo->setEditText(text);
}

void Deselect(QRadioButton* button)
{
    const QSignalBlocker blocker(button);
    const bool exclusive = button->autoExclusive();
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusiveness is lifted
    // for this call and then put back.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}
