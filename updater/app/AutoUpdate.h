#pragma once
// The automatic update sequence, without any widget: the window shows its
// status lines and progress, and the batch mode runs it alone.
#include "CommandLine.h"
#include "arm_usb.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>


enum class Init_Status { Waiting, Ready, Not_Found, Protection };
enum class Line_Status {
    Not_Used,
    Waiting,
    Writing,
    Reading,
    Done,
    Error,
    Error_After_Read,
    File_Missing,
    Protection,
};

inline constexpr std::uint32_t Expected_Protection = SER_UPDATE_EXPECTED_PROTECTION;

QString Init_Status_Text(Init_Status status);
QString Line_Status_Text(Line_Status status, bool firmwareLine);

// The read-back agrees with what was written when every byte of `written`
// has its counterpart at the same place in `readBack` (which is longer by
// the zeros that fill its last block). -1 when it agrees, else the offset of
// the first byte that differs or is missing.
qsizetype First_Difference(const QByteArray &written, const QByteArray &readBack);
inline bool Compare_Data(const QByteArray &written, const QByteArray &readBack)
{
    return First_Difference(written, readBack) < 0;
}

class UpdateSequence : public QObject {
    Q_OBJECT
public:
    explicit UpdateSequence(const Update_Parameters &parameters, QObject *parent = nullptr);
    ~UpdateSequence() override;

    // Arms the start timer; Auto_Update runs when it fires.
    void Start();
    // Steps 1 and 2; each later step runs when the pause or the transfer
    // before it has ended, and Finished comes after the last.
    void Auto_Update();
    // Ends the sequence and stops the worker, which closes the port.
    void Stop();

    bool Every_Requested_Line_OK() const;
    bool Is_Finished() const { return m_finished; }
    bool Protection_OK = false;
    const Update_Parameters Parameters;

    Init_Status Init_Line = Init_Status::Waiting;
    Line_Status Firmware_Line = Line_Status::Waiting;
    Line_Status Project_Line = Line_Status::Waiting;
    qint64 Firmware_Size = 0;
    qint64 Image_Size = 0;
    Tarm_SER *Worker() const { return m_worker; }

    // Put before every line printed (several ports in one run).
    QString Line_Prefix;
    // Why lines failed, as "LINE: cause", in the order they came.
    QStringList Causes;
    // The protection word as read from the device, when it was read.
    bool Protection_Word_Read = false;
    std::uint32_t Protection_Word = 0xFFFFFFFFu;
    QDateTime Started;
    QDateTime Ended;

    QTimer T_Avvio_Auto;
    QTimer T_Auto;

    // The longest waits of the steps that end on the worker's signal. The
    // protection read ends on the worker's own reply time-out; the margin
    // lets a reply that comes just within it, and the worker's signal, reach
    // the sequence (a bound equal to the time-out would lose them).
    static constexpr int Open_Bound_Ms = 1200;
    static constexpr int Protection_Margin_Ms = 250;
    static constexpr int Protection_Bound_Ms = Tarm_SER::Data_Reply_Timeout_Ms + Protection_Margin_Ms;

signals:
    void Status_Shown(Init_Status init, Line_Status firmware, Line_Status project);
    void Progress(int percent);
    // A failure's cause, "LINE: cause", as it is added to Causes.
    void Cause_Shown(const QString &cause);
    void Finished();

private:
    enum class Phase { None, Opening, Protection };

    void Show_Status(Init_Status init, Line_Status firmware, Line_Status project);
    void Set_Firmware(Line_Status s) { Show_Status(Init_Line, s, Project_Line); }
    void Set_Project(Line_Status s) { Show_Status(Init_Line, Firmware_Line, s); }
    void T_AutoTimer();
    void Report_Cause(const char *line, const QString &why);
    void After(int ms, std::function<void()> next);
    // Runs `next` once the transfer started with `startResult` has ended
    // (at once when it did not start), with the progress timer on meanwhile.
    void When_Transfer_Ends(int startResult, std::function<void()> next);
    void On_Transfer_Ended();
    void On_Open_Ended();
    void On_Bound();
    void Check_Port(bool tried);
    void Judge_Protection(bool answered);
    void Firmware_Step();
    void Image_Step();
    // Read mode: the firmware area, then the image area, each into its file.
    void Read_Firmware_Step();
    void Read_Image_Step();
    void Read_Step(int area, const QString &file, int reads, std::function<void(Line_Status)> done);
    void Read_Round(int area, const QString &file, int round, int reads, const QByteArray &first,
                    std::function<void(Line_Status)> done);
    void Finish();
    void Transfer_Step(int area, const QString &file, bool readBack, qint64 &size,
                       std::function<void(Line_Status)> done);

    Tarm_SER *m_worker = nullptr;
    QTimer m_pause;
    QTimer m_bound; // the longest wait for the worker's signal in a step
    Phase m_phase = Phase::None;
    std::function<void()> m_next;          // after the pause
    std::function<void()> m_afterTransfer; // after the running transfer
    bool m_stop = false;
    bool m_running = false;
    bool m_finished = false;
    bool m_printed = false;
};
