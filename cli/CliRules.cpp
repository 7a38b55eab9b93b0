// sintaro-cli rules: the rule tables as a register list (CSV) and back.
#include "CliCommand.h"
#include "CliLanguage.h"

#include "common/CsvText.h"
#include "access_rules/RuleList.h"
#include "common/ProjectFiles.h"
#include "common/SafeFile.h"
#include "process_image/ProcessImageMap.h"

#include <QDir>

#include <cstdio>

namespace sintaro::cli {
namespace {

// The command name that every usage error in this file reports.
const QString kName = QStringLiteral("rules");
// The byte limit passed to readRegularFile for an imported list: 8 * 1024 * 1024 = 8388608 bytes.
constexpr qint64 kMaxListBytes = 8 * 1024 * 1024;

// The arguments after "export" or "import": up to `positionals` names,
// the options in `valueOptions` with their value, and the flags given.
struct RulesArguments {
    // Names in the order given, never more than the positionals count passed in.
    QStringList positional;
    // Holds the value options. Its positional is set to the first name so that
    // requireProjectFolder and commandCatalogue can take it as they take a plain command's
    // arguments.
    CommandArguments options;
    QStringList flags;
};

// Walks args once. An option in valueOptions takes the next argument as its value whatever it
// looks like, so "--output -" gives "-". A flag is collected each time it appears. Any other word
// starting with a dash, or a name beyond the positionals count, is rejected: with positionals 2,
// "proj a.csv b.csv" fails on "b.csv".
std::optional<RulesArguments> parseRulesArguments(const QStringList &args, int positionals,
                                                  const QStringList &valueOptions, const QStringList &flags,
                                                  QTextStream &err)
{
    RulesArguments result;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (valueOptions.contains(a)) {
            // An option given as the last argument has no value, as in "export proj --separator".
            if (i + 1 >= args.size()) {
                usageError(err, kName, QStringLiteral("%1 needs a value").arg(a));
                return std::nullopt;
            }
            result.options.options.insert(a, args[++i]);
        } else if (flags.contains(a)) {
            result.flags << a;
        } else if (a.startsWith(QLatin1Char('-')) || result.positional.size() >= positionals) {
            usageError(err, kName, QStringLiteral("unexpected argument '%1'").arg(a));
            return std::nullopt;
        } else {
            result.positional << a;
        }
    }
    // Too few names fails with a message that fits the subcommand: export needs one name, import
    // needs two.
    if (result.positional.size() < positionals) {
        usageError(err, kName, positionals == 1 ? QStringLiteral("missing PROJECT_DIR")
                                                : QStringLiteral("missing PROJECT_DIR or FILE.csv"));
        return std::nullopt;
    }
    // At least one name is present here, because callers pass 1 or 2 and the count was checked
    // above.
    result.options.positional = result.positional.first();
    return result;
}

std::optional<AccessRuleTables> loadTables(const QString &projectDir, QTextStream &err)
{
    // Starts from empty tables and lets loadSdoFile fill them from the project's sdo file. Any
    // load error is printed and gives nullopt.
    AccessRuleTables tables = emptyAccessRuleTables();
    QString error;
    if (!loadSdoFile(projectFilePath(projectDir, ProjectFile::Sdo), tables, &error)) {
        err << "sintaro-cli rules: " << error << "\n";
        return std::nullopt;
    }
    return tables;
}

int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const auto arguments = parseRulesArguments(args, 1, {QStringLiteral("--output"), QStringLiteral("--separator")},
                                               {}, err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    if (!requireProjectFolder(arguments->options, kName, err, &status))
        return status;
    // The separator defaults to ";" and must be exactly ";" or ",". Its single character is what
    // ruleListBytes receives.
    const QString separator = arguments->options.options.value(QStringLiteral("--separator"), QStringLiteral(";"));
    if (separator != QLatin1String(";") && separator != QLatin1String(","))
        return usageError(err, kName, QStringLiteral("--separator must be ';' or ',', not '%1'").arg(separator));
    const auto tables = loadTables(QDir::cleanPath(arguments->positional.first()), err);
    if (!tables)
        return kExitUsage;
    const QByteArray list = ruleListBytes(*tables, separator.front());
    const QString outputFile = arguments->options.options.value(QStringLiteral("--output"));
    // With no --output, or with "-", the list goes to standard output. out is flushed first so its
    // queued text comes before the raw bytes.
    if (outputFile.isEmpty() || outputFile == QLatin1String("-")) {
        out.flush();
        std::fwrite(list.constData(), 1, size_t(list.size()), stdout);
        return kExitOk;
    }
    QString error;
    if (!writeFileAtomically(outputFile, list, &error)) {
        err << "sintaro-cli rules: " << error << "\n";
        return kExitUsage;
    }
    out << "written: " << QDir::toNativeSeparators(outputFile) << "\n";
    return kExitOk;
}

// Import checks and reads everything before it writes. It loads the list, the ParGen parameters
// and the current tables, lets importRuleList check and merge them, and saves sdo.xml only when
// the result is ok.
int runImport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const auto arguments =
        parseRulesArguments(args, 2, {QStringLiteral("--address-base"), QStringLiteral("--language")},
                            {QStringLiteral("--replace"), QStringLiteral("--append")}, err);
    if (!arguments)
        return kExitUsage;
    // Giving both flags is refused. Giving neither selects Append.
    if (arguments->flags.contains(QStringLiteral("--replace")) && arguments->flags.contains(QStringLiteral("--append")))
        return usageError(err, kName, QStringLiteral("--replace and --append exclude each other"));
    int status = kExitOk;
    if (!requireProjectFolder(arguments->options, kName, err, &status))
        return status;
    RuleListImportOptions options;
    options.mode = arguments->flags.contains(QStringLiteral("--replace")) ? ImportMode::Replace : ImportMode::Append;
    // The rules already in the project pass the same check as the imported ones.
    options.checkExistingRules = true;
    // Only the exact texts "0" and "1" pass, so toInt below gives 0 or 1. Texts such as "01" or "
    // 1" are refused.
    const QString base = arguments->options.options.value(QStringLiteral("--address-base"), QStringLiteral("0"));
    if (base != QLatin1String("0") && base != QLatin1String("1"))
        return usageError(err, kName, QStringLiteral("--address-base must be 0 or 1, not '%1'").arg(base));
    options.addressBase = base.toInt();
    const auto texts = commandCatalogue(arguments->options, kName, err);
    if (!texts)
        return kExitUsage;

    const QString projectDir = QDir::cleanPath(arguments->positional[0]);
    const QString listFile = arguments->positional[1];
    QString error;
    // The list's path is used as given, not cleaned, and the file is read only up to
    // kMaxListBytes.
    const auto bytes = readRegularFile(listFile, kMaxListBytes, &error);
    if (!bytes) {
        err << "sintaro-cli rules: " << error << "\n";
        return kExitUsage;
    }
    const auto parameters = readRuleEditorParameters(projectFilePath(projectDir, ProjectFile::ParGen), &error);
    if (!parameters) {
        err << "sintaro-cli rules: " << error << "\n";
        return kExitUsage;
    }
    const auto tables = loadTables(projectDir, err);
    if (!tables)
        return kExitUsage;

    const RuleListImport result = importRuleList(*bytes, *tables, *parameters, options, *texts);
    // The notes are printed even when the import then fails, and they come before the errors.
    for (const QString &note : result.notes)
        out << note << "\n";
    // On failure nothing is saved. The file name and the catalogue's not-imported text go to
    // standard error, then each error indented by two spaces. The status is kExitFailed, which
    // differs from the kExitUsage that file errors get.
    if (!result.ok()) {
        err << "sintaro-cli rules: " << QDir::toNativeSeparators(listFile) << ": "
            << texts->text(listtext::kNotImported) << "\n";
        for (const QString &e : result.errors)
            err << "  " << e << "\n";
        return kExitFailed;
    }
    const QString sdoFile = projectFilePath(projectDir, ProjectFile::Sdo);
    if (!saveSdoFile(sdoFile, result.tables, &error)) {
        err << "sintaro-cli rules: " << error << "\n";
        return kExitUsage;
    }
    // The counts are printed only after the save has succeeded.
    out << texts->text(listtext::kReadAdded) << result.readAdded << "\n"
        << texts->text(listtext::kWriteAdded) << result.writeAdded << "\n"
        << "written: " << QDir::toNativeSeparators(sdoFile) << "\n";
    // The editor asks about these on OK; here they are said.
    const ProcessImageMap map = buildProcessImageMap(result.tables, *parameters, *texts);
    // Only the input area's conflicts are printed, as warnings. They leave the exit status at ok,
    // because sdo.xml is already written.
    for (const MapConflict &c : map.input.conflicts)
        err << "sintaro-cli rules: warning: " << conflictText(map.input, c, *texts) << "\n";
    return kExitOk;
}

int runRules(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // args.value(0) gives an empty string when no word follows "rules", which selects the
    // missing-subcommand message. Each handler gets the remaining words through mid(1).
    const QString sub = args.value(0);
    if (sub == QLatin1String("export"))
        return runExport(args.mid(1), out, err);
    if (sub == QLatin1String("import"))
        return runImport(args.mid(1), out, err);
    if (sub.isEmpty())
        return usageError(err, kName, QStringLiteral("missing export or import"));
    return usageError(err, kName, QStringLiteral("unknown '%1': export or import").arg(sub));
}

const CliCommandRegistration registration({
    kName,
    QStringLiteral("export the rules as a register list (CSV), or import one"),
    QStringLiteral(
        "Usage: sintaro-cli rules export PROJECT_DIR [--output FILE.csv] [--separator ';'|',']\n"
        "       sintaro-cli rules import PROJECT_DIR FILE.csv [--replace|--append]\n"
        "                                [--address-base 0|1] [--language FILE]\n\n"
        "The columns are the rule editor's captions in English: Table (read or write),\n"
        "Enable, Slave ID, Type, Address, NPoint, Poll Time, Max Error, Position,\n"
        "Start Bit, Swap, On Change, On CMD, Force F15/F16, Mnemonic.\n\n"
        "export writes a header row and every rule of the read table, then of the\n"
        "write table, each cell as the editor holds it, UTF-8 with a byte-order mark,\n"
        "separated by --separator (default ';'). A text that a spreadsheet would take\n"
        "for a formula (=, +, -, @) or that starts with an apostrophe gets an\n"
        "apostrophe in front; import takes it off again. --output FILE replaces FILE\n"
        "only once it is written completely; without it the list goes to standard\n"
        "output.\n\n"
        "import reads such a list, or one made by hand: the first line that is not\n"
        "empty is the header row, its columns in any order (other columns are not\n"
        "used); the separator (';' or ','), a byte-order mark and the encoding (UTF-8,\n"
        "UTF-16 or Windows-1252) are found by themselves. A missing column gives every\n"
        "rule the editor's new-row value (Enable Y, the others empty); a missing Table\n"
        "column makes every row a read rule. --append (default) adds the rules after\n"
        "the last rule of each table, --replace puts them in place of both tables.\n"
        "--address-base 1 is for lists that count addresses from 1 (1 is Modbus\n"
        "address 0). A register number of the 5- or 6-digit convention (00001 coil,\n"
        "10001 input, 30001 input register, 40001 holding register; 400001 and so on)\n"
        "in Address with an empty Type sets the Type and the address, and the import\n"
        "prints a line for each.\n\n"
        "Every rule of the list, and every rule already in the project, passes the\n"
        "rule editor's check (in the language of --language FILE) before anything is\n"
        "written; a check box must hold Y, N or nothing, a Type must be one of the\n"
        "editor's list. Otherwise sdo.xml stays as it is and every failing row is\n"
        "named on standard error with its line, its column and the check's message.\n"
        "sdo.xml is written by the rule editor's own saver: export then import\n"
        "--replace gives the same file byte for byte.\n\n"
        "Exit status: 0 written (import) or listed (export), 1 the list fails the\n"
        "check and nothing was written, 2 a usage or file error.\n"),
    runRules,
});

} // namespace
} // namespace sintaro::cli
