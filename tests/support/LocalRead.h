#pragma once
// A station whose port is open on the simulator's line, in "Local read", with a fixed
// clock: the fixture of the polling tests.
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"

#include <QDate>
#include <QTime>

struct LocalRead {
    SlaveSim sim;
    StationFixture station;
    MainWindow* form = nullptr;
    // What the clock seam returns.
    QDate date{2026, 12, 21};
    QTime time{23, 59, 58};

    explicit LocalRead(const QString& map = {}, const QStringList& simArgs = {}) : sim(map, simArgs) {}
    ~LocalRead();

    // Writes a config naming the simulator's line (its Modbus TCP server when started
    // with --tcp) with these node sections, starts the station, opens the port and
    // chooses "Local read". False when any step failed.
    bool Start(const QByteArray& nodes);
};

// A node section; `keys` are extra "key=value" lines.
QByteArray NodeSection(const QByteArray& section, const QByteArray& name, const QByteArray& keys);
