#include "link/SerialReceiver.h"

#include "base/StationError.h"
#include "link/PortNames.h"

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

namespace {
// A block ends when the line has been quiet for this long, or when it is this big.
constexpr int kReadIntervalMs = 100;
constexpr qsizetype kMaxBlock = 2048;
} // namespace

SerialReceiver::SerialReceiver(QObject* parent) : QObject(parent), port_(this), silence_(this)
{
    silence_.setSingleShot(true);
    silence_.setInterval(kReadIntervalMs);
    // A coarse timer may fire up to 5% early, which would cut a block at 95 ms.
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &SerialReceiver::EndBlock);
    connect(&port_, &QSerialPort::readyRead, this, &SerialReceiver::ReadAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialReceiver::PortError);
}

SerialReceiver::~SerialReceiver()
{
    Stop();
}

void SerialReceiver::Start()
{
    Stop();
    ++session_;
    port_.setPortName(DevicePathOf(PortName));
    port_.setBaudRate(BaudRate);
    port_.setDataBits(ByteSize);
    port_.setParity(Parity);
    port_.setStopBits(StopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    const bool opened = port_.open(QIODevice::ReadWrite)
#ifdef Q_OS_UNIX
        // QSerialPort's lock file and TIOCEXCL do not stop an opener running as root
        // or one that does not use lock files (RtuLine): share its flock.
        && ::flock(int(port_.handle()), LOCK_EX | LOCK_NB) == 0
#endif
        ;
    if (!opened) {
        port_.close();
        throw StationError(QStringLiteral("Error opening serial port"));
    }
    // Lines without modem control (a pseudo-terminal, some USB adapters) refuse these;
    // the line works without them.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clear(QSerialPort::Input);
    port_.clearError();
}

void SerialReceiver::Stop()
{
    silence_.stop();
    // The bytes of an unfinished block are dropped: the line's new user must not get
    // data meant for the old one.
    block_.clear();
    if (port_.isOpen())
        port_.close();
}

bool SerialReceiver::IsRunning() const
{
    return port_.isOpen();
}

void SerialReceiver::ReadAvailable()
{
    if (!port_.isOpen())
        return;
    block_.append(port_.readAll());
    while (block_.size() >= kMaxBlock && port_.isOpen()) {
        const QByteArray full = block_.left(kMaxBlock);
        block_.remove(0, kMaxBlock);
        emit OnReceiveData(full);
    }
    // A handler may have stopped the component.
    if (!port_.isOpen() || block_.isEmpty())
        silence_.stop();
    else
        silence_.start();
}

void SerialReceiver::EndBlock()
{
    if (block_.isEmpty() || !port_.isOpen())
        return;
    const QByteArray block = std::exchange(block_, QByteArray());
    emit OnReceiveData(block);
}

void SerialReceiver::PortError(QSerialPort::SerialPortError error)
{
    // The device is gone: an adapter pulled gives a resource error, the other end of a
    // pseudo-terminal closed gives a read error (end of file), which QSerialPort then
    // reports again on every turn of the event loop until the port is closed.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    // Close outside QSerialPort's own notification, which still uses its buffer after
    // emitting the error. What had arrived before the line went dead is still delivered.
    silence_.stop();
    QMetaObject::invokeMethod(
        this,
        [this, session = session_] {
            if (session != session_)
                return;
            EndBlock();
            Stop();
        },
        Qt::QueuedConnection);
}
