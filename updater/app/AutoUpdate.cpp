/*
 * Runs one update or read-back of a device over a serial worker as a chain of steps: a start
 * delay, the status lines, opening the port, reading the protection word, then either writing
 * firmware and project image (each with an optional read-back compare) or reading the areas into
 * files. Each step hands its successor to After, which waits on a single-shot pause timer, or to
 * When_Transfer_Ends, which waits for the worker's queued Transfer_Ended signal while T_Auto polls
 * progress. The open and protection phases are also bounded by m_bound, and m_phase decides
 * whether the worker's signal or the bound timer judges them. Stop sets m_stop, which makes every
 * pending continuation return without running, and Finish emits Finished at most once per run.
 * Each status change is printed to standard output and emitted, and each failure reason goes to
 * standard error, to Causes and to Cause_Shown.
 */
#include "AutoUpdate.h"

#include "PortList.h"

#include "Console.h"
#include "SafeSave.h"
#include "arm_usb.h"

#include <QFileInfo>

#include <utility>

namespace {
// Delay between Start and Auto_Update; the timer repeats by default, so its handler stops it to
// make it fire once.
constexpr int kStartDelayMs = 300;
// Interval at which T_Auto polls the worker's addresses while a transfer runs.
constexpr int kProgressMs = 100;
// Pause between steps, used with After.
constexpr int kPauseMs = 500;

// Formats as 0x plus at least eight upper-case hex digits, e.g. 0x1a becomes 0x0000001A.
QString hex32(std::uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Pads to five hex digits only, e.g. 0x8000 becomes 0x08000; a wider address keeps all its digits.
QString hexAddress(std::uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(5, QLatin1Char('0'));
}

// Why a file that the sequence needs is not there.
QString missingFile(const QString &path)
{
    // exists() follows symlinks, so a broken link reports false there; isSymLink makes it count as
    // present but not a regular file.
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return QStringLiteral("not a regular file: ") + path;
    return QStringLiteral("not found: ") + path;
}
} // namespace

// Any value outside the listed cases gives an empty string.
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

// firmwareLine only changes the File_Missing text.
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

// Returns the first differing index; if the common part matches and readBack is shorter, returns
// readBack's size, else -1. Example: "ABC" against "AB" gives 2, against "ABC" or "ABCD" gives -1,
// so a longer read-back is not reported here.
qsizetype First_Difference(const QByteArray &written, const QByteArray &readBack)
{
    const qsizetype common = qMin(written.size(), readBack.size());
    for (qsizetype i = 0; i < common; ++i)
        if (written.at(i) != readBack.at(i))
            return i;
    return readBack.size() < written.size() ? readBack.size() : -1;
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
    // m_bound limits how long the open and protection phases may wait for the worker.
    m_bound.setSingleShot(true);
    m_bound.setTimerType(Qt::PreciseTimer);
    connect(&T_Avvio_Auto, &QTimer::timeout, this, [this] {
        T_Avvio_Auto.stop();
        Auto_Update();
    });
    connect(&T_Auto, &QTimer::timeout, this, &UpdateSequence::T_AutoTimer);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        // m_next is cleared before the call, so a continuation that calls After again sets a new
        // m_next without it being wiped afterwards; nothing runs after Stop.
        if (auto next = std::exchange(m_next, nullptr); next && !m_stop)
            next();
    });
    // On_Bound judges whichever phase m_phase names when the bound runs out.
    connect(&m_bound, &QTimer::timeout, this, &UpdateSequence::On_Bound);
}

UpdateSequence::~UpdateSequence()
{
    // Stop tells the worker to stop and silences all pending continuations before the worker is
    // deleted.
    Stop();
    delete m_worker; // lives as long as the sequence: the window reads it to the end
}

void UpdateSequence::Start()
{
    // Only arms the start delay; Auto_Update itself refuses a second run.
    T_Avvio_Auto.start();
}

void UpdateSequence::Stop()
{
    // Every timer handler and continuation checks m_stop first, so setting it before clearing the
    // rest keeps nothing from starting anew.
    m_stop = true;
    T_Avvio_Auto.stop();
    m_pause.stop();
    m_bound.stop();
    m_phase = Phase::None;
    m_next = nullptr;
    m_afterTransfer = nullptr;
    if (m_worker)
        m_worker->Stop_Worker();
    T_Auto.stop();
    Finish();
}

void UpdateSequence::Finish()
{
    // Finished is emitted only for a run that began and only once, however many steps call Finish.
    if (m_running && !m_finished) {
        m_finished = true;
        Ended = QDateTime::currentDateTime();
        emit Finished();
    }
}

void UpdateSequence::After(int ms, std::function<void()> next)
{
    if (m_stop)
        return;
    // Only one continuation can wait: a second After before the pause ends replaces the first and
    // restarts the timer.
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
    // On_Transfer_Ended runs this once the worker is idle; T_Auto reports progress meanwhile.
    m_afterTransfer = std::move(next);
    T_Auto.start();
}

void UpdateSequence::On_Transfer_Ended()
{
    if (m_stop)
        return;
    // In the protection phase the worker's end signal, not a continuation, decides; a busy worker
    // leaves the judgement to m_bound.
    if (m_phase == Phase::Protection) {
        if (!m_worker->Is_Idle())
            return;
        m_phase = Phase::None;
        m_bound.stop();
        Judge_Protection(true);
        return;
    }
    // A late signal of an earlier transfer finds the worker busy again.
    if (!m_afterTransfer || !m_worker->Is_Idle())
        return;
    T_AutoTimer(); // the last progress; switches the timer off
    // Cleared before the call, so the continuation may start another transfer and register a new
    // m_afterTransfer.
    std::exchange(m_afterTransfer, nullptr)();
}

// In read mode every line with a file name must be Done; in write mode every requested line must
// be Done and at least one must have been requested, so a write run asking for neither gives
// false.
bool UpdateSequence::Every_Requested_Line_OK() const
{
    if (Init_Line != Init_Status::Ready)
        return false;
    if (Parameters.Read_Mode()) {
        if (!Parameters.Read_Firmware_File.isEmpty() && Firmware_Line != Line_Status::Done)
            return false;
        return Parameters.Read_Image_File.isEmpty() || Project_Line == Line_Status::Done;
    }
    if (Parameters.Write_Firmware && Firmware_Line != Line_Status::Done)
        return false;
    if (Parameters.Write_Image && Project_Line != Line_Status::Done)
        return false;
    return Parameters.Write_Firmware || Parameters.Write_Image;
}

// The first call prints all three lines; later calls print only those that changed, then store the
// new values.
void UpdateSequence::Show_Status(Init_Status init, Line_Status firmware, Line_Status project)
{
    // Scripts read every change as one line of standard output.
    if (!m_printed || init != Init_Line)
        console::Out(Line_Prefix + QStringLiteral("INIT: ") + Init_Status_Text(init));
    if (!m_printed || firmware != Firmware_Line)
        console::Out(Line_Prefix + QStringLiteral("FIRMWARE: ") + Line_Status_Text(firmware, true));
    if (!m_printed || project != Project_Line)
        console::Out(Line_Prefix + QStringLiteral("PROJECT: ") + Line_Status_Text(project, false));
    m_printed = true;
    Init_Line = init;
    Firmware_Line = firmware;
    Project_Line = project;
    emit Status_Shown(init, firmware, project);
}

void UpdateSequence::Report_Cause(const char *line, const QString &why)
{
    // The status lines keep their fixed texts; the reason goes beside them.
    const QString cause = QLatin1String(line) + QStringLiteral(": ") + why;
    // Causes keeps every reason of the run, in order.
    Causes.append(cause);
    console::Err(Line_Prefix + cause);
    emit Cause_Shown(cause);
}

void UpdateSequence::T_AutoTimer()
{
    if (!m_worker)
        return;
    // Addresses are read from the worker as it updates them, while the transfer runs.
    const std::uint32_t first = m_worker->First_Address.load();
    const std::uint32_t last = m_worker->Last_Address.load();
    const std::uint32_t current = m_worker->Current_Address.load();
    int percent = 0;
    // Example: first 0x1000, last 0x2000, current 0x1800 gives 50; current equal to first, or last
    // not above first, gives 0, and the result is clamped to 0..100.
    if (current != first && last > first)
        percent = int(qMin<qint64>(100, qint64(100) * (qint64(current) - first) / (qint64(last) - first)));
    emit Progress(qMax(0, percent));
    // The timer switches itself off once the worker has nothing running.
    if (m_worker->Is_Idle())
        T_Auto.stop();
}

// One write and its optional read-back; `done` gets the line's final status.
// The file is read once, whole: what is sent and what the read-back is
// compared with are the same bytes, whatever happens to the file meanwhile.
// The read-back stays in memory: no file is made for it.
void UpdateSequence::Transfer_Step(int area, const QString &file, bool readBack, qint64 &size,
                                   std::function<void(Line_Status)> done)
{
    // Area 0 is the firmware; any other area is reported on the PROJECT line.
    const bool firmware = area == 0;
    const char *line = firmware ? "FIRMWARE" : "PROJECT";
    const auto setLine = [this, firmware](Line_Status s) { firmware ? Set_Firmware(s) : Set_Project(s); };

    QByteArray snapshot;
    QString why;
    // The file becomes one byte array here; the write is started only if that succeeds.
    int written = Tarm_SER::Take_Snapshot(area, file, snapshot, &why);
    if (written == Tarm_SER::Start_OK) {
        written = m_worker->Start_Write_Data(area, snapshot, &why);
        if (written == Tarm_SER::Start_Busy)
            why = QStringLiteral("the link did not take the transfer (busy)");
    }
    if (written != Tarm_SER::Start_OK) { // nothing was sent: there is nothing to read back
        Report_Cause(line, why);
        done(Line_Status::Error);
        return;
    }
    // size is set only once a write has actually started; it refers to Firmware_Size or
    // Image_Size, so it outlives this call.
    size = snapshot.size();
    setLine(Line_Status::Writing);
    // The continuations copy snapshot, so the read-back is compared with exactly the bytes that
    // were sent.
    When_Transfer_Ends(written, [=, this] {
        // A write that gave up (a block refused too often, the line lost)
        // ends here: reading it back could only tell the same thing later.
        if (m_worker->Transfer_Failed.load()) {
            emit Progress(0);
            Report_Cause(line, m_worker->Failure_Cause());
            done(Line_Status::Error);
            return;
        }
        // The pause comes before both the read-back and a plain Done.
        After(kPauseMs, [=, this] {
            if (!readBack) {
                done(Line_Status::Done);
                return;
            }
            emit Progress(0);
            QString readWhy;
            // The read-back asks for as many bytes as were written.
            const int read = m_worker->Start_Read_Data(area, snapshot.size(), &readWhy);
            if (read != Tarm_SER::Start_OK) {
                Report_Cause(line, read == Tarm_SER::Start_Busy ? QStringLiteral("the link did not take the read-back (busy)")
                                                                : QStringLiteral("the read-back cannot start: ") + readWhy);
                done(Line_Status::Error);
                return;
            }
            setLine(Line_Status::Reading);
            When_Transfer_Ends(read, [=, this] {
                const QByteArray back = m_worker->Take_Read_Data();
                if (m_worker->Transfer_Failed.load()) {
                    Report_Cause(line, QStringLiteral("read-back: ") + m_worker->Failure_Cause());
                    done(Line_Status::Error);
                    return;
                }
                // A read-back shorter than the snapshot counts as differing at its end.
                const qsizetype at = First_Difference(snapshot, back);
                if (at >= 0) {
                    Report_Cause(line, QStringLiteral("the device holds other bytes than the file, first at %1")
                                           .arg(hexAddress(Tarm_SER::Area_First[area] + std::uint32_t(at))));
                    done(Line_Status::Error_After_Read);
                    return;
                }
                done(Line_Status::Done);
            });
        });
    });
}

// Each step runs when the pause or the transfer before it has ended; the
// window's event loop runs in between.
void UpdateSequence::Auto_Update()
{
    // One run per object: later calls return at once.
    if (m_running)
        return;
    m_running = true;
    Started = QDateTime::currentDateTime();
    const Update_Parameters &p = Parameters;

    // 1
    const bool firmware = p.Read_Mode() ? !p.Read_Firmware_File.isEmpty() : p.Write_Firmware;
    const bool image = p.Read_Mode() ? !p.Read_Image_File.isEmpty() : p.Write_Image;
    Show_Status(Init_Status::Waiting, firmware ? Line_Status::Waiting : Line_Status::Not_Used,
                image ? Line_Status::Waiting : Line_Status::Not_Used);
    // 2: ends when the worker has tried the port, at the latest after
    // 1200 ms.
    if (!m_worker) {
        // The worker is made once and kept; its signals are queued, so the slots run in this
        // object's thread.
        m_worker = new Tarm_SER(Port_Device(p.Port));
        connect(m_worker, &Tarm_SER::Transfer_Ended, this, &UpdateSequence::On_Transfer_Ended, Qt::QueuedConnection);
        connect(m_worker, &Tarm_SER::Open_Ended, this, &UpdateSequence::On_Open_Ended, Qt::QueuedConnection);
        m_worker->start();
    }
    m_phase = Phase::Opening;
    m_bound.start(Open_Bound_Ms);
    // The open may already have been tried before the signal was connected or watched, so the
    // result is taken at once instead of waiting.
    if (m_worker->Open_Tried.load())
        On_Open_Ended();
}

void UpdateSequence::On_Open_Ended()
{
    // A late or repeated Open_Ended after the bound fired or the phase moved on is ignored.
    if (m_stop || m_phase != Phase::Opening || !m_worker->Open_Tried.load())
        return;
    m_phase = Phase::None;
    m_bound.stop();
    Check_Port(true);
}

void UpdateSequence::On_Bound()
{
    if (m_stop)
        return;
    // Clearing m_phase first makes a worker signal that comes later find Phase::None and do
    // nothing.
    const Phase phase = std::exchange(m_phase, Phase::None);
    if (phase == Phase::Opening)
        Check_Port(m_worker->Open_Tried.load());
    else if (phase == Phase::Protection)
        Judge_Protection(m_worker->Is_Idle());
}

void UpdateSequence::Check_Port(bool tried)
{
    const Update_Parameters &p = Parameters;
    // 3
    if (!tried || m_worker->Port_Open.load() != 1) {
        Report_Cause("INIT", tried ? QStringLiteral("cannot open %1: %2").arg(p.Port, m_worker->Open_Error())
                                   : QStringLiteral("%1 did not open within %2 ms").arg(p.Port).arg(Open_Bound_Ms));
        Show_Status(Init_Status::Not_Found, Firmware_Line, Project_Line);
        Finish();
        return;
    }
    // Not a failure: the update runs, only slower. Scripts learn how to help it.
    if (const QString note = m_worker->Latency_Note(); !note.isEmpty())
        console::Err(Line_Prefix + QStringLiteral("INIT: ") + note);
    // 4: ends on the worker's answer, at the latest after its reply time-out
    // and a margin.
    if (m_worker->Start_Read_Protection() != Tarm_SER::Start_OK) {
        // A protection read that cannot start is judged as unanswered.
        Judge_Protection(false);
        return;
    }
    m_phase = Phase::Protection;
    m_bound.start(Protection_Bound_Ms);
}

void UpdateSequence::Judge_Protection(bool answered)
{
    QString why;
    if (!answered) {
        why = QStringLiteral("no answer to the protection read");
    } else if (m_worker->Transfer_Failed.load()) {
        why = m_worker->Failed_Silent() ? QStringLiteral("no answer to the protection read")
                                        : QStringLiteral("no valid answer to the protection read: ") + m_worker->Failure_Cause();
    } else {
        Protection_Word_Read = true;
        Protection_Word = m_worker->Protection_Word.load();
        // A word of 0 is accepted as well as Expected_Protection; any other word stops the run
        // with all lines on PROTECTION.
        if (Protection_Word != Expected_Protection && Protection_Word != 0)
            why = QStringLiteral("protection word %1 is not this device's (this updater writes devices with %2)")
                      .arg(hex32(Protection_Word), hex32(Expected_Protection));
    }
    Protection_OK = why.isEmpty();
    if (!Protection_OK) {
        Report_Cause("INIT", why);
        Show_Status(Init_Status::Protection, Line_Status::Protection, Line_Status::Protection);
        Finish();
        return;
    }
    // 5
    Show_Status(Init_Status::Ready, Firmware_Line, Project_Line);
    // Read mode begins at once; write mode pauses first.
    if (Parameters.Read_Mode())
        Read_Firmware_Step();
    else
        After(kPauseMs, [this] { Firmware_Step(); });
}

void UpdateSequence::Read_Firmware_Step()
{
    const QString &file = Parameters.Read_Firmware_File;
    if (file.isEmpty()) {
        Read_Image_Step();
        return;
    }
    // The firmware area is read once, then the image step follows whatever the result.
    Read_Step(0, file, 1, [this](Line_Status s) {
        Set_Firmware(s);
        Read_Image_Step();
    });
}

void UpdateSequence::Read_Image_Step()
{
    const QString &file = Parameters.Read_Image_File;
    if (file.isEmpty()) {
        Finish();
        return;
    }
    emit Progress(0);
    // The image is small: read twice, a line fault that passes the checksum
    // cannot end up in the file.
    Read_Step(1, file, 2, [this](Line_Status s) {
        Set_Project(s);
        Finish();
    });
}

// Reads the whole area `reads` times; all reads must agree, and only then
// is `file` replaced by what was read. Nothing but reads goes on the line.
void UpdateSequence::Read_Step(int area, const QString &file, int reads, std::function<void(Line_Status)> done)
{
    const bool firmware = area == 0;
    const char *line = firmware ? "FIRMWARE" : "PROJECT";
    QString why;
    if (!Check_Save_Target(file, &why)) { // before minutes of reading, not after
        Report_Cause(line, why);
        done(Line_Status::Error);
        return;
    }
    firmware ? Set_Firmware(Line_Status::Reading) : Set_Project(Line_Status::Reading);
    // Round 0 has no earlier data to compare with.
    Read_Round(area, file, 0, reads, QByteArray(), std::move(done));
}

void UpdateSequence::Read_Round(int area, const QString &file, int round, int reads, const QByteArray &first,
                                std::function<void(Line_Status)> done)
{
    const char *line = area == 0 ? "FIRMWARE" : "PROJECT";
    emit Progress(0);
    QString why;
    const int started = m_worker->Start_Read_Data(area, 0, &why);
    if (started != Tarm_SER::Start_OK) {
        Report_Cause(line, started == Tarm_SER::Start_Busy ? QStringLiteral("the link did not take the read (busy)")
                                                           : QStringLiteral("the read cannot start: ") + why);
        done(Line_Status::Error);
        return;
    }
    When_Transfer_Ends(started, [=, this] {
        const QByteArray data = m_worker->Take_Read_Data();
        if (m_worker->Transfer_Failed.load()) {
            Report_Cause(line, m_worker->Failure_Cause());
            done(Line_Status::Error);
            return;
        }
        if (round > 0) {
            // Each round is compared with the round before it; the size test also catches a longer
            // read that First_Difference returns -1 for, and then the address shown is the area's
            // first one.
            if (const qsizetype at = First_Difference(first, data); at >= 0 || data.size() != first.size()) {
                Report_Cause(line, QStringLiteral("the two reads of the area differ, first at %1; nothing was saved")
                                       .arg(hexAddress(Tarm_SER::Area_First[area] + std::uint32_t(qMax<qsizetype>(at, 0)))));
                done(Line_Status::Error);
                return;
            }
        }
        // The next round gets this round's data as its comparison base.
        if (round + 1 < reads) {
            Read_Round(area, file, round + 1, reads, data, done);
            return;
        }
        QString saveWhy;
        // The file is replaced only after every round agreed.
        if (!Save_Atomically(file, data, &saveWhy)) {
            Report_Cause(line, saveWhy);
            done(Line_Status::Error);
            return;
        }
        done(Line_Status::Done);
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
        Report_Cause("FIRMWARE", missingFile(p.Firmware_File));
        Set_Firmware(Line_Status::File_Missing);
        next();
        return;
    }
    Transfer_Step(0, p.Firmware_File, p.Read_Firmware_Back, Firmware_Size, [this, next](Line_Status s) {
        Set_Firmware(s);
        next();
    });
}

void UpdateSequence::Image_Step()
{
    const Update_Parameters &p = Parameters;
    // 8
    if (!p.Write_Image) {
        Finish();
        return;
    }
    // A requested firmware that did not end Done blocks the project write, but a firmware write
    // not requested does not.
    if (p.Write_Firmware && Firmware_Line != Line_Status::Done) {
        // The line keeps "Waiting..."; the reason goes beside it.
        Report_Cause("PROJECT", QStringLiteral("not written, because the firmware step did not end OK"));
        Finish();
        return;
    }
    emit Progress(0);
    // Image_File() is asked again for each use, not kept from before.
    if (!QFileInfo(p.Image_File()).isFile()) {
        Report_Cause("PROJECT", missingFile(p.Image_File()));
        Set_Project(Line_Status::File_Missing);
        Finish();
        return;
    }
    Transfer_Step(1, p.Image_File(), p.Read_Image_Back, Image_Size, [this](Line_Status s) {
        Set_Project(s);
        Finish(); // 9: the results stay on show
    });
}
