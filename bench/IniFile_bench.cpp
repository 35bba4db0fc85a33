// Load time of a configuration file with 10,000 node sections, and the cost of one
// write to it (which reads the whole file again and replaces it, or rewrites it in place
// when another name links to it).
#include "config/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// utf16: as Notepad saves "Unicode", little endian with its byte order mark.
QString BigFile(QTemporaryDir& dir, bool utf16 = false)
{
    QByteArray content = "[form]\r\ncaption=station\r\n\r\n";
    for (int i = 1; i <= 10000; ++i) {
        const QByteArray n = QByteArray::number(i);
        content += "[node_info" + n + "]\r\nrun_read_flag=1\r\nnode_name=node " + n + "\r\nnode=" + n
            + "\r\naddres=0\r\ncommand=3\r\nalarm_mode=0\r\ndata_mode=0\r\nlower_limit=100\r\n"
              "upper_limit=500\r\n\r\n";
    }
    if (utf16)
        content = "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(QString::fromUtf8(content)));
    const QString path = dir.filePath("big.ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void BM_Load10000Sections(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = BigFile(dir);
    for (auto _ : state) {
        IniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadSections().size());
    }
}
BENCHMARK(BM_Load10000Sections)->Unit(benchmark::kMillisecond);

void BM_LoadUtf16_10000Sections(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = BigFile(dir, true);
    for (auto _ : state) {
        IniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadSections().size());
    }
}
BENCHMARK(BM_LoadUtf16_10000Sections)->Unit(benchmark::kMillisecond);

void BM_ReadAllNodes10000Sections(benchmark::State& state)
{
    QTemporaryDir dir;
    const IniFile ini(BigFile(dir));
    for (auto _ : state) {
        int sum = 0;
        for (const QString& section : ini.ReadSections())
            sum += ini.ReadInteger(section, "upper_limit", 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadAllNodes10000Sections)->Unit(benchmark::kMillisecond);

void BM_WriteOneKey10000Sections(benchmark::State& state)
{
    QTemporaryDir dir;
    IniFile ini(BigFile(dir));
    int value = 0;
    for (auto _ : state)
        ini.WriteInteger("node_info5000", "run_read_flag", ++value & 1);
}
BENCHMARK(BM_WriteOneKey10000Sections)->Unit(benchmark::kMillisecond);

void BM_WriteOneKeyInPlace10000Sections(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = BigFile(dir);
    // A second name makes every write an in-place one.
#ifdef Q_OS_UNIX
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("other.ini")).constData()) != 0)
        qFatal("cannot link %s", qPrintable(path));
#endif
    IniFile ini(path);
    int value = 0;
    for (auto _ : state)
        ini.WriteInteger("node_info5000", "run_read_flag", ++value & 1);
}
BENCHMARK(BM_WriteOneKeyInPlace10000Sections)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
