/*
 * Runs every exchange with the boot loader on its own thread. The window thread calls a start
 * operation, which checks that the worker is idle, fills the job fields and stores the request
 * kind last under the mutex. run() then handles one block per loop pass and comes back at once
 * while the request is set, so a stop is noticed between blocks. Each block sends a frame, waits
 * for an acknowledgement or a 258-character data reply, and on failure is retried at the same
 * address up to a limit. End_Transfer closes the file, records the cause, sets the request idle
 * and signals the window.
 */
#include "arm_usb.h"

#include "SafeRead.h"
#include "SerialOpen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
constexpr int kPollMs = 10;              // quiescence that ends an acknowledgement
// 11000 ms: how long an acknowledgement may take to start, and how long Settle_Line may wait in
// all for a quiet line.
constexpr int kAckSilentMs = 1100 * kPollMs;
constexpr int kWriteTimeoutMs = 1000;
constexpr int kWaitSliceMs = 50;         // longest blind wait, so a stop is seen soon
// Once this many characters have arrived while an acknowledgement is read, the reply is taken as
// it stands.
constexpr qint64 kReceiveQueue = 4096;

} // namespace

using serlink::Block_Size; // one block size for the frames and the buffer

QString Tarm_SER::Device_Path(const QString &portName)
{
    return sintaro::serialDevicePath(portName, QString());
}

Tarm_SER *Tarm_SER::Create_And_Start(const QString &portName, QObject *parent)
{
    auto *worker = new Tarm_SER(portName, parent);
    worker->start();
    return worker;
}

Tarm_SER::Tarm_SER(const QString &portName, QObject *parent)
    : QThread(parent), Port_Name(portName)
{
}

Tarm_SER::~Tarm_SER()
{
    Stop_Worker();
}

void Tarm_SER::Stop_Worker()
{
    {
        // Setting the flag under the mutex means the worker, between testing its wait predicate
        // and sleeping, cannot miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    // Only another thread waits; the worker calling this on itself would otherwise wait for its
    // own end.
    if (isRunning() && QThread::currentThread() != this)
        wait();
}

bool Tarm_SER::Begin_Start()
{
    // Idle and not stopping; the job fields are then written before Commit_Start, while the worker
    // still sleeps in its wait.
    return Request.load() == Req_Idle && !m_stop.load();
}

void Tarm_SER::Commit_Start(Request_Kind kind)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Request.store(kind); // last: hands the job to the worker
    }
    m_wake.notify_all();
}

int Tarm_SER::Take_Snapshot(int area, const QString &fileName, QByteArray &data, QString *why)
{
    const auto fail = [why](const QString &cause) {
        if (why)
            *why = cause;
        return Start_File_Error;
    };
    if (area < 0 || area > 1)
        return fail(QStringLiteral("no such memory area"));
    // Area 0 holds 0x20000 (131072) bytes, area 1 holds 0x4000 (16384).
    const qint64 capacity = qint64(Area_Last[area] - Area_First[area] + 1);
    // The shared reader of untrusted files: a pipe or a device put in the
    // file's place is refused instead of hanging or flooding us, and one
    // byte beyond the area is enough to know the file does not fit.
    const saferead::Result read = saferead::readRegularFile(QFile::encodeName(fileName).toStdString(), capacity);
    if (read.tooLarge)
        return fail(QStringLiteral("file too large: %1 bytes, the area holds %2").arg(read.reportedSize).arg(capacity));
    if (!read.ok)
        return fail(QStringLiteral("cannot read %1: %2").arg(fileName, QString::fromLocal8Bit(read.reason)));
    data = QByteArray(read.data.data(), qsizetype(read.data.size()));
    return Start_OK;
}

int Tarm_SER::Start_Write_Prog(int area, const QString &fileName, qint64 &fileSize, QString *why)
{
    // Checked before the file is read, so a busy worker costs no read; Start_Write_Data checks
    // again.
    if (!Begin_Start())
        return Start_Busy;
    QByteArray snapshot;
    if (Take_Snapshot(area, fileName, snapshot, why) != Start_OK)
        return Start_File_Error;
    const int started = Start_Write_Data(area, snapshot, why);
    // fileSize is left untouched unless the write was started.
    if (started == Start_OK)
        fileSize = snapshot.size();
    return started;
}

namespace {
int refuse(QString *why, const QString &cause)
{
    if (why)
        *why = cause;
    return Tarm_SER::Start_File_Error;
}
} // namespace

int Tarm_SER::Start_Write_Data(int area, const QByteArray &snapshot, QString *why)
{
    if (!Begin_Start())
        return Start_Busy;
    if (area < 0 || area > 1)
        return refuse(why, QStringLiteral("no such memory area"));
    // A file larger than its area would overwrite what lies behind it; an
    // empty one would put a block of zeros over the start of the area.
    const qint64 capacity = qint64(Area_Last[area] - Area_First[area] + 1);
    if (snapshot.size() > capacity)
        return refuse(why, QStringLiteral("file too large: %1 bytes, the area holds %2").arg(snapshot.size()).arg(capacity));
    if (snapshot.isEmpty())
        return refuse(why, QStringLiteral("file is empty"));
    // The worker copies each block from this member, so the caller's array is no longer needed.
    m_snapshot = snapshot;
    Memory_Selector.store(0);
    First_Address.store(Area_First[area]);
    Current_Address.store(Area_First[area]);
    // Example: 300 bytes into area 0 give addresses 0x04000 to 0x0412B, sent as blocks at 0x04000,
    // 0x04080 and 0x04100, the last padded with zeros.
    Last_Address.store(Area_First[area] + std::uint32_t(snapshot.size()) - 1);
    Block_Counter.store(0);
    Error_Flag.store(false);
    Transfer_Failed.store(false);
    // Worker-side fields, reset here while the worker still waits and before the request is handed
    // over.
    Resend_Flag = false;
    m_attempts = 0;
    Commit_Start(Req_Write_From_File);
    return Start_OK;
}

int Tarm_SER::Start_Read_Prog(int area, qint64 size, const QString &fileName, QString *why)
{
    if (!Begin_Start())
        return Start_Busy;
    // Size 0 is allowed and means the whole area; the bound is the same capacity as for a write.
    if (area < 0 || area > 1 || size < 0 || size > qint64(Area_Last[area] - Area_First[area] + 1))
        return refuse(why, QStringLiteral("the size does not fit the area"));
    auto file = std::make_unique<QFile>(fileName);
#ifdef Q_OS_UNIX
    // Never through a link, never a pipe or device: such a name would send
    // the data elsewhere or block the worker.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return refuse(why, QStringLiteral("cannot create %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // O_NONBLOCK lets a FIFO or device open without hanging so that fstat can refuse it; only a
    // regular file is then emptied.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return refuse(why, QStringLiteral("cannot create %1: not a regular file").arg(fileName));
    }
    // With AutoCloseHandle the QFile closes the descriptor when it is closed.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(why, QStringLiteral("cannot create %1: %2").arg(fileName, file->errorString()));
    }
#else
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return refuse(why, QStringLiteral("cannot create %1: %2").arg(fileName, file->errorString()));
#endif
    // Set before Begin_Read, so Do_Read_Block writes to this file rather than to memory.
    m_file = std::move(file);
    Begin_Read(area, size);
    return Start_OK;
}

int Tarm_SER::Start_Read_Data(int area, qint64 size, QString *why)
{
    if (!Begin_Start())
        return Start_Busy;
    if (area < 0 || area > 1 || size < 0 || size > qint64(Area_Last[area] - Area_First[area] + 1))
        return refuse(why, QStringLiteral("the size does not fit the area"));
    // With no file, Do_Read_Block appends to m_readData instead.
    m_file.reset();
    m_readData.clear();
    // The read goes by whole blocks, so up to one block more than `size` can arrive; a whole-area
    // read needs just the area's size.
    m_readData.reserve(size == 0 ? qint64(Area_Last[area] - Area_First[area] + 1) : size + Block_Size);
    Begin_Read(area, size);
    return Start_OK;
}

void Tarm_SER::Begin_Read(int area, qint64 size)
{
    Memory_Selector.store(0);
    First_Address.store(Area_First[area]);
    Current_Address.store(Area_First[area]);
    // Example: size 300 in area 0 gives Last_Address 0x0412B; blocks are read until the next
    // address passes it.
    Last_Address.store(size == 0 ? Area_Last[area] : Area_First[area] + std::uint32_t(size) - 1);
    Block_Counter.store(0);
    Error_Flag.store(false);
    Transfer_Failed.store(false);
    m_attempts = 0;
    // Reads into memory and into a file use the same request kind; m_file decides where the data
    // goes.
    Commit_Start(Req_Read_To_File);
}

QByteArray Tarm_SER::Take_Read_Data()
{
    // Gives nothing while a transfer runs, since the worker may still be appending to the buffer.
    if (!Is_Idle())
        return QByteArray();
    // Leaves the member empty, so a second call returns nothing until the next read.
    return std::exchange(m_readData, QByteArray());
}

int Tarm_SER::Start_Read_Protection()
{
    if (!Begin_Start())
        return Start_Busy;
    // All ones until a read succeeds, so a failed read leaves this value.
    Protection_Word.store(0xFFFFFFFFu);
    Error_Flag.store(false);
    Transfer_Failed.store(false);
    Commit_Start(Req_Protection_Read);
    return Start_OK;
}

QString Tarm_SER::Failure_Cause() const
{
    // The cause is written by the worker in End_Transfer, so it is read under the same lock.
    std::lock_guard<std::mutex> lock(m_causeMutex);
    return m_failureCause;
}

void Tarm_SER::run()
{
#ifdef Q_OS_LINUX
    // The 10 ms that end an acknowledgement are waited once per block: let
    // them end on time instead of up to the default slack later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // The port is opened once for the worker's life; if that fails, every request ends at once as
    // failed.
    Open_Port();
    Open_Tried.store(true);
    emit Open_Ended();
    while (!Stop_Requested()) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns at once while a request is still set, so a transfer goes one block per pass
            // and a stop is seen between blocks.
            m_wake.wait(lock, [this] { return m_stop.load() || Request.load() != Req_Idle; });
        }
        if (Stop_Requested())
            break;
        if (!m_port) { // no line: nothing can be transferred
            Error_Flag.store(true);
            m_blockCause = m_openError.isEmpty() ? QStringLiteral("the port is not open")
                                                 : QStringLiteral("the port is not open: ") + m_openError;
            m_blockSilent = false;
            End_Transfer(true);
            continue;
        }
        switch (Request.load()) {
        case Req_Read_To_File: Do_Read_Block(); break;
        case Req_Write_From_File: Do_Write_Block(); break;
        case Req_Protection_Read: Do_Protection_Read(); break;
        default: break;
        }
        if (m_lineGone) // later requests end at once through the branch above
            Close_Port();
    }
    // A transfer cut short by a stop is ended as failed, so the window sees the request idle.
    if (Request.load() != Req_Idle)
        End_Transfer(true);
    Close_Port();
}

bool Tarm_SER::Open_Port()
{
    auto *port = new QSerialPort;
    const QString device = Device_Path(Port_Name);
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // An empty device path fails like a port that cannot be opened; the port object is deleted and
    // m_port stays null.
    if (device.isEmpty() || !port->open(QIODevice::ReadWrite)) {
        m_openError = sintaro::serialOpenFailure(device, *port);
        delete port;
        Port_Open.store(0);
        return false;
    }
    // A pseudo-terminal has no modem lines; a refused DTR is not a failed open.
    port->setDataTerminalReady(true);
    port->setRequestToSend(false);
    port->clearError();
    // A USB adapter would hold every reply up to its latency timer.
    m_latency.Apply(int(port->handle()), device);
    // Kept for Latency_Note, which gives it only once Open_Tried is set, after this returns.
    m_latencyNote = m_latency.Note();
    m_port = port;
    m_lineGone = false;
    Port_Open.store(1);
    return true;
}

void Tarm_SER::Close_Port()
{
    if (m_port) {
        m_latency.Restore(int(m_port->handle())); // the adapter as it was before
        m_port->close();
        delete m_port;
        m_port = nullptr;
    }
    Port_Open.store(0);
}

bool Tarm_SER::Check_Line()
{
    // Once lost, the line stays lost; only Open_Port clears the flag.
    if (m_lineGone)
        return false;
    // Time-outs and unsupported operations are cleared and ignored; any other error marks the line
    // gone, keeping its text for Line_Lost_Cause.
    switch (m_port->error()) {
    case QSerialPort::NoError:
        return true;
    case QSerialPort::TimeoutError:
    case QSerialPort::UnsupportedOperationError:
        m_port->clearError();
        return true;
    default:
        m_lineGone = true;
        m_lineError = m_port->errorString();
        return false;
    }
}

QString Tarm_SER::Line_Lost_Cause() const
{
    return m_lineError.isEmpty() ? QStringLiteral("the line was lost")
                                 : QStringLiteral("the line was lost (%1)").arg(m_lineError);
}

bool Tarm_SER::Settle_Line()
{
    // Counted from the time-out on, and from every character that still
    // comes in; a line that never falls quiet fails like a silent one.
    QElapsedTimer quiet;
    QElapsedTimer total;
    quiet.start();
    total.start();
    // Whatever is already queued is thrown away before the quiet time starts.
    m_port->readAll();
    while (!Stop_Requested()) {
        // Example: a character at 1500 ms restarts the 2000 ms count, so the line must stay quiet
        // until 3500 ms; after 11000 ms in all the attempt fails.
        const qint64 left = Settle_Ms - quiet.elapsed();
        if (left <= 0) {
            m_mustSettle = false;
            return true;
        }
        if (total.elapsed() >= kAckSilentMs) {
            Fail_Block(QStringLiteral("the line does not fall quiet"));
            return false;
        }
        if (m_port->waitForReadyRead(int(qMin<qint64>(left, kWaitSliceMs)))) {
            m_port->readAll();
            quiet.restart();
        } else if (!Check_Line()) {
            Fail_Block(Line_Lost_Cause());
            return false;
        }
    }
    // Stopped: the cause is left as it is, and End_Transfer fills in "stopped" when none was
    // recorded.
    return false;
}

bool Tarm_SER::Send_Frame(const QByteArray &frame)
{
    if (m_lineGone) {
        Fail_Block(Line_Lost_Cause());
        return false;
    }
    // m_mustSettle is set by a timed-out reply and cleared only by a successful Settle_Line, so a
    // failed settle leaves it set for the next frame.
    if (m_mustSettle && !Settle_Line())
        return false;
    // Nothing left over from an earlier exchange may be taken for the answer.
    m_port->clear(QSerialPort::Output);
    m_port->clear(QSerialPort::Input);
    if (Check_Line()) {
        // Success is judged by the port's error state after up to 1000 ms of waiting for the bytes
        // to leave.
        m_port->write(frame);
        m_port->waitForBytesWritten(kWriteTimeoutMs);
        if (Check_Line())
            return true;
    }
    Fail_Block(Line_Lost_Cause());
    return false;
}

bool Tarm_SER::Send_Request(std::uint8_t selector, std::uint32_t address, std::uint16_t length,
                            std::uint8_t command)
{
    return Send_Frame(serlink::Build_Request(selector, address, command, length));
}

bool Tarm_SER::Send_Write_Request(std::uint8_t selector, std::uint32_t address,
                                  std::uint16_t length, const std::uint8_t *data)
{
    // The length is also the count of data bytes taken from `data`; Do_Write_Block passes
    // Block_Size with Data_Buffer.
    return Send_Frame(serlink::Build_Write_Request(selector, address, data, length));
}

namespace {
// A reply as the user may see it: printable characters only, kept short.
QString shownReply(const QByteArray &reply)
{
    QString out;
    // Example: a 30-character reply shows its first 24 characters, control characters as '.',
    // followed by "...".
    for (const char c : reply.left(24))
        out.append(c >= 0x20 && c < 0x7F ? QChar(QLatin1Char(c)) : QChar(QLatin1Char('.')));
    if (reply.size() > 24)
        out.append(QStringLiteral("..."));
    return out;
}
} // namespace

bool Tarm_SER::Wait_OK()
{
    if (m_lineGone) {
        Fail_Block(Line_Lost_Cause());
        return false;
    }
    // Waits on the port itself rather than sleeping, so a reply is seen as
    // soon as it arrives; it is complete after 10 ms without a new character.
    QElapsedTimer silence;
    silence.start();
    // Characters already queued count as the start of the reply.
    qint64 seen = m_port->bytesAvailable();
    while (!Stop_Requested()) {
        // Until the first character, waits in slices of at most 50 ms for up to 11000 ms in all; a
        // time-out here is the silent failure.
        if (seen == 0) {
            const qint64 remaining = kAckSilentMs - silence.elapsed();
            if (remaining <= 0) {
                m_mustSettle = true;
                Fail_Block(QStringLiteral("no reply"), true);
                return false;
            }
            if (!m_port->waitForReadyRead(int(qMin<qint64>(remaining, kWaitSliceMs))) && !Check_Line()) {
                Fail_Block(Line_Lost_Cause());
                return false;
            }
            seen = m_port->bytesAvailable();
            continue;
        }
        // Once characters have come, each new one within 10 ms extends the reply; 10 ms without
        // one ends it.
        if (m_port->waitForReadyRead(kPollMs)) {
            seen = m_port->bytesAvailable();
            if (seen >= kReceiveQueue) // a device that never stops talking
                break;
            continue;
        }
        if (!Check_Line()) {
            Fail_Block(Line_Lost_Cause());
            return false;
        }
        break;
    }
    if (Stop_Requested()) {
        Fail_Block(QStringLiteral("stopped"));
        return false;
    }
    // Only the first 256 characters are judged; readAll also empties the rest of the queue.
    const QByteArray reply = m_port->readAll().left(serlink::Ack_Keep_Length);
    if (serlink::Is_Ack_OK(reply))
        return true;
    Fail_Block(QStringLiteral("refused (the device answered \"%1\")").arg(shownReply(reply)));
    return false;
}

bool Tarm_SER::Read_Block_Reply()
{
    std::memset(Data_Buffer, 0, sizeof Data_Buffer);
    Decoded_Count = 0;
    if (m_lineGone) {
        Fail_Block(Line_Lost_Cause());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits until all 258 characters are queued, for at most 500 ms from entry.
    while (m_port->bytesAvailable() < serlink::Data_Reply_Length) {
        if (Stop_Requested()) {
            Fail_Block(QStringLiteral("stopped"));
            return false;
        }
        const qint64 remaining = Data_Reply_Timeout_Ms - waited.elapsed();
        if (remaining <= 0) {
            // A time-out makes the next frame wait for a quiet line; only a reply with no
            // characters at all counts as silent.
            m_mustSettle = true;
            const qint64 got = m_port->bytesAvailable();
            if (got == 0)
                Fail_Block(QStringLiteral("no reply"), true);
            else
                Fail_Block(QStringLiteral("incomplete reply (%1 of %2 characters)").arg(got).arg(serlink::Data_Reply_Length));
            return false;
        }
        if (!m_port->waitForReadyRead(int(qMin<qint64>(remaining, kWaitSliceMs))) && !Check_Line()) {
            Fail_Block(Line_Lost_Cause());
            return false;
        }
    }
    // Anything after the 258th character (a line end, noise) is not judged.
    const QByteArray reply = m_port->readAll();
    const char *why = nullptr;
    if (serlink::Decode_Data_Reply(reply, Data_Buffer, Decoded_Count, &why))
        return true;
    Fail_Block(QString::fromLatin1(why ? why : "bad reply"));
    return false;
}

void Tarm_SER::Fail_Block(const QString &why, bool silent)
{
    m_blockCause = why;
    // Only the last call before End_Transfer decides the reported cause and whether the failure
    // was silent.
    m_blockSilent = silent;
}

bool Tarm_SER::Block_Failed()
{
    Error_Flag.store(true);
    // Example: the fifth failure in a row makes m_attempts 5, ends the transfer and reports "(5
    // attempts)"; a lost line or a stop ends it at the first failure.
    if (++m_attempts >= Max_Block_Attempts || m_lineGone || Stop_Requested()) {
        End_Transfer(true);
        return true;
    }
    return false;
}

void Tarm_SER::Do_Read_Block()
{
    const std::uint32_t address = Current_Address.load();
    if (!Send_Request(Memory_Selector.load(), address, Block_Size, serlink::Cmd_Read)
        || !Read_Block_Reply()) {
        // The request stays set, so the next pass of run() retries the same address after this 10
        // ms pause.
        if (!Block_Failed())
            QThread::msleep(kPollMs);
        return;
    }
    m_attempts = 0;
    if (m_file) {
        // Decoded_Count can be below Block_Size when a reply held characters that are not digits;
        // only the decoded bytes are stored.
        if (m_file->write(reinterpret_cast<const char *>(Data_Buffer), Decoded_Count) != Decoded_Count) {
            Error_Flag.store(true); // a read that cannot be stored is lost
            Fail_Block(QStringLiteral("cannot store the data: ") + m_file->errorString());
            // m_attempts is 0 here, so End_Transfer reports the cause without a block address.
            End_Transfer(true);
            return;
        }
    } else {
        m_readData.append(reinterpret_cast<const char *>(Data_Buffer), Decoded_Count);
    }
    Block_Counter.fetch_add(1);
    const std::uint32_t next = address + Block_Size;
    Current_Address.store(next);
    // Ends after the block that reaches past Last_Address, so whole blocks are read even when
    // `size` is not a multiple of 128.
    if (next > Last_Address.load())
        End_Transfer(false);
}

void Tarm_SER::Do_Write_Block()
{
    const std::uint32_t address = Current_Address.load();
    // On a retry Data_Buffer still holds the bytes of the failed attempt, and they are sent again
    // as they are.
    if (!Resend_Flag) {
        std::memset(Data_Buffer, 0, sizeof Data_Buffer);
        const qsizetype offset = qsizetype(address - First_Address.load());
        // Example: a 300-byte snapshot at 0x04100 has offset 256 and count 44; the other 84 bytes
        // of the block stay zero.
        const qsizetype count = qBound(qsizetype(0), m_snapshot.size() - offset, qsizetype(Block_Size));
        if (count > 0)
            std::memcpy(Data_Buffer, m_snapshot.constData() + offset, size_t(count));
    }
    Resend_Flag = false;
    if (Send_Write_Request(Memory_Selector.load(), address, Block_Size, Data_Buffer) && Wait_OK()) {
        m_attempts = 0;
        Block_Counter.fetch_add(1);
        Current_Address.store(address + Block_Size);
    } else {
        Resend_Flag = true;
        if (Block_Failed())
            return;
    }
    // Also reached after a counted failure; Current_Address is unchanged then, so the transfer
    // goes on.
    if (Current_Address.load() > Last_Address.load())
        End_Transfer(false);
}

void Tarm_SER::Do_Protection_Read()
{
    // Only a complete block counts: a partly decoded reply could read as a
    // zero word, which would pass the check on a protected device.
    if (Send_Request(0, Protection_Address, Block_Size, serlink::Cmd_Read) && Read_Block_Reply()) {
        if (Decoded_Count == Block_Size) {
            // The first four bytes of the block, most significant first.
            Protection_Word.store(std::uint32_t(Data_Buffer[0]) << 24 | std::uint32_t(Data_Buffer[1]) << 16
                                  | std::uint32_t(Data_Buffer[2]) << 8 | Data_Buffer[3]);
            End_Transfer(false);
            return;
        }
        Fail_Block(QStringLiteral("incomplete block (%1 of %2 bytes)").arg(Decoded_Count).arg(Block_Size));
    }
    // One attempt only: any failure ends the request at once with the recorded cause.
    Error_Flag.store(true);
    m_attempts = 1;
    End_Transfer(true);
}

void Tarm_SER::End_Transfer(bool failed)
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_snapshot.clear();
    // A stop that arrived with no recorded failure is reported as "stopped".
    if (failed && Stop_Requested() && m_blockCause.isEmpty())
        m_blockCause = QStringLiteral("stopped");
    {
        std::lock_guard<std::mutex> lock(m_causeMutex);
        if (!failed) {
            m_failureCause.clear();
        } else if (Request.load() == Req_Protection_Read || m_attempts == 0) {
            m_failureCause = m_blockCause;
        } else {
            // Example: a read failing five times at 0x4080 gives "block at 0x04080: no reply (5
            // attempts)"; the address is upper-case hex padded to five digits.
            m_failureCause = QStringLiteral("block at 0x%1: %2 (%3 %4)")
                                 .arg(QString::number(Current_Address.load(), 16).toUpper().rightJustified(5, QLatin1Char('0')),
                                      m_blockCause)
                                 .arg(m_attempts)
                                 .arg(m_attempts == 1 ? QStringLiteral("attempt") : QStringLiteral("attempts"));
        }
    }
    m_failedSilent.store(failed && m_blockSilent);
    // Cleared so the next transfer starts with no stale cause.
    m_blockCause.clear();
    m_blockSilent = false;
    Transfer_Failed.store(failed);
    Request.store(Req_Idle); // after the file is closed
    emit Transfer_Ended();
}
