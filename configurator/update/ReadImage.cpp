/*
 * Runs the serial updater in its read mode to copy a converter's configuration area into
 * "area1.bin" in the given folder. It returns that file's path, or an empty text with `error` set.
 * The updater writes its own error text to a file in the same folder. When the run fails, the
 * first 4096 bytes of that file become the reported cause.
 */
#include "ReadImage.h"

#include "common/platform/StartProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sintaro {
namespace {

// Quoted so that a blank in a path cannot split it into two parameters.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString readConverterImage(const QString &updater, const QString &portDevice, const QString &folder,
                           QString *error, int limitMs)
{
    const QString file = QDir(folder).filePath(QStringLiteral("area1.bin"));
    const QString errors = QDir(folder).filePath(QStringLiteral("updater-errors.txt"));
    // Any older area1.bin is removed first, so the isFile check below can pass only for a file
    // written by this run.
    QFile::remove(file);
    // `error` is written without a null check on every failing path, so callers must pass one.
    if (!QFileInfo(updater).isExecutable()) {
        *error = QStringLiteral("The serial updater cannot be started: ") + updater;
        return {};
    }
    // A double quote would end the quoted stretch and split the path.
    if (file.contains(QLatin1Char('"')) || portDevice.contains(QLatin1Char('"'))) {
        *error = QStringLiteral("The port or the temporary folder has a double quote in its name: ") + portDevice;
        return {};
    }
    const QString parameters = QStringLiteral("--batch --read-image ") + quoted(file) + QLatin1Char(' ')
        + quoted(portDevice);
    const ProgramRun run = runProgram(updater, parameters, true, limitMs, errors);
    QFile f(errors);
    QString cause;
    if (f.open(QIODevice::ReadOnly))
        cause = QString::fromUtf8(f.read(4096)).trimmed();
    if (!run.started) {
        *error = QStringLiteral("The serial updater cannot be started: ") + updater;
        return {};
    }
    if (!run.ended) {
        *error = QStringLiteral("The serial updater did not end within %1 s").arg(limitMs / 1000);
        return {};
    }
    if (run.exitCode != 0 || !QFileInfo(file).isFile()) {
        *error = !cause.isEmpty() ? cause
                                  : QStringLiteral("The serial updater ended with status %1").arg(run.exitCode);
        return {};
    }
    return file;
}

} // namespace sintaro
