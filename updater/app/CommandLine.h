#pragma once
// The updater's seven positional parameters, plus the --batch option.
#include <QString>
#include <QStringList>

inline constexpr char Updater_Version[] = "1.101";
// The error of the third start-up case: parameters, but nothing to write.
inline constexpr char No_Update_Text[] = "Error!!! No update must do into device.";

struct Update_Parameters {
    bool Any_Parameter = false; // false: the window shows only the service panel
    bool Batch = false;         // --batch: no window; the exit status tells the result
    bool Help = false;          // --help: usage on standard output, nothing else
    bool Version = false;       // --version: likewise the version
    QString Port;               // 1
    QString Tokens[4];          // 2 to 5, upper-cased
    QString Firmware_File;      // 6
    QString Image_Folder;       // 7, expected to end with a separator
    bool Write_Firmware = false;
    bool Read_Firmware_Back = false;
    bool Write_Image = false;
    bool Read_Image_Back = false;

    // Read mode: the device's areas are read into these files; nothing is
    // written to the device.
    QString Read_Firmware_File; // --read-firmware FILE
    QString Read_Image_File;    // --read-image FILE

    // Several converters in one run: --ports P1,P2,... in place of
    // parameter 1; the read mode's FILE then names a folder.
    QStringList Ports;
    // --report FILE.json: one object per converter.
    QString Report_File;

    // Set when the command line cannot be run as it is, with the reason.
    QString Usage_Error;

    QString Image_File() const { return Image_Folder + QStringLiteral("bank.bin"); }
    bool Read_Mode() const { return !Read_Firmware_File.isEmpty() || !Read_Image_File.isEmpty(); }
    bool Several_Ports() const { return !Ports.isEmpty(); }
    // Several converters, a report and the read mode are for scripts: they
    // run without a window, as --batch does.
    bool Windowless() const { return Batch || Read_Mode() || Several_Ports() || !Report_File.isEmpty(); }
};

// The file that a read of several ports writes for `port` into `folder`:
// the port's own name (the last part of its path) with ".bin".
QString Read_File_For_Port(const QString &folder, const QString &port);

// Splits a parameter text: blanks separate, double quotes group and are
// dropped, a backslash is an ordinary character.
QStringList Split_Parameters(const QString &text);

// The program's parameters, without its name: on Windows split from the one
// command-line text by Split_Parameters, elsewhere as the caller split them.
QStringList Program_Arguments(int argc, char **argv);

// Upper-casing of the step tokens folds only a to z.
QString Upper_Ascii(const QString &text);

// What --help prints.
QString Usage_Text();

// `arguments` without the program name. "--batch", "--help", "--version" and
// the options with a value ("--read-image FILE" or "--read-image=FILE", ...)
// are taken out wherever they stand; missing positional parameters read as
// empty texts.
Update_Parameters Parse_Parameters(const QStringList &arguments);
