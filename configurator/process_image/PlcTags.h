#pragma once
// The process image handed to the PLC program: one located variable (tag)
// per enabled register rule and per point of an enabled bit rule, at the
// input (%I, read rules) or output (%Q, write rules) address where the map
// places its data, as IEC 61131-3 text, PLCopen XML or a CSV table.
#include "ProcessImageMap.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sintaro {

enum class TagFormat { Iec, PlcOpen, Csv };

// Byte: %IW256 is bytes 256 and 257 (and %IX, %IB count bytes everywhere).
// Word: %IW128 is bytes 256 and 257; a register rule at an odd byte has no
// word address and becomes an array of bytes at %IB.
enum class TagAddressing { Byte, Word };

// Where the PROFIBUS master's configuration puts the slave's areas: the
// first byte of the inputs and of the outputs, 0 to kMaxTagBase.
inline constexpr int kMaxTagBase = 65535;

struct TagOptions {
    TagFormat format = TagFormat::Iec;
    int inputBase = 0;
    int outputBase = 0;
    TagAddressing addressing = TagAddressing::Byte;
    QChar separator = u';'; // CSV only: ';' or ','
};

enum class TagKind { Word, WordArray, ByteArray, Bool };

struct PlcTag {
    QString name;     // a valid IEC 61131-3 identifier, unique in the file
    ProcessArea area = ProcessArea::Input;
    TagKind kind = TagKind::Word;
    int count = 1;    // elements of an array
    int byte = 0;     // first byte, the area's base included
    int bit = 0;      // a BOOL's bit of `byte`
    QString address;  // "%IW256", "%QX8.3", "%IB17"
    QString dataType; // "WORD", "ARRAY[1..8] OF WORD", "ARRAY[1..4] OF BYTE", "BOOL"
    QString comment;  // table and row, slave, Modbus type and addresses, byte order
    RuleTableKind table = RuleTableKind::Read;
    int row = 0;
    int point = 0;    // a bit rule's point, from 0
};

// The tags of every rule in the map, inputs first, in table order.
QList<PlcTag> plcTags(const ProcessImageMap &map, const TagOptions &options);

// The file of `tags` in the options' format. `projectName` names the
// project in the file's header; `created` is the PLCopen file's time.
QByteArray plcTagFile(const QList<PlcTag> &tags, const TagOptions &options, const QString &projectName,
                      const QDateTime &created);

// `text` made an IEC 61131-3 identifier: ASCII letters and digits, each
// run of anything else one underscore, none at the ends; umlauts become
// ae, oe, ue, accents are dropped. Empty when nothing is left. It may
// still start with a digit or be a keyword (see isIecKeyword).
QString iecIdentifier(const QString &text);

// True for the keywords, elementary type names and standard functions and
// function blocks of IEC 61131-3, compared without regard to case.
bool isIecKeyword(const QString &identifier);

// "iec", "plcopen", "csv" and back.
std::optional<TagFormat> tagFormatFromName(const QString &name);
// The usual file name ending: "st", "xml", "csv".
QString tagFileSuffix(TagFormat format);

inline constexpr const char *kPlcOpenNamespace = "http://www.plcopen.org/xml/tc6_0201";

} // namespace sintaro
