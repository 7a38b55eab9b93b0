#include "ImageCompare.h"

#include <functional>

namespace sintaro {

namespace {

struct Field {
    QString key;
    QString value;
};

QString num(qint64 v)
{
    return QString::number(v);
}

QString onOff(int v)
{
    return v == 0 ? QStringLiteral("off") : v == 1 ? QStringLiteral("on") : QString::number(v);
}

QString fromList(int index, const QStringList &list)
{
    return index >= 0 && index < list.size() ? list[index] : QStringLiteral("index %1").arg(index);
}

QString dotted(const std::array<std::uint8_t, 4> &a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

QList<Field> parametersA(const LayoutAParameters &p)
{
    static const QStringList bauds{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return {
        {"Modbus baud rate", fromList(p.modbusBaudIndex, bauds)},
        {"parity", fromList(p.parityIndex, {"none", "even", "odd"})},
        {"Modbus time-out (ms)", num(p.requestTimeoutMs)},
        {"delay between requests (ms)", num(p.requestDelayMs)},
        {"serial interface", p.serialInterface == 1 ? QStringLiteral("RS232") : p.serialInterface == 0 ? QStringLiteral("RS485") : num(p.serialInterface)},
        {"framing", p.framing == 0 ? QStringLiteral("RTU") : p.framing == 1 ? QStringLiteral("ASCII") : num(p.framing)},
        {"PROFIBUS ID device", num(p.profibusAddress)},
        {"PROFIBUS baud rate index", num(p.profibusBaudIndex)},
        {"PROFIBUS bytes in", num(p.inputAreaSize)},
        {"PROFIBUS bytes out", num(p.outputAreaSize)},
        {"write type", fromList(p.writeMode, {"on change", "cyclic"})},
        {"error/diagnosis for Modbus slaves", onOff(p.reportSlaveState)},
        {"continuous errors", num(p.errorsBeforeSlaveFault)},
        {"PROFIBUS diagnosis", onOff(p.slaveStateInDiagnosis)},
        {"cancel data", onOff(p.clearDataOfFaultySlave)},
        {"diagnosis to zero", onOff(p.diagnosisToZero)},
        {"stop bits", fromList(p.stopBitsIndex, {"1", "2"})},
        {"asynchronous request", onOff(p.asyncRequestEnabled)},
        {"asynchronous start byte in", num(p.asyncRequestStartIn)},
        {"asynchronous start byte out", num(p.asyncRequestStartOut)},
        {"delete Modbus data on PROFIBUS error", onOff(p.clearModbusOnProfibusError)},
        {"Modbus only while PROFIBUS is active", onOff(p.modbusOnlyWhileProfibusActive)},
        {"data bits", num(p.dataBits)},
        {"copy diagnosis into data", onOff(p.copyDiagnosisToInput)},
        {"copy diagnosis position", num(p.copyDiagnosisPosition)},
    };
}

QList<Field> parametersB(const LayoutBParameters &p)
{
    using namespace layoutb;
    return {
        {"Modbus baud rate", num(p.modbusBaud)},
        {"parity", p.parity == 0 ? QStringLiteral("none") : p.parity == 1 ? QStringLiteral("odd") : p.parity == 2 ? QStringLiteral("even") : num(p.parity)},
        {"stop bits", p.stopBits == 0 ? QStringLiteral("1") : p.stopBits == 2 ? QStringLiteral("2") : num(p.stopBits)},
        {"Modbus time-out (ms)", num(p.requestTimeoutMs)},
        {"delay between requests (ms)", num(p.requestDelayMs)},
        {"IP address", dotted(p.ipAddress)},
        {"subnet mask", dotted(p.subnetMask)},
        {"gateway", dotted(p.gateway)},
        {"default gateway used", onOff(p.gatewayUnused == std::array<std::uint8_t, 4>{0, 0, 0, 0} ? 1 : 0)},
        {"Modbus only while PROFIBUS is active", onOff((p.options & kOptionModbusOnlyWhileProfibusActive) ? 1 : 0)},
        {"asynchronous request", onOff((p.options & kOptionAsyncRequest) ? 1 : 0)},
        {"state of the Modbus requests", p.requestState == 0 ? QStringLiteral("not reported")
                                          : p.requestState == 0xFFFFFFFFu ? QStringLiteral("in the PROFIBUS diagnosis")
                                                                          : QStringLiteral("at byte %1").arg(p.requestState)},
        {"serial interface", p.serialInterface == 1 ? QStringLiteral("RS232") : p.serialInterface == 0 ? QStringLiteral("RS485") : num(p.serialInterface)},
        {"PROFIBUS bytes out", num(p.outputAreaSize)},
        {"PROFIBUS bytes in", num(p.inputAreaSize)},
        {"PROFIBUS ID device", num(p.profibusAddress)},
        {"asynchronous start byte in", num(p.asyncRequestStartIn)},
        {"asynchronous start byte out", num(p.asyncRequestStartOut)},
    };
}

QString readTypeName(int f)
{
    switch (f) {
    case 1: return QStringLiteral("coil status");
    case 2: return QStringLiteral("input status");
    case 3: return QStringLiteral("holding register");
    case 4: return QStringLiteral("input register");
    default: return QStringLiteral("function %1").arg(f);
    }
}

QList<Field> readRuleA(const LayoutAReadRule &r)
{
    return {{"slave ID", num(r.slaveId)}, {"type", readTypeName(r.function)}, {"Modbus address", num(r.address)},
            {"points", num(r.points)},    {"position", num(r.position)},      {"swap", onOff(r.swap)}};
}

QList<Field> writeRuleA(const LayoutAWriteRule &r)
{
    const int kind = r.kind & 0x7F;
    return {{"slave ID", num(r.slaveId)},
            {"Modbus address", num(r.address)},
            {"points", num(r.points)},
            {"position", num(r.position)},
            {"type", kind == 1 ? QStringLiteral("coil status") : kind == 3 ? QStringLiteral("holding register") : QStringLiteral("kind %1").arg(kind)},
            {"force F15/F16", onOff((r.kind & kLayoutAForceMultipleBit) ? 1 : 0)},
            {"swap", onOff(r.swap)}};
}

QList<Field> ruleB(const LayoutBRule &r, bool write)
{
    QList<Field> f{{"slave ID", num(r.slaveId)},
                   {"Modbus function", num(r.function)},
                   {"Modbus address", num(r.address)},
                   {"points", num(r.points)},
                   {"poll time (ms)", num(r.pollTimeMs)},
                   {"max error", num(r.maxErrors)},
                   {"position", num(r.position)},
                   {"start bit", num(r.startBit)},
                   {"swap", onOff((r.flags & kLayoutBFlagSwap) ? 1 : 0)}};
    // A read rule's byte count follows from its function and points, so
    // it is not named apart.
    if (write)
        f.append({"on change", onOff((r.flags & kLayoutBFlagWriteOnChange) ? 1 : 0)});
    return f;
}

class Differ {
public:
    QList<ImageDifference> out;

    void count(const QString &what, qsizetype p, qsizetype i, int table = 0)
    {
        if (p != i)
            out.append({what, what, 0, table, QString(), num(p), num(i)});
    }

    void fields(const QString &scope, int rule, const QList<Field> &p, const QList<Field> &i, int table = 0,
                const QString &label = QString())
    {
        for (qsizetype k = 0; k < p.size() && k < i.size(); ++k) {
            if (p[k].value != i[k].value)
                out.append({scope + p[k].key, p[k].key, rule, table, label, p[k].value, i[k].value});
        }
    }

    template <typename R>
    void rules(const char *table, const QList<R> &p, const QList<R> &i, const QStringList &labels,
               const std::function<QList<Field>(const R &)> &fieldsOf)
    {
        const int tableNumber = qstrcmp(table, "read") == 0 ? 1 : 2;
        count(QStringLiteral("%1 rules").arg(QLatin1String(table)), p.size(), i.size(), tableNumber);
        for (qsizetype k = 0; k < p.size() && k < i.size(); ++k) {
            const QString label = k < labels.size() ? labels[k] : QString();
            const QString scope = label.isEmpty()
                                      ? QStringLiteral("%1 rule %2: ").arg(QLatin1String(table)).arg(k + 1)
                                      : QStringLiteral("%1 rule %2 (%3): ").arg(QLatin1String(table)).arg(k + 1).arg(label);
            fields(scope, int(k + 1), fieldsOf(p[k]), fieldsOf(i[k]), tableNumber, label);
        }
    }
};

} // namespace

QString ImageDifference::line() const
{
    const QString values = QStringLiteral("%1 in the project, %2 in the image").arg(projectValue, imageValue);
    return table > 0 && rule > 0 ? field + QLatin1Char(' ') + values : field + QStringLiteral(": ") + values;
}

RuleLabels ruleLabels(const AccessRuleTables &tables, ImageLayout layout)
{
    RuleLabels labels;
    auto collect = [layout](const RuleTable &table, QStringList &names) {
        const int n = tableContentLength(table);
        for (int i = 0; i < n; ++i) {
            if (layout == ImageLayout::B && table[i].Enable != QStringLiteral("Y"))
                continue;
            names << table[i].Mnemonic.trimmed();
        }
    };
    collect(tables.read, labels.read);
    collect(tables.write, labels.write);
    return labels;
}

QList<ImageDifference> compareImages(const ParsedImage &project, const ParsedImage &image, const RuleLabels &labels)
{
    Differ d;
    auto layoutName = [](ImageLayout l) {
        return l == ImageLayout::A ? QStringLiteral("hardware without Ethernet") : QStringLiteral("hardware with Ethernet");
    };
    if (project.layout != image.layout) {
        d.out.append({QStringLiteral("hardware type"), QStringLiteral("hardware type"), 0, 0, QString(),
                      layoutName(project.layout),
                      layoutName(image.layout)});
        return d.out;
    }
    if (project.layout == ImageLayout::A) {
        const LayoutAImage &p = project.a;
        const LayoutAImage &i = image.a;
        if (p.parameters.has_value() != i.parameters.has_value()) {
            d.out.append({QStringLiteral("parameter section"), QStringLiteral("parameter section"), 0, 0, QString(),
                          p.parameters ? QStringLiteral("present") : QStringLiteral("missing"),
                          i.parameters ? QStringLiteral("present") : QStringLiteral("missing")});
        } else if (p.parameters) {
            d.fields(QStringLiteral("parameter "), 0, parametersA(*p.parameters), parametersA(*i.parameters));
        }
        d.rules<LayoutAReadRule>("read", p.readRules, i.readRules, labels.read, readRuleA);
        d.rules<LayoutAWriteRule>("write", p.writeRules, i.writeRules, labels.write, writeRuleA);
        d.count(QStringLiteral("diagnosis IDs"), p.diagnosisIds.size(), i.diagnosisIds.size());
        for (qsizetype k = 0; k < p.diagnosisIds.size() && k < i.diagnosisIds.size(); ++k) {
            if (p.diagnosisIds[k] != i.diagnosisIds[k]) {
                const QString name = QStringLiteral("diagnosis ID %1").arg(k + 1);
                d.out.append({name, QStringLiteral("diagnosis ID"), int(k + 1), 0, QString(), num(p.diagnosisIds[k]),
                              num(i.diagnosisIds[k])});
            }
        }
    } else {
        d.fields(QStringLiteral("parameter "), 0, parametersB(project.b), parametersB(image.b));
        d.rules<LayoutBRule>("read", project.bReads, image.bReads, labels.read,
                             [](const LayoutBRule &r) { return ruleB(r, false); });
        d.rules<LayoutBRule>("write", project.bWrites, image.bWrites, labels.write,
                             [](const LayoutBRule &r) { return ruleB(r, true); });
    }
    return d.out;
}

} // namespace sintaro
