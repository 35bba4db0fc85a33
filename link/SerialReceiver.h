#pragma once
// The serial component that listens on the line in the upload mode: started on a named
// port with the given settings, it delivers every block of received bytes through
// OnReceiveData on the window thread. A block ends after more than 100 ms of silence
// on the line, or at 2048 bytes. DTR and RTS on, no flow control.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

class SerialReceiver : public QObject {
    Q_OBJECT
public:
    explicit SerialReceiver(QObject* parent = nullptr);
    ~SerialReceiver() override;

    QString PortName = QStringLiteral("COM2");
    qint32 BaudRate = 19200;
    QSerialPort::DataBits ByteSize = QSerialPort::Data8;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;

    // Throws StationError "Error opening serial port" when the port cannot be opened.
    void Start();
    // Stopping a component that is not running does nothing.
    void Stop();
    bool IsRunning() const;

signals:
    void OnReceiveData(const QByteArray& buffer);

private:
    void ReadAvailable();
    void EndBlock();
    void PortError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QTimer silence_;
    QByteArray block_;
    // Counts the starts, so that a stop queued after a device error never stops a
    // later start.
    quint64 session_ = 0;
};
