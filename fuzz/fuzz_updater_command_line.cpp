// The serial updater's command line. The input is one parameter text as
// the configurator builds it; it is split by the updater's rule and by
// the configurator's (which must agree, as they meet only here), then the
// arguments are parsed.
#include "FuzzSupport.h"

#include "CommandLine.h"
#include "common/platform/ParameterText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzsupport::textOf(data, size);
    const QStringList arguments = Split_Parameters(text);
    const QStringList configuratorArguments = sintaro::splitParameterText(text);
    FUZZ_CHECK(arguments == configuratorArguments,
               QStringLiteral("updater [%1] / configurator [%2]")
                   .arg(arguments.join(QLatin1Char('|')), configuratorArguments.join(QLatin1Char('|'))));

    const Update_Parameters p = Parse_Parameters(arguments);
    // The options may stand anywhere; an option with a value takes the next
    // argument (or the text after "="); everything else is positional.
    const QStringList options = {QStringLiteral("--batch"), QStringLiteral("--help"), QStringLiteral("-h"),
                                 QStringLiteral("--version")};
    const QStringList valueOptions = {QStringLiteral("--read-image"), QStringLiteral("--read-firmware"),
                                      QStringLiteral("--report"), QStringLiteral("--ports")};
    QStringList positional;
    bool portsGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (options.contains(a))
            continue;
        bool isValueOption = false;
        for (const QString &o : valueOptions) {
            if (a == o || a.startsWith(o + QLatin1Char('='))) {
                isValueOption = true;
                if (a == o)
                    ++i;
                if (o == QLatin1String("--ports"))
                    portsGiven = true;
                break;
            }
        }
        if (!isValueOption)
            positional.append(a);
    }
    FUZZ_CHECK(p.Batch == arguments.contains(QStringLiteral("--batch")), text);
    FUZZ_CHECK(p.Help == (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))), text);
    FUZZ_CHECK(p.Version == arguments.contains(QStringLiteral("--version")), text);
    FUZZ_CHECK(p.Any_Parameter == (!positional.isEmpty() || p.Read_Mode() || p.Several_Ports()), text);
    FUZZ_CHECK(!p.Read_Firmware_Back || p.Write_Firmware, text);
    FUZZ_CHECK(!p.Read_Image_Back || p.Write_Image, text);
    FUZZ_CHECK(!p.Several_Ports() || portsGiven, text);
    if (!positional.isEmpty() && !portsGiven)
        FUZZ_CHECK(p.Port == positional.first(), text);
    return 0;
}
