#pragma once
// The project's Modbus slave simulator (tools/station-slave) on a fresh pseudo-terminal
// pair in a temporary folder, for tests that need real serial traffic. The device path
// ends in the port digit asked for; its file name is unique to this instance, because
// QSerialPort locks ports by file name across processes. Map entries, faults and the
// control commands are those of the simulator's usage text. The destructor stops it.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SlaveSim {
public:
    // mapText: the simulator's map file; extraArgs: more options (--slave, --fault, ...).
    explicit SlaveSim(const QString& mapText = {}, const QStringList& extraArgs = {}, int portDigit = 1);
    ~SlaveSim();
    SlaveSim(const SlaveSim&) = delete;
    SlaveSim& operator=(const SlaveSim&) = delete;

    // True once the simulator serves; the reason otherwise.
    bool IsReady() const { return ready_; }
    QString Error() const { return error_; }
    // The device the station opens, e.g. /tmp/slavesim-XXXXXX/ttySIM_XXXXXX_1.
    QString DevicePath() const { return devicePath_; }
    // Started with "--tcp [HOST:]PORT": the port text a station opens for its Modbus TCP
    // server, e.g. tcp://127.0.0.1:40123 ("--tcp 127.0.0.1:0" takes a free port).
    QString TcpPort() const { return tcpPort_; }
    // Its port number, for a simulator started again in its place.
    int TcpPortNumber() const { return tcpPort_.section(QLatin1Char(':'), -1).toInt(); }
    QString Folder() const { return dir_.path(); }

    // One control command; waits for its answer. Empty on success, otherwise the
    // simulator's error text (or why no answer came).
    QString Command(const QString& line);
    bool SetMap(const QString& entry) { return Command("map " + entry).isEmpty(); }
    bool SetFault(const QString& fault) { return Command("fault " + fault).isEmpty(); }
    bool Push(const QByteArray& bytes);
    // "accepted=N open=M": the Modbus TCP connections accepted since the start, and the
    // ones open now (empty when there is no answer).
    QString TcpConnections();

    // The request log so far; every request answered before the call is in it.
    QStringList Log();
    // Waits until a log line containing `fragment` has come; false after timeoutMs.
    bool WaitForLog(const QString& fragment, int timeoutMs = 5000);
    // Forgets the log read so far.
    void ClearLog() { log_.clear(); }
    // The requests in the log so far, as "fn=03 addr=10", and forgets them.
    QStringList Requests();

    // Ends the simulator at once, as a device that vanishes: the line goes dead and the
    // device path is removed.
    void Kill();

private:
    bool ReadLine(QString& line, int timeoutMs);
    // Takes the lines the simulator has added to its log file.
    void ReadLogFile();

    QTemporaryDir dir_;
    QProcess process_;
    QString devicePath_;
    QString tcpPort_;
    QString error_;
    bool ready_ = false;
    QByteArray pending_;
    // The request log goes to a file, so that a test making many requests without
    // reading never fills the pipe and stalls the simulator.
    QString logPath_;
    qint64 logRead_ = 0;
    QByteArray logPending_;
    QStringList log_;
};
