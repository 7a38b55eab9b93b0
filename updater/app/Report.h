#pragma once
// The results of a run, one per converter: for the summary table at the end
// of a run over several ports and for the report file (--report).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class UpdateSequence;
struct Port_Entry;

struct Device_Result {
    QString Port;
    QString Adapter_Description; // empty where not known
    QString Adapter_Serial;
    std::optional<std::uint32_t> Protection_Word; // when it was read
    QString Init, Firmware, Project;              // the lines' final texts
    bool Ok = false;
    QString Cause;                                // where not ok
    QDateTime Started, Ended;
};

Device_Result Result_Of(const UpdateSequence &sequence, const Port_Entry &adapter);

// {"devices": [...]}: port, adapter (description and serial_number, null
// where not known), protection_word ("0x40920A01", null where not read),
// lines (INIT, FIRMWARE, PROJECT), ok, cause (only where not ok), started
// and ended (ISO 8601 with the offset from UTC).
QByteArray Report_Json(const QList<Device_Result> &devices);

// The summary table: a heading, then one row per converter that begins with
// its port: adapter, the three lines and the time taken.
QStringList Summary_Table(const QList<Device_Result> &devices);
