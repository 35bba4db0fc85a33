#pragma once
// A real mosquitto broker for tests and benchmarks: started on 127.0.0.1 on a free port
// with a configuration generated in a temporary folder, stopped by the destructor, and
// restartable on the same port (a broker that goes away mid-run and comes back).
// Header only, so that the benchmarks can use it without the tests' support library.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class MqttBroker {
public:
    MqttBroker() = default;
    ~MqttBroker() { Stop(); }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty(); }

    // `extra`: more configuration lines for the listener (allow_anonymous false,
    // password_file, cafile/certfile/keyfile, ...). Empty error on success.
    QString Start(const QByteArray& extra = {}, bool persistent = false)
    {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        if (port_ == 0)
            port_ = FreePort();
        QByteArray config = "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
        if (!extra.contains("allow_anonymous"))
            config += "allow_anonymous true\n";
        config += extra;
        // Root starts the broker in a test run as root; it would otherwise switch to
        // the user "mosquitto", who may not read the test's files.
        config += "user root\n";
        if (persistent)
            config += "persistence true\npersistence_location " + dir_.path().toUtf8() + "/\n";
        else
            config += "persistence false\n";
        config += "log_dest file " + dir_.filePath(QStringLiteral("broker.log")).toUtf8() + "\nlog_type all\n";
        QFile file(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            return QStringLiteral("cannot write the broker's configuration");
        file.close();
        return Run();
    }

    // Starts it again on the same port with the same configuration.
    QString Restart()
    {
        Stop();
        return Run();
    }

    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool Running() const { return process_.state() == QProcess::Running; }
    int Port() const { return port_; }
    QString Folder() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    QByteArray Log() const
    {
        QFile file(dir_.filePath(QStringLiteral("broker.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A port that nothing listens on now.
    static int FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

private:
    QString Run()
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("mosquitto"),
                       {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        if (!process_.waitForStarted(5000))
            return QStringLiteral("mosquitto does not start: ") + process_.errorString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
            if (probe.waitForConnected(200))
                return {};
            if (process_.state() == QProcess::NotRunning || process_.waitForFinished(50))
                return QStringLiteral("mosquitto ended: ") + QString::fromLocal8Bit(process_.readAll())
                    + QString::fromLocal8Bit(Log());
        }
        return QStringLiteral("mosquitto does not listen on port %1").arg(port_);
    }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
