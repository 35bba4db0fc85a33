// The station on a full disk: a settings write ("Open serial port", "Connect") and a node
// edit ("Save" of a changed node and of a new one), through the replace path and the
// in-place path, each report the write error and leave the config file byte for byte.
// A real full tmpfs where the test may mount one, the same fault through the file
// layer's calls everywhere.
#include "tests/support/FullDisk.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "window/NodeListBox.h"

#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exactly one memory page, the block of a tmpfs: any growth needs a block more.
QByteArray PageConfig()
{
    QByteArray config = ConfigText("[node_info1]\nrun_read_flag=1\nnode_name=Tank\nnode=1\naddres=2\ncommand=3\n"
                                   "alarm_mode=2\n[node_info2]\nnode_name=Pump\nnode=2\naddres=5\ncommand=4\n");
    // A server shorter than the one "Connect" stores.
    config.replace("server=127.0.0.1\n", "server=127.1\n");
    const qsizetype page = ::sysconf(_SC_PAGESIZE);
    config += "; " + QByteArray(page - config.size() - 3, '-') + "\n";
    return config;
}

ino_t InodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void ClickItem(MainWindow& f, int row)
{
    const QRect rect = f.nodeListPanel->nodeList->visualItemRect(f.nodeListPanel->nodeList->item(row));
    QTest::mouseClick(f.nodeListPanel->nodeList->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(20, 0));
}

// The node editor opened and filled as the operator would, up to "Save"; no alarm.
void OpenEditor(MainWindow& f, const QString& action)
{
    if (action == "modify") {
        ClickItem(f, 0);
        f.nodeListPanel->updateButton->click();
    } else {
        f.nodeListPanel->addButton->click();
    }
    f.nodeEditor->nodeNameEdit->setText(QStringLiteral("Tank at the north well"));
    f.nodeEditor->nodeSlaveEdit->setText(QStringLiteral("1"));
    f.nodeEditor->nodeFunctionEdit->setText(QStringLiteral("3"));
    f.nodeEditor->nodeRegisterEdit->setText(QStringLiteral("2"));
    Deselect(f.nodeEditor->customAlarmButton);
    Deselect(f.nodeEditor->remoteAlarmButton);
    f.nodeEditor->UpdateAlarmControls();
}

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void writeOnFullDisk_data();
    void writeOnFullDisk();
};

void FullDiskTest::writeOnFullDisk_data()
{
    QTest::addColumn<QString>("action");  // "port", "server", "modify" or "add"
    QTest::addColumn<bool>("inPlace");    // a second hard link makes the write go in place
    QTest::addColumn<bool>("tmpfs");      // a real full tmpfs, else the fault below
    QTest::addColumn<qint64>("room");     // free bytes on the disk of the fault
    QTest::addColumn<int>("reservation"); // what a reservation answers; 0: as the room allows

    const qint64 plenty = 1 << 20;
    for (const char* action : {"port", "server", "modify", "add"}) {
        QTest::addRow("%s, replace: full tmpfs", action) << action << false << true << plenty << 0;
        QTest::addRow("%s, in place: full tmpfs", action) << action << true << true << plenty << 0;
        QTest::addRow("%s, replace: no room at all", action) << action << false << false << qint64(0) << 0;
        QTest::addRow("%s, replace: room ends part-way", action) << action << false << false << qint64(1000) << 0;
        QTest::addRow("%s, in place: no room for the growth", action) << action << true << false << qint64(2) << 0;
        QTest::addRow("%s, in place, no reservations: room ends part-way", action)
            << action << true << false << qint64(2) << EOPNOTSUPP;
    }
}

void FullDiskTest::writeOnFullDisk()
{
    QFETCH(QString, action);
    QFETCH(bool, inPlace);
    QFETCH(bool, tmpfs);
    QFETCH(qint64, room);
    QFETCH(int, reservation);
    if (tmpfs && ::geteuid() != 0)
        QSKIP("mounting a tmpfs takes root; the fault rows stand in for it");
    std::unique_ptr<SlaveSim> sim;
    if (action == "port") {
        sim = std::make_unique<SlaveSim>("holding 0 = 5\n");
        QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    StationFixture station;
    const QString folder = station.Folder() + "/config";
    // Unmounted before the station's folder goes.
    std::optional<FullFileSystem> disk;
    if (tmpfs) {
        disk.emplace(folder);
        if (!disk->IsMounted())
            QSKIP(qPrintable(disk->Error()));
    }
    const QByteArray config = PageConfig();
    station.WriteConfig(config);
    const QString link = folder + "/config-link.ini";
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(station.ConfigPath()).constData(), QFile::encodeName(link).constData()), 0);
    MainWindow& f = station.Start();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    if (action == "port")
        SetComboText(f.portPanel->portBox, sim->DevicePath());
    if (action == "server") {
        f.serverPanel->serverHostEdit->setText(QStringLiteral("127.0.0.1"));
        f.serverPanel->serverPortEdit->setText(QString::number(server.serverPort()));
    }
    if (action == "modify" || action == "add")
        OpenEditor(f, action);
    const ino_t inode = InodeOf(station.ConfigPath());
    if (tmpfs)
        QVERIFY(disk->Fill());
    const QStringList entries = FolderEntries(folder);

    {
        std::optional<DiskFault> fault;
        if (!tmpfs)
            fault.emplace(room, reservation);
        if (action == "port") {
            f.portPanel->openPortButton->click();
            // The port opens on the line's thread; the port key is written when it has.
            QVERIFY(WaitForLine(f));
        } else if (action == "server")
            f.serverPanel->connectButton->click();
        else
            f.nodeEditor->saveButton->click();
    }
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + f.station.ConfigPath()});
    QCOMPARE(station.ReadConfig(), config);
    QCOMPARE(FolderEntries(folder), entries);
    QCOMPARE(InodeOf(station.ConfigPath()), inode);
    if (inPlace) {
        QFile other(link);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), config);
    }
}

QTEST_MAIN(FullDiskTest)
#include "FullDisk_test.moc"
