/*
 * Turns the program's command line into an Update_Parameters value. Program_Arguments gathers the
 * words, and on Windows it does so by splitting the whole command-line text with Split_Parameters.
 * Parse_Parameters first takes out the flags and the value options wherever they stand. It then
 * reads the remaining positional words by their place: port, four step tokens, firmware file and
 * image folder, or only the port in read mode. An error does not stop the parse; only the first
 * one is kept in Usage_Error, and the caller decides what follows.
 */
#include "CommandLine.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Walks the text once. `any` records that a word has begun even when it holds no character, so a
// pair of quotes yields an empty parameter while runs of blanks yield none. For example, the text
// a "b c" "" gives three words: a, then b c, then an empty one. An unclosed quote keeps the rest
// of the text in the last word.
QStringList Split_Parameters(const QString &text)
{
    QStringList out;
    QString current;
    bool inQuotes = false;
    bool any = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            any = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (any)
                out.append(current);
            current.clear();
            any = false;
        } else {
            current.append(c);
            any = true;
        }
    }
    // The last word has no blank after it, so it is appended here.
    if (any)
        out.append(current);
    return out;
}

QStringList Program_Arguments(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // One command-line text here: split by our own rule, in which a
    // backslash before a closing quote is plain (the image folder ends so).
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // mid(1) drops the first word, the program's own name.
    return Split_Parameters(QString::fromWCharArray(GetCommandLineW())).mid(1);
#else
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(QString::fromLocal8Bit(argv[i]));
    return out;
#endif
}

// Only a to z are shifted, by the ASCII distance. Every other character, accented letters
// included, stays as it is, so only plain ASCII spellings of the tokens can match.
QString Upper_Ascii(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString Usage_Text()
{
    return QStringLiteral(
        "Usage: Ser_40920_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE IMAGE_FOLDER/ [--batch]\n"
        "       Ser_40920_Update --read-image FILE | --read-firmware FILE  PORT\n"
        "Writes the firmware and the configuration image (IMAGE_FOLDER/bank.bin) into the\n"
        "converter through its boot loader on the serial port PORT (for example /dev/ttyUSB0),\n"
        "and reads each back to compare it.\n"
        "  FW         write the firmware file     FR  read it back and compare (with FW)\n"
        "  PW         write the image             PR  read it back and compare (with PW)\n"
        "  --batch    no window: each status line on standard output, the cause of a\n"
        "             failure on standard error; exit status 0 when every requested line\n"
        "             ends \"OK\"\n"
        "  --read-image FILE     read the device's configuration image (16 KiB, read twice\n"
        "                        and compared) into FILE; nothing is written to the device\n"
        "  --read-firmware FILE  read the device's firmware area (128 KiB) into FILE\n"
        "             The read mode, --ports and --report run without a window. FILE is\n"
        "             replaced only when the read succeeded, and never through a link or\n"
        "             over a device or pipe.\n"
        "  --ports P1,P2,...     in place of PORT: one sequence per port at the same time;\n"
        "             every line starts with its port, a summary table follows at the end;\n"
        "             with the read mode FILE names a folder (one PORT_NAME.bin per port)\n"
        "  --report FILE.json    one object per converter: port, adapter, protection word,\n"
        "             the three lines, ok, cause, started and ended\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "Exit status: 0 success, 1 the update or read failed, 2 a wrong command line.\n"
        "Without parameters the window shows its service panel, which reads a device too.\n");
}

namespace {

// An option that takes a value, with the Update_Parameters member that receives it. A null member
// marks --ports, whose text is split into a list after the loop.
struct Value_Option {
    const char *name;
    QString Update_Parameters::*field;
};

const Value_Option kValueOptions[] = {
    {"--read-image", &Update_Parameters::Read_Image_File},
    {"--read-firmware", &Update_Parameters::Read_Firmware_File},
    {"--report", &Update_Parameters::Report_File},
    {"--ports", nullptr},
};

// The part after the last slash: "/dev/ttyUSB0" gives "ttyUSB0". A name without a slash, such as
// "COM3", comes back whole.
QString portName(const QString &port)
{
    const qsizetype slash = port.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? port : port.mid(slash + 1);
}

} // namespace

// For example, folder "out" and port "/dev/ttyUSB1" give "out/ttyUSB1.bin".
QString Read_File_For_Port(const QString &folder, const QString &port)
{
    return folder + QLatin1Char('/') + portName(port) + QStringLiteral(".bin");
}

Update_Parameters Parse_Parameters(const QStringList &arguments)
{
    Update_Parameters p;
    QStringList positional;
    QString portsText;
    // Only the first message is kept, so later problems never replace the earliest one.
    const auto error = [&p](const QString &text) {
        if (p.Usage_Error.isEmpty())
            p.Usage_Error = text;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--batch")) {
            p.Batch = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            p.Help = true;
            continue;
        }
        if (a == QLatin1String("--version")) {
            p.Version = true;
            continue;
        }
        const Value_Option *option = nullptr;
        QString value;
        bool hasValue = false;
        // "--name VALUE" takes the next word, skipping it by advancing i, and "--name=VALUE" takes
        // the text after the equals sign. When "--name" is the last word, option is still set but
        // hasValue stays false, which is reported below.
        for (const Value_Option &o : kValueOptions) {
            const QLatin1String name(o.name);
            if (a == name) {
                option = &o;
                if (i + 1 < arguments.size()) {
                    value = arguments.at(++i);
                    hasValue = true;
                }
            } else if (a.startsWith(name + QLatin1Char('='))) {
                option = &o;
                value = a.mid(name.size() + 1);
                hasValue = true;
            }
            if (option)
                break;
        }
        if (!option) {
            positional.append(a);
            continue;
        }
        const QLatin1String name(option->name);
        const bool isPorts = !option->field;
        QString &field = isPorts ? portsText : p.*(option->field);
        // A second occurrence of an option is an error rather than a replacement, since its field
        // is already filled by the first.
        if (!hasValue || value.isEmpty())
            error(isPorts ? QStringLiteral("--ports needs a list of ports") : QStringLiteral("%1 needs a file name").arg(name));
        else if (!field.isEmpty())
            error(QStringLiteral("%1 is given twice").arg(name));
        else
            field = value;
    }
    // Handled after the loop because the read-mode check needs both read options already parsed.
    // Each entry is appended even after an error is recorded, so Several_Ports is true and the
    // error alone refuses the run. In read mode, two ports whose last path parts agree, such as
    // /dev/a/ttyS0 and /dev/b/ttyS0, would both write ttyS0.bin.
    if (!portsText.isEmpty()) {
        QStringList names;
        for (const QString &port : portsText.split(QLatin1Char(','))) {
            if (port.isEmpty())
                error(QStringLiteral("--ports has an empty entry"));
            else if (p.Ports.contains(port))
                error(QStringLiteral("--ports names %1 twice").arg(port));
            else if (p.Read_Mode() && names.contains(portName(port)))
                error(QStringLiteral("two ports would be read into the same file %1.bin").arg(portName(port)));
            p.Ports.append(port);
            names.append(portName(port));
        }
    }
    // False when only flags such as --batch, --help or --version were given.
    p.Any_Parameter = !positional.isEmpty() || p.Read_Mode() || p.Several_Ports();
    // With --ports, the positional parameters begin with parameter 2.
    const int first = p.Several_Ports() ? 1 : 0;
    // With --ports, at(0) maps to index -1 and so reads empty, leaving Port empty. at(1) is then
    // the first positional word: "FW NO PW NO fw.bin img/" gives at(1) "FW" and at(6) "img/".
    const auto at = [&](int i) {
        const int index = i - first;
        return index >= 0 && index < positional.size() ? positional.at(index) : QString();
    };
    p.Port = at(0);
    if (p.Read_Mode()) {
        // Nothing is written in this mode: the update's parameters have no place.
        const int expected = p.Several_Ports() ? 0 : 1;
        if (positional.size() < expected)
            error(QStringLiteral("the read mode needs the port"));
        else if (positional.size() > expected)
            error(QStringLiteral("the read mode takes the port and nothing else (got \"%1\")").arg(positional.at(expected)));
        // One name for both reads would have the second read replace the first.
        if (!p.Read_Image_File.isEmpty() && p.Read_Image_File == p.Read_Firmware_File)
            error(p.Several_Ports() ? QStringLiteral("--read-image and --read-firmware name the same folder")
                                    : QStringLiteral("--read-image and --read-firmware name the same file"));
        // Returns early, so Tokens and the four write and read-back flags keep their defaults.
        return p;
    }
    for (int i = 0; i < 4; ++i)
        p.Tokens[i] = Upper_Ascii(at(1 + i));
    p.Firmware_File = at(5);
    p.Image_Folder = at(6);
    // With --ports a seventh positional word is an error. Without --ports, words after the seventh
    // are not read.
    if (p.Several_Ports() && positional.size() > 6)
        error(QStringLiteral("with --ports, the parameters after the port are six (got \"%1\" as a seventh)")
                  .arg(positional.at(6)));
    // A token must match exactly after upper-casing; any other text, NO included, leaves the step
    // off. A read-back flag is set only together with its write, so "NO FR" reads nothing back.
    p.Write_Firmware = p.Tokens[0] == QLatin1String("FW");
    p.Read_Firmware_Back = p.Tokens[1] == QLatin1String("FR") && p.Write_Firmware;
    p.Write_Image = p.Tokens[2] == QLatin1String("PW");
    p.Read_Image_Back = p.Tokens[3] == QLatin1String("PR") && p.Write_Image;
    return p;
}
