#include "AutoUpdate.h"

#include "arm_usb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <cstdio>

namespace {
constexpr int kStartDelayMs = 300;
constexpr int kProgressMs = 100;
constexpr int kOpenWaitMs = 1200;
constexpr int kPauseMs = 500;

void printLine(const char *name, const QString &text, FILE *to = stdout)
{
    std::fprintf(to, "%s: %s\n", name, text.toUtf8().constData());
    std::fflush(to);
}
} // namespace

QString Init_Status_Text(Init_Status status)
{
    switch (status) {
    case Init_Status::Waiting: return QStringLiteral("Waiting...");
    case Init_Status::Ready: return QStringLiteral("OK");
    case Init_Status::Not_Found: return QStringLiteral("Device Not Found");
    case Init_Status::Protection: return QStringLiteral("PROTECTION");
    }
    return QString();
}

QString Line_Status_Text(Line_Status status, bool firmwareLine)
{
    switch (status) {
    case Line_Status::Not_Used: return QStringLiteral("Not Used");
    case Line_Status::Waiting: return QStringLiteral("Waiting...");
    case Line_Status::Writing: return QStringLiteral("Write in Progress...");
    case Line_Status::Reading: return QStringLiteral("Read in Progress...");
    case Line_Status::Done: return QStringLiteral("OK");
    case Line_Status::Error: return QStringLiteral("Error");
    case Line_Status::Error_After_Read: return QStringLiteral("Error After Read");
    case Line_Status::File_Missing:
        return firmwareLine ? QStringLiteral("File Firmware not found")
                            : QStringLiteral("File Project not found");
    case Line_Status::Protection: return QStringLiteral("PROTECTION");
    }
    return QString();
}

QString Time_Stamp(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day())
        + QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second())
        + QString::number(t.msec());
}

bool Compare_Files(const QString &fileName, const QString &readBackFileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QFile::remove(readBackFileName);
        return false;
    }
    return Compare_Snapshot(file.readAll(), readBackFileName);
}

bool Compare_Snapshot(const QByteArray &data, const QString &readBackFileName)
{
    bool equal = false;
    {
        QFile readBack(readBackFileName);
        if (readBack.open(QIODevice::ReadOnly)) {
            // The read-back is longer by the zeros that fill its last block.
            const QByteArray back = readBack.read(data.size());
            equal = back.size() == data.size()
                && std::memcmp(back.constData(), data.constData(), size_t(data.size())) == 0;
        }
    }
    QFile::remove(readBackFileName);
    return equal;
}

UpdateSequence::UpdateSequence(const Update_Parameters &parameters, QObject *parent)
    : QObject(parent), Parameters(parameters)
{
    T_Avvio_Auto.setObjectName(QStringLiteral("T_Avvio_Auto"));
    T_Avvio_Auto.setInterval(kStartDelayMs);
    T_Auto.setObjectName(QStringLiteral("T_Auto"));
    T_Auto.setInterval(kProgressMs);
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer); // the pauses keep their length
    connect(&T_Avvio_Auto, &QTimer::timeout, this, [this] {
        T_Avvio_Auto.stop();
        Auto_Update();
    });
    connect(&T_Auto, &QTimer::timeout, this, &UpdateSequence::T_AutoTimer);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (auto next = std::exchange(m_next, nullptr); next && !m_stop)
            next();
    });
}

UpdateSequence::~UpdateSequence()
{
    Stop();
    delete m_worker; // lives as long as the sequence: the window reads it to the end
}

void UpdateSequence::Start()
{
    T_Avvio_Auto.start();
}

void UpdateSequence::Stop()
{
    m_stop = true;
    T_Avvio_Auto.stop();
    m_pause.stop();
    m_next = nullptr;
    m_afterTransfer = nullptr;
    if (m_worker) {
        m_worker->Stop_Worker();
    }
    T_Auto.stop();
    // The worker has closed it: a read-back cut short is never left behind.
    if (!m_readBackFile.isEmpty())
        QFile::remove(m_readBackFile);
    m_readBackFile.clear();
    Finish();
}

void UpdateSequence::Finish()
{
    if (m_running && !m_finished) {
        m_finished = true;
        emit Finished();
    }
}

void UpdateSequence::After(int ms, std::function<void()> next)
{
    if (m_stop)
        return;
    m_next = std::move(next);
    m_pause.start(ms);
}

void UpdateSequence::When_Transfer_Ends(int startResult, std::function<void()> next)
{
    if (m_stop)
        return;
    if (startResult != Tarm_SER::Start_OK) { // nothing runs: nothing to wait for
        next();
        return;
    }
    m_afterTransfer = std::move(next);
    T_Auto.start();
}

void UpdateSequence::On_Transfer_Ended()
{
    // A late signal of an earlier transfer finds the worker busy again.
    if (m_stop || !m_afterTransfer || !m_worker->Is_Idle())
        return;
    T_AutoTimer(); // the last progress; switches the timer off
    std::exchange(m_afterTransfer, nullptr)();
}

bool UpdateSequence::Every_Requested_Line_OK() const
{
    if (Init_Line != Init_Status::Ready)
        return false;
    if (Parameters.Write_Firmware && Firmware_Line != Line_Status::Done)
        return false;
    if (Parameters.Write_Image && Project_Line != Line_Status::Done)
        return false;
    return Parameters.Write_Firmware || Parameters.Write_Image;
}

void UpdateSequence::Show_Status(Init_Status init, Line_Status firmware, Line_Status project)
{
    // Scripts read every change as one line of standard output.
    if (!m_printed || init != Init_Line)
        printLine("INIT", Init_Status_Text(init));
    if (!m_printed || firmware != Firmware_Line)
        printLine("FIRMWARE", Line_Status_Text(firmware, true));
    if (!m_printed || project != Project_Line)
        printLine("PROJECT", Line_Status_Text(project, false));
    m_printed = true;
    Init_Line = init;
    Firmware_Line = firmware;
    Project_Line = project;
    emit Status_Shown(init, firmware, project);
}

void UpdateSequence::Report_Cause(const char *line, const QString &why)
{
    // The status line keeps its fixed text; scripts also learn the reason.
    if (Parameters.Batch)
        printLine(line, why, stderr);
}

void UpdateSequence::T_AutoTimer()
{
    if (!m_worker)
        return;
    const std::uint32_t first = m_worker->First_Address.load();
    const std::uint32_t last = m_worker->Last_Address.load();
    const std::uint32_t current = m_worker->Current_Address.load();
    int percent = 0;
    if (current != first && last > first)
        percent = int(qMin<qint64>(100, qint64(100) * (qint64(current) - first) / (qint64(last) - first)));
    emit Progress(qMax(0, percent));
    if (m_worker->Is_Idle())
        T_Auto.stop();
}

// One write and its optional read-back; `done` gets the line's final status.
// The file is read once, whole: what is sent and what the read-back is
// compared with are the same bytes, whatever happens to the file meanwhile.
void UpdateSequence::Transfer_Step(int area, const QString &file, bool readBack,
                                   const QString &readBackFile, qint64 &size,
                                   std::function<void(Line_Status)> done)
{
    const bool firmware = area == 0;
    const auto setLine = [this, firmware](Line_Status s) { firmware ? Set_Firmware(s) : Set_Project(s); };

    QByteArray snapshot;
    QString why;
    int written = Tarm_SER::Take_Snapshot(area, file, snapshot, &why);
    // An empty file would put a block of zeros over the start of the area.
    if (written == Tarm_SER::Start_OK && snapshot.isEmpty()) {
        why = QStringLiteral("file is empty");
        written = Tarm_SER::Start_File_Error;
    }
    if (written == Tarm_SER::Start_OK) {
        written = m_worker->Start_Write_Data(area, snapshot);
        if (written != Tarm_SER::Start_OK)
            why = QStringLiteral("the link did not take the transfer");
    }
    if (written != Tarm_SER::Start_OK) { // nothing was sent: there is nothing to read back
        Report_Cause(firmware ? "FIRMWARE" : "PROJECT", why);
        done(Line_Status::Error);
        return;
    }
    size = snapshot.size();
    setLine(Line_Status::Writing);
    When_Transfer_Ends(written, [=, this] {
        // A write that gave up (a block refused too often, the line lost)
        // ends here: reading it back could only tell the same thing later.
        if (m_worker->Transfer_Failed.load()) {
            emit Progress(0);
            done(Line_Status::Error);
            return;
        }
        After(kPauseMs, [=, this] {
            if (!readBack) {
                done(Line_Status::Done);
                return;
            }
            emit Progress(0);
            m_readBackFile = readBackFile;
            const int read = m_worker->Start_Read_Prog(area, snapshot.size(), readBackFile);
            setLine(read == Tarm_SER::Start_OK ? Line_Status::Reading : Line_Status::Error);
            When_Transfer_Ends(read, [=, this] {
                m_readBackFile.clear();
                if (read == Tarm_SER::Start_OK && m_worker->Transfer_Failed.load()) {
                    QFile::remove(readBackFile); // incomplete: nothing to compare
                    done(Line_Status::Error);
                    return;
                }
                done(Compare_Snapshot(snapshot, readBackFile) ? Line_Status::Done
                                                              : Line_Status::Error_After_Read);
            });
        });
    });
}

// Each step runs when the pause or the transfer before it has ended; the
// window's event loop runs in between.
void UpdateSequence::Auto_Update()
{
    if (m_running)
        return;
    m_running = true;
    const Update_Parameters &p = Parameters;

    // 1
    Show_Status(Init_Status::Waiting, p.Write_Firmware ? Line_Status::Waiting : Line_Status::Not_Used,
                p.Write_Image ? Line_Status::Waiting : Line_Status::Not_Used);
    // 2
    if (!m_worker) {
        m_worker = Tarm_SER::Create_And_Start(p.Port);
        connect(m_worker, &Tarm_SER::Transfer_Ended, this, &UpdateSequence::On_Transfer_Ended,
                Qt::QueuedConnection);
    }
    After(kOpenWaitMs, [this] { Check_Port(); });
}

void UpdateSequence::Check_Port()
{
    const Update_Parameters &p = Parameters;
    // 3
    if (m_worker->Port_Open.load() != 1) {
        Report_Cause("INIT", m_worker->Open_Tried.load()
                                 ? QStringLiteral("cannot open %1: %2").arg(p.Port, m_worker->Open_Error())
                                 : QStringLiteral("%1 did not open within %2 ms").arg(p.Port).arg(kOpenWaitMs));
        Show_Status(Init_Status::Not_Found, Firmware_Line, Project_Line);
        Finish();
        return;
    }
    // 4
    m_worker->Start_Read_Protection();
    After(kPauseMs, [this] {
        const std::uint32_t word = m_worker->Protection_Word.load();
        Protection_OK = word == Expected_Protection || word == 0;
        if (!Protection_OK) {
            Show_Status(Init_Status::Protection, Line_Status::Protection, Line_Status::Protection);
            Finish();
            return;
        }
        // 5
        Show_Status(Init_Status::Ready, Firmware_Line, Project_Line);
        After(kPauseMs, [this] { Firmware_Step(); });
    });
}

void UpdateSequence::Firmware_Step()
{
    const Update_Parameters &p = Parameters;
    // 7 follows 6
    const auto next = [this] { After(kPauseMs, [this] { Image_Step(); }); };
    if (!p.Write_Firmware) {
        next();
        return;
    }
    // 6
    if (!QFileInfo(p.Firmware_File).isFile()) {
        Set_Firmware(Line_Status::File_Missing);
        next();
        return;
    }
    const QString readBack = QFileInfo(p.Firmware_File).absolutePath() + QLatin1Char('/') + QStringLiteral("USB")
        + Time_Stamp(QDateTime::currentDateTime()) + QStringLiteral(".b79");
    Transfer_Step(0, p.Firmware_File, p.Read_Firmware_Back, readBack, Firmware_Size, [this, next](Line_Status s) {
        Set_Firmware(s);
        next();
    });
}

void UpdateSequence::Image_Step()
{
    const Update_Parameters &p = Parameters;
    // 8
    if (!p.Write_Image || (p.Write_Firmware && Firmware_Line != Line_Status::Done)) {
        Finish();
        return;
    }
    emit Progress(0);
    if (!QFileInfo(p.Image_File()).isFile()) {
        Set_Project(Line_Status::File_Missing);
        Finish();
        return;
    }
    const QString readBack = p.Image_Folder + QStringLiteral("ParGen_") + Time_Stamp(QDateTime::currentDateTime())
        + QStringLiteral(".b79");
    Transfer_Step(1, p.Image_File(), p.Read_Image_Back, readBack, Image_Size, [this](Line_Status s) {
        Set_Project(s);
        Finish(); // 9: the results stay on show
    });
}
