// A station started without a config file: the settings writes make one, node edits
// never do.
#include "base/StationError.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"

#include <QTest>

namespace {

// What "Connect" stores before it connects: the server host, then its port.
void WriteServerSettings(MainWindow& form)
{
    form.station.Config().WriteSetting(QStringLiteral("form"), QStringLiteral("server"),
                                       form.serverPanel->serverHostEdit->text());
    form.station.Config().WriteSetting(QStringLiteral("form"), QStringLiteral("server_port"),
                                       form.serverPanel->serverPortEdit->text());
}

} // namespace

class MissingFileTest : public QObject {
    Q_OBJECT
private slots:
    void settingsWritesMakeTheFile();
    void missingFolderRefused();
};

void MissingFileTest::settingsWritesMakeTheFile()
{
    SlaveSim sim("holding 0 = 5\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    QVERIFY(!QFileInfo::exists(station.ConfigPath()));

    SetComboText(form.portPanel->portBox, sim.DevicePath());
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.station.PortOpen());
    // UTF-8 with the platform's line ending (the tests run on Unix).
    const QByteArray port = "port=" + sim.DevicePath().toUtf8() + "\n";
    QCOMPARE(station.ReadConfig(), "[form]\n" + port);

    form.serverPanel->serverHostEdit->setText(QStringLiteral("127.0.0.1"));
    WriteServerSettings(form);
    QCOMPARE(station.ReadConfig(), "[form]\n" + port + "server=127.0.0.1\nserver_port=3003\n");
    // Closing and opening again stores the port in the same [form].
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QCOMPARE(station.ReadConfig().count("[form]"), 1);

    // The next start reads them; with no caption the file still refuses "Add".
    form.station.LoadConfig(form.station.ConfigPath());
    QCOMPARE(form.portPanel->portBox->currentText(), sim.DevicePath());
    QCOMPARE(form.serverPanel->serverHostEdit->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form.serverPanel->serverPortEdit->text(), QStringLiteral("3003"));
    QVERIFY(!form.station.ConfigValid());
    form.nodeListPanel->addButton->click();
    QCOMPARE(station.TakeMessages(), QStringList{"Config file open error, Please re doing"});
}

void MissingFileTest::missingFolderRefused()
{
    SlaveSim sim("holding 0 = 5\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    StationFixture station;
    const QString folder = station.Folder() + "/config";
    QVERIFY(QDir(folder).removeRecursively());
    MainWindow& form = station.Start();

    SetComboText(form.portPanel->portBox, sim.DevicePath());
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + form.station.ConfigPath()});
    // The port is open all the same: the write was its last step.
    QVERIFY(form.station.PortOpen());
    QVERIFY(!QFileInfo::exists(folder));
    form.serverPanel->serverHostEdit->setText(QStringLiteral("127.0.0.1"));
    try {
        WriteServerSettings(form);
        QFAIL("the server settings were stored without a folder");
    } catch (const StationError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + form.station.ConfigPath());
    }
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(MissingFileTest)
#include "MissingFile_test.moc"
