#include "CommandLine.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
    return Split_Parameters(QString::fromWCharArray(GetCommandLineW())).mid(1);
#else
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(QString::fromLocal8Bit(argv[i]));
    return out;
#endif
}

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
        "             The read mode runs without a window; FILE is replaced only when the\n"
        "             read succeeded, and never through a link or over a device or pipe.\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "Exit status: 0 success, 1 the update or read failed, 2 a wrong command line.\n"
        "Without parameters the window shows its service panel, which reads a device too.\n");
}

namespace {

struct Value_Option {
    const char *name;
    QString Update_Parameters::*field;
};

const Value_Option kValueOptions[] = {
    {"--read-image", &Update_Parameters::Read_Image_File},
    {"--read-firmware", &Update_Parameters::Read_Firmware_File},
};

} // namespace

Update_Parameters Parse_Parameters(const QStringList &arguments)
{
    Update_Parameters p;
    QStringList positional;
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
        QString &field = p.*(option->field);
        if (!hasValue || value.isEmpty())
            error(QStringLiteral("%1 needs a file name").arg(QLatin1String(option->name)));
        else if (!field.isEmpty())
            error(QStringLiteral("%1 is given twice").arg(QLatin1String(option->name)));
        else
            field = value;
    }
    p.Any_Parameter = !positional.isEmpty() || p.Read_Mode();
    const auto at = [&](int i) { return i < positional.size() ? positional.at(i) : QString(); };
    p.Port = at(0);
    if (p.Read_Mode()) {
        // Nothing is written in this mode: the update's parameters have no place.
        p.Batch = true;
        if (positional.isEmpty())
            error(QStringLiteral("the read mode needs the port"));
        else if (positional.size() > 1)
            error(QStringLiteral("the read mode takes the port and nothing else (got \"%1\")").arg(positional.at(1)));
        if (!p.Read_Image_File.isEmpty() && p.Read_Image_File == p.Read_Firmware_File)
            error(QStringLiteral("--read-image and --read-firmware name the same file"));
        return p;
    }
    for (int i = 0; i < 4; ++i)
        p.Tokens[i] = Upper_Ascii(at(1 + i));
    p.Firmware_File = at(5);
    p.Image_Folder = at(6);
    p.Write_Firmware = p.Tokens[0] == QLatin1String("FW");
    p.Read_Firmware_Back = p.Tokens[1] == QLatin1String("FR") && p.Write_Firmware;
    p.Write_Image = p.Tokens[2] == QLatin1String("PW");
    p.Read_Image_Back = p.Tokens[3] == QLatin1String("PR") && p.Write_Image;
    return p;
}
