// The mqtt_* keys of [form]: the broker's address, the password file and its
// permissions, the topic prefix, and what the station does with each fault.
#include "config/IniFile.h"
#include "publish/MqttSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the reading of the publishing settings from tables of good and bad input, with no broker
// involved. Three tests call the single checks directly: the address parser, the password file
// reader and the topic prefix check. The last one goes through ReadMqttSettings with a real config
// file and so covers how the keys depend on each other. The functions return their verdict and put
// the fault into a text argument, and the tests compare both, since that text is what tells an
// operator which key to mend. Tests that need files make them in a temporary folder of their own
// for each row.
class MqttSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void brokerUrl_data();
    void brokerUrl();
    void passwordFile_data();
    void passwordFile();
    void topicPrefix_data();
    void topicPrefix();
    void fromTheConfigFile_data();
    void fromTheConfigFile();
};

// In rows with ok false the columns after it are only fillers: the test returns before it reads
// them.
void MqttSettingsTest::brokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("hostPort");
    // Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts.
    QTest::newRow("plain, default port") << "mqtt://broker.plant" << true << false << "broker.plant" << 1883
                                         << "broker.plant:1883";
    QTest::newRow("plain, own port") << "mqtt://127.0.0.1:1884" << true << false << "127.0.0.1" << 1884
                                     << "127.0.0.1:1884";
    QTest::newRow("tls, default port") << "mqtts://broker.plant" << true << true << "broker.plant" << 8883
                                       << "broker.plant:8883";
    QTest::newRow("tls, own port") << "mqtts://localhost:9999" << true << true << "localhost" << 9999
                                   << "localhost:9999";
    QTest::newRow("scheme in capitals") << "MQTT://host" << true << false << "host" << 1883 << "host:1883";
    // A single slash at the end is accepted and left out of the host; anything after it is a path
    // and refused, as in the row "a path".
    QTest::newRow("trailing slash") << "mqtt://host:1883/" << true << false << "host" << 1883 << "host:1883";
    // The host is kept without brackets, and HostPort puts them back, since "::1:1883" would not
    // show where the port begins.
    QTest::newRow("IPv6 in brackets") << "mqtt://[::1]:1883" << true << false << "::1" << 1883 << "[::1]:1883";
    QTest::newRow("IPv6 without port") << "mqtts://[fe80::1]" << true << true << "fe80::1" << 8883 << "[fe80::1]:8883";
    // The upper edge of the range: 65535 is accepted, while 65536 and 0 are refused further down.
    QTest::newRow("highest port") << "mqtt://h:65535" << true << false << "h" << 65535 << "h:65535";
    QTest::newRow("no scheme") << "broker.plant:1883" << false << false << "" << 0 << "";
    QTest::newRow("another scheme") << "tcp://broker.plant" << false << false << "" << 0 << "";
    QTest::newRow("websocket scheme") << "ws://broker.plant" << false << false << "" << 0 << "";
    QTest::newRow("no host") << "mqtt://" << false << false << "" << 0 << "";
    QTest::newRow("no host, a port") << "mqtt://:1883" << false << false << "" << 0 << "";
    QTest::newRow("port 0") << "mqtt://h:0" << false << false << "" << 0 << "";
    QTest::newRow("port too high") << "mqtt://h:65536" << false << false << "" << 0 << "";
    QTest::newRow("port not a number") << "mqtt://h:abc" << false << false << "" << 0 << "";
    QTest::newRow("a path") << "mqtt://h/topic" << false << false << "" << 0 << "";
    QTest::newRow("credentials in the address") << "mqtt://user:secret@h" << false << false << "" << 0 << "";
    // Without brackets the colons of the address cannot be told from the one before a port, so it
    // is refused and not guessed at.
    QTest::newRow("IPv6 without brackets") << "mqtt://::1" << false << false << "" << 0 << "";
    // Brackets are for IPv6 addresses only; a name inside them is a fault.
    QTest::newRow("brackets around a name") << "mqtt://[broker]" << false << false << "" << 0 << "";
    QTest::newRow("blank inside") << "mqtt://a b" << false << false << "" << 0 << "";
}

void MqttSettingsTest::brokerUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    BrokerAddress address;
    QString error;
    QCOMPARE(ParseBrokerUrl(url, address, error), ok);
    if (!ok) {
        // The general message quotes the whole address, and with a login in it that would print
        // the password. Such addresses get a fixed text, compared in full here.
        if (url.contains(QLatin1Char('@'))) {
            // Said without the address: its password is not to reach the log.
            QCOMPARE(error, QStringLiteral("mqtt_broker holds a login: give mqtt_user and mqtt_password_file instead"));
        } else {
            // Only the beginning is compared: the key and the address as given. The reason that
            // follows differs from fault to fault.
            QVERIFY2(error.startsWith(QStringLiteral("mqtt_broker \"%1\" ").arg(url)), qPrintable(error));
        }
        // After a refusal the address is not looked at, so nothing is promised about what it
        // holds.
        return;
    }
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, hostPort);
    QCOMPARE(address.tls, tls);
    QCOMPARE(address.host, host);
    QCOMPARE(address.port, port);
    QCOMPARE(address.HostPort(), hostPort);
}

void MqttSettingsTest::passwordFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // Read and write for the owner, the mode 600 that the error text recommends. Other rows add a
    // bit to it or take one away.
    const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("first line, line break left out") << QByteArray("s3cret\n") << owner << "s3cret"
                                                     << "";
    QTest::newRow("no line break") << QByteArray("s3cret") << owner << "s3cret"
                                   << "";
    // Both characters of a Windows line break go, or the password would end in an invisible
    // carriage return and be refused by the broker.
    QTest::newRow("CR LF") << QByteArray("s3cret\r\n") << owner << "s3cret"
                           << "";
    QTest::newRow("only the first line") << QByteArray("first\nsecond\n") << owner << "first"
                                         << "";
    // Only the line break is cut off, not blanks: " a b " keeps the ones at its ends because they
    // may belong to the password.
    QTest::newRow("blanks are part of it") << QByteArray(" a b \n") << owner << " a b "
                                           << "";
    QTest::newRow("UTF-8") << QByteArray("pässwört\n") << owner << "pässwört"
                           << "";
    QTest::newRow("owner read only") << QByteArray("x\n") << int(QFile::ReadOwner) << "x"
                                     << "";
    // A single extra read bit, for the group or for others, is enough to refuse the file, however
    // good its content. The password expected is then empty.
    QTest::newRow("group may read") << QByteArray("Zq7-kept\n") << (owner | int(QFile::ReadGroup)) << ""
                                    << "may be read by others than its owner (chmod 600 it)";
    QTest::newRow("anyone may read") << QByteArray("Zq7-kept\n") << (owner | int(QFile::ReadOther)) << ""
                                     << "may be read by others than its owner (chmod 600 it)";
    QTest::newRow("empty file") << QByteArray() << owner << ""
                                << "holds no password on its first line";
    // The first line counts even when it is empty; the reader does not go on to "second".
    QTest::newRow("empty first line") << QByteArray("\nsecond\n") << owner << ""
                                      << "holds no password on its first line";
}

void MqttSettingsTest::passwordFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mqtt.pw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Set after writing and closing, so that a row without write permission can still be filled,
    // and set explicitly, so that the umask of the machine does not decide the result.
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    QString read;
    QString told;
    // An empty error column means that the call must succeed, so the table needs no column for the
    // result.
    QCOMPARE(ReadPasswordFile(path, read, told), error.isEmpty());
    // Compared after a failure as well: a refused file must leave the password empty.
    QCOMPARE(read, password);
    if (!error.isEmpty()) {
        // The check on the content below makes an exception for empty content, because every text
        // contains the empty string and the row "empty file" would always fail.
        QCOMPARE(told, QStringLiteral("mqtt_password_file \"%1\" %2").arg(path, error));
        // The text says what is wrong with the file, never what it holds.
        QVERIFY(!told.contains(QLatin1String(content.trimmed())) || content.trimmed().isEmpty());
    }
}

void MqttSettingsTest::topicPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("ok");
    QTest::newRow("one level") << "station" << true;
    QTest::newRow("several levels") << "plant/north/station-2" << true;
    QTest::newRow("CJK") << "站点" << true;
    // + and # are wildcards for subscriptions; MQTT does not allow them in a topic that is
    // published to.
    QTest::newRow("single-level wildcard") << "plant/+" << false;
    QTest::newRow("multi-level wildcard") << "plant/#" << false;
    // A slash at either end, or two in a row, would make a topic level with an empty name:
    // "station/" followed by "/status" gives "station//status".
    QTest::newRow("leading slash") << "/station" << false;
    QTest::newRow("trailing slash") << "station/" << false;
    QTest::newRow("empty level inside") << "plant//station" << false;
    QTest::newRow("control character") << "plant\tnorth" << false;
}

void MqttSettingsTest::topicPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, ok);
    QString error;
    QCOMPARE(CheckTopicPrefix(prefix, error), ok);
    // The text and the result must agree: a refusal always says why, and an accepted prefix leaves
    // no message.
    QCOMPARE(error.isEmpty(), ok);
}

// Each row gives lines for the section [form]. The prefix, user and password columns matter only
// where the result is On.
void MqttSettingsTest::fromTheConfigFile_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("config");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Plain ints, so that the enum need not be registered with Qt's type system to be a table
    // column.
    const int off = int(MqttConfig::Off), on = int(MqttConfig::On), refused = int(MqttConfig::Refused);
    // Publishing is switched on by mqtt_broker alone. Other keys without it are no fault, and
    // neither is an empty value, so there is no error text.
    QTest::newRow("no broker: no publishing") << QByteArray("mqtt_topic=x\n") << off << ""
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("empty broker: no publishing") << QByteArray("mqtt_broker=\n") << off << ""
                                                 << ""
                                                 << ""
                                                 << "";
    QTest::newRow("broker only: default prefix") << QByteArray("mqtt_broker=mqtt://127.0.0.1\n") << on << ""
                                                 << "station"
                                                 << ""
                                                 << "";
    // Keys are found whatever their case, while the value "plant/north" is taken as it stands.
    QTest::newRow("own prefix, keys in any case")
        << QByteArray("MQTT_Broker=mqtt://127.0.0.1\nMqtt_Topic=plant/north\n") << on << ""
        << "plant/north"
        << ""
        << "";
    QTest::newRow("user and password file")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=station1\nmqtt_password_file=@pw\n") << on << ""
        << "station"
        << "station1"
        << "s3cret";
    // A user without a password file is allowed and leaves the password empty; the reverse, a file
    // without a user, is refused below.
    QTest::newRow("user without password")
        << QByteArray("mqtt_broker=mqtt://127.0.0.1\nmqtt_user=station1\n") << on << ""
        << "station"
        << "station1"
        << "";
    QTest::newRow("malformed broker") << QByteArray("mqtt_broker=127.0.0.1\n") << refused
                                      << "mqtt_broker \"127.0.0.1\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"
                                      << ""
                                      << ""
                                      << "";
    // The broker is valid here, so one bad key is enough to refuse the whole configuration.
    QTest::newRow("wildcard prefix") << QByteArray("mqtt_broker=mqtt://h\nmqtt_topic=a/#\n") << refused
                                     << "mqtt_topic \"a/#\" holds a wildcard (+ or #)"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("password file without user") << QByteArray("mqtt_broker=mqtt://h\nmqtt_password_file=@pw\n")
                                                << refused << "mqtt_password_file is given without mqtt_user"
                                                << ""
                                                << ""
                                                << "";
    QTest::newRow("password file missing")
        << QByteArray("mqtt_broker=mqtt://h\nmqtt_user=u\nmqtt_password_file=@missing\n") << refused
        << "mqtt_password_file \"@missing\" does not exist"
        << ""
        << ""
        << "";
    QTest::newRow("password file others may read")
        << QByteArray("mqtt_broker=mqtt://h\nmqtt_user=u\nmqtt_password_file=@open\n") << refused
        << "mqtt_password_file \"@open\" may be read by others than its owner (chmod 600 it)"
        << ""
        << ""
        << "";
    // The broker is mqtts here, so the file is needed and its absence is a fault. The same missing
    // file does no harm with mqtt in the next row.
    QTest::newRow("CA file missing") << QByteArray("mqtt_broker=mqtts://h\nmqtt_cafile=@missing\n") << refused
                                     << "mqtt_cafile \"@missing\" cannot be read: No such file or directory"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("CA file given for a plain broker is not used")
        << QByteArray("mqtt_broker=mqtt://h\nmqtt_cafile=@missing\n") << on << ""
        << "station"
        << ""
        << "";
}

void MqttSettingsTest::fromTheConfigFile()
{
    QFETCH(QByteArray, form);
    QFETCH(int, config);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // "@name" stands for a file of the temporary folder.
    const auto place = [&](QString text) { return text.replace(QLatin1Char('@'), dir.path() + QLatin1Char('/')); };
    // Writes one file of the folder and sets its permissions last, independent of the umask.
    const auto write = [&](const QString& name, const QByteArray& content, QFile::Permissions permissions) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(QFile::setPermissions(file.fileName(), permissions));
    };
    // The two password files differ only in who may read them, so the refusal of "open" comes from
    // its permissions. No file named "missing" is ever written.
    write(QStringLiteral("pw"), "s3cret\n", QFile::ReadOwner | QFile::WriteOwner);
    write(QStringLiteral("open"), "s3cret\n",
          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The row's lines stand between another key and a following section, as in a config file in
    // use, so the keys are read from the middle of the file.
    write(QStringLiteral("config.ini"),
          place(QString::fromUtf8("[form]\ncaption=x\n" + form + "[node_info1]\n")).toUtf8(),
          QFile::ReadOwner | QFile::WriteOwner);
    // Taken before IniFile opens the file, so that a change made on opening would be noticed as
    // well as one made on reading.
    const QByteArray before = [&] {
        QFile file(dir.filePath(QStringLiteral("config.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    IniFile ini(dir.filePath(QStringLiteral("config.ini")));
    MqttSettings settings;
    QString told;
    QCOMPARE(int(ReadMqttSettings(ini, settings, told)), config);
    // Compared for every row: with Off and On the error column is empty, so neither may leave a
    // message.
    QCOMPARE(told, place(error));
    // The settings are compared only when publishing is on; after Off or Refused nothing is
    // expected of them.
    if (config == int(MqttConfig::On)) {
        QFETCH(QString, prefix);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QCOMPARE(settings.prefix, prefix);
        QCOMPARE(settings.user, user);
        QCOMPARE(settings.password, password);
    }
    // Read only: the station never writes these keys, nor anything else on reading them.
    QFile after(dir.filePath(QStringLiteral("config.ini")));
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Byte for byte, so even a changed order, letter case or line break would fail.
    QCOMPARE(after.readAll(), before);
}

// Needs no display; Qt's core is enough for the files and strings used here.
QTEST_GUILESS_MAIN(MqttSettingsTest)
#include "MqttSettings_test.moc"
