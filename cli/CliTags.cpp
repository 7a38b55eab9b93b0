// sintaro-cli tags: the process image as PLC tags (located variables), so
// that the PLC program reads each rule's data at the address the map gives.
#include "CliCommand.h"
#include "CliLanguage.h"

#include "common/SafeFile.h"
#include "common/TextRules.h"
#include "process_image/PlcTags.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace sintaro::cli {
namespace {

// Reads one optional byte-base option, taking "0" when it is absent. A value that is not a whole
// number, or lies outside 0 to kMaxTagBase, is reported on err as a usage error and gives nullopt.
// The caller then returns the usage status.
std::optional<int> baseOption(const CommandArguments &arguments, const QString &option, QTextStream &err)
{
    const QString text = arguments.options.value(option, QStringLiteral("0"));
    const std::optional<int> base = parseWholeNumber(text);
    if (!base || *base < 0 || *base > kMaxTagBase) {
        usageError(err, QStringLiteral("tags"),
                   QStringLiteral("%1 must be a whole number from 0 to %2, not '%3'").arg(option).arg(kMaxTagBase).arg(text));
        return std::nullopt;
    }
    return base;
}

int runTags(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("tags");
    // options and values are parallel lists: the entry of values at the same index is the text
    // that describes what that option expects.
    const QStringList options{QStringLiteral("--format"),     QStringLiteral("--input-base"),
                              QStringLiteral("--output-base"), QStringLiteral("--addressing"),
                              QStringLiteral("--separator"),   QStringLiteral("--output"),
                              QStringLiteral("--language")};
    const QStringList values{QStringLiteral("iec, plcopen or csv"), QStringLiteral("a byte number"),
                             QStringLiteral("a byte number"),       QStringLiteral("byte or word"),
                             QStringLiteral("';' or ','"),          QStringLiteral("a FILE"),
                             QStringLiteral("a FILE")};
    const auto arguments = parseCommandArguments(args, name, options, values, err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    // When requireProjectFolder refuses, it has already set status, and that status is returned
    // unchanged.
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;

    TagOptions tagOptions;
    // Without --format the tags are IEC 61131-3 text.
    const QString format = arguments->options.value(QStringLiteral("--format"), QStringLiteral("iec"));
    const std::optional<TagFormat> chosen = tagFormatFromName(format);
    if (!chosen)
        return usageError(err, name, QStringLiteral("--format must be iec, plcopen or csv, not '%1'").arg(format));
    tagOptions.format = *chosen;
    // Both bases are parsed before either is tested, so a run with two bad bases reports both on
    // err at once.
    const auto inputBase = baseOption(*arguments, QStringLiteral("--input-base"), err);
    const auto outputBase = baseOption(*arguments, QStringLiteral("--output-base"), err);
    if (!inputBase || !outputBase)
        return kExitUsage;
    tagOptions.inputBase = *inputBase;
    tagOptions.outputBase = *outputBase;
    const QString addressing = arguments->options.value(QStringLiteral("--addressing"), QStringLiteral("byte"));
    if (addressing != QLatin1String("byte") && addressing != QLatin1String("word"))
        return usageError(err, name, QStringLiteral("--addressing must be byte or word, not '%1'").arg(addressing));
    tagOptions.addressing = addressing == QLatin1String("word") ? TagAddressing::Word : TagAddressing::Byte;
    const QString separator = arguments->options.value(QStringLiteral("--separator"), QStringLiteral(";"));
    if (separator != QLatin1String(";") && separator != QLatin1String(","))
        return usageError(err, name, QStringLiteral("--separator must be ';' or ',', not '%1'").arg(separator));
    // front() is the whole separator, since it was just checked to be exactly ";" or ",".
    tagOptions.separator = separator.front();

    const auto texts = commandCatalogue(*arguments, name, err);
    if (!texts)
        return kExitUsage;
    // cleanPath drops a trailing slash and "." parts, so "proj/" and "./proj" name the same
    // folder.
    const QString projectDir = QDir::cleanPath(arguments->positional);
    QString error;
    const auto map = loadProcessImageMap(projectDir, *texts, &error);
    if (!map) {
        err << "sintaro-cli tags: " << error << "\n";
        return kExitUsage;
    }
    // The project's name is taken from the absolute path. For PROJECT_DIR "." inside /work/pump
    // the name is "pump", whereas QFileInfo(".").fileName() alone would give ".".
    const QString projectName = QFileInfo(QDir(projectDir).absolutePath()).fileName();
    // The whole tag file is built in memory first. The set-aside rules and the conflicts are
    // written to err after it; conflicts are warnings only and never change the exit status.
    const QByteArray file =
        plcTagFile(plcTags(*map, tagOptions), tagOptions, projectName, QDateTime::currentDateTime());

    // A rule that fails the check has no place in the image, so no tag.
    for (const SetAsideRule &s : map->setAside)
        err << "sintaro-cli tags: " << (s.table == RuleTableKind::Read ? "read" : "write") << " row " << s.row
            << " has no tag: " << s.fault << "\n";
    for (const MapConflict &c : map->input.conflicts)
        err << "sintaro-cli tags: warning: " << conflictText(map->input, c, *texts) << "\n";

    const QString outputFile = arguments->options.value(QStringLiteral("--output"));
    // out is flushed first so that anything it buffered comes before the tag bytes. The bytes then
    // go to stdout through fwrite rather than through the QTextStream, so they arrive exactly as
    // plcTagFile made them, byte-order mark included.
    if (outputFile.isEmpty() || outputFile == QLatin1String("-")) {
        out.flush();
        std::fwrite(file.constData(), 1, size_t(file.size()), stdout);
    } else {
        // A failed write ends with the usage-or-file status; the set-aside and conflict messages
        // have already gone to err by then.
        if (!writeFileAtomically(outputFile, file, &error)) {
            err << "sintaro-cli tags: " << error << "\n";
            return kExitUsage;
        }
        // The confirmation goes to out only when a file was written; on standard output it would
        // mix with the tags.
        out << "written: " << QDir::toNativeSeparators(outputFile) << "\n";
    }
    // Any set-aside rule makes the status "failed", even though all other tags were written.
    // Conflicts alone never do.
    return map->setAside.isEmpty() ? kExitOk : kExitFailed;
}

// Registers the tags command; runTags is passed directly as its runner.
const CliCommandRegistration registration({
    QStringLiteral("tags"),
    QStringLiteral("write the process image as PLC tags (IEC 61131-3, PLCopen XML, CSV)"),
    QStringLiteral(
        "Usage: sintaro-cli tags PROJECT_DIR [--format iec|plcopen|csv] [--input-base N]\n"
        "                        [--output-base N] [--addressing byte|word]\n"
        "                        [--separator ';'|','] [--output FILE] [--language FILE]\n\n"
        "Writes one located variable (tag) per enabled rule, at the address where the\n"
        "process image (sintaro-cli map) puts its data: read rules are inputs (%I),\n"
        "write rules outputs (%Q). A register rule of one point is a WORD at %IW or\n"
        "%QW, of several points an ARRAY[1..N] OF WORD; a coil or input rule gives one\n"
        "BOOL per point at %IX or %QX byte.bit (point k at bit (s + k) mod 8 of byte\n"
        "Position + (s + k) div 8; s is the Start Bit on hardware with Ethernet, 0\n"
        "without).\n\n"
        "--input-base N and --output-base N (default 0) are the first byte of the\n"
        "slave's inputs and outputs in the PROFIBUS master's configuration (0 to 65535).\n"
        "--addressing byte (default): %IW256 is bytes 256 and 257. --addressing word:\n"
        "%IW128 is bytes 256 and 257, and a register rule at an odd byte becomes an\n"
        "ARRAY OF BYTE at %IB, its comment saying why.\n\n"
        "Names: the rule's mnemonic made an IEC 61131-3 identifier (letters, digits and\n"
        "single underscores; umlauts as ae, oe, ue; a name that starts with a digit or\n"
        "is a keyword gets R<row>_ or W<row>_ in front; repeats get _2, _3, compared\n"
        "without regard to case); a coil or input rule of several points adds _1, _2,\n"
        "... for its points. Without a mnemonic: R<row>_S<slave>_<type><address>\n"
        "(W<row>... for write rules; type CS, IS, HR or IR; a bit rule's points each\n"
        "with its own address). Each tag's comment gives the table and row, the slave,\n"
        "the Modbus type and addresses and, for registers, the byte order (\"high byte\n"
        "first\" or \"bytes exchanged (Swap)\").\n\n"
        "--format iec (default): one VAR_GLOBAL ... END_VAR block of IEC 61131-3 text.\n"
        "--format plcopen: PLCopen XML (TC6 2.01), a configuration whose resource holds\n"
        "the tags as globalVars. --format csv: the columns Name;Address;Data type;Comment,\n"
        "UTF-8 with a byte-order mark, separated by --separator (default ';', which\n"
        "spreadsheets in German and Italian open as columns; ',' for others).\n\n"
        "--output FILE replaces FILE only once it is written completely; without it\n"
        "(or with -) the tags go to standard output. Enabled rules that fail the rule\n"
        "check get no tag: each is named on standard error with the check's message\n"
        "(in the language of --language FILE), as is each conflict of the map.\n\n"
        "Exit status: 0 every enabled rule has its tags, 1 some rule fails the check\n"
        "(the other tags are written), 2 a usage or file error.\n"),
    runTags,
});

} // namespace
} // namespace sintaro::cli
