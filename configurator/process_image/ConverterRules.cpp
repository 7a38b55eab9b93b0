/*
 * Builds the list of rules the converter runs by compiling the rule tables into an image and
 * reading its records back. readConverterRules drops rows the converter does not run and sets
 * aside rows the check faults. It compiles the rest as candidates through documentsFor and
 * compile, and joinRecords ties each parsed record back to its candidate through the row lists the
 * compile reports. When the joint compile fails, each candidate is compiled alone to find the rows
 * that stop it. The set-aside rows end sorted by table, then row.
 */
#include "ConverterRules.h"

#include "access_rules/RuleCheck.h"
#include "image/ImageParse.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"

namespace sintaro {
namespace {

// A row the compile is given, with what the check said of it.
struct Candidate {
    RuleTableKind table;
    // Row number in its table, counted from 1.
    int row;
    // Points into the tables given to readConverterRules, so a Candidate must not outlive them.
    const Access_Rule *cells;
    bool disabled;
    QString checkFault;
};

// Read rows map functions 1 to 4; writes map 5 and 15 to coils and 6 and 16 to holding registers;
// any other pairing, such as read function 5, gives no type.
std::optional<RulePointType> typeOfFunction(RuleTableKind table, int function)
{
    if (table == RuleTableKind::Read) {
        switch (function) {
        case 1: return RulePointType::CoilStatus;
        case 2: return RulePointType::InputStatus;
        case 3: return RulePointType::HoldingRegister;
        case 4: return RulePointType::InputRegister;
        default: return std::nullopt;
        }
    }
    if (function == 5 || function == 15)
        return RulePointType::CoilStatus;
    if (function == 6 || function == 16)
        return RulePointType::HoldingRegister;
    return std::nullopt;
}

// The compiler's documents for `candidates`: sdo.xml holding just those
// rows, and a ParGen.xml whose hardware type chooses the layout (its other
// values do not touch the rule records).
ProjectImageDocuments documentsFor(const QList<Candidate> &candidates, bool withEthernet)
{
    AccessRuleTables tables;
    // Rows are appended in candidate order, so the k-th row of a table in sdo.xml is that table's
    // k-th candidate; joinRecords relies on this.
    for (const Candidate &c : candidates)
        tables.table(c.table).append(*c.cells);
    ParameterSet parameters;
    // Only the hardware type is set: "1" with Ethernet, "0" without.
    parameters.setEncoded(Param::Hardware_Type, withEthernet ? QStringLiteral("1") : QStringLiteral("0"));
    ProjectImageDocuments documents;
    documents.parGenFile = parGenFileName();
    documents.parGen = parametersToXml(parameters);
    documents.sdoFile = QStringLiteral("sdo.xml");
    documents.sdo = sdoDocument(tables);
    return documents;
}

struct Compiled {
    QByteArray image;
    ImageCompileInfo info;
    QString error;
};

Compiled compile(const QList<Candidate> &candidates, bool withEthernet)
{
    Compiled c;
    // The callers take an empty image as a failed compile and use error for its message.
    c.image = compileProjectDocuments(documentsFor(candidates, withEthernet), &c.info, &c.error);
    return c;
}

ConverterRule fromCandidate(const Candidate &c)
{
    ConverterRule r;
    r.table = c.table;
    r.row = c.row;
    r.cells = *c.cells;
    r.disabledInTable = c.disabled;
    r.checkFault = c.checkFault;
    return r;
}

// The records of the image joined to their rows: the compile tells the row
// of the given sdo.xml each record came from, the candidates' order tells
// the table row.
QList<ConverterRule> joinRecords(const Compiled &compiled, const QList<Candidate> &candidates, QString *error)
{
    QList<const Candidate *> reads, writes;
    // Splitting keeps each table's candidates in order, matching their rows in the generated
    // sdo.xml.
    for (const Candidate &c : candidates)
        (c.table == RuleTableKind::Read ? reads : writes).append(&c);
    const std::optional<ParsedImage> parsed = parseImage(compiled.image, error);
    if (!parsed)
        return {};
    QList<ConverterRule> rules;
    auto candidateOf = [&](RuleTableKind table, int recordRow) -> const Candidate * {
        const QList<const Candidate *> &list = table == RuleTableKind::Read ? reads : writes;
        // recordRow counts from 1: a read record from row 3 maps to reads[2]; a row outside the
        // list gives null and the record is skipped.
        return recordRow >= 1 && recordRow <= list.size() ? list[recordRow - 1] : nullptr;
    };
    if (parsed->layout == ImageLayout::A) {
        // Record i is paired with readRows[i] or writeRows[i], so the counts must match or the
        // whole join fails.
        if (parsed->a.readRules.size() != compiled.info.readRows.size()
            || parsed->a.writeRules.size() != compiled.info.writeRows.size()) {
            *error = QStringLiteral("the image holds other rules than were compiled");
            return {};
        }
        for (int i = 0; i < parsed->a.readRules.size(); ++i) {
            const LayoutAReadRule &rec = parsed->a.readRules[i];
            const Candidate *c = candidateOf(RuleTableKind::Read, compiled.info.readRows[i]);
            if (!c)
                continue;
            ConverterRule r = fromCandidate(*c);
            r.slave = rec.slaveId;
            r.function = rec.function;
            r.address = rec.address;
            r.points = rec.points;
            r.position = rec.position;
            r.swap = rec.swap != 0;
            r.type = typeOfFunction(r.table, r.function);
            rules.append(r);
        }
        for (int i = 0; i < parsed->a.writeRules.size(); ++i) {
            const LayoutAWriteRule &rec = parsed->a.writeRules[i];
            const Candidate *c = candidateOf(RuleTableKind::Write, compiled.info.writeRows[i]);
            if (!c)
                continue;
            ConverterRule r = fromCandidate(*c);
            r.slave = rec.slaveId;
            r.address = rec.address;
            r.points = rec.points;
            r.position = rec.position;
            r.forceMultiple = (rec.kind & kLayoutAForceMultipleBit) != 0;
            // Layout A write records carry no function of their own; it is derived from the
            // record.
            r.function = layoutAWriteFunction(rec);
            r.swap = rec.swap != 0;
            r.type = typeOfFunction(r.table, r.function);
            rules.append(r);
        }
        return rules;
    }
    // Layout B: the compile says how many of the records in use are reads.
    const QList<LayoutBRule> records = parsed->bReads + parsed->bWrites;
    if (records.size() != compiled.info.readRows.size() + compiled.info.writeRows.size()) {
        *error = QStringLiteral("the image holds other rules than were compiled");
        return {};
    }
    for (int i = 0; i < records.size(); ++i) {
        const LayoutBRule &rec = records[i];
        const bool read = i < compiled.info.readRows.size();
        const RuleTableKind table = read ? RuleTableKind::Read : RuleTableKind::Write;
        const Candidate *c = candidateOf(table, read ? compiled.info.readRows[i]
                                                     : compiled.info.writeRows[i - compiled.info.readRows.size()]);
        if (!c)
            continue;
        ConverterRule r = fromCandidate(*c);
        r.slave = rec.slaveId;
        r.function = rec.function;
        r.address = rec.address;
        r.points = rec.points;
        r.position = rec.position;
        r.startBit = rec.startBit;
        r.swap = (rec.flags & kLayoutBFlagSwap) != 0;
        // Write-on-change is honoured only for writes.
        r.onChange = !read && (rec.flags & kLayoutBFlagWriteOnChange) != 0;
        // Layout B has no force-multiple flag; a write of one point with function 15 or 16 is
        // taken as one.
        r.forceMultiple = !read && r.points == 1 && (r.function == 15 || r.function == 16);
        r.type = typeOfFunction(table, r.function);
        rules.append(r);
    }
    return rules;
}

} // namespace

ConverterRules readConverterRules(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                  const TextCatalogue &texts)
{
    ConverterRules result;
    result.withEthernet = parameters.withEthernet();
    QList<Candidate> candidates;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const RuleTable &table = tables.table(kind);
        const int rows = tableContentLength(table);
        for (int i = 0; i < rows; ++i) {
            const Access_Rule &rule = table[i];
            // Rows are reported counting from 1, as the check and the compile count them.
            const int row = i + 1;
            // Rows the converter skips are neither compiled nor set aside.
            if (!converterRunsRule(rule, parameters))
                continue;
            if (const std::optional<QString> fault = rowFault(kind, row, rule, parameters, texts)) {
                result.setAside.append({kind, row, rule, *fault});
                continue;
            }
            // A disabled rule that runs keeps what the check would say of it
            // enabled: its warning.
            const bool enabled = isRuleEnabled(rule);
            // An enabled rule gets no warning; a disabled one gets ruleFault's result, or an empty
            // text when there is none.
            const QString warning = enabled ? QString() : ruleFault(kind, row, rule, parameters, texts).value_or(QString());
            candidates.append({kind, row, &rule, !enabled, warning});
        }
    }

    Compiled compiled = compile(candidates, result.withEthernet);
    if (compiled.image.isEmpty()) {
        // The check lets through only what compiles; should a row still
        // stop the compile, it is set aside with the compiler's own words
        // and the others compiled without it.
        QList<Candidate> compiling;
        for (const Candidate &c : candidates) {
            // Each candidate is compiled by itself, so one bad row cannot hide which others
            // compile.
            const Compiled alone = compile({c}, result.withEthernet);
            if (alone.image.isEmpty())
                result.setAside.append({c.table, c.row, *c.cells, alone.error});
            else
                compiling.append(c);
        }
        candidates = compiling;
        // The survivors are compiled again together so the image and its row lists match the new
        // candidate list.
        compiled = compile(candidates, result.withEthernet);
    }
    QString error = compiled.error;
    if (!compiled.image.isEmpty())
        result.rules = joinRecords(compiled, candidates, &error);
    // No rules from a non-empty candidate list means the compile or join failed, so every
    // candidate is set aside with that single message.
    if (result.rules.isEmpty() && !candidates.isEmpty()) {
        for (const Candidate &c : candidates)
            result.setAside.append({c.table, c.row, *c.cells, error});
    }
    // Stable, so entries with the same table and row keep the order they were added in.
    std::stable_sort(result.setAside.begin(), result.setAside.end(), [](const SetAsideRule &a, const SetAsideRule &b) {
        return std::pair(int(a.table), a.row) < std::pair(int(b.table), b.row);
    });
    return result;
}

} // namespace sintaro
