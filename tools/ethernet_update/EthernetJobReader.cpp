/*
 * Turns the bytes of an Ethernet update job file into an EthernetJob, and turns that job back into
 * lines of text for the user. sintaro::parseXml parses the bytes, and nodeOf copies the result
 * into a plain Node tree. readEthernetJob then checks the root, its fixed children, the Protection
 * list and the one or two Operation elements, each through readOperation. Every check writes into
 * the caller's error string and returns false on the first failure, so the error names one fault
 * only. describeEthernetJob needs a job that has passed these checks and looks up each operation's
 * file on disk.
 */
#include "EthernetJobReader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "common/Xml.h"

namespace {

// Keeps only whether an element had attributes, not their values, because noAttributes rejects any
// attribute at all.
struct Node {
    QString name;
    QString text;
    bool hasAttributes = false;
    QList<Node> children;
};

// The tree as the configurator's hardened reader gave it.
Node nodeOf(const sintaro::XmlElement &element)
{
    // Recurses once per level, so the copy is as deep as the parsed tree.
    Node node{element.name, element.text, !element.attributes.isEmpty(), {}};
    for (const sintaro::XmlElement &child : element.children)
        node.children.append(nodeOf(child));
    return node;
}

// readEthernetJob reaches these children by index through child(i), so reordering this list
// changes which check applies to which element.
const QStringList kRootOrder = {
    QStringLiteral("Version"),          QStringLiteral("Title"),          QStringLiteral("IP_Address_Dev"),
    QStringLiteral("Application_Port"), QStringLiteral("Boot_Port"),      QStringLiteral("Boot_Port_Sec"),
    QStringLiteral("Address_Protection"), QStringLiteral("Protections"), QStringLiteral("Operations"),
};

// These 15 names, plus kLast, make the 16-element short form. Adding kInternalDataOrder gives the
// 20-element form.
const QStringList kOperationOrder = {
    QStringLiteral("Ope_Protection_Enabled"), QStringLiteral("Ope_GoToBoot_Before"),
    QStringLiteral("Ope_GoToApp_Before"),     QStringLiteral("Ope_IP_Address"),
    QStringLiteral("Ope_Port"),               QStringLiteral("Ope_Port_Sec"),
    QStringLiteral("Ope_Erase_Memory"),       QStringLiteral("Ope_FileName"),
    QStringLiteral("Ope_Start_Address"),      QStringLiteral("Ope_Memory_Type"),
    QStringLiteral("Ope_Bank_Type"),          QStringLiteral("Ope_Read_Back"),
    QStringLiteral("Ope_Write_CSS"),          QStringLiteral("Ope_Address_CSS"),
    QStringLiteral("Ope_Command_CSS"),
};
// This block is inserted between the last entry of kOperationOrder and kLast.
const QStringList kInternalDataOrder = {
    QStringLiteral("Ope_Write_Internal_Data"), QStringLiteral("Ope_WID_Address"),
    QStringLiteral("Ope_WID_Command"),         QStringLiteral("Ope_WID_Data"),
};
const QString kLast = QStringLiteral("Ope_GoToApp_After");

bool isFlag(const QString &t) { return t == QLatin1String("0") || t == QLatin1String("1"); }
bool isDecimal(const QString &t)
{
    // Allowing at most nine digits keeps toInt() below 2^31, so callers can compare the number
    // without overflow. Leading zeros pass, so "007" is accepted.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}$"));
    return re.match(t).hasMatch();
}
// For example, "0" and "65536" fail and "1" and "65535" pass.
bool isPort(const QString &t) { return isDecimal(t) && t.toInt() >= 1 && t.toInt() <= 65535; }
bool isHex(const QString &t)
{
    // The prefix must be a lower-case "0x" with at most eight digits. "0X1F" and "0x123456789"
    // both fail.
    static const QRegularExpression re(QStringLiteral("^0x[0-9A-Fa-f]{1,8}$"));
    return re.match(t).hasMatch();
}
bool isUpperHex(const QString &t)
{
    // The digits must be upper case: "0xFF" passes and "0xff" fails.
    static const QRegularExpression re(QStringLiteral("^0x[0-9A-F]{1,8}$"));
    return re.match(t).hasMatch();
}
bool isByteList(const QString &t)
{
    // "0x01,0xA, 0xff" passes. "0x01 , 0x02" fails, and so does a trailing comma.
    static const QRegularExpression re(QStringLiteral("^0x[0-9A-Fa-f]{1,2}(, ?0x[0-9A-Fa-f]{1,2})*$"));
    return re.match(t).hasMatch();
}
bool isIpv4(const QString &t)
{
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3 || !isDecimal(p) || p.toInt() > 255)
            return false;
    }
    return true;
}

// Checks that `node` holds exactly the elements `names`, in this order.
bool checkChildren(const Node &node, const QStringList &names, QString *error)
{
    // Compares names position by position. A child list that is too short reports the first
    // missing name, and a wrong name reports what was found in its place.
    for (int i = 0; i < names.size(); ++i) {
        if (i >= node.children.size()) {
            *error = QStringLiteral("%1: element %2 is missing").arg(node.name, names.at(i));
            return false;
        }
        if (node.children.at(i).name != names.at(i)) {
            *error = QStringLiteral("%1: element %2 found where %3 belongs")
                         .arg(node.name, node.children.at(i).name, names.at(i));
            return false;
        }
    }
    // Reached only when every expected name matched. Only the first surplus child is named.
    if (node.children.size() > names.size()) {
        *error = QStringLiteral("%1: unexpected element %2").arg(node.name, node.children.at(names.size()).name);
        return false;
    }
    return true;
}

// A null `valid` checks only that the element holds no children. Title and Ope_Protection_Enabled
// accept any text this way.
bool checkLeaf(const Node &n, bool (*valid)(const QString &), const QString &what, QString *error)
{
    if (!n.children.isEmpty()) {
        *error = QStringLiteral("%1 must hold only text").arg(n.name);
        return false;
    }
    if (valid && !valid(n.text)) {
        *error = QStringLiteral("%1 \"%2\" is not %3").arg(n.name, n.text, what);
        return false;
    }
    return true;
}

// Walks the tree depth first and stops at the first element that has attributes.
bool noAttributes(const Node &n, QString *error)
{
    if (n.hasAttributes) {
        *error = QStringLiteral("%1 has attributes; the job file has none").arg(n.name);
        return false;
    }
    for (const Node &c : n.children) {
        if (!noAttributes(c, error))
            return false;
    }
    return true;
}

bool readOperation(const Node &op, int number, JobOperation &out, QString *error)
{
    QStringList names = kOperationOrder;
    // The form is chosen by count alone: more than 16 children selects the 20-element list. With
    // 17 children, 20 are expected, so checkChildren reports Ope_WID_Data as missing.
    out.withInternalData = op.children.size() > kOperationOrder.size() + 1;
    if (out.withInternalData)
        names += kInternalDataOrder;
    names.append(kLast);
    QString why;
    if (!checkChildren(op, names, &why)) {
        *error = QStringLiteral("operation %1: %2").arg(number).arg(why);
        return false;
    }
    // Indexing by position in `names` works only after checkChildren has confirmed that the
    // children match `names` one for one.
    const auto at = [&](const QString &name) -> const Node & {
        return op.children.at(names.indexOf(name));
    };
    struct Rule {
        const char *name;
        bool (*valid)(const QString &);
        const char *what;
    };
    // Rules are listed for both forms. Names that are absent from the short form are skipped by
    // the contains() test below.
    static const Rule rules[] = {
        {"Ope_Protection_Enabled", nullptr, ""},
        {"Ope_GoToBoot_Before", isFlag, "0 or 1"},
        {"Ope_GoToApp_Before", isFlag, "0 or 1"},
        {"Ope_IP_Address", [](const QString &t) { return t.isEmpty() || isIpv4(t); }, "empty or an IPv4 address"},
        {"Ope_Port", isPort, "a port number"},
        {"Ope_Port_Sec", isPort, "a port number"},
        {"Ope_Erase_Memory", isFlag, "0 or 1"},
        {"Ope_FileName", [](const QString &t) { return !t.trimmed().isEmpty(); }, "a file name"},
        {"Ope_Start_Address", isHex, "a hexadecimal address"},
        {"Ope_Memory_Type", isDecimal, "a number"},
        {"Ope_Bank_Type", isDecimal, "a number"},
        {"Ope_Read_Back", isFlag, "0 or 1"},
        {"Ope_Write_CSS", isFlag, "0 or 1"},
        {"Ope_Address_CSS", isHex, "a hexadecimal address"},
        {"Ope_Command_CSS", isHex, "a hexadecimal command"},
        {"Ope_Write_Internal_Data", isFlag, "0 or 1"},
        {"Ope_WID_Address", isHex, "a hexadecimal address"},
        {"Ope_WID_Command", isHex, "a hexadecimal command"},
        {"Ope_WID_Data", isByteList, "a list of hexadecimal bytes"},
        {"Ope_GoToApp_After", isFlag, "0 or 1"},
    };
    for (const Rule &rule : rules) {
        const QString name = QString::fromLatin1(rule.name);
        if (!names.contains(name))
            continue;
        if (!checkLeaf(at(name), rule.valid, QString::fromLatin1(rule.what), &why)) {
            *error = QStringLiteral("operation %1: %2").arg(number).arg(why);
            return false;
        }
    }
    // Only these fields are kept. The others, such as Ope_IP_Address and Ope_Memory_Type, are only
    // validated.
    out.fileName = at(QStringLiteral("Ope_FileName")).text;
    out.startAddress = at(QStringLiteral("Ope_Start_Address")).text;
    out.bankType = at(QStringLiteral("Ope_Bank_Type")).text;
    out.readBack = at(QStringLiteral("Ope_Read_Back")).text == QLatin1String("1");
    out.writeCss = at(QStringLiteral("Ope_Write_CSS")).text == QLatin1String("1");
    out.goToAppAfter = at(kLast).text == QLatin1String("1");
    return true;
}

} // namespace

std::optional<EthernetJob> readEthernetJob(const QByteArray &data, QString *error)
{
    // The configurator's hardened reader: no document type declaration, so
    // no entity is expanded or fetched; bounded nodes, attributes and depth.
    QString why;
    // If the parse fails, `why` holds the parser's message, which becomes the tail of the error.
    const std::optional<sintaro::XmlDocument> doc = sintaro::parseXml(data, &why);
    if (!doc) {
        *error = QStringLiteral("not a valid XML file: ") + why;
        return std::nullopt;
    }
    const Node root = nodeOf(doc->root);
    if (root.name != QLatin1String("Ethernet_Update")) {
        *error = QStringLiteral("the root element is %1, not Ethernet_Update").arg(root.name);
        return std::nullopt;
    }
    // The attribute check runs first, so a file with both attributes and misplaced elements
    // reports the attributes.
    if (!noAttributes(root, error) || !checkChildren(root, kRootOrder, error))
        return std::nullopt;

    // Indices follow kRootOrder: 0 is Version, 1 is Title, and so on up to 8, which is Operations.
    const auto child = [&](int i) -> const Node & { return root.children.at(i); };
    // Version must be exactly "1000". The || chain stops at the first failing leaf, whose message
    // is already in `error`.
    if (!checkLeaf(child(0), [](const QString &t) { return t == QLatin1String("1000"); }, QStringLiteral("1000"), error)
        || !checkLeaf(child(1), nullptr, QString(), error)
        || !checkLeaf(child(2), isIpv4, QStringLiteral("a dotted IPv4 address"), error)
        || !checkLeaf(child(3), isPort, QStringLiteral("a port number"), error)
        || !checkLeaf(child(4), isPort, QStringLiteral("a port number"), error)
        || !checkLeaf(child(5), isPort, QStringLiteral("a port number"), error)
        || !checkLeaf(child(6), isHex, QStringLiteral("a hexadecimal address"), error))
        return std::nullopt;

    EthernetJob job;
    job.title = child(1).text;
    job.deviceAddress = child(2).text;
    job.applicationPort = child(3).text;
    job.bootPort = child(4).text;
    job.bootPortSecondary = child(5).text;
    job.protectionAddress = child(6).text;

    // Every child must be a Protection leaf of upper-case hex, and at least one is required.
    const Node &protections = child(7);
    if (protections.children.isEmpty()) {
        *error = QStringLiteral("Protections holds no Protection");
        return std::nullopt;
    }
    for (const Node &p : protections.children) {
        if (p.name != QLatin1String("Protection")) {
            *error = QStringLiteral("Protections: unexpected element %1").arg(p.name);
            return std::nullopt;
        }
        if (!checkLeaf(p, isUpperHex, QStringLiteral("\"0x\" with upper-case hexadecimal digits"), error))
            return std::nullopt;
        job.protections.append(p.text);
    }

    const Node &operations = child(8);
    // The operations are numbered from 1 in error messages. For example, the second Operation
    // fails as "operation 2: ...".
    if (operations.children.isEmpty() || operations.children.size() > 2) {
        *error = QStringLiteral("Operations must hold one or two Operation elements, not %1")
                     .arg(operations.children.size());
        return std::nullopt;
    }
    int number = 0;
    for (const Node &op : operations.children) {
        ++number;
        if (op.name != QLatin1String("Operation")) {
            *error = QStringLiteral("Operations: unexpected element %1").arg(op.name);
            return std::nullopt;
        }
        JobOperation parsed;
        if (!readOperation(op, number, parsed, error))
            return std::nullopt;
        job.operations.append(parsed);
    }
    return job;
}

// Produces one line each for the title, the device and the protection check, then one line per
// operation.
QString describeEthernetJob(const EthernetJob &job)
{
    QStringList lines;
    lines << QStringLiteral("Job: %1").arg(job.title);
    lines << QStringLiteral("Device: %1 (application port %2, boot ports %3 and %4)")
                 .arg(job.deviceAddress, job.applicationPort, job.bootPort, job.bootPortSecondary);
    lines << QStringLiteral("Protection check: the word at %1 must be %2")
                 .arg(job.protectionAddress, job.protections.join(QStringLiteral(" or ")));
    const int count = int(job.operations.size());
    for (int i = 0; i < count; ++i) {
        const JobOperation &op = job.operations.at(i);
        // The presence and size of the file are read at call time. A relative name resolves
        // against the current working directory.
        const QFileInfo file(op.fileName);
        const QString state = file.isFile() ? QStringLiteral("present, %1 bytes").arg(file.size())
                                            : QStringLiteral("missing");
        lines << QStringLiteral("Operation %1 of %2: write %3 (%4) into bank %5 at %6; read back: %7; "
                                "back to the application afterwards: %8")
                     .arg(i + 1)
                     .arg(count)
                     .arg(op.fileName, state, op.bankType, op.startAddress,
                          op.readBack ? QStringLiteral("yes") : QStringLiteral("no"),
                          op.goToAppAfter ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    lines << QStringLiteral("This stand-in sends nothing to the device.");
    // Joins the lines with newlines and adds one more, so the text ends with a newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
