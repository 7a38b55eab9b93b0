/*
 * Builds and writes the XML job file for the Ethernet update program from an EthernetUpdateJob.
 * ethernetUpdateTree writes fixed header elements and the protection word, then one Operation
 * element for each part the job's option asks for, firmware before configuration. addOperation
 * fills each operation from the job and from fixed values that depend on its kind.
 * writeEthernetUpdateFile hands the whole tree to saveXmlFile.
 */
#include "EthernetUpdateFile.h"

namespace sintaro {
namespace {

enum class OperationKind { Firmware, Configuration };

// The two kinds differ in file, start address, bank type, CSS write flag and CSS address; only the
// configuration carries the four Ope_WID elements.
void addOperation(XmlElement &operations, OperationKind kind, const EthernetUpdateJob &job)
{
    const bool firmware = kind == OperationKind::Firmware;
    XmlElement &op = operations.addChild(QStringLiteral("Operation"));
    // Elements added with a name only, such as this one and Ope_IP_Address, are given no text.
    op.addChild(QStringLiteral("Ope_Protection_Enabled"));
    op.addChild(QStringLiteral("Ope_GoToBoot_Before"), QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_GoToApp_Before"), QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_IP_Address"));
    op.addChild(QStringLiteral("Ope_Port"), QStringLiteral("2008"));
    op.addChild(QStringLiteral("Ope_Port_Sec"), QStringLiteral("2007"));
    op.addChild(QStringLiteral("Ope_Erase_Memory"), QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_FileName"),
                firmware ? job.masterPath + QStringLiteral("/Sim40920K.sim")
                         : job.projPath + QStringLiteral("/bin/bank.bin"));
    op.addChild(QStringLiteral("Ope_Start_Address"),
                firmware ? QStringLiteral("0x8000") : QStringLiteral("0x64000"));
    op.addChild(QStringLiteral("Ope_Memory_Type"), QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_Bank_Type"), firmware ? QStringLiteral("1") : QStringLiteral("2"));
    op.addChild(QStringLiteral("Ope_Read_Back"), job.readBack ? QStringLiteral("1") : QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_Write_CSS"), firmware ? QStringLiteral("1") : QStringLiteral("0"));
    op.addChild(QStringLiteral("Ope_Address_CSS"),
                firmware ? QStringLiteral("0x78100") : QStringLiteral("0x50100"));
    op.addChild(QStringLiteral("Ope_Command_CSS"), QStringLiteral("0x0B"));
    if (!firmware) {
        op.addChild(QStringLiteral("Ope_Write_Internal_Data"), QStringLiteral("0"));
        op.addChild(QStringLiteral("Ope_WID_Address"), QStringLiteral("0x78200"));
        op.addChild(QStringLiteral("Ope_WID_Command"), QStringLiteral("0x0B"));
        op.addChild(QStringLiteral("Ope_WID_Data"), QStringLiteral("0x00, 0x00, 0x00, 0x01"));
    }
    // With both operations the device returns to its application only after
    // the configuration.
    const bool goToApp = !firmware || job.option == 1;
    op.addChild(QStringLiteral("Ope_GoToApp_After"), goToApp ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

QString hexText(std::uint32_t value)
{
    // QString::number writes lower-case hex without leading zeros, hence toUpper: 255 gives
    // "0xFF", and kEthernetProtection gives "0x40920E01".
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

XmlElement ethernetUpdateTree(const EthernetUpdateJob &job)
{
    XmlElement root;
    root.name = QStringLiteral("Ethernet_Update");
    root.addChild(QStringLiteral("Version"), QStringLiteral("1000"));
    root.addChild(QStringLiteral("Title"), QStringLiteral("Nexaro - CF40920 Ethernet Update"));
    root.addChild(QStringLiteral("IP_Address_Dev"), job.ipAddress);
    root.addChild(QStringLiteral("Application_Port"), QStringLiteral("10000"));
    root.addChild(QStringLiteral("Boot_Port"), QStringLiteral("2008"));
    root.addChild(QStringLiteral("Boot_Port_Sec"), QStringLiteral("2007"));
    root.addChild(QStringLiteral("Address_Protection"), QStringLiteral("0x78000"));
    XmlElement &protections = root.addChild(QStringLiteral("Protections"));
    protections.addChild(QStringLiteral("Protection"), hexText(kEthernetProtection));
    XmlElement &operations = root.addChild(QStringLiteral("Operations"));
    // An option other than 0, 1 or 2 leaves Operations empty.
    if (job.option == 0 || job.option == 1)
        addOperation(operations, OperationKind::Firmware, job);
    if (job.option == 0 || job.option == 2)
        addOperation(operations, OperationKind::Configuration, job);
    return root;
}

QString ethernetUpdateFilePath(const QString &progPath)
{
    return progPath + QStringLiteral("/Ethernet_Update.xml");
}

bool writeEthernetUpdateFile(const QString &path, const EthernetUpdateJob &job, QString *error)
{
    return saveXmlFile(path, ethernetUpdateTree(job), QString(), error);
}

} // namespace sintaro
