// One project, one verdict. Generated projects are read by every reader of
// a project: the rule check, the process-image map, the report and the
// compiler. Every rule that passes the check is in the map, every rule the
// map sets aside fails the check, the report holds the map's rules, and the
// compiler either stores every value as the project writes it or refuses
// the project naming the file, table, row, field and value. A few rows run
// sintaro-cli to show that the commands agree end to end.
#include "TestSupport.h"
#include "ProjectBuilder.h"

#include "access_rules/RuleCheck.h"
#include "common/ProjectFiles.h"
#include "common/TextRules.h"
#include "diagnosis/DiagnosisList.h"
#include "image/ImageDecoder.h"
#include "image/USaveBincc.h"
#include "parameters/ParameterCheck.h"
#include "process_image/ProcessImageMap.h"
#include "process_image/ProjectReport.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace sintaro;
using namespace imagetest;

namespace {

// One rule in a few words, as in the map's tests: "CS pos 3 n 8 bit 9".
// Types HR, IR, CS, IS; keys pos, n, bit, en, slave, addr, poll, err;
// "_" is an empty value. Unnamed fields hold what passes on both hardware
// types; the start bit is "0".
Fields rule(RuleTableKind kind, const QString &words)
{
    static const QMap<QString, QString> types{{"HR", "Holding Register"},
                                              {"IR", "Input Register"},
                                              {"CS", "Coil Status"},
                                              {"IS", "Input Status"}};
    static const QMap<QString, QString> keys{{"pos", "Address_Profi"}, {"n", "NPoint"},      {"bit", "Bit"},
                                             {"en", "Enable"},         {"slave", "Slave_ID"}, {"addr", "Address_Mod"},
                                             {"poll", "PollTime"},     {"err", "MaxError"}};
    const QStringList w = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Fields changes{{"Type", types.value(w.value(0), w.value(0))}, {"Bit", "0"}, {"Mnemonic", "m"}};
    for (int i = 1; i + 1 < w.size(); i += 2) {
        if (!keys.contains(w[i]))
            qFatal("rule(): unknown key %s", qPrintable(w[i]));
        changes.append({keys.value(w[i]), w[i + 1] == QLatin1String("_") ? QString() : w[i + 1]});
    }
    return kind == RuleTableKind::Read ? readRow(changes) : writeRow(changes);
}

QString value(const Fields &fields, const QString &name)
{
    for (const auto &f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QString();
}

QString key(RuleTableKind kind, int row)
{
    return (kind == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w")) + QString::number(row);
}

QString joined(QStringList keys)
{
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return a[0] != b[0] ? a[0] < b[0] : a.mid(1).toInt() < b.mid(1).toInt();
    });
    return keys.join(QLatin1Char(' '));
}

// The project of one row: "files" names ParGen.xml, sdo.xml and
// diagnosis.xml as they are spelled in the folder; "-" leaves a file out
// and a trailing "!" writes it empty.
struct Generated {
    int hardware = 0;
    QStringList names;
    QList<Fields> reads, writes;
    QStringList ids;
    TestProject folder;

    QString name(int file) const { return QString(names[file]).remove(QLatin1Char('!')); }
    bool present(int file) const { return names[file] != QLatin1String("-"); }
    bool empty(int file) const { return names[file].endsWith(QLatin1Char('!')); }

    void write() const
    {
        auto put = [&](int file, auto writer) {
            if (!present(file))
                return;
            if (empty(file))
                folder.write(name(file), QByteArray());
            else
                writer(name(file));
        };
        put(0, [&](const QString &n) { folder.parGen(newProjectParameters(hardware), n); });
        put(1, [&](const QString &n) { folder.sdo(reads, writes, n); });
        put(2, [&](const QString &n) { folder.diagnosis(ids, n); });
    }

    // The rules the layout compiles, in image order, with their table:
    // layout A every rule, layout B the enabled ones.
    QList<QPair<RuleTableKind, Fields>> compiledRules() const
    {
        QList<QPair<RuleTableKind, Fields>> list;
        if (!present(1))
            return list;
        for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
            for (const Fields &f : kind == RuleTableKind::Read ? reads : writes) {
                if (hardware != 1 || value(f, "Enable") == QLatin1String("Y"))
                    list.append({kind, f});
            }
        }
        return list;
    }
};

// The widths of the record fields, worked out from the two layouts: the
// largest number each one holds. Layout B reads Position and Start Bit as
// "integer or 0"; the other fields must be whole numbers.
qint64 largestValue(bool layoutB, const QString &attribute)
{
    static const QMap<QString, qint64> a{
        {"Slave_ID", 255}, {"Address_Mod", 65535}, {"NPoint", 255}, {"Address_Profi", 255}};
    static const QMap<QString, qint64> b{{"Slave_ID", 255},           {"Address_Mod", 65535},
                                         {"NPoint", 65535},           {"PollTime", 4294967295LL},
                                         {"MaxError", 4294967295LL},  {"Address_Profi", 65535},
                                         {"Bit", 65535}};
    return (layoutB ? b : a).value(attribute, -1);
}

qint64 storedValue(bool layoutB, const QString &attribute, const QString &text)
{
    const bool orZero = layoutB && (attribute == QLatin1String("Address_Profi") || attribute == QLatin1String("Bit"));
    return orZero ? wholeNumberOr(text, 0) : parseWholeNumber(text).value_or(-1);
}

bool readsBits(const QString &type)
{
    const QString t = upperAscii(type);
    return t == QLatin1String("COIL STATUS") || t == QLatin1String("INPUT STATUS");
}

// What the compiler must refuse: any compiled value outside its field
// (for layout B also a read rule whose byte count passes one byte), any
// diagnosis ID outside 0 to 255, a layout A image past the converter's area.
bool mustBeRefused(const Generated &g)
{
    const bool layoutB = g.hardware == 1;
    const QStringList attributes = layoutB ? QStringList{"Slave_ID", "NPoint", "Address_Mod", "PollTime", "MaxError",
                                                         "Address_Profi", "Bit"}
                                           : QStringList{"Slave_ID", "Address_Mod", "NPoint", "Address_Profi"};
    for (const auto &[kind, fields] : g.compiledRules()) {
        for (const QString &attribute : attributes) {
            const qint64 v = storedValue(layoutB, attribute, value(fields, attribute));
            if (v < 0 || v > largestValue(layoutB, attribute))
                return true;
        }
        if (layoutB && kind == RuleTableKind::Read) {
            const qint64 points = value(fields, "NPoint").toLongLong();
            if ((readsBits(value(fields, "Type")) ? (points + 7) / 8 : 2 * points) > 255)
                return true;
        }
    }
    if (!layoutB && g.present(2)) {
        for (const QString &id : g.ids) {
            const qint64 v = parseWholeNumber(id).value_or(-1);
            if (v < 0 || v > 255)
                return true;
        }
    }
    const qsizetype rules = g.present(1) ? g.reads.size() + g.writes.size() : 0;
    return !layoutB && 81 + 7 * rules + (g.present(2) ? g.ids.size() : 0) > 16384;
}

// The rules as the image holds them, one line each, decoded by the
// image decoder: "r slave address points position" for layout A, and
// "kind slave address points position bit poll errors bytes" for layout B.
// Without a parameter section the decoder shows layout A's records as bytes
// (only that section tells read from write rules): the first `reads` of
// them are read records.
QStringList decodedRules(const QByteArray &image, ImageLayout layout, int reads, QStringList *ids)
{
    const ImageDescription d = describeImage(image, layout);
    if (!d.problems.isEmpty())
        qWarning("image problems: %s", qPrintable(d.problems.join(QStringLiteral("; "))));
    static const QRegularExpression readA(QStringLiteral(
        R"(^  read \d+: slave ID (\d+), function \d+ .*, address (\d+), points (\d+), position (\d+), swap \d+$)"));
    static const QRegularExpression writeA(
        QStringLiteral(R"(^  write \d+: slave ID (\d+), address (\d+), points (\d+), position (\d+), kind byte .*$)"));
    static const QRegularExpression recordB(QStringLiteral(
        R"(^  record \d+: (read|write), position (\d+), start bit (\d+), poll time (\d+) ms, slave ID (\d+), )"
        R"(function .*, address (\d+), points (\d+), max errors (\d+), byte count (\d+), flags .*$)"));
    static const QRegularExpression recordA(QStringLiteral(R"(^  record (\d+): ((?:[0-9A-F]{2} ?){7})$)"));
    QStringList rules;
    const QStringList lines = d.text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (auto m = readA.match(line); m.hasMatch())
            rules << QStringLiteral("r %1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
        else if (auto m = writeA.match(line); m.hasMatch())
            rules << QStringLiteral("w %1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
        else if (auto m = recordB.match(line); m.hasMatch())
            rules << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(m.captured(1).left(1), m.captured(5), m.captured(6), m.captured(7), m.captured(2),
                              m.captured(3), m.captured(4), m.captured(8), m.captured(9));
        else if (auto m = recordA.match(line); m.hasMatch()) {
            const QByteArray b = QByteArray::fromHex(m.captured(2).toLatin1());
            auto u8 = [&](int i) { return QString::number(quint8(b[i])); };
            auto u16 = [&](int i) { return QString::number(quint8(b[i]) | (quint8(b[i + 1]) << 8)); };
            if (m.captured(1).toInt() <= reads)
                rules << QStringLiteral("r %1 %2 %3 %4").arg(u8(0), u16(2), u8(4), u8(5));
            else
                rules << QStringLiteral("w %1 %2 %3 %4").arg(u8(0), u16(1), u8(3), u8(4));
        } else if (line.startsWith(QLatin1String("diagnosis IDs: ")) && line != QLatin1String("diagnosis IDs: 0"))
            *ids = lines.value(i + 1).trimmed().split(QStringLiteral(", "));
    }
    return rules;
}

// The same lines worked out from the project's texts.
QStringList writtenRules(const Generated &g)
{
    const bool layoutB = g.hardware == 1;
    QStringList rules;
    for (const auto &[kind, f] : g.compiledRules()) {
        const QString r = kind == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w");
        auto n = [&](const char *attribute) {
            return QString::number(storedValue(layoutB, QLatin1String(attribute), value(f, QLatin1String(attribute))));
        };
        if (!layoutB) {
            rules << QStringLiteral("%1 %2 %3 %4 %5").arg(r, n("Slave_ID"), n("Address_Mod"), n("NPoint"), n("Address_Profi"));
            continue;
        }
        const qint64 points = n("NPoint").toLongLong();
        const qint64 bytes = kind == RuleTableKind::Write ? 0
                             : readsBits(value(f, "Type")) ? (points + 7) / 8
                                                          : 2 * points;
        rules << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(r, n("Slave_ID"), n("Address_Mod"), n("NPoint"), n("Address_Profi"), n("Bit"), n("PollTime"),
                          n("MaxError"), QString::number(bytes));
    }
    return rules;
}

struct ReportRules {
    QString mapped;
    QString setAside;
};

// The rules the report places ("Read row 3" and the like, wherever they
// stand) and those it sets aside (the check's message "Error row 3!!
// [Modbus Read] ..."), by table and row; its layout does not matter.
ReportRules reportRules(const QString &report, const TextCatalogue &texts)
{
    const QRegularExpression placed(QStringLiteral("(%1|%2)(\\d+)")
                                        .arg(QRegularExpression::escape(texts.text(maptext::kReadRow)),
                                             QRegularExpression::escape(texts.text(maptext::kWriteRow))));
    const QRegularExpression fault(QRegularExpression::escape(texts.text(ruletext::kErrorRow))
                                   + QStringLiteral("(\\d+)!! \\[Modbus (Read|Write)\\]"));
    QStringList mapped, aside;
    for (auto it = placed.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        mapped << key(m.captured(1) == texts.text(maptext::kReadRow) ? RuleTableKind::Read : RuleTableKind::Write,
                      m.captured(2).toInt());
    }
    for (auto it = fault.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        aside << key(m.captured(2) == QLatin1String("Read") ? RuleTableKind::Read : RuleTableKind::Write,
                     m.captured(1).toInt());
    }
    return {joined(mapped), joined(aside)};
}

// The verdicts of one project, as each reader gives them.
struct Verdicts {
    bool rulesLoaded = false;   // the check could read ParGen.xml and sdo.xml
    QString loadError;
    QString passing;            // enabled rules that pass the rule check
    QString failing;            // enabled rules that fail it
    std::optional<QString> checkMessage; // the one message of the check
    QString mapped, setAside;
    QString mapError;
    std::optional<ReportRules> report;
    QString reportError;
};

} // namespace

class TestOneVerdict : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_texts.Load_Default_Texts(); }

    void everyReaderGivesOneVerdict_data();
    void everyReaderGivesOneVerdict();

private:
    Verdicts engineVerdicts(const QString &dir);
    void agreeOnTheCommandLine(const Generated &g, const Verdicts &v, const QByteArray &image, const QString &error);

    TextCatalogue m_texts;
};

void TestOneVerdict::everyReaderGivesOneVerdict_data()
{
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("mapped");  // enabled rules that pass the check, "r1 w2"
    QTest::addColumn<QString>("compile"); // empty: compiled; else the start of the refusal; "file": a file error
    QTest::addColumn<bool>("cli");        // also run the commands of sintaro-cli

    const QString all = QStringLiteral("ParGen.xml sdo.xml diagnosis.xml");
    auto row = [](const char *name, int hardware, const QString &files, const QStringList &reads,
                  const QStringList &writes, const QStringList &ids, const char *mapped, const QString &compile,
                  bool cli = false) {
        QTest::newRow(name) << hardware << files << reads << writes << ids << QString::fromLatin1(mapped) << compile
                            << cli;
    };

    // Start Bit: a whole number 0 to 7 on a bit rule of the hardware with
    // Ethernet; a text that is not a number counts as 0. The compiler
    // stores any number its 16 bits hold, so a bit rule with 8 or 9 fails
    // the check, is not in the map and compiles as written.
    QStringList bits, writeBits;
    for (int b = 0; b <= 9; ++b) {
        bits << QStringLiteral("CS pos %1 n 1 bit %2").arg(b).arg(b);
        writeBits << QStringLiteral("CS pos %1 n 1 bit %2").arg(b).arg(b);
    }
    bits << "IS pos 10 n 1 bit x" << "IS pos 11 n 1 bit _" << "HR pos 12 n 1 bit 9";
    row("start bits 0 to 9, with Ethernet", 1, all, bits, writeBits, {},
        "r1 r2 r3 r4 r5 r6 r7 r8 r11 r13 w1 w2 w3 w4 w5 w6 w7 w8", QString(), true);
    row("start bit -1, with Ethernet", 1, all, {"IS pos 0 n 1 bit -1", "IS pos 1 n 1 bit 0"}, {"CS n 1 bit -1 en N"},
        {}, "r2", R"(sdo.xml, ProfiBUS_IN row 1: Bit "-1" is outside 0 to 65535)");
    row("start bits do not count without Ethernet", 0, all, bits << "CS pos 20 n 1 bit -1", writeBits, {},
        "r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13 r14 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10", QString());

    // The last point of a rule needs a Modbus address too.
    const QStringList nearTheEnd{"HR addr 65534 n 1", "HR addr 65534 n 2", "HR addr 65535 n 1", "HR addr 65535 n 2",
                                 "CS addr 65534 n 2", "CS addr 65535 n 2", "IS addr 65535 n 1", "IR addr 65436 n 100"};
    const QStringList writesNearTheEnd{"HR addr 65535 n 1", "HR addr 65535 n 2", "CS addr 65534 n 2",
                                       "CS addr 65535 n 9"};
    row("addresses near 65535, with Ethernet", 1, all, nearTheEnd, writesNearTheEnd, {},
        "r1 r2 r3 r5 r7 r8 w1 w3", QString());
    row("addresses near 65535, without Ethernet", 0, all, nearTheEnd, writesNearTheEnd, {"1", "247"},
        "r1 r2 r3 r5 r7 r8 w1 w3", QString(), true);
    row("address 65536 fails the check and is not compiled", 0, all, {"HR addr 1", "IR addr 65536"}, {}, {}, "r1",
        R"(sdo.xml, ProfiBUS_IN row 2: Address_Mod "65536" is outside 0 to 65535)");

    // Values that do not fit their fields: never stored reduced.
    row("slave ID 257 (layout A would store 1)", 0, all, {"HR slave 257"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: Slave_ID "257" is outside 0 to 255)", true);
    row("a disabled rule is compiled by layout A", 0, all, {"HR"}, {"HR slave 300 en N"}, {}, "r1",
        R"(sdo.xml, ProfiBUS_OUT row 1: Slave_ID "300" is outside 0 to 255)");
    row("a disabled rule is left out by layout B", 1, all, {"HR"}, {"HR slave 300 en N"}, {}, "r1", QString());
    row("position 300 (layout A would store 44)", 0, all, {}, {"HR pos 300"}, {}, "",
        R"(sdo.xml, ProfiBUS_OUT row 1: Address_Profi "300" is outside 0 to 255)");
    row("position 300 fits layout B", 1, all, {"HR pos 300"}, {}, {}, "", QString());
    row("address 70000 (would be 4464)", 1, all, {"HR addr 70000"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: Address_Mod "70000" is outside 0 to 65535)");
    row("poll time -5 (layout B would store 4294967291)", 1, all, {}, {"HR poll -5"}, {}, "",
        R"(sdo.xml, ProfiBUS_OUT row 1: PollTime "-5" is outside 0 to 4294967295)");
    row("max errors -1", 1, all, {"HR err -1"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: MaxError "-1" is outside 0 to 4294967295)");
    row("a poll time layout A does not read", 0, all, {"HR poll -5 err x"}, {}, {}, "r1", QString());
    row("300 coils: refused by layout A, stored by layout B", 0, all, {"CS n 300"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: NPoint "300" is outside 0 to 255)");
    row("300 coils in layout B", 1, all, {"CS n 300"}, {}, {}, "r1", QString());
    row("200 read registers make more bytes than layout B counts", 1, all, {"IR n 200"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: NPoint "200" makes 400 bytes)");
    row("a register rule's start bit 70000", 1, all, {"HR bit 70000"}, {}, {}, "",
        R"(sdo.xml, ProfiBUS_IN row 1: Bit "70000" is outside 0 to 65535)");
    row("diagnosis ID 256 (would be 0)", 0, all, {"HR"}, {}, {"1", "256"}, "r1",
        R"(diagnosis.xml, entry 2: "256" is outside 0 to 255)");
    row("diagnosis ID -1 (would be 255)", 0, all, {}, {}, {"-1"}, "",
        R"(diagnosis.xml, entry 1: "-1" is outside 0 to 255)");
    row("layout B does not read diagnosis IDs", 1, all, {}, {}, {"256", "-1"}, "", QString());

    // File names in another case, missing and empty files.
    row("file names in other cases, with Ethernet", 1, "pargen.XML SDO.XML Diagnosis.Xml", {"HR pos 2 n 2", "CS bit 8"},
        {"CS n 3 bit 5"}, {"5"}, "r1 w1", QString(), true);
    row("file names in other cases, without Ethernet", 0, "PARGEN.XML sdo.XML DIAGNOSIS.xml",
        {"IR addr 65535 n 2", "IS n 16"}, {"HR pos 250"}, {"1", "9", "200"}, "r2", QString());
    row("an SDO.XML with a rule no slave answers", 0, "ParGen.xml SDO.XML -", {"HR slave 0"}, {}, {}, "", QString());
    row("no sdo.xml", 1, "ParGen.xml - diagnosis.xml", {}, {}, {"3"}, "", QString());
    row("no ParGen.xml: hardware without Ethernet, 244 bytes", 0, "- SDO.XML -", {"CS n 255 bit 9", "CS n 256"}, {},
        {}, "r1", R"(SDO.XML, ProfiBUS_IN row 2: NPoint "256" is outside 0 to 255)");
    row("no ParGen.xml, nothing refused", 0, "- SDO.XML -", {"CS n 255 bit 9", "IS pos 243"}, {"HR n 2"}, {},
        "r1 r2 w1", QString());
    row("no files at all", 0, "- - -", {}, {}, {}, "", QString());
    row("an empty SDO.XML", 1, "ParGen.xml SDO.XML! -", {}, {}, {}, "", "file", true);
    row("an empty pargen.xml", 0, "pargen.xml! sdo.xml -", {"HR"}, {}, {}, "", "file");
    row("an empty Diagnosis.xml", 0, "ParGen.xml sdo.xml Diagnosis.xml!", {"HR"}, {}, {}, "r1", "file");
}

Verdicts TestOneVerdict::engineVerdicts(const QString &dir)
{
    Verdicts v;
    // The check loads both files as the rule editor (and sintaro-cli check) does.
    std::optional<RuleEditorParameters> parameters =
        readRuleEditorParameters(projectFilePath(dir, ProjectFile::ParGen), &v.loadError);
    AccessRuleTables tables = emptyAccessRuleTables();
    v.rulesLoaded = parameters && loadSdoFile(projectFilePath(dir, ProjectFile::Sdo), tables, &v.loadError);
    if (v.rulesLoaded) {
        QStringList passing, failing;
        for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
            const RuleTable &table = tables.table(kind);
            for (int i = 0; i < tableContentLength(table); ++i) {
                // Hardware without Ethernet runs disabled rules too: the
                // check asks only that they compile.
                if (!converterRunsRule(table[i], *parameters))
                    continue;
                const bool passes = !(isRuleEnabled(table[i])
                                          ? ruleFault(kind, i + 1, table[i], *parameters, m_texts)
                                          : disabledRuleFault(kind, i + 1, table[i], *parameters, m_texts));
                (passes ? passing : failing) << key(kind, i + 1);
            }
        }
        v.passing = joined(passing);
        v.failing = joined(failing);
        v.checkMessage = Controllo_dati(tables, *parameters, m_texts);
    }

    if (const auto map = loadProcessImageMap(dir, m_texts, &v.mapError)) {
        QStringList mapped, aside;
        for (const AreaMap *area : {&map->input, &map->output}) {
            for (const MappedRule &r : area->rules)
                mapped << key(r.table, r.row);
        }
        for (const SetAsideRule &s : map->setAside) {
            aside << key(s.table, s.row);
            // The map's reason is the check's own message for the rule.
            const RuleEditorParameters &p = map->parameters;
            const RuleTable &table = tables.table(s.table);
            if (v.rulesLoaded)
                [&] {
                    const Access_Rule &r = table[s.row - 1];
                    QCOMPARE(s.fault, (isRuleEnabled(r) ? ruleFault(s.table, s.row, r, p, m_texts)
                                                        : disabledRuleFault(s.table, s.row, r, p, m_texts))
                                          .value_or(QString()));
                }();
        }
        v.mapped = joined(mapped);
        v.setAside = joined(aside);
    }

    if (const auto html = projectReportHtml(dir, m_texts, QDate(2024, 5, 6), &v.reportError))
        v.report = reportRules(QString::fromUtf8(*html), m_texts);
    return v;
}

void TestOneVerdict::everyReaderGivesOneVerdict()
{
    QFETCH(int, hardware);
    QFETCH(QString, files);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, ids);
    QFETCH(QString, mapped);
    QFETCH(QString, compile);
    QFETCH(bool, cli);

    Generated g;
    g.hardware = hardware;
    g.names = files.split(QLatin1Char(' '));
    for (const QString &r : reads)
        g.reads << rule(RuleTableKind::Read, r);
    for (const QString &w : writes)
        g.writes << rule(RuleTableKind::Write, w);
    g.ids = ids;
    g.write();
    // The compiler's hardware type: layout B only for a ParGen.xml that says 1.
    if (!g.present(0) || g.empty(0))
        g.hardware = 0;
    const QString dir = g.folder.path();

    const Verdicts v = engineVerdicts(dir);
    if (QTest::currentTestFailed())
        return;
    const bool brokenRuleFile = (g.present(0) && g.empty(0)) || (g.present(1) && g.empty(1));

    // The check, the map and the report read ParGen.xml and sdo.xml alike.
    QCOMPARE(v.rulesLoaded, !brokenRuleFile);
    QCOMPARE(v.mapError.isEmpty(), !brokenRuleFile);
    if (brokenRuleFile) {
        const QString broken = g.name(g.empty(0) ? 0 : 1);
        QVERIFY2(v.loadError.contains(broken), qPrintable(v.loadError));
        QCOMPARE(v.mapError, v.loadError);
        QVERIFY2(v.reportError.contains(broken), qPrintable(v.reportError));
    } else {
        QCOMPARE(v.passing, mapped);
        // Every rule that passes the check is in the map, every rule the
        // map sets aside fails the check, and the check fails exactly when
        // the map sets a rule aside.
        QCOMPARE(v.mapped, v.passing);
        QCOMPARE(v.setAside, v.failing);
        QCOMPARE(v.checkMessage.has_value(), !v.setAside.isEmpty());
        // The report holds the map's rules, unless it cannot read the diagnosis list.
        if (g.present(2) && g.empty(2)) {
            QVERIFY(!v.report);
            QVERIFY2(v.reportError.contains(g.name(2)), qPrintable(v.reportError));
        } else {
            QVERIFY2(v.report, qPrintable(v.reportError));
            QCOMPARE(v.report->mapped, v.mapped);
            QCOMPARE(v.report->setAside, v.setAside);
        }
    }

    // The compiler stores every value as written, or refuses naming it.
    ImageCompileInfo info;
    QString error;
    const QByteArray image = compileProjectImage(dir, &info, &error);
    if (compile == QLatin1String("file")) {
        QVERIFY(image.isEmpty());
        QVERIFY(info.fileError);
        QVERIFY2(error.contains(g.name(g.empty(0) ? 0 : g.empty(1) ? 1 : 2)), qPrintable(error));
    } else if (!compile.isEmpty()) {
        QVERIFY(image.isEmpty());
        QVERIFY2(error.startsWith(compile), qPrintable(error));
        QVERIFY(mustBeRefused(g));
        // The value named is the project's own text, in the row named.
        static const QRegularExpression named(
            QStringLiteral("^(.+), (ProfiBUS_IN|ProfiBUS_OUT) row (\\d+): (\\w+) \"([^\"]*)\""));
        if (const auto m = named.match(error); m.hasMatch()) {
            QCOMPARE(m.captured(1), g.name(1));
            const QList<Fields> &list = m.captured(2) == QLatin1String("ProfiBUS_IN") ? g.reads : g.writes;
            QCOMPARE(value(list.value(m.captured(3).toInt() - 1), m.captured(4)), m.captured(5));
        }
    } else {
        QVERIFY2(!image.isEmpty(), qPrintable(error));
        QVERIFY(!mustBeRefused(g));
        QCOMPARE(info.layout, g.hardware == 1 ? ImageLayout::B : ImageLayout::A);
        QStringList decodedIds;
        QCOMPARE(decodedRules(image, info.layout, int(g.present(1) ? g.reads.size() : 0), &decodedIds),
                 writtenRules(g));
        if (info.layout == ImageLayout::A && g.present(2))
            QCOMPARE(decodedIds, g.ids);
    }

    if (cli)
        agreeOnTheCommandLine(g, v, image, error);
}

// sintaro-cli check, map, report and compile give the engine's verdicts.
void TestOneVerdict::agreeOnTheCommandLine(const Generated &g, const Verdicts &v, const QByteArray &image,
                                           const QString &error)
{
    const QString dir = g.folder.path();
    const auto check = testsupport::runCli({QStringLiteral("check"), dir});
    if (!v.rulesLoaded) {
        QCOMPARE(check.exitCode, 2);
        QVERIFY2(QString::fromUtf8(check.err).contains(v.loadError), check.err.constData());
    } else {
        QCOMPARE(check.err, QByteArray());
        const QString out = QString::fromUtf8(check.out);
        if (v.checkMessage) {
            QCOMPARE(check.exitCode, 1);
            QVERIFY2(out.split(QLatin1Char('\n')).contains(*v.checkMessage), check.out.constData());
        } else {
            QCOMPARE(check.exitCode, 0);
        }
    }

    const auto map = testsupport::runCli({QStringLiteral("map"), dir, QStringLiteral("--csv")});
    if (!v.rulesLoaded) {
        QCOMPARE(map.exitCode, 2);
    } else {
        QVERIFY(map.exitCode == 0 || map.exitCode == 1); // 1: conflicts
        QStringList mapped, aside;
        for (const QString &line : QString::fromUtf8(map.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(','));
            const RuleTableKind kind = f.value(5) == QLatin1String("read") ? RuleTableKind::Read : RuleTableKind::Write;
            if (f[0] == QLatin1String("rule"))
                mapped << key(kind, f.value(6).toInt());
            else if (f[0] == QLatin1String("not-mapped"))
                aside << key(kind, f.value(6).toInt());
        }
        QCOMPARE(joined(mapped), v.mapped);
        QCOMPARE(joined(aside), v.setAside);
    }

    const auto report = testsupport::runCli({QStringLiteral("report"), dir, QStringLiteral("--output"), QStringLiteral("-")});
    QCOMPARE(report.exitCode == 0, v.report.has_value());
    if (v.report) {
        const ReportRules rules = reportRules(QString::fromUtf8(report.out), m_texts);
        QCOMPARE(rules.mapped, v.report->mapped);
        QCOMPARE(rules.setAside, v.report->setAside);
    }

    QTemporaryDir out;
    const QString bank = out.filePath(QStringLiteral("bank.bin"));
    const auto compiled = testsupport::runCli({QStringLiteral("compile"), dir, QStringLiteral("--output"), bank});
    if (image.isEmpty()) {
        QVERIFY(compiled.exitCode != 0);
        QVERIFY2(QString::fromUtf8(compiled.err).contains(error), compiled.err.constData());
        QVERIFY(!QFileInfo::exists(bank));
    } else {
        QCOMPARE(compiled.exitCode, 0);
        QCOMPARE(testsupport::readAll(bank), image);
    }
}

SINTARO_TEST_GUILESS_MAIN(TestOneVerdict)
#include "tst_one_verdict.moc"
