#include "AutoUpdate.h"

#include "arm_usb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>

#include <cstdio>

namespace {
constexpr int kStartDelayMs = 300;
constexpr int kProgressMs = 100;
constexpr int kOpenWaitMs = 1200;
constexpr int kPauseMs = 500;
constexpr int kIdleSleepMs = 10;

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
    connect(&T_Avvio_Auto, &QTimer::timeout, this, [this] {
        T_Avvio_Auto.stop();
        Auto_Update();
        emit Finished();
    });
    connect(&T_Auto, &QTimer::timeout, this, &UpdateSequence::T_AutoTimer);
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
    if (m_worker) {
        m_worker->Stop_Worker();
    }
    // The worker has closed it: a read-back cut short is never left behind.
    if (!m_readBackFile.isEmpty())
        QFile::remove(m_readBackFile);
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

bool UpdateSequence::Wait_Ms(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_stop) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(qMin<qint64>(left, kIdleSleepMs));
    }
    return !m_stop;
}

bool UpdateSequence::Wait_For_Transfer()
{
    while (T_Auto.isActive() && !m_stop) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(kIdleSleepMs);
    }
    return !m_stop;
}

void UpdateSequence::Start_Progress(int startResult)
{
    if (startResult == Tarm_SER::Start_OK)
        T_Auto.start();
}

// One write and its optional read-back; returns the line's final status.
// The file is read once, whole: what is sent and what the read-back is
// compared with are the same bytes, whatever happens to the file meanwhile.
Line_Status UpdateSequence::Transfer_Step(int area, const QString &file, bool readBack,
                                          const QString &readBackFile, qint64 &size)
{
    const bool firmware = area == 0;
    auto setLine = [&](Line_Status s) { firmware ? Set_Firmware(s) : Set_Project(s); };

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
        return Line_Status::Error;
    }
    size = snapshot.size();
    setLine(Line_Status::Writing);
    Start_Progress(written);
    if (!Wait_For_Transfer())
        return Line_Status::Error;
    // A started write that gave up (a block refused too often, the line
    // lost) ends here: reading it back could only tell the same thing later.
    if (m_worker->Transfer_Failed.load()) {
        emit Progress(0);
        return Line_Status::Error;
    }
    if (!Wait_Ms(kPauseMs))
        return Line_Status::Error;
    if (!readBack)
        return Line_Status::Done;

    emit Progress(0);
    m_readBackFile = readBackFile;
    const int read = m_worker->Start_Read_Prog(area, size, readBackFile);
    setLine(read == Tarm_SER::Start_OK ? Line_Status::Reading : Line_Status::Error);
    Start_Progress(read);
    const bool ended = Wait_For_Transfer();
    m_readBackFile.clear();
    if (!ended || (read == Tarm_SER::Start_OK && m_worker->Transfer_Failed.load())) {
        QFile::remove(readBackFile); // incomplete: nothing to compare
        return Line_Status::Error;
    }
    return Compare_Snapshot(snapshot, readBackFile) ? Line_Status::Done : Line_Status::Error_After_Read;
}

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
    if (!m_worker)
        m_worker = Tarm_SER::Create_And_Start(p.Port);
    if (!Wait_Ms(kOpenWaitMs))
        return;
    // 3
    if (m_worker->Port_Open.load() != 1) {
        Report_Cause("INIT", m_worker->Open_Tried.load()
                                 ? QStringLiteral("cannot open %1: %2").arg(p.Port, m_worker->Open_Error())
                                 : QStringLiteral("%1 did not open within %2 ms").arg(p.Port).arg(kOpenWaitMs));
        Show_Status(Init_Status::Not_Found, Firmware_Line, Project_Line);
        return;
    }
    // 4
    m_worker->Start_Read_Protection();
    if (!Wait_Ms(kPauseMs))
        return;
    const std::uint32_t word = m_worker->Protection_Word.load();
    Protection_OK = word == Expected_Protection || word == 0;
    if (!Protection_OK) {
        Show_Status(Init_Status::Protection, Line_Status::Protection, Line_Status::Protection);
        return;
    }
    // 5
    Show_Status(Init_Status::Ready, Firmware_Line, Project_Line);
    if (!Wait_Ms(kPauseMs))
        return;
    // 6
    if (p.Write_Firmware) {
        if (!QFileInfo(p.Firmware_File).isFile()) {
            Set_Firmware(Line_Status::File_Missing);
        } else {
            const QString readBack = QFileInfo(p.Firmware_File).absolutePath() + QLatin1Char('/')
                + QStringLiteral("USB") + Time_Stamp(QDateTime::currentDateTime())
                + QStringLiteral(".b79");
            Set_Firmware(Transfer_Step(0, p.Firmware_File, p.Read_Firmware_Back, readBack,
                                       Firmware_Size));
        }
        if (m_stop)
            return;
    }
    // 7
    if (!Wait_Ms(kPauseMs))
        return;
    // 8
    if (p.Write_Image && (!p.Write_Firmware || Firmware_Line == Line_Status::Done)) {
        emit Progress(0);
        if (!QFileInfo(p.Image_File()).isFile()) {
            Set_Project(Line_Status::File_Missing);
        } else {
            const QString readBack = p.Image_Folder + QStringLiteral("ParGen_")
                + Time_Stamp(QDateTime::currentDateTime()) + QStringLiteral(".b79");
            Set_Project(Transfer_Step(1, p.Image_File(), p.Read_Image_Back, readBack, Image_Size));
        }
    }
    // 9: the results stay on show
}
