// The station's side of publishing: the settings read at start-up, the publisher's news
// in the log, and every node reading handed to it.
#include "polling/LogColours.h"
#include "polling/Readings.h"
#include "publish/MqttPublisher.h"
#include "window/MainWindow.h"

void MainWindow::StartPublishing()
{
    MqttSettings settings;
    QString error;
    switch (ReadMqttSettings(*ConfigFile, settings, error)) {
    case MqttConfig::Off: return;
    case MqttConfig::Refused:
        LogEntry(Stamp(StampForm::Failed), QStringLiteral("MQTT unavailable: ") + error, LogColour::Maroon);
        return;
    case MqttConfig::On: break;
    }
    Publisher = std::make_unique<MqttPublisher>(settings);
    connect(Publisher.get(), &MqttPublisher::Connected, this,
            [this](const QString& hostPort) { LogPlain(QStringLiteral("MQTT connected to ") + hostPort); });
    connect(Publisher.get(), &MqttPublisher::Unavailable, this, [this](const QString& reason) {
        LogEntry(Stamp(StampForm::Failed), QStringLiteral("MQTT unavailable: ") + reason, LogColour::Maroon);
    });
    connect(Publisher.get(), &MqttPublisher::Dropped, this, [this](qint64 count) {
        LogEntry(Stamp(StampForm::Failed), QStringLiteral("MQTT queue full: %1 oldest messages dropped").arg(count),
                 LogColour::Maroon);
    });
    connect(Publisher.get(), &MqttPublisher::Refused, this, [this](const QString& what) {
        LogEntry(Stamp(StampForm::Failed), QStringLiteral("MQTT message not sent: ") + what, LogColour::Maroon);
    });
    // After the log, the history and the window's placement: the last consumer.
    connect(NodeReadings, &Readings::NodeRead, this, &MainWindow::PublishReading);
    Publisher->Start();
}

void MainWindow::PublishReading(const NodeOutcome& outcome)
{
    if (Publisher)
        Publisher->Publish(outcome);
}
