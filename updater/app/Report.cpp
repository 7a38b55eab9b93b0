/*
 * Turns each UpdateSequence into a Device_Result with Result_Of, then renders a list of those
 * results as the JSON report or as the aligned summary table. Result_Of copies the sequence's line
 * texts, causes and times as they stand when it is called. Report_Json and Summary_Table only read
 * the results and keep their order. Unknown texts and unread values become JSON null. In the
 * table, an unknown adapter shows as "-" and missing times show as zero.
 */
#include "Report.h"

#include "AutoUpdate.h"
#include "PortList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// An invalid time gives an empty string, which textOrNull turns into null. Otherwise the same
// instant is re-expressed at its own offset from UTC as a fixed offset, so the ISO text, with
// milliseconds, carries that offset.
QString iso(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Empty text stands for "not known" and becomes JSON null rather than "".
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The adapter column is "-" when neither part is known, one part alone when only one is known, or
// both as "description (serial)".
QString adapterText(const Device_Result &d)
{
    if (d.Adapter_Description.isEmpty() && d.Adapter_Serial.isEmpty())
        return QStringLiteral("-");
    if (d.Adapter_Serial.isEmpty())
        return d.Adapter_Description;
    if (d.Adapter_Description.isEmpty())
        return d.Adapter_Serial;
    return QStringLiteral("%1 (%2)").arg(d.Adapter_Description, d.Adapter_Serial);
}

} // namespace

Device_Result Result_Of(const UpdateSequence &sequence, const Port_Entry &adapter)
{
    Device_Result d;
    d.Port = sequence.Parameters.Port;
    d.Adapter_Description = adapter.Description;
    d.Adapter_Serial = adapter.Serial_Number;
    // Left empty when the word was not read, so the report writes null rather than a zero word.
    if (sequence.Protection_Word_Read)
        d.Protection_Word = sequence.Protection_Word;
    d.Init = Init_Status_Text(sequence.Init_Line);
    d.Firmware = Line_Status_Text(sequence.Firmware_Line, true);
    d.Project = Line_Status_Text(sequence.Project_Line, false);
    d.Ok = sequence.Every_Requested_Line_OK();
    // A result that is not ok always carries a cause: the recorded causes joined by "; ", or a
    // fixed text when the sequence recorded none.
    if (!d.Ok)
        d.Cause = sequence.Causes.isEmpty() ? QStringLiteral("stopped before the end")
                                            : sequence.Causes.join(QStringLiteral("; "));
    d.Started = sequence.Started;
    d.Ended = sequence.Ended;
    return d;
}

QByteArray Report_Json(const QList<Device_Result> &devices)
{
    QJsonArray list;
    for (const Device_Result &d : devices) {
        QJsonObject device;
        device.insert(QStringLiteral("port"), d.Port);
        device.insert(QStringLiteral("adapter"),
                      QJsonObject{{QStringLiteral("description"), textOrNull(d.Adapter_Description)},
                                  {QStringLiteral("serial_number"), textOrNull(d.Adapter_Serial)}});
        // The word is written in hex, upper case, padded to eight digits. For example, 0xA01 gives
        // "a01", then "A01", then "00000A01", and finally "0x00000A01".
        device.insert(QStringLiteral("protection_word"),
                      d.Protection_Word
                          ? QJsonValue(QStringLiteral("0x")
                                       + QString::number(*d.Protection_Word, 16).toUpper().rightJustified(8, QLatin1Char('0')))
                          : QJsonValue(QJsonValue::Null));
        device.insert(QStringLiteral("lines"), QJsonObject{{QStringLiteral("INIT"), d.Init},
                                                           {QStringLiteral("FIRMWARE"), d.Firmware},
                                                           {QStringLiteral("PROJECT"), d.Project}});
        device.insert(QStringLiteral("ok"), d.Ok);
        // The cause key appears only for a device that failed.
        if (!d.Ok)
            device.insert(QStringLiteral("cause"), d.Cause);
        device.insert(QStringLiteral("started"), textOrNull(iso(d.Started)));
        device.insert(QStringLiteral("ended"), textOrNull(iso(d.Ended)));
        list.append(device);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), list}}).toJson(QJsonDocument::Indented);
}

QStringList Summary_Table(const QList<Device_Result> &devices)
{
    QList<QStringList> rows = {{QStringLiteral("PORT"), QStringLiteral("ADAPTER"), QStringLiteral("INIT"),
                                QStringLiteral("FIRMWARE"), QStringLiteral("PROJECT"), QStringLiteral("TIME")}};
    for (const Device_Result &d : devices) {
        // The time is zero when either end is missing. For example, 1234 ms shows as "1.2 s".
        const qint64 ms = d.Started.isValid() && d.Ended.isValid() ? d.Started.msecsTo(d.Ended) : 0;
        rows.append({d.Port, adapterText(d), d.Init, d.Firmware, d.Project,
                     QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1)});
    }
    // Column widths are taken over the heading and every row. The heading fixes the count of six
    // columns, and each row has the same six entries.
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row.at(i).size());
    QStringList out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths[i] + 2) : row.at(i);
        out.append(line);
    }
    return out;
}
