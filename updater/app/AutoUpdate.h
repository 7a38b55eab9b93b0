#pragma once
// The automatic update sequence, without any widget: the window shows its
// status lines and progress, and the batch mode runs it alone.
#include "CommandLine.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class Tarm_SER;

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

// Decimal year, month, day, hour, minute, second and millisecond, without
// leading zeros, one after the other.
QString Time_Stamp(const QDateTime &when);

// True when every byte of `fileName` is found at the same place in
// `readBackFileName`; the read-back file is deleted whatever the result.
bool Compare_Files(const QString &fileName, const QString &readBackFileName);
// The same with the bytes that were written instead of a file.
bool Compare_Snapshot(const QByteArray &data, const QString &readBackFileName);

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
    // Ends the sequence, stops the worker and removes a read-back file.
    void Stop();

    bool Every_Requested_Line_OK() const;
    bool Protection_OK = false;
    const Update_Parameters Parameters;

    Init_Status Init_Line = Init_Status::Waiting;
    Line_Status Firmware_Line = Line_Status::Waiting;
    Line_Status Project_Line = Line_Status::Waiting;
    qint64 Firmware_Size = 0;
    qint64 Image_Size = 0;
    Tarm_SER *Worker() const { return m_worker; }

    QTimer T_Avvio_Auto;
    QTimer T_Auto;

signals:
    void Status_Shown(Init_Status init, Line_Status firmware, Line_Status project);
    void Progress(int percent);
    void Finished();

private:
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
    void Check_Port();
    void Firmware_Step();
    void Image_Step();
    void Finish();
    void Transfer_Step(int area, const QString &file, bool readBack, const QString &readBackFile,
                       qint64 &size, std::function<void(Line_Status)> done);

    Tarm_SER *m_worker = nullptr;
    QString m_readBackFile; // while a read-back runs
    QTimer m_pause;
    std::function<void()> m_next;          // after the pause
    std::function<void()> m_afterTransfer; // after the running transfer
    bool m_stop = false;
    bool m_running = false;
    bool m_finished = false;
    bool m_printed = false;
};
