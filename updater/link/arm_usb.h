#pragma once
// The worker that does all traffic with the converter's boot loader. The
// window hands it one transfer at a time through the start operations and
// watches the atomic fields below; the request field is the hand-over point.
#include "LinkProtocol.h"
#include "LowLatency.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QFile;
class QSerialPort;

class Tarm_SER : public QThread {
    Q_OBJECT
public:
    enum Request_Kind : int {
        Req_Idle = 0,
        Req_Read_To_File = 1,
        Req_Write_From_File = 2,
        Req_Protection_Read = 3,
    };

    static constexpr std::uint32_t Area_First[2] = {0x04000, 0x24000};
    static constexpr std::uint32_t Area_Last[2] = {0x23FFF, 0x27FFF};
    static constexpr std::uint32_t Protection_Address = 0x3F000;
    // A block that fails this many times in a row ends its transfer as failed.
    static constexpr int Max_Block_Attempts = 5;
    // After a request that got no complete reply in time, the line must be
    // quiet this long before the next request, so that a late reply is never
    // taken for the answer to the next one.
    static constexpr int Settle_Ms = 2000;
    // How long a read request waits for its data reply (50 polls of 10 ms).
    static constexpr int Data_Reply_Timeout_Ms = 500;

    static constexpr int Start_OK = 1;
    static constexpr int Start_Busy = -1;
    static constexpr int Start_File_Error = -2;

    // The device a port name stands for, by the rule of every program (a
    // name with a '/' is a path, else /dev/NAME); the program gives the
    // worker the device its linked ports folder resolved already.
    static QString Device_Path(const QString &portName);

    // Creates the worker with its port name and lets it run.
    static Tarm_SER *Create_And_Start(const QString &portName, QObject *parent = nullptr);

    explicit Tarm_SER(const QString &portName, QObject *parent = nullptr);
    ~Tarm_SER() override; // stops the worker and waits for it

    // Reads the whole file for a write into `area`: the bytes sent and the
    // bytes a read-back is compared with are this one snapshot, whatever
    // happens to the file meanwhile. Start_OK, or Start_File_Error with the
    // cause in `why` when the file cannot be read whole or does not fit.
    static int Take_Snapshot(int area, const QString &fileName, QByteArray &data,
                             QString *why = nullptr);

    // Window thread only. Results: 1 started, -1 not idle, -2 file cannot be
    // opened or created, is empty or does not fit in its area; `why` (when
    // given) then tells the cause in words for the user.
    int Start_Write_Prog(int area, const QString &fileName, qint64 &fileSize, QString *why = nullptr);
    // Writes `snapshot` into `area`; 1, -1, or -2 when it is empty (one
    // block of zeros over the start of the area) or does not fit.
    int Start_Write_Data(int area, const QByteArray &snapshot, QString *why = nullptr);
    // Reads into a file: only a regular file (or none) is taken, never
    // through a link, and it is emptied first.
    int Start_Read_Prog(int area, qint64 size, const QString &fileName, QString *why = nullptr);
    // Reads into memory; Take_Read_Data gives the bytes once the worker is
    // idle again. Size 0 reads the whole area.
    int Start_Read_Data(int area, qint64 size, QString *why = nullptr);
    QByteArray Take_Read_Data();
    int Start_Read_Protection();

    // Why the last transfer failed, in words for the user ("block at
    // 0x04080: no reply (5 attempts)"); empty after a transfer that ended
    // well. Read it once the worker is idle.
    QString Failure_Cause() const;
    // Whether the last failed transfer ended because the device did not
    // answer at all (as opposed to answering wrongly or the line failing).
    bool Failed_Silent() const { return m_failedSilent.load(); }

    // Ends any transfer as failed, closes the port and ends the thread.
    void Stop_Worker();

    bool Is_Idle() const { return Request.load() == Req_Idle; }
    // Why the port could not be opened, in words for the user; valid once
    // Open_Tried is set, empty when the port is open.
    QString Open_Error() const { return Open_Tried.load() ? m_openError : QString(); }
    // Why the port's latency could not be lowered while it is held, with
    // the command that lets the user do it; empty when it was lowered or
    // the port has no such setting. Valid once Open_Tried is set.
    QString Latency_Note() const { return Open_Tried.load() ? m_latencyNote : QString(); }

    const QString Port_Name;

    // Fields read by the window.
    std::atomic<int> Port_Open{0};
    std::atomic<bool> Open_Tried{false};
    std::atomic<int> Request{Req_Idle};
    std::atomic<std::uint32_t> First_Address{0};
    std::atomic<std::uint32_t> Last_Address{0};
    std::atomic<std::uint32_t> Current_Address{0};
    std::atomic<std::uint32_t> Protection_Word{0xFFFFFFFFu};
    // Diagnosis.
    std::atomic<int> Block_Counter{0};
    std::atomic<bool> Error_Flag{false};
    // Set when the last transfer ended without completing (a block failed
    // too often, the line was lost, or the worker was stopped).
    std::atomic<bool> Transfer_Failed{false};
    std::atomic<std::uint8_t> Memory_Selector{0};

signals:
    // From the worker's thread, once the port was tried (Open_Tried is set;
    // Port_Open tells the outcome). Connect queued.
    void Open_Ended();
    // From the worker's thread, once a transfer has ended and the request is
    // idle again (connect queued).
    void Transfer_Ended();

protected:
    void run() override;

private:
    bool Open_Port();
    void Close_Port();
    // false when nothing could be sent (line gone, or never quiet)
    bool Send_Request(std::uint8_t selector, std::uint32_t address, std::uint16_t length,
                      std::uint8_t command);
    bool Send_Write_Request(std::uint8_t selector, std::uint32_t address, std::uint16_t length,
                            const std::uint8_t *data);
    bool Send_Frame(const QByteArray &frame);
    bool Settle_Line();
    bool Wait_OK();
    bool Read_Block_Reply();
    bool Check_Line(); // false once the port reports a fatal error
    QString Line_Lost_Cause() const;

    void Do_Read_Block();
    void Do_Write_Block();
    void Do_Protection_Read();
    bool Block_Failed(); // counts an attempt; true when the transfer was ended
    void End_Transfer(bool failed);
    void Fail_Block(const QString &why, bool silent = false); // the cause of the attempt that failed
    bool Begin_Start(); // true when idle and the job fields may be written
    void Commit_Start(Request_Kind kind);
    void Begin_Read(int area, qint64 size);
    bool Stop_Requested() const { return m_stop.load(); }

    QSerialPort *m_port = nullptr;
    std::unique_ptr<QFile> m_file; // target of a read into a file
    QByteArray m_readData;         // target of a read into memory
    QByteArray m_snapshot;         // source of a write
    bool m_lineGone = false;
    QString m_lineError;
    QString m_openError;
    serlink::Low_Latency m_latency;
    QString m_latencyNote;
    bool m_mustSettle = false; // the last request timed out
    bool Resend_Flag = false;
    int m_attempts = 0;
    QString m_blockCause;   // worker thread: why the last attempt failed
    bool m_blockSilent = false;
    mutable std::mutex m_causeMutex;
    QString m_failureCause; // guarded by m_causeMutex
    std::atomic<bool> m_failedSilent{false};
    std::uint8_t Data_Buffer[serlink::Block_Size] = {};
    int Decoded_Count = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
};
