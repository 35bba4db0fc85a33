// Why a write of the configuration file failed: the words for each cause, and the
// reason a real failed write carries, on real files (a real full disk where the test
// may mount one).
#include "base/StationError.h"
#include "config/IniFile.h"
#include "config/WriteFailure.h"
#include "polling/LogColours.h"
#include "tests/support/StationFixture.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Runs the write and hands back the reason of the StationError it throws. A write that succeeds
// gives a text that matches no expected reason, so a missing error fails the comparison. Other
// exceptions pass through.
QString ReasonOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const StationError& error) {
        return error.Reason();
    }
    return QStringLiteral("(no error)");
}

// A tmpfs of 64 KiB mounted on a fresh folder, filled to the last byte; unmounted at
// the end. Needs root; empty folder otherwise.
struct FullDisk {
    // The mount point. As a member it is destroyed after the destructor's body, so the disk is
    // unmounted before the folder is removed.
    QTemporaryDir dir;
    bool mounted = false;
    FullDisk()
    {
        if (::geteuid() != 0)
            return;
        // A refused mount, as in a container without the right to it, leaves mounted false, and
        // the test is skipped just as without root.
        mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk()
    {
        // MNT_DETACH takes the mount off the folder at once, even if a file on it is still open.
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    // Call this only when mounted is true: on an ordinary folder the loop would go on until the
    // real disk was full.
    void Fill()
    {
        QFile filler(dir.filePath(QStringLiteral("filler")));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        // QFile buffers, so write() can accept a block that the disk has no room for. The flush()
        // passes it on and reports the refusal, which ends the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    }
};

} // namespace

// Goes from the words to the window: words() feeds made-up facts to WriteFailureReason, the next
// four tests cause real failures through IniFile, and the last one ticks a node in the main window
// and looks at the message and the log.
class WriteFailureTest : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void folderMissing();
    void fileReadOnly();
    void fileMissingForANodeEdit();
    void diskFull();
    void reasonLineAfterTheBox_data();
    void reasonLineAfterTheBox();
};

// Several causes can hold at once, and the rows fix which is named: a missing folder comes before
// the errno, and too little free space before an EIO.
void WriteFailureTest::words_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("mayCreate");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("bytesFree");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << false << false << true << false << ENOENT << qint64(-1)
                                    << "the folder /station/config is missing";
    // The missing file is the cause because mayCreate is false. In "folder not writable" the file
    // is missing too, but it may be created, so the folder's permission is named.
    QTest::newRow("file gone, node edit")
        << true << false << false << false << 0 << qint64(1000) << "the file is missing";
    QTest::newRow("read-only") << true << true << false << true << 0 << qint64(1000) << "the file is read-only";
    QTest::newRow("disk full by errno") << true << true << false << false << ENOSPC << qint64(-1) << "the disk is full";
    // EIO says nothing about room; 10 bytes free against the 100 needed does.
    QTest::newRow("disk full by free space")
        << true << true << true << false << EIO << qint64(10) << "the disk is full";
    // The disk has 1000 bytes free for 100 needed, so only the errno tells that the quota is used
    // up.
    QTest::newRow("quota") << true << true << false << false << EDQUOT << qint64(1000) << "the disk is full";
    QTest::newRow("folder not writable") << true << false << true << false << EACCES << qint64(1000)
                                         << "permission denied on the folder /station/config";
    QTest::newRow("read-only disk") << true << true << false << false << EROFS << qint64(1000)
                                    << "the disk is read-only";
    // No errno and no other fact that explains the failure: this is the reason left over.
    QTest::newRow("unreadable file") << true << true << false << false << 0 << qint64(1000)
                                     << "the file could not be read back before the write";
}

void WriteFailureTest::words()
{
    WriteFailureFacts facts;
    facts.folder = QStringLiteral("/station/config");
    QFETCH(bool, folderExists);
    QFETCH(bool, fileExists);
    QFETCH(bool, mayCreate);
    QFETCH(bool, readOnly);
    QFETCH(int, error);
    QFETCH(qint64, bytesFree);
    QFETCH(QString, reason);
    facts.folderExists = folderExists;
    facts.fileExists = fileExists;
    facts.mayCreate = mayCreate;
    facts.readOnly = readOnly;
    facts.error = error;
    facts.bytesFree = bytesFree;
    // Lies between the 10 and the 1000 bytes free used in the rows, so the first is too little and
    // the second enough.
    facts.bytesNeeded = 100;
    QCOMPARE(WriteFailureReason(facts), reason);
}

void WriteFailureTest::folderMissing()
{
    QTemporaryDir dir;
    // The config folder inside the temporary one is never created.
    const QString path = dir.filePath(QStringLiteral("config/config.ini"));
    IniFile file(path);
    QCOMPARE(ReasonOf([&] { file.WriteSetting("form", "port", "COM3"); }),
             path + ": the folder " + dir.filePath(QStringLiteral("config")) + " is missing");
}

void WriteFailureTest::fileReadOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write("[form]\nport=COM1\n");
    raw.close();
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    IniFile file(path);
    // A setting, a node's value and an erased section must all give the same reason, even for n1,
    // which the file does not hold.
    for (const auto& write : std::initializer_list<std::function<void()>>{
             [&] { file.WriteSetting("form", "port", "COM3"); }, [&] { file.WriteString("n1", "node_name", "A"); },
             [&] { file.EraseSection("form"); }})
        QCOMPARE(ReasonOf(write), path + ": the file is read-only");
}

void WriteFailureTest::fileMissingForANodeEdit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    IniFile file(path);
    // The folder is there, so only the file can be named: a node edit does not create it.
    QCOMPARE(ReasonOf([&] { file.WriteInteger("n1", "node", 1); }), path + ": the file is missing");
}

void WriteFailureTest::diskFull()
{
    FullDisk disk;
    if (!disk.mounted)
        QSKIP("mounting a small tmpfs needs root; the words for a full disk are checked above");
    const QString path = disk.dir.filePath(QStringLiteral("config.ini"));
    {
        // The inner block closes the file, so its bytes are on the disk before Fill() takes the
        // rest.
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("[form]\nport=COM1\n");
    }
    IniFile file(path);
    disk.Fill();
    // A short name might still fit into the page the file already occupies. With pages of 4096
    // bytes, 8000 characters cannot.
    const QString bigName(8000, QLatin1Char('n'));
    const QString got = ReasonOf([&] { file.WriteString("n1", "node_name", bigName); });
    QCOMPARE(got, path + ": the disk is full");
    // The file is as it was, and no temporary file is left behind.
    QCOMPARE(QDir(disk.dir.path()).entryList(QDir::Files), (QStringList{"config.ini", "filler"}));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(raw.readAll(), QByteArray("[form]\nport=COM1\n"));
}

// A node's tick written to the file: the box as ever, then one maroon line with why.
void WriteFailureTest::reasonLineAfterTheBox_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    // %1 stands for the station's folder, which is known only once the test has started it.
    QTest::newRow("folder missing") << "folder"
                                    << "the folder %1 is missing";
    QTest::newRow("file read-only") << "read-only"
                                    << "the file is read-only";
    QTest::newRow("file gone") << "gone"
                               << "the file is missing";
}

void WriteFailureTest::reasonLineAfterTheBox()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    StationFixture station;
    station.WriteConfig(ConfigText("[n1]\nnode_name=A\nrun_read_flag=0\n"));
    MainWindow& form = station.Start();
    const QString path = form.station.ConfigPath();
    const QString folder = QFileInfo(path).absolutePath();
    // The damage is done after Start(), because the station has to read the file first to have a
    // node to tick.
    if (cause == "folder")
        QVERIFY(QDir(folder).removeRecursively());
    else if (cause == "read-only")
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    else
        QVERIFY(QFile::remove(path));
    QList<int> linesAtBox;
    // Takes the place of the message box and notes how many log lines exist at that moment. It
    // must also add the text to station.messages, where TakeMessages() looks for it.
    form.dialogs.seams.message = [&](const QString& text) {
        station.messages << text;
        linesAtBox << form.outputPanel->log->LineCount();
    };
    form.nodeListPanel->nodeList->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(station.TakeMessages(), QStringList{"Unable to write to " + path});
    // No line yet when the box came up, so the reason was logged after it.
    QCOMPARE(linesAtBox, QList<int>{0});
    // Two lines in the log: one that begins with a bracket, then the path with the reason, in
    // maroon.
    QCOMPARE(form.outputPanel->log->LineCount(), 2);
    QVERIFY(form.outputPanel->log->Line(0).startsWith(QLatin1String("  [")));
    // Only the folder text has a %1; calling arg() on the others would make Qt print a warning.
    QCOMPARE(form.outputPanel->log->Line(1), path + ": " + (cause == "folder" ? reason.arg(folder) : reason));
    QCOMPARE(form.outputPanel->log->LineColour(1), LogColour::Maroon);
}

// The last test builds the main window, which needs an application object, so the variant without
// one would not do here.
QTEST_MAIN(WriteFailureTest)
#include "WriteFailure_test.moc"
