// Language files as the configurator reads them from LANGUAGE: any bytes,
// any encoding guess. The catalogue keeps its size and every text it
// takes is one line without the remark or pilcrow parts.
#include "FuzzSupport.h"

#include "text/LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const sintaro::TextCatalogue defaults = [] {
        sintaro::TextCatalogue c;
        c.Load_Default_Texts();
        return c;
    }();
    static const QString path = fuzzsupport::scratchDir() + QStringLiteral("/Fuzz.lng");

    fuzzsupport::writeFile(path, fuzzsupport::bytesOf(data, size));
    sintaro::TextCatalogue catalogue = defaults;
    FUZZ_CHECK(sintaro::Read_Language_File(catalogue, path), path);
    FUZZ_CHECK(catalogue.Text_Count == defaults.Text_Count && catalogue.Text_List.size() == defaults.Text_List.size(),
               QString::number(catalogue.Text_List.size()));
    for (int i = 0; i < catalogue.Text_Count; ++i) {
        const QString t = catalogue.text(i);
        FUZZ_CHECK(!t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')), t);
    }

    // What the catalogue holds must survive being written as a language
    // file and read back.
    const QString again = fuzzsupport::scratchDir() + QStringLiteral("/Again.lng");
    fuzzsupport::writeFile(again, sintaro::writeLanguageFile(catalogue));
    sintaro::TextCatalogue reread = defaults;
    FUZZ_CHECK(sintaro::Read_Language_File(reread, again), again);
    for (int i = 0; i < catalogue.Text_Count; ++i)
        FUZZ_CHECK(reread.text(i) == catalogue.text(i),
                   QStringLiteral("text %1: '%2' read back as '%3'").arg(i).arg(catalogue.text(i), reread.text(i)));
    return 0;
}
