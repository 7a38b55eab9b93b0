/*
 * Compiles a project's configuration image and compares it with an image given as bytes, returning
 * the differences as named entries. compareImageBytes parses both images and first requires the
 * same hardware layout. When either side does not parse, it falls back to listing differing bytes.
 * Otherwise it compares the counts of rules and IDs, then pairs the fields by scope and name, and
 * lists bytes only when no field explains a difference. capByteDifferences limits the byte-level
 * entries, and ruleLabels supplies the rule mnemonics from sdo.xml that are added to field names.
 */
#include "ImageCompare.h"

#include "ImageDecoder.h"
#include "ImageLayouts.h"
#include "ImageParse.h"
#include "USaveBincc.h"
#include "access_rules/RuleCheck.h"
#include "common/ProjectFiles.h"

#include <QHash>

#include <utility>

namespace sintaro {

namespace {

// Any layout other than A is named as the hardware with Ethernet.
QString layoutName(ImageLayout l)
{
    return l == ImageLayout::A ? QStringLiteral("hardware without Ethernet") : QStringLiteral("hardware with Ethernet");
}

// A zero stretch is checked byte by byte; a masked bit is one field.
bool isZeroStretch(const ImageField &f)
{
    // A zero field of more than 4 bytes, or one whose mask covers its whole width (width 2 with
    // mask 0xFFFF), is a stretch; a single masked bit such as mask 0x04 is compared as one field.
    return f.source == FieldSource::Zero && (f.width > 4 || f.mask == (f.width == 1   ? 0xFFu
                                                                        : f.width == 2 ? 0xFFFFu
                                                                                       : 0xFFFFFFFFu));
}

QString labelOf(const ImageField &f, const RuleLabels &labels)
{
    // Table 1 takes the read labels, any other table the write labels. Rules count from 1, and
    // QList::value gives an empty label for an index past the list.
    if (f.table == 0 || f.rule == 0)
        return QString();
    const QStringList &list = f.table == 1 ? labels.read : labels.write;
    return list.value(f.rule - 1);
}

QString scopeText(const ImageField &f, const QString &label)
{
    // For example, "read rule 3 (PUMP1)"; without a label the scope alone.
    return label.isEmpty() ? f.scope : QStringLiteral("%1 (%2)").arg(f.scope, label);
}

ImageDifference named(const ImageField &f, const RuleLabels &labels, const QString &projectValue,
                      const QString &imageValue)
{
    ImageDifference d;
    d.ruleLabel = labelOf(f, labels);
    const QString scope = scopeText(f, d.ruleLabel);
    // A rule field already ends in ": name", so line() joins the values with a space; other fields
    // get ": " there.
    if (f.table > 0 && f.rule > 0)
        d.field = scope + QStringLiteral(": ") + f.name;
    else
        d.field = f.name.isEmpty() ? scope : scope + QLatin1Char(' ') + f.name;
    // All diagnosis ID fields share one key, so they group together whatever their number.
    d.fieldKey = f.scope.startsWith(QLatin1String("diagnosis ID ")) ? QStringLiteral("diagnosis ID") : f.name;
    d.rule = f.rule;
    d.table = f.table;
    d.projectValue = projectValue;
    d.imageValue = imageValue;
    d.offset = f.offset;
    return d;
}

ImageDifference byteDifference(const QString &where, qsizetype offset, const QString &projectValue,
                               const QString &imageValue, const QString &label = QString(), int table = 0,
                               int rule = 0)
{
    ImageDifference d;
    d.field = where;
    d.fieldKey = where;
    d.projectValue = projectValue;
    d.imageValue = imageValue;
    d.offset = offset;
    d.byteLevel = true;
    d.ruleLabel = label;
    d.table = table;
    d.rule = rule;
    return d;
}

QString byteAt(const QByteArray &d, qsizetype i)
{
    // "none" marks a byte past the end of the shorter data.
    return i < d.size() ? hexByte(static_cast<std::uint8_t>(d[i])) : QStringLiteral("none");
}

// The image does not read as its layout: byte for byte against the
// project's image, each byte named by the project's field that holds it.
QList<ImageDifference> byteByByte(const QByteArray &project, const QList<ImageField> &fields, const QByteArray &image,
                                  qsizetype length, const QString &reason)
{
    QList<ImageDifference> out;
    ImageDifference head;
    head.field = head.fieldKey = QStringLiteral("image");
    head.note = QStringLiteral("The image does not read as an image of %1 (%2); byte by byte:")
                    .arg(layoutName(guessImageLayout(project.size())), reason);
    out << head;
    // Bytes equal in both are skipped. Past the end of either array a byte always counts as
    // different. Each listed byte is named after the first field covering it.
    for (qsizetype i = 0; i < length; ++i) {
        if (i < project.size() && i < image.size() && project[i] == image[i])
            continue;
        QString where = QStringLiteral("byte %1").arg(i);
        for (const ImageField &f : fields) {
            if (i >= f.offset && i < f.offset + f.width) {
                where += QStringLiteral(" (%1)").arg(f.name.isEmpty() ? f.scope : f.scope + QLatin1Char(' ') + f.name);
                break;
            }
        }
        out << byteDifference(where, i, byteAt(project, i), byteAt(image, i));
    }
    return out;
}

void count(QList<ImageDifference> &out, const QString &what, qsizetype p, qsizetype i, int table = 0)
{
    // Nothing is added when the counts agree. `table` tags read rules 1 and write rules 2.
    if (p == i)
        return;
    ImageDifference d;
    d.field = what;
    d.fieldKey = what;
    d.table = table;
    d.projectValue = QString::number(p);
    d.imageValue = QString::number(i);
    out << d;
}

} // namespace

QList<ImageDifference> capByteDifferences(QList<ImageDifference> differences)
{
    qsizetype listed = 0;
    qsizetype rest = 0;
    QList<ImageDifference> out;
    // Order is kept. Entries that are not byte-level always pass; byte entries pass until
    // kMaxListedByteDifferences are listed and are counted after that. If the cap were 3 with 5
    // byte entries, 3 stay and the note says 2 more.
    for (ImageDifference &d : differences) {
        if (d.byteLevel && listed == kMaxListedByteDifferences) {
            ++rest;
            continue;
        }
        listed += d.byteLevel ? 1 : 0;
        out << std::move(d);
    }
    if (rest > 0) {
        ImageDifference more;
        more.field = more.fieldKey = QStringLiteral("image");
        more.note = QStringLiteral("... and %1 more bytes differ").arg(rest);
        out << more;
    }
    return out;
}

QString ImageDifference::line() const
{
    // A note stands alone; header and summary entries carry no values.
    if (!note.isEmpty())
        return note;
    if (byteLevel)
        return QStringLiteral("%1: %2 in the project's image, %3 in the image").arg(field, projectValue, imageValue);
    const QString values = QStringLiteral("%1 in the project, %2 in the image").arg(projectValue, imageValue);
    return table > 0 && rule > 0 ? field + QLatin1Char(' ') + values : field + QStringLiteral(": ") + values;
}

RuleLabels ruleLabels(const AccessRuleTables &tables, ImageLayout layout)
{
    RuleLabels labels;
    // For layout B disabled rules are skipped, so the n-th label belongs to the n-th enabled rule;
    // labelOf reads it as rule n.
    auto collect = [layout](const RuleTable &table, QStringList &names) {
        const int n = tableContentLength(table);
        for (int i = 0; i < n; ++i) {
            if (layout == ImageLayout::B && !isRuleEnabled(table[i]))
                continue;
            names << table[i].Mnemonic.trimmed();
        }
    };
    collect(tables.read, labels.read);
    collect(tables.write, labels.write);
    return labels;
}

QList<ImageDifference> compareImageBytes(const QByteArray &projectImage, const QByteArray &image,
                                         const RuleLabels &labels)
{
    QString error;
    const std::optional<ParsedImage> pp = parseImage(projectImage, &error);
    // A project image that does not parse has no fields to name bytes. The whole length of the
    // longer array is compared, with the parse error as the reason.
    if (!pp)
        return byteByByte(projectImage, {}, image, std::max(projectImage.size(), image.size()), error);
    // Bytes after the parsed length are not compared.
    const QByteArray p = projectImage.left(pp->length);
    const QList<ImageField> pf = imageFields(p, *pp);
    // The image's layout is guessed from its size alone. On a mismatch nothing else is compared,
    // because fields of two layouts do not pair.
    const ImageLayout imageLayout = guessImageLayout(image.size());
    if (pp->layout != imageLayout) {
        ImageDifference d;
        d.field = d.fieldKey = QStringLiteral("hardware type");
        d.projectValue = layoutName(pp->layout);
        d.imageValue = layoutName(imageLayout);
        return {d};
    }
    const std::optional<ParsedImage> ip = parseImage(image, &error);
    if (!ip) {
        // A device's area holds more than the image: without a header that
        // reads, the project's image tells how far to look.
        const qsizetype length = image.size() == kDeviceAreaBytes && pp->layout == ImageLayout::A
                                     ? p.size()
                                     : std::max(p.size(), image.size());
        return byteByByte(p, pf, image, length, error);
    }
    const QByteArray i = image.left(ip->length);
    // Equal parsed parts give an empty list, which means the images are equal.
    if (p == i)
        return {};

    QList<ImageDifference> out;
    // Layout A also compares whether a parameter section exists and the number of diagnosis IDs;
    // layout B compares only the two rule counts.
    if (pp->layout == ImageLayout::A) {
        if (pp->a.parameters.has_value() != ip->a.parameters.has_value()) {
            ImageDifference d;
            d.field = d.fieldKey = QStringLiteral("parameter section");
            d.projectValue = pp->a.parameters ? QStringLiteral("present") : QStringLiteral("missing");
            d.imageValue = ip->a.parameters ? QStringLiteral("present") : QStringLiteral("missing");
            out << d;
        }
        count(out, QStringLiteral("read rules"), pp->a.readRules.size(), ip->a.readRules.size(), 1);
        count(out, QStringLiteral("write rules"), pp->a.writeRules.size(), ip->a.writeRules.size(), 2);
        count(out, QStringLiteral("diagnosis IDs"), pp->a.diagnosisIds.size(), ip->a.diagnosisIds.size());
    } else {
        count(out, QStringLiteral("read rules"), pp->bReads.size(), ip->bReads.size(), 1);
        count(out, QStringLiteral("write rules"), pp->bWrites.size(), ip->bWrites.size(), 2);
    }

    // Fields pair by scope and name ("read rule 3", "slave ID"); the first of a name counts.
    QHash<std::pair<QString, QString>, qsizetype> projectFields;
    projectFields.reserve(pf.size());
    for (qsizetype k = 0; k < pf.size(); ++k) {
        const std::pair<QString, QString> key{pf[k].scope, pf[k].name};
        // Zero stretches are left out, because they are checked against zero byte by byte below.
        if (!isZeroStretch(pf[k]) && !projectFields.contains(key))
            projectFields.insert(key, k);
    }
    visitImageFields(i, *ip, [&](const ImageField &f) {
        if (isZeroStretch(f)) {
            const QString label = labelOf(f, labels);
            const QString block = f.scope == QLatin1String("parameter") ? QStringLiteral("parameter block")
                                                                         : scopeText(f, label);
            // Each nonzero byte gets its own entry, numbered by its place within the block.
            for (int k = 0; k < f.width; ++k) {
                if (i[f.offset + k] != '\0')
                    out << byteDifference(QStringLiteral("%1 byte %2").arg(block).arg(f.relative + k), f.offset + k,
                                          hexByte(0), byteAt(i, f.offset + k), label, f.table, f.rule);
            }
            return;
        }
        const std::uint32_t iv = f.value(i);
        const auto paired = projectFields.constFind({f.scope, f.name});
        const ImageField *pfield = paired == projectFields.cend() ? nullptr : &pf[*paired];
        // Project fields are compared with the project's value; the other fields are compared with
        // the value the image's own other bytes imply.
        if (f.source == FieldSource::Project) {
            // A field of a rule or ID that the project lacks is in the count's line.
            if (pfield && pfield->value(p) != iv)
                out << named(f, labels, pfield->shown(pfield->value(p)), f.shown(iv));
        } else if (iv != f.expected) {
            // A value that the rest of the image contradicts: no compile makes it.
            out << named(f, labels, pfield ? pfield->shown(pfield->value(p)) : f.shown(f.expected),
                         QStringLiteral("%1 (the image's other bytes give %2)").arg(f.shown(iv), f.shown(f.expected)));
        }
    });
    // Whatever differs and no field above has named: by offset, so that
    // "equal" can only mean the same bytes.
    if (out.isEmpty()) {
        // Runs only when no field named anything. A length difference alone is also listed here,
        // one entry per extra byte.
        for (qsizetype k = 0; k < std::max(p.size(), i.size()); ++k) {
            if (k >= p.size() || k >= i.size() || p[k] != i[k])
                out << byteDifference(QStringLiteral("byte %1").arg(k), k, byteAt(p, k), byteAt(i, k));
        }
    }
    return out;
}

ProjectComparison compareProjectWithImage(const QString &projectDir, const QByteArray &image)
{
    ProjectComparison result;
    // A folder that holds none of the project's files is not a project, as
    // for the compile: its "image" would only be the empty project's.
    const ProjectImageFiles files = findProjectImageFiles(projectDir);
    // Missing files are given as empty names, so all three empty means the folder holds none of
    // them.
    if (files.parGen.isEmpty() && files.sdo.isEmpty() && files.diagnosis.isEmpty()) {
        result.status = ProjectComparison::NotAProject;
        result.error = QStringLiteral("holds none of ParGen.xml, sdo.xml and diagnosis.xml; not a project folder");
        return result;
    }
    ImageCompileInfo info;
    const QByteArray compiled = compileProjectImage(projectDir, &info, &result.error);
    // An empty compile result counts as failure; the compile has already set result.error.
    if (compiled.isEmpty()) {
        result.status = ProjectComparison::ProjectFails;
        return result;
    }
    // What holds no configuration at all cannot be compared field by field,
    // nor can data larger than any image: listed byte by byte, a large file
    // would only bury the one line that matters.
    QString error;
    if (holdsNoConfiguration(image) || oversizedImageMessage(image.size())) {
        // The parse is run only for its error message, which explains why the image cannot be
        // read.
        parseImage(image, &error);
        result.status = ProjectComparison::ImageUnreadable;
        result.error = error;
        return result;
    }
    RuleLabels labels;
    AccessRuleTables tables = emptyAccessRuleTables();
    // Labels are used only when sdo.xml exists and loads; otherwise fields are named without
    // mnemonics.
    if (!files.sdo.isEmpty() && loadSdoFile(files.sdo, tables, nullptr))
        labels = ruleLabels(tables, info.layout);
    result.differences = capByteDifferences(compareImageBytes(compiled, image, labels));
    return result;
}

} // namespace sintaro
