#pragma once
// The project's slave simulator (tools/station-slave, or STATION_SLAVE) serving on a
// pseudo-terminal in a temporary folder, for the benchmarks that need real serial
// traffic; optionally with the station's serial line opened on it at 19200 8N1.
#include "link/RtuLine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

class SimulatorLine {
public:
    ~SimulatorLine()
    {
        line_.reset();
        sim_.closeWriteChannel();
        sim_.waitForFinished(5000);
    }

    // Starts the simulator on a link called `name`, its request log into `log`; false
    // after saying why.
    bool Start(const QString& name, const QStringList& options = {}, const QString& log = QStringLiteral("/dev/null"))
    {
        QString program = qEnvironmentVariable("STATION_SLAVE");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + "/../station-slave";
        device_ = dir_.filePath(name);
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start(program, QStringList{"--link", device_, "--log", log} + options);
        if (!sim_.waitForStarted(10000) || !sim_.waitForReadyRead(10000) || !sim_.readLine().startsWith("ready")) {
            std::fprintf(stderr, "cannot start the simulator %s\n", qPrintable(program));
            return false;
        }
        // With --tcp a second line names the Modbus TCP server.
        if (options.contains(QStringLiteral("--tcp"))) {
            while (!sim_.canReadLine() && sim_.waitForReadyRead(10000)) {
            }
            const QByteArray line = sim_.readLine().trimmed();
            if (!line.startsWith("ready tcp://")) {
                std::fprintf(stderr, "the simulator serves no TCP\n");
                return false;
            }
            tcpPort_ = QString::fromLatin1(line.mid(6));
        }
        return true;
    }

    // Started with --tcp: the port text of its Modbus TCP server (tcp://HOST:PORT).
    QString TcpPort() const { return tcpPort_; }

    // Opens a serial line with port number `port` on the simulator's device (Line()), in
    // place of the one opened before; false after saying why.
    bool OpenPort(int port, std::chrono::milliseconds turnaroundPause = RtuLine::kTurnaroundPause)
    {
        line_.reset();
        RtuSettings settings;
        settings.portNumber = port;
        settings.devicePath = device_;
        line_ = std::make_unique<RtuLine>(settings, turnaroundPause);
        QString reason;
        if (!line_->Open(reason)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(device_), qPrintable(reason));
            line_.reset();
            return false;
        }
        return true;
    }

    // The line OpenPort opened.
    RtuLine& Line() { return *line_; }

    // One control command of the simulator, waited for.
    void Command(const QByteArray& command)
    {
        sim_.write(command + '\n');
        sim_.waitForReadyRead(5000);
        sim_.readAll();
    }

    QString Device() const { return device_; }
    QString Folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcess sim_;
    QString device_;
    QString tcpPort_;
    std::unique_ptr<RtuLine> line_;
};
