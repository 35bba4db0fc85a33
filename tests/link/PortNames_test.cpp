// Port names: the port number of a name, the device opened, the order
// of the list.
#include "base/StationError.h"
#include "link/PortNames.h"

#include <QTest>

// Checks three free functions on port names: PortNumberOf, DevicePathOf and SortedPortNames. Qt
// Test runs each slot ending in _data first, then calls the slot of the same name without that
// ending once per row, where QFETCH picks the columns up by name and type. The rows share no
// state, so they can be added or reordered freely as long as column names and types match on both
// sides.
class PortNamesTest : public QObject {
    Q_OBJECT
private slots:
    void portNumber_data();
    void portNumber();
    void portNumberFails_data();
    void portNumberFails();
    void devicePath_data();
    void devicePath();
    void sorted_data();
    void sorted();
};

void PortNamesTest::portNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("COM3") << "COM3" << 3;
    QTest::newRow("COM9") << "COM9" << 9;
    QTest::newRow("COM10") << "COM10" << 10;
    QTest::newRow("COM12") << "COM12" << 12;
    QTest::newRow("ttyS0") << "ttyS0" << 0;
    QTest::newRow("ttyUSB1") << "ttyUSB1" << 1;
    // Digits inside the path, such as the 12 in ab12Cd, do not count; only the run at the very end
    // does, here 1.
    QTest::newRow("path") << "/tmp/slavesim-ab12Cd/ttySIM_ab12Cd_1" << 1;
    QTest::newRow("digits only") << "7" << 7;
}

void PortNamesTest::portNumber()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(PortNumberOf(name), number);
}

void PortNamesTest::portNumberFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // When the name does not end in a digit, the message quotes just its last character.
    QTest::newRow("no digit") << "COM"
                              << "'M' is not a valid integer value";
    QTest::newRow("letter after digits") << "ttyS1a"
                                         << "'a' is not a valid integer value";
    QTest::newRow("blank at end") << "COM1 "
                                  << "' ' is not a valid integer value";
    QTest::newRow("empty") << ""
                           << "'' is not a valid integer value";
    // 99999999999 is above 2147483647, the top of a 32-bit int, so the whole run of digits is
    // refused and quoted.
    QTest::newRow("too many digits") << "COM99999999999"
                                     << "'99999999999' is not a valid integer value";
}

void PortNamesTest::portNumberFails()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    try {
        PortNumberOf(name);
        // Reached only if no exception came; QFAIL records the failure and returns from the slot.
        QFAIL("no error");
    } catch (const StationError& e) {
        QCOMPARE(e.Message(), message);
    }
}

void PortNamesTest::devicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM3") << "COM3"
                          << "/dev/ttyS2";
    // COM ports count from 1 and ttyS devices from 0, so COM10 becomes ttyS9.
    QTest::newRow("COM10") << "COM10"
                           << "/dev/ttyS9";
    QTest::newRow("com2") << "com2"
                          << "/dev/ttyS1";
    // Counting down from 0 would give -1, so the name is kept as a plain device name under /dev.
    QTest::newRow("COM0 is no COM port") << "COM0"
                                         << "/dev/COM0";
    QTest::newRow("COM1x") << "COM1x"
                           << "/dev/COM1x";
    QTest::newRow("ttyUSB0") << "ttyUSB0"
                             << "/dev/ttyUSB0";
    QTest::newRow("absolute") << "/tmp/x/ttySIM1"
                              << "/tmp/x/ttySIM1";
    QTest::newRow("under /dev") << "/dev/ttyACM0"
                                << "/dev/ttyACM0";
}

void PortNamesTest::devicePath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(DevicePathOf(name), path);
}

void PortNamesTest::sorted_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Compared as text, not by number: '1' sorts before '2', which puts COM10 ahead of COM2.
    QTest::newRow("text order") << QStringList{"COM2", "COM10", "COM1"} << QStringList{"COM1", "COM10", "COM2"};
    QTest::newRow("case ignored") << QStringList{"ttyUSB0", "COM3", "ttyS1", "com1"}
                                  << QStringList{"com1", "COM3", "ttyS1", "ttyUSB0"};
    // com1 and COM1 compare as equal, so the sort has to be stable: com1 came first and stays
    // first.
    QTest::newRow("equal but case keep their order")
        << QStringList{"com1", "COM2", "COM1"} << QStringList{"com1", "COM1", "COM2"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void PortNamesTest::sorted()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(SortedPortNames(names), sorted);
}

// The test runs without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(PortNamesTest)
#include "PortNames_test.moc"
