#include "window/KeyFilters.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

void DigitsOnly(QChar& Key)
{
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)))
        Key = QChar();
}

void NumberKeys(QChar& Key)
{
    const QString signs = QStringLiteral("+-.eE");
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8) || signs.contains(Key)))
        Key = QChar();
}

void NoKeys(QChar& Key)
{
    Key = QChar();
}

QChar TypedCharacter(const QKeyEvent& key)
{
    // Only typed characters are filtered; navigation keys and shortcuts such as paste
    // pass, so text can still arrive by paste. Ctrl with Alt is AltGr on Windows, which
    // types characters.
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool shortcut = (modifiers & Qt::MetaModifier)
        || ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier));
    if (key.text().size() != 1 || shortcut)
        return QChar();
    const QChar character = key.text().at(0);
    if (!character.isPrint() && character != QChar(8))
        return QChar();
    return character;
}

bool DropsKey(const QEvent& event, void (*filter)(QChar&))
{
    if (event.type() != QEvent::KeyPress)
        return false;
    QChar character = TypedCharacter(static_cast<const QKeyEvent&>(event));
    if (character.isNull())
        return false;
    filter(character);
    return character.isNull();
}

void WatchKeys(QWidget* field, QObject* panel)
{
    field->installEventFilter(panel);
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(panel);
}
