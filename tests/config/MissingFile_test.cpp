// A station started without a config file: the settings writes make one, node edits
// never do.
#include "base/StationError.h"
#include "link/mbrtu.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"

#include <QTest>

namespace {

// What "Connect" stores before it connects: the server host, then its port.
void WriteServerSettings(TForm1& form)
{
    form.ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("server"), form.Edit13->text());
    form.ConfigFile->WriteSetting(QStringLiteral("form"), QStringLiteral("server_port"), form.Edit14->text());
}

} // namespace

class MissingFileTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void settingsWritesMakeTheFile();
    void missingFolderRefused();
};

void MissingFileTest::cleanup()
{
    for (int port = 0; port < 10; ++port)
        mbrtuComClose(port);
}

void MissingFileTest::settingsWritesMakeTheFile()
{
    SlaveSim sim("holding 0 = 5\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    TForm1& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    QVERIFY(!QFileInfo::exists(station.ConfigPath()));

    SetComboText(form.ComboBox1, sim.DevicePath());
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QVERIFY(form.PortOpen);
    // UTF-8 with the platform's line ending (the tests run on Unix).
    const QByteArray port = "port=" + sim.DevicePath().toUtf8() + "\n";
    QCOMPARE(station.ReadConfig(), "[form]\n" + port);

    form.Edit13->setText(QStringLiteral("127.0.0.1"));
    WriteServerSettings(form);
    QCOMPARE(station.ReadConfig(), "[form]\n" + port + "server=127.0.0.1\nserver_port=3003\n");
    // Closing and opening again stores the port in the same [form].
    form.BitBtn3->click();
    WaitForLine(form);
    form.BitBtn3->click();
    WaitForLine(form);
    QVERIFY(station.messages.isEmpty());
    QCOMPARE(station.ReadConfig().count("[form]"), 1);

    // The next start reads them; with no caption the file still refuses "Add".
    form.LoadConfig();
    QCOMPARE(form.ComboBox1->currentText(), sim.DevicePath());
    QCOMPARE(form.Edit13->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form.Edit14->text(), QStringLiteral("3003"));
    QVERIFY(!form.ConfigValid);
    form.BitBtn9->click();
    QCOMPARE(station.TakeMessages(), QStringList{"Config file open error, Please re doing"});
}

void MissingFileTest::missingFolderRefused()
{
    SlaveSim sim("holding 0 = 5\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Station station;
    const QString folder = station.Folder() + "/config";
    QVERIFY(QDir(folder).removeRecursively());
    TForm1& form = station.Start();

    SetComboText(form.ComboBox1, sim.DevicePath());
    form.BitBtn3->click();
    WaitForLine(form);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + form.ConfigPath});
    // The port is open all the same: the write was its last step.
    QVERIFY(form.PortOpen);
    QVERIFY(!QFileInfo::exists(folder));
    form.Edit13->setText(QStringLiteral("127.0.0.1"));
    try {
        WriteServerSettings(form);
        QFAIL("the server settings were stored without a folder");
    } catch (const StationError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + form.ConfigPath);
    }
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(MissingFileTest)
#include "MissingFile_test.moc"
