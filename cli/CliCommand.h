#pragma once
// sintaro-cli subcommands. Each command lives in its own source file and
// registers itself with a static CliCommandRegistration.
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace sintaro::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the work itself failed (compile error, failed check)
inline constexpr int kExitUsage = 2;  // usage or file error

struct CliCommand {
    QString name;
    QString summary; // one line for the program's --help
    QString usage;   // the command's --help text
    // Runs with the arguments after the command name. Messages go to `err`.
    std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> run;
    std::function<QString()> usageFn = {}; // when the help text is made at run time
};

class CliCommandRegistration {
public:
    explicit CliCommandRegistration(CliCommand command);
};

const QList<CliCommand> &registeredCommands();

// Prints "sintaro-cli <name>: <message>" and the hint to --help; returns kExitUsage.
int usageError(QTextStream &err, const QString &command, const QString &message);

// The arguments of a command of the form `NAME POSITIONAL [--option VALUE]...`.
struct CommandArguments {
    QString positional;             // empty when none was given
    QMap<QString, QString> options; // option name (with "--") to its value
};

// Parses `args`, accepting the options named in `valueOptions`, each followed
// by a value (described as `valueNames[i]` in messages). On a usage error,
// prints it and returns nullopt.
std::optional<CommandArguments> parseCommandArguments(const QStringList &args, const QString &command,
                                                      const QStringList &valueOptions,
                                                      const QStringList &valueNames, QTextStream &err);

// Prints `rows` as columns padded to their widest cell, two blanks apart;
// the last column is not padded.
void printColumns(QTextStream &out, const QList<QStringList> &rows);

// A PROJECT_DIR that must exist: false (message printed) when it is missing
// or not a folder.
bool requireProjectFolder(const CommandArguments &arguments, const QString &command, QTextStream &err,
                          int *status);

} // namespace sintaro::cli
