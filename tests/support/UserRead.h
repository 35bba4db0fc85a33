#pragma once
// A station in the user-defined-read mode, its port open on the slave simulator, which
// serves slaves 1 and 247 with distinct values in every holding and input register.
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"

#include <QLineEdit>
#include <QTest>

// Register 7 holds 0xFFFF; the others values that tell the registers apart.
inline quint16 Holding(int reg)
{
    return reg == 7 ? 0xFFFF : quint16(1000 + 3 * reg);
}

inline quint16 Input(int reg)
{
    return quint16(20000 + reg);
}

inline QString RegisterMap()
{
    QString holding = QStringLiteral("holding 0 =");
    QString input = QStringLiteral("input 0 =");
    for (int reg = 0; reg < 500; ++reg) {
        holding += QStringLiteral(" %1").arg(Holding(reg));
        input += QStringLiteral(" %1").arg(Input(reg));
    }
    return holding + '\n' + input + '\n';
}

struct UserRead {
    SlaveSim sim;
    StationFixture station;
    MainWindow* form = nullptr;

    // extraArgs "--tcp 127.0.0.1:0": the station watches the simulator as a network device.
    explicit UserRead(const QStringList& extraArgs = {})
        : sim(RegisterMap(), QStringList{"--slave", "1", "--slave", "247"} + extraArgs)
    {
    }

    // Opens the port and selects "User-defined read", the window active.
    bool Open()
    {
        if (!sim.IsReady())
            return false;
        const QString port = sim.TcpPort().isEmpty() ? sim.DevicePath() : sim.TcpPort();
        station.WriteConfig("[form]\ncaption=Manual\nport=" + port.toUtf8()
                            + "\ndata_bit=8\nbaud=19200\nstop_bit=1\nparity=none\n");
        form = &station.Start();
        form->portPanel->openPortButton->click();
        WaitForLine(*form);
        form->modePanel->userReadButton->click();
        WaitForLine(*form);
        if (!QTest::qWaitForWindowActive(form))
            qWarning("main window not active");
        return form->station.PortOpen() && form->manualPanel->isVisible() && station.messages.isEmpty();
    }
    MainWindow& f() { return *form; }

    // Closes the port and fails to open another: "User-defined read" and "Updata" stay
    // enabled with the port closed.
    bool FailReopen()
    {
        form->portPanel->openPortButton->click();
        WaitForLine(*form);
        SetComboText(form->portPanel->portBox, "/nonexistent/ttyS1");
        form->portPanel->openPortButton->click();
        WaitForLine(*form);
        return station.TakeMessages() == QStringList{"Open the serial failure"} && !form->station.PortOpen()
            && form->manualPanel->blockReadButton->isEnabled() && form->manualPanel->writeButton->isEnabled();
    }

    // A block read as the operator makes it: the fields typed, then "User-defined read";
    // returns when its outcome has been listed.
    void Read(const QString& slave, const QString& function, const QString& start, const QString& quantity)
    {
        form->manualPanel->readSlaveEdit->setText(slave);
        form->manualPanel->readFunctionBox->setEditText(function);
        form->manualPanel->readStartEdit->setText(start);
        form->manualPanel->readQuantityEdit->setText(quantity);
        form->manualPanel->blockReadButton->setFocus();
        form->manualPanel->blockReadButton->click();
        WaitForLine(*form);
    }

    // The requests the simulator answered since the last call.
    QStringList Requests()
    {
        const QStringList log = sim.Log();
        sim.ClearLog();
        return log;
    }
};

inline QStringList Listing(const MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->blockList->count(); ++i)
        lines.append(f.outputPanel->blockList->item(i)->text());
    return lines;
}

// Types into a field key by key; "\b" is the backspace key.
inline void Type(QLineEdit* edit, const QString& typed)
{
    edit->setFocus();
    for (const QChar c : typed) {
        if (c == '\b')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, QString(c));
    }
}

// The rows of a digits-only filter for each field: "field", "typed", "text".
inline void DigitFilterRows(std::initializer_list<const char*> fields)
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    for (const char* field : fields) {
        QTest::addRow("%s: digits pass", field) << field << "1234567890"
                                                << "1234567890";
        QTest::addRow("%s: other keys dropped", field) << field << "1a-2 .3+x"
                                                       << "123";
        QTest::addRow("%s: backspace", field) << field << "12\b"
                                              << "1";
    }
}
