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
        "Writes the firmware and the configuration image (IMAGE_FOLDER/bank.bin) into the\n"
        "converter through its boot loader on the serial port PORT (for example /dev/ttyUSB0),\n"
        "and reads each back to compare it.\n"
        "  FW         write the firmware file     FR  read it back and compare (with FW)\n"
        "  PW         write the image             PR  read it back and compare (with PW)\n"
        "  --batch    no window: each status line on standard output, the cause of a\n"
        "             failure on standard error; exit status 0 when every requested line\n"
        "             ends \"OK\"\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "Without parameters the window shows only its service panel.\n");
}

Update_Parameters Parse_Parameters(const QStringList &arguments)
{
    Update_Parameters p;
    QStringList positional;
    for (const QString &a : arguments) {
        if (a == QLatin1String("--batch"))
            p.Batch = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            p.Help = true;
        else if (a == QLatin1String("--version"))
            p.Version = true;
        else
            positional.append(a);
    }
    p.Any_Parameter = !positional.isEmpty();
    const auto at = [&](int i) { return i < positional.size() ? positional.at(i) : QString(); };
    p.Port = at(0);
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
