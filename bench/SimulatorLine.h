#pragma once
// The project's slave simulator (tools/station-slave, or STATION_SLAVE) serving on a
// pseudo-terminal in a temporary folder, for the benchmarks that need real serial
// traffic; optionally with a port of the device library opened on it at 19200 8N1.
#include "link/mbrtu.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

class SimulatorLine {
public:
    ~SimulatorLine()
    {
        if (port_ >= 0)
            mbrtuComClose(port_);
        sim_.closeWriteChannel();
        sim_.waitForFinished(5000);
    }

    // Starts the simulator on a link called `name`; false after saying why.
    bool Start(const QString& name, const QStringList& options = {})
    {
        QString program = qEnvironmentVariable("STATION_SLAVE");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + "/../station-slave";
        device_ = dir_.filePath(name);
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start(program, QStringList{"--link", device_, "--log", "/dev/null"} + options);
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

    // Opens the device library's port `port` on the line; false after saying why.
    bool OpenPort(int port)
    {
        mbrtuSetPortPath(port, device_.toStdString());
        if (mbrtuComOpen(port, 19200, 8, "n", 1) != 1) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(device_));
            return false;
        }
        port_ = port;
        return true;
    }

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
    int port_ = -1;
};
