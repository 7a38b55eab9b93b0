// sintaro-cli: the configurator's engine without windows, for scripts and CI.
#include "CliCommand.h"

#include "common/BuildSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sintaro::cli {
namespace {

// A function-local static, so that registrations running during static initialization in other
// source files find the list already constructed.
QList<CliCommand> &commands()
{
    static QList<CliCommand> list;
    return list;
}

void printHelp(QTextStream &out)
{
    out << "Usage: sintaro-cli COMMAND [ARGUMENTS]\n\n"
        << "The Sintaro configurator's engine without windows.\n\nCommands:\n";
    // The list keeps registration order; the help prints a copy sorted by command name.
    QList<CliCommand> sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const CliCommand &c : sorted)
        out << "  " << c.name.leftJustified(12) << c.summary << "\n";
    out << "\nOptions:\n  --help      show this help (COMMAND --help: the command's help)\n"
        << "  --version   show the program version\n\n"
        << "Exit status: 0 success, 1 the work failed (e.g. a compile error or a failed check),\n"
        << "2 a usage or file error.\n";
}

// Output that could not be written whole (a full disk) is a failure with
// a message, never an empty file and status 0.
int finish(int status, QTextStream &out, QTextStream &err)
{
    // Cleared so that a nonzero errno after the flushes comes from the failed write, not from an
    // earlier call.
    errno = 0;
    out.flush();
    // Both layers are checked: the QTextStream's status, and the C stream's flush result and its
    // sticky error flag.
    const bool written = out.status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        const int reason = errno;
        err << "sintaro-cli: cannot write standard output"
            << (reason ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(reason)) : QString()) << "\n";
        // std::max turns success into kExitFailed but keeps a higher status, such as kExitUsage.
        status = std::max(status, kExitFailed);
    }
    err.flush();
    return status;
}

} // namespace

CliCommandRegistration::CliCommandRegistration(CliCommand command)
{
    commands().append(std::move(command));
}

const QList<CliCommand> &registeredCommands()
{
    return commands();
}

// Two passes: the first finds the widest cell of each column (rows may differ in length), and the
// second pads every cell except a row's last one to that width plus 2. For example, {"a","bbb"}
// and {"cc","d"} give widths 2 and 3, and print "a   bbb" and "cc  d". trimmed() also drops
// leading spaces of the first cell.
void printColumns(QTextStream &out, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c >= widths.size())
                widths.append(0);
            widths[c] = std::max(widths[c], int(row[c].size()));
        }
    }
    for (const QStringList &row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        out << line.trimmed() << "\n";
    }
}

int usageError(QTextStream &err, const QString &command, const QString &message)
{
    // With an empty command this prints "sintaro-cli: MESSAGE" and "Try 'sintaro-cli --help'."; it
    // always returns kExitUsage, so callers can return its result directly.
    err << "sintaro-cli" << (command.isEmpty() ? QString() : QLatin1Char(' ') + command) << ": " << message
        << "\nTry 'sintaro-cli " << (command.isEmpty() ? QString() : command + QLatin1Char(' '))
        << "--help'.\n";
    return kExitUsage;
}

std::optional<CommandArguments> parseCommandArguments(const QStringList &args, const QString &command,
                                                      const QStringList &valueOptions,
                                                      const QStringList &valueNames, QTextStream &err)
{
    CommandArguments result;
    for (int i = 0; i < args.size(); ++i) {
        // valueNames is matched to valueOptions by index; a missing name gives an empty string.
        // The next argument is taken as the value even if it starts with '-'.
        const qsizetype option = valueOptions.indexOf(args[i]);
        if (option >= 0) {
            if (i + 1 >= args.size()) {
                usageError(err, command, QStringLiteral("%1 needs %2").arg(args[i], valueNames.value(option)));
                return std::nullopt;
            }
            result.options.insert(args[i], args[i + 1]);
            ++i;
        } else if (args[i].startsWith(QLatin1Char('-')) || !result.positional.isEmpty()) {
            usageError(err, command, QStringLiteral("unexpected argument '%1'").arg(args[i]));
            return std::nullopt;
        } else {
            result.positional = args[i];
        }
    }
    return result;
}

bool requireProjectFolder(const CommandArguments &arguments, const QString &command, QTextStream &err,
                          int *status)
{
    if (arguments.positional.isEmpty()) {
        *status = usageError(err, command, QStringLiteral("missing PROJECT_DIR"));
        return false;
    }
    // A path that is not a folder is also a usage status, but its message has no "Try ... --help"
    // line.
    if (!QFileInfo(arguments.positional).isDir()) {
        err << "sintaro-cli " << command << ": " << arguments.positional << " is not a folder\n";
        *status = kExitUsage;
        return false;
    }
    return true;
}

} // namespace sintaro::cli

int main(int argc, char **argv)
{
    using namespace sintaro::cli;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program name.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usageError(err, QString(), QStringLiteral("missing command"));
    const QString first = args.takeFirst();
    // The program's own --help counts only as the first argument.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printHelp(out);
        return finish(kExitOk, out, err);
    }
    if (first == QLatin1String("--version")) {
        out << "sintaro-cli " SINTARO_VERSION "\n";
        return finish(kExitOk, out, err);
    }
    for (const CliCommand &c : registeredCommands()) {
        if (c.name != first)
            continue;
        // --help or -h anywhere after the command name shows usage instead of running. usageFn,
        // when set, takes precedence over the fixed usage text.
        if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
            const QString usage = c.usageFn ? c.usageFn() : c.usage;
            out << usage;
            if (!usage.endsWith(QLatin1Char('\n')))
                out << "\n";
            return finish(kExitOk, out, err);
        }
        // The command's status goes through finish, so a failed write at the end still turns
        // success into a failure.
        return finish(c.run(args, out, err), out, err);
    }
    return usageError(err, QString(), QStringLiteral("unknown command '%1'").arg(first));
}
