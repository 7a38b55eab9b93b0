#pragma once
// Ethernet_Update.xml: the whole job for the Ethernet update program, which
// finds it beside itself.
#include "common/Xml.h"

#include <QString>
#include <cstdint>

namespace sintaro {

// The protection word that the converters with Ethernet hold; the Ethernet
// update program writes only into a device that answers with it.
inline constexpr std::uint32_t kEthernetProtection = 0x40920E01u;

struct EthernetUpdateJob {
    QString ipAddress;  // the four address fields joined by ".", as typed
    int option = 0;     // 0 firmware + configuration, 1 firmware, 2 configuration
    bool readBack = true;
    QString masterPath; // firmware files
    QString projPath;   // the active project; its image is bin/bank.bin
};

// "0x" followed by upper-case hexadecimal digits.
QString hexText(std::uint32_t value);

// The tree, element by element in the order of writing.
XmlElement ethernetUpdateTree(const EthernetUpdateJob &job);

// Where the file goes: beside the configurator.
QString ethernetUpdateFilePath(const QString &progPath);

// Writes the tree to `path`, replacing any earlier file whole; false with
// `error` naming the file and the reason when that fails (the old file then
// stays as it was).
bool writeEthernetUpdateFile(const QString &path, const EthernetUpdateJob &job, QString *error);

} // namespace sintaro
