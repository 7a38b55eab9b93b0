// Compile time of the largest project the editors can make: 244 read and
// 244 write rules, 64 diagnosis IDs, in both layouts. Each compile reads
// the three files from disk, as the update step does. Reports the median
// with the minimum and maximum of the runs. Then the same project through
// `sintaro-cli compile` and `sintaro-cli --version` as child processes: what
// a script pays per call, program start-up and loaded libraries included.
//
// Usage: bench_image [RUNS] [--cli PROGRAM]   (default 500 runs per layout,
// a tenth of that per sintaro-cli call, at least 5; --cli times another
// sintaro-cli, for example an earlier version's, beside this build's)
#include "common/Xml.h"
#include "image/USaveBincc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Treats a short write the same as a failed open and exits with status 2, so no compile is ever
// timed on a project whose files are only partly written.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Builds ParGen.xml, in which only Hardware_Type varies; main passes 0 and 1 and reports them as
// layouts A and B. Profi_NB_IN and Profi_NB_OUT are 244, matching the 244 read and 244 write rows
// that sdo() writes.
QByteArray parGen(int hardwareType)
{
    return QByteArray("<Par_Gen><Hardware_Type>") + QByteArray::number(hardwareType)
           + "</Hardware_Type><Ser_Type>0</Ser_Type><Ser_Baud>7</Ser_Baud><Ser_Par>0</Ser_Par>"
             "<Ser_StopBits>0</Ser_StopBits><Ser_DataBits>1</Ser_DataBits><Ser_TO>1000</Ser_TO><Ser_CD>100</Ser_CD>"
             "<Ser_Prot>0</Ser_Prot><Ser_Write_Mode>0</Ser_Write_Mode>"
             "<Ser_Enable_Modbus_PROFIBUS_Active>0</Ser_Enable_Modbus_PROFIBUS_Active><Profi_ID>1</Profi_ID>"
             "<Profi_Baud>10</Profi_Baud><Profi_NB_IN>244</Profi_NB_IN><Profi_NB_OUT>244</Profi_NB_OUT>"
             "<Profi_Enable_Error>1</Profi_Enable_Error><Profi_Num_Cont_Err>3</Profi_Num_Cont_Err>"
             "<Profi_Enable_Diagnosis>1</Profi_Enable_Diagnosis><Profi_Enable_Cancel_Data>0</Profi_Enable_Cancel_Data>"
             "<Profi_Diagnosis_Zero>0</Profi_Diagnosis_Zero><Profi_Diagnosis_Copy_Array>0</Profi_Diagnosis_Copy_Array>"
             "<Profi_Diagnosis_Copy_Array_Position>100</Profi_Diagnosis_Copy_Array_Position>"
             "<Profi_Enable_Async_Mod_Req>0</Profi_Enable_Async_Mod_Req>"
             "<Profi_Async_Req_Start_IN>0</Profi_Async_Req_Start_IN>"
             "<Profi_Async_Req_Start_OUT>0</Profi_Async_Req_Start_OUT>"
             "<Del_Modbus_on_PROFI_error>0</Del_Modbus_on_PROFI_error>"
             "<Profi_Enable_Error_Address>0</Profi_Enable_Error_Address><Ethernet_IP1>192</Ethernet_IP1>"
             "<Ethernet_IP2>168</Ethernet_IP2><Ethernet_IP3>0</Ethernet_IP3><Ethernet_IP4>10</Ethernet_IP4>"
             "<Ethernet_SM1>255</Ethernet_SM1><Ethernet_SM2>255</Ethernet_SM2><Ethernet_SM3>255</Ethernet_SM3>"
             "<Ethernet_SM4>0</Ethernet_SM4><Ethernet_GAT1>192</Ethernet_GAT1><Ethernet_GAT2>168</Ethernet_GAT2>"
             "<Ethernet_GAT3>0</Ethernet_GAT3><Ethernet_GAT4>1</Ethernet_GAT4><Ethernet_EN_GAT>0</Ethernet_EN_GAT>"
             "</Par_Gen><!--SW_VERSION = 2.110-->";
}

// Slave_ID is 1 + i % 247, which for i up to 243 is just i + 1, so every row names its own slave,
// 1 to 244. Address_Profi equals the row index, so in each area the rows fill consecutive bytes 0
// to 243.
QByteArray sdo()
{
    QByteArray xml = "<Serial_to_ProfiBus><ProfiBUS_IN>";
    for (int i = 0; i < 244; ++i) {
        xml += "<row Enable=\"Y\" Slave_ID=\"" + QByteArray::number(1 + i % 247)
               + "\" Type=\"Holding Register\" Address_Mod=\"" + QByteArray::number(i * 10)
               + "\" NPoint=\"1\" PollTime=\"1000\" MaxError=\"0\" Address_Profi=\"" + QByteArray::number(i)
               + "\" Bit=\"0\" Swap=\"N\" Mnemonic=\"read rule " + QByteArray::number(i + 1) + "\"/>";
    }
    // Write rows step Address_Mod by 8 with NPoint 8 and poll time 0; for example, row 3 covers
    // coils 24 to 31.
    xml += "</ProfiBUS_IN><ProfiBUS_OUT>";
    for (int i = 0; i < 244; ++i) {
        xml += "<row Enable=\"Y\" Slave_ID=\"" + QByteArray::number(1 + i % 247)
               + "\" Type=\"Coil Status\" Address_Mod=\"" + QByteArray::number(i * 8)
               + "\" NPoint=\"8\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Address_Profi=\""
               + QByteArray::number(i) + "\" Bit=\"0\" Swap=\"N\" ForceF15F16=\"N\" Mnemonic=\"write rule "
               + QByteArray::number(i + 1) + "\"/>";
    }
    xml += "</ProfiBUS_OUT></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->";
    return xml;
}

// Writes 64 IDs spaced by three: 1, 4, 7, up to 1 + 63 * 3 = 190.
QByteArray diagnosis()
{
    QByteArray xml = "<Modbus_IDs>";
    for (int i = 0; i < 64; ++i)
        xml += "<ID>" + QByteArray::number(1 + i * 3) + "</ID>";
    xml += "</Modbus_IDs><!--SW_VERSION = 2.110-->";
    return xml;
}

struct Figures {
    double medianMs, minMs, maxMs;
};

// Takes the vector by value, so the sort leaves the caller's copy untouched. The median is the
// element at size / 2 after sorting, with no averaging: for 500 runs that is index 250, the upper
// of the two middle values. Callers always pass at least one time, since main clamps the run count
// to 1 or more.
Figures summarize(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Reading and parsing the three files alone: the share of the compile that
// belongs to the common XML reader.
Figures measureReading(const QString &projectDir, int runs)
{
    std::vector<double> times;
    QString error;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        for (const char *name : {"ParGen.xml", "sdo.xml", "diagnosis.xml"}) {
            // Only success is checked; the parsed documents are dropped, so only the reading and
            // parsing is timed.
            if (!sintaro::loadXmlFile(QDir(projectDir).filePath(QLatin1String(name)), &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                std::exit(1);
            }
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return summarize(times);
}

// With `write` set, each run compiles and also writes bank.bin; otherwise it only compiles. After
// the last run, `length` receives sintaro::Image_Length, so it reports the size of the final
// compile.
Figures measure(const QString &projectDir, int runs, bool write, int *length)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    QString error;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const bool ok = write ? sintaro::compileAndWriteProjectImage(projectDir, &error)
                              : sintaro::Compile_Image(projectDir, &error);
        // The timer is read before the result is checked, so the figure covers only the call; a
        // failed compile ends the benchmark with status 1.
        const qint64 ns = t.nsecsElapsed();
        if (!ok) {
            std::fprintf(stderr, "compile failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        times.push_back(double(ns) / 1e6);
    }
    *length = sintaro::Image_Length;
    return summarize(times);
}

// Runs `sintaro-cli ARGS` to its end `runs` times; the time of each run
// from start to exit.
Figures measureCli(const QString &cli, const QStringList &args, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        // The child's error output goes straight to this benchmark's stderr, so a failing
        // sintaro-cli shows its own message before the one below.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(cli, args);
        // Allows up to 60 s per run. A run that times out, crashes or exits with a nonzero code
        // ends the benchmark with status 1.
        const bool finished = p.waitForFinished(60000);
        // The time covers process start-up through exit, which is what a script pays per call.
        const qint64 ns = t.nsecsElapsed();
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s %s failed\n", qPrintable(cli), qPrintable(args.join(QLatin1Char(' '))));
            std::exit(1);
        }
        times.push_back(double(ns) / 1e6);
    }
    return summarize(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 500;
    // SINTARO_CLI_PATH comes from the build and names this build's sintaro-cli; each --cli
    // argument adds another program to time after it.
    QStringList clis{QStringLiteral(SINTARO_CLI_PATH)};
    const QStringList args = app.arguments();
    // Any argument that is not a `--cli` with a value after it is read as the run count. A
    // non-number gives 0, which is clamped to 1, so a trailing `--cli` with no program also sets
    // runs to 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cli") && i + 1 < args.size())
            clis.append(args.at(++i));
        else
            runs = std::max(1, args.at(i).toInt());
    }
    // The temporary folder, and with it both projects, is removed when main returns.
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "Image compile, largest project (244 read + 244 write rules, 64 diagnosis IDs), " << runs
        << " runs each; times per compile, reading the three files included\n";
    for (int hardwareType : {0, 1}) {
        const QString project = QDir(dir.path()).filePath(QStringLiteral("hw%1").arg(hardwareType));
        // Creates the project folder together with its bin subfolder, where the compile-and-write
        // runs put bank.bin.
        QDir().mkpath(project + QStringLiteral("/bin"));
        writeFile(project + QStringLiteral("/ParGen.xml"), parGen(hardwareType));
        writeFile(project + QStringLiteral("/sdo.xml"), sdo());
        writeFile(project + QStringLiteral("/diagnosis.xml"), diagnosis());
        int length = 0;
        // Twenty untimed compiles first, so the file cache and the code are warm before the timed
        // runs start.
        measure(project, 20, false, &length); // warm the file cache
        const Figures compile = measure(project, runs, false, &length);
        const Figures both = measure(project, runs, true, &length);
        const Figures reading = measureReading(project, runs);
        // Prints to three decimals; hardware type 1 is labelled B and type 0 is labelled A.
        out << QStringLiteral("layout %1 (%2 bytes): compile median %3 ms (min %4, max %5); "
                              "compile + write bank.bin median %6 ms (min %7, max %8); "
                              "of which reading the XML files median %9 ms\n")
                   .arg(hardwareType == 1 ? QStringLiteral("B") : QStringLiteral("A"))
                   .arg(length)
                   .arg(compile.medianMs, 0, 'f', 3)
                   .arg(compile.minMs, 0, 'f', 3)
                   .arg(compile.maxMs, 0, 'f', 3)
                   .arg(both.medianMs, 0, 'f', 3)
                   .arg(both.minMs, 0, 'f', 3)
                   .arg(both.maxMs, 0, 'f', 3)
                   .arg(reading.medianMs, 0, 'f', 3);
        // Flushes now, so the layout's line appears before the child-process runs, which can take
        // much longer.
        out.flush();
        // The child-process timings run once, on the layout B project, after its three files have
        // been written.
        if (hardwareType == 1) {
            // One tenth of the in-process runs, but never fewer than 5: 500 runs give 50 calls,
            // and 30 runs give 5.
            const int cliRuns = std::max(5, runs / 10);
            for (const QString &cli : clis) {
                // Two untimed --version calls, so the first timed start does not pay for loading
                // the program from disk.
                measureCli(cli, {QStringLiteral("--version")}, 2); // warm the file cache
                const Figures compileCli = measureCli(cli, {QStringLiteral("compile"), project}, cliRuns);
                const Figures version = measureCli(cli, {QStringLiteral("--version")}, cliRuns);
                // QString::arg fills the lowest remaining placeholder first, so the final
                // .arg(cli) fills %8 and puts the program's path on a heading line of its own.
                out << QStringLiteral("%8\n  compile, largest project, layout B, %1 runs: median %2 ms (min %3, max %4)\n"
                                      "  --version, %1 runs: median %5 ms (min %6, max %7)\n")
                           .arg(cliRuns)
                           .arg(compileCli.medianMs, 0, 'f', 2)
                           .arg(compileCli.minMs, 0, 'f', 2)
                           .arg(compileCli.maxMs, 0, 'f', 2)
                           .arg(version.medianMs, 0, 'f', 2)
                           .arg(version.minMs, 0, 'f', 2)
                           .arg(version.maxMs, 0, 'f', 2)
                           .arg(cli);
            }
        }
    }
    // No figure is judged against a target here: the exit status is 0 whenever every run
    // succeeded.
    return 0;
}
