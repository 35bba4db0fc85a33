// Writes of the config file on a disk that fails: through the replace path and the
// in-place path, every step's failure is reported as the write error, and whatever can be
// refused whole leaves the file byte for byte and no temporary file beside it.
#include "base/StationError.h"
#include "config/IniFile.h"
#include "tests/support/FullDisk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Original = "[form]\r\ncaption=Station\r\n[node_info1]\r\nnode_name=Tank\r\n"
                            "[node_info2]\r\nnode_name=Pump\r\nnode=2\r\n; end\r\n";
const QByteArray Grown = "[form]\r\ncaption=Station\r\n[node_info1]\r\nnode_name=Tank\r\n"
                         "[node_info2]\r\nnode_name=Pump at the north well\r\nnode=2\r\n; end\r\n";
const QByteArray Shrunk = "[form]\r\ncaption=Station\r\n[node_info1]\r\nnode_name=Tank\r\n; end\r\n";

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

ino_t InodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class StoreFileTest : public QObject {
    Q_OBJECT
private slots:
    void failingDisk_data();
    void failingDisk();
};

void StoreFileTest::failingDisk_data()
{
    QTest::addColumn<bool>("inPlace");    // a second hard link makes the write go in place
    QTest::addColumn<qint64>("room");     // free bytes on the disk
    QTest::addColumn<int>("reservation"); // what a reservation answers; 0: as the room allows
    QTest::addColumn<QString>("failing"); // "pwrite", "ftruncate" or "fsync" fails with EIO, or none
    QTest::addColumn<bool>("shrink");     // the edit erases a section, else it lengthens a value
    // "unchanged": the error, the file as it was; "stored": the new file; "error": the
    // error, whatever a disk failing after the room was reserved left.
    QTest::addColumn<QString>("outcome");

    const qint64 plenty = 1 << 20;
    const qint64 growth = Grown.size() - Original.size();
    // A new file takes room for every byte.
    QTest::newRow("replace: no room at all") << false << qint64(0) << 0 << "" << false << "unchanged";
    QTest::newRow("replace: room ends part-way") << false << qint64(40) << 0 << "" << false << "unchanged";
    QTest::newRow("replace: room ends one byte short")
        << false << qint64(Grown.size() - 1) << 0 << "" << false << "unchanged";
    QTest::newRow("replace: room for exactly the file")
        << false << qint64(Grown.size()) << 0 << "" << false << "stored";
    QTest::newRow("replace: shrinking, no room") << false << qint64(0) << 0 << "" << true << "unchanged";
    QTest::newRow("replace: sync fails") << false << plenty << 0 << "fsync" << false << "unchanged";

    // In place, only the growth takes room, and it is reserved before a byte is written.
    QTest::newRow("in place: no room for the growth") << true << growth - 1 << 0 << "" << false << "unchanged";
    QTest::newRow("in place: room for the growth alone") << true << growth << 0 << "" << false << "stored";
    QTest::newRow("in place: shrinking needs no room") << true << qint64(0) << 0 << "" << true << "stored";
    QTest::newRow("in place: reservation refused, too large") << true << plenty << EFBIG << "" << false << "unchanged";
    // Where the file system has no reservations, the growth is written first.
    QTest::newRow("in place, no reservations: no room")
        << true << qint64(0) << EOPNOTSUPP << "" << false << "unchanged";
    QTest::newRow("in place, no reservations: room ends part-way")
        << true << growth / 2 << EOPNOTSUPP << "" << false << "unchanged";
    QTest::newRow("in place, no reservations: room for the growth alone")
        << true << growth << EOPNOTSUPP << "" << false << "stored";
    QTest::newRow("in place, no reservations (EINVAL)") << true << plenty << EINVAL << "" << false << "stored";
    QTest::newRow("in place, no reservations: shrinking") << true << qint64(0) << ENOSYS << "" << true << "stored";
    // Faults that no reservation keeps off; reported all the same.
    QTest::newRow("in place: write fails after the reservation") << true << plenty << 0 << "pwrite" << false << "error";
    QTest::newRow("in place: cut fails") << true << plenty << 0 << "ftruncate" << true << "error";
    QTest::newRow("in place: sync fails") << true << plenty << 0 << "fsync" << false << "error";
}

void StoreFileTest::failingDisk()
{
    QFETCH(bool, inPlace);
    QFETCH(qint64, room);
    QFETCH(int, reservation);
    QFETCH(QString, failing);
    QFETCH(bool, shrink);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("config.ini");
    const QString link = dir.filePath("config-link.ini");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(Original), Original.size());
    }
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    const QStringList entries = FolderEntries(dir.path());
    const ino_t inode = InodeOf(path);
    IniFile ini(path);

    QString error;
    {
        DiskFault fault(room, reservation);
        if (!failing.isEmpty())
            fault.FailCall(failing, EIO);
        try {
            if (shrink)
                ini.EraseSection("node_info2");
            else
                ini.WriteString("node_info2", "node_name", "Pump at the north well");
        } catch (const StationError& e) {
            error = e.Message();
        }
    }
    const QByteArray expected = outcome == "stored" ? (shrink ? Shrunk : Grown) : Original;
    QCOMPARE(error, outcome == "stored" ? QString() : "Unable to write to " + path);
    if (outcome != "error")
        QCOMPARE(ReadFile(path), expected);
    // Nothing left beside it; in place, the same file under both names.
    QCOMPARE(FolderEntries(dir.path()), entries);
    if (inPlace) {
        QCOMPARE(InodeOf(path), inode);
        QCOMPARE(ReadFile(link), ReadFile(path));
    }
    // A failed write leaves the reads where they were.
    if (outcome != "stored")
        QCOMPARE(ini.ReadString("node_info2", "node_name", ""), QStringLiteral("Pump"));
}

QTEST_MAIN(StoreFileTest)
#include "StoreFile_test.moc"
