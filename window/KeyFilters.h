#pragma once
// The fields' key filters: digits and backspace pass, or nothing passes. Each panel is
// the event filter of its own fields and asks DropsKey whether a key press goes.
#include <QChar>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

void DigitsOnly(QChar& Key);
void NoKeys(QChar& Key);
// A number as the C locale writes it: digits, sign, point and exponent.
void NumberKeys(QChar& Key);
// The character a key press types, or a null character when it types none
// (navigation keys, shortcuts such as paste), which no key filter sees.
QChar TypedCharacter(const QKeyEvent& key);
// `event` is a key press that types a character `filter` takes away.
bool DropsKey(const QEvent& event, void (*filter)(QChar&));
// Makes `panel` the event filter of `field`, and of its text field when it is an
// editable drop-down.
void WatchKeys(QWidget* field, QObject* panel);
