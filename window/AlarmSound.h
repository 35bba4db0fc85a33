#pragma once
// The alarm sound (alarm_sound=1 in [form]): the system bell at once when a critical
// alarm waits for acknowledgement, then again at each tick of `repeat` while one waits;
// an acknowledgement (or a shelf) of the last stops it.
#include <QObject>
#include <QTimer>
#include <functional>

class Station;

class AlarmSound : public QObject {
    Q_OBJECT
public:
    AlarmSound(Station& station, QObject* parent = nullptr);

    // Sounds from now on; until then it never does.
    void Start();
    // The bell; QApplication::beep unless a test sets it.
    std::function<void()> bell;
    // Rings again while a critical alarm waits; tests drive it.
    QTimer repeat;

    // Some critical alarm is unacknowledged and not shelved.
    bool Wanted() const;

private:
    void Update();
    void Ring();

    Station& station_;
    bool on_ = false;
};
