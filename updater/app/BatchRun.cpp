#include "BatchRun.h"

#include "AutoUpdate.h"
#include "Console.h"
#include "PortList.h"
#include "Report.h"
#include "SafeSave.h"

#include "SerialOpen.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The parameters of one converter's sequence.
Update_Parameters forPort(const Update_Parameters &all, const QString &port)
{
    Update_Parameters p = all;
    p.Port = port;
    p.Ports.clear();
    if (all.Several_Ports()) {
        if (!all.Read_Image_File.isEmpty())
            p.Read_Image_File = Read_File_For_Port(all.Read_Image_File, port);
        if (!all.Read_Firmware_File.isEmpty())
            p.Read_Firmware_File = Read_File_For_Port(all.Read_Firmware_File, port);
    }
    return p;
}

// The read mode over several ports writes into folders: made when missing.
bool prepareFolder(const QString &folder, QString *why)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink()) {
        *why = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    return true;
}

} // namespace

int Run_Without_Window(int argc, char **argv, const Update_Parameters &parameters)
{
    QCoreApplication app(argc, argv);
    if (!parameters.Any_Parameter) {
        std::fputs(Usage_Text().toUtf8().constData(), stderr);
        return 1;
    }
    if (!parameters.Read_Mode() && !parameters.Write_Firmware && !parameters.Write_Image) {
        console::Out(QString::fromLatin1(No_Update_Text));
        return 1;
    }
    const QStringList ports = parameters.Several_Ports() ? parameters.Ports : QStringList{parameters.Port};
    const auto refuse = [](const QString &why) {
        console::Err(QStringLiteral("Ser_40920_Update: ") + why);
        return 2;
    };

    // Two names of one device (a link and its target) would put two
    // sequences on one line: refused before anything is sent.
    if (parameters.Several_Ports()) {
        QList<QPair<QString, sintaro::SerialDeviceIdentity>> seen;
        for (const QString &port : ports) {
            const QString device = Port_Device(port);
            const std::optional<sintaro::SerialDeviceIdentity> id = sintaro::serialDeviceIdentity(device);
            if (!id)
                continue; // nothing there: its own sequence says so
            for (const auto &[other, otherId] : seen) {
                if (otherId == *id) {
                    const QString target = QFileInfo(device).canonicalFilePath();
                    return refuse(QStringLiteral("--ports names one device twice: %1 and %2 are both %3")
                                      .arg(other, port, target.isEmpty() ? device : target));
                }
            }
            seen.append({port, *id});
        }
    }

    // Files that could not be written are refused before a line is used.
    QString why;
    if (parameters.Several_Ports()) {
        for (const QString &folder : {parameters.Read_Firmware_File, parameters.Read_Image_File})
            if (!folder.isEmpty() && !prepareFolder(folder, &why))
                return refuse(why);
    }
    std::vector<Update_Parameters> jobs;
    for (const QString &port : ports) {
        jobs.push_back(forPort(parameters, port));
        for (const QString &file : {jobs.back().Read_Firmware_File, jobs.back().Read_Image_File})
            if (!file.isEmpty() && !Check_Save_Target(file, &why))
                return refuse(why);
    }
    if (!parameters.Report_File.isEmpty() && !Check_Save_Target(parameters.Report_File, &why))
        return refuse(why);

    // Stop signals are taken until the sequences are gone, their ports
    // closed and given back.
    std::optional<sintaro::StopSignals> stopSignals;
    // One sequence per converter, all at once, each with its own worker
    // thread: one that fails or waits never holds up the others.
    std::vector<std::unique_ptr<UpdateSequence>> sequences;
    std::vector<Port_Entry> adapters;
    int running = 0;
    int status = 0;
    const auto allEnded = [&] {
        QList<Device_Result> results;
        for (size_t i = 0; i < sequences.size(); ++i)
            results.append(Result_Of(*sequences[i], adapters[i]));
        bool ok = true;
        for (const Device_Result &r : results)
            ok = ok && r.Ok;
        if (parameters.Several_Ports())
            for (const QString &line : Summary_Table(results))
                console::Out(line);
        if (!parameters.Report_File.isEmpty()) {
            QString saveWhy;
            if (!Save_Atomically(parameters.Report_File, Report_Json(results), &saveWhy)) {
                console::Err(QStringLiteral("Ser_40920_Update: ") + saveWhy);
                ok = false;
            }
        }
        status = ok ? 0 : 1;
        app.exit(status);
    };
    for (const Update_Parameters &job : jobs) {
        adapters.push_back(Describe_Port(Port_Device(job.Port)));
        auto sequence = std::make_unique<UpdateSequence>(job);
        if (parameters.Several_Ports())
            sequence->Line_Prefix = job.Port + QStringLiteral(": ");
        QObject::connect(sequence.get(), &UpdateSequence::Finished, &app, [&] {
            if (--running == 0)
                allEnded();
        });
        sequences.push_back(std::move(sequence));
    }
    // The sequences end in order, then the signal takes its usual course.
    stopSignals.emplace([&sequences](int signo) {
        for (auto &sequence : sequences)
            sequence->Stop();
        sintaro::endBySignal(signo);
    });
    running = int(sequences.size());
    for (auto &sequence : sequences)
        sequence->Start();
    app.exec();
    return status;
}
