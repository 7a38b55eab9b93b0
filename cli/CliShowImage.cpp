// sintaro-cli show-image: a configuration image as readable text.
#include "CliCommand.h"

#include "common/SafeFile.h"
#include "image/ImageDecoder.h"

namespace sintaro::cli {
namespace {

// Far beyond any image; keeps a wrong file name from reading a huge file.
constexpr qint64 kMaxImageFileBytes = 1024 * 1024;

// Parses its arguments by hand rather than with the shared parser: one FILE and an optional
// --layout, in any order. A second file name, or any other word that begins with '-', is a usage
// error.
int runShowImage(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("show-image");
    QString file;
    std::optional<ImageLayout> layout;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--layout")) {
            if (i + 1 >= args.size())
                return usageError(err, name, QStringLiteral("--layout needs A or B"));
            // The value is upper-cased before the test, so "--layout b" picks B. The error message
            // quotes args[i], which after the increment is the value as typed.
            const QString value = args[++i].toUpper();
            if (value == QLatin1String("A"))
                layout = ImageLayout::A;
            else if (value == QLatin1String("B"))
                layout = ImageLayout::B;
            else
                return usageError(err, name, QStringLiteral("--layout needs A or B, not '%1'").arg(args[i]));
        } else if (args[i].startsWith(QLatin1Char('-')) || !file.isEmpty()) {
            return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(args[i]));
        } else {
            file = args[i];
        }
    }
    // Without --layout, layout stays empty and describeImage gets no layout; the help text
    // describes the choice by file size.
    if (file.isEmpty())
        return usageError(err, name, QStringLiteral("missing FILE"));
    QString error;
    // A read that fails ends with the usage-or-file status and readRegularFile's own message.
    const std::optional<QByteArray> bytes = readRegularFile(file, kMaxImageFileBytes, &error);
    if (!bytes) {
        err << "sintaro-cli show-image: " << error << "\n";
        return kExitUsage;
    }
    const ImageDescription d = describeImage(*bytes, layout);
    out << d.text;
    // The text is printed whether or not problems were found, so a failing image still shows its
    // full listing. The status only tells whether the problem list is empty.
    return d.problems.isEmpty() ? kExitOk : kExitFailed;
}

// The command's name, one-line summary, help text and runner; the lambda only forwards to
// runShowImage.
const CliCommandRegistration registration({
    QStringLiteral("show-image"),
    QStringLiteral("show a configuration image (bank.bin) as readable text"),
    QStringLiteral("Usage: sintaro-cli show-image FILE [--layout A|B]\n\n"
                   "Decodes a configuration image: the header, every rule record with its\n"
                   "fields named, the diagnosis list and every parameter by name; a layout B\n"
                   "checksum is verified. Two images can be compared with an ordinary diff of\n"
                   "this output. Without --layout, an 18432-byte file is read as layout B and\n"
                   "any other as layout A.\n\n"
                   "Exit status: 0 the image fits its layout, 1 it does not (the problems are\n"
                   "listed at the end), 2 a usage or file error.\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runShowImage(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
