// sdo.xml as the rule editor and the check read it, and the rule check. Tables keep their
// size; a file that loads must save and load back to the same rules.
#include "FuzzSupport.h"

#include "access_rules/AccessRules.h"
#include "access_rules/RuleCheck.h"
#include "text/TextCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::scratchDir() + QStringLiteral("/sdo.xml");
    fuzzsupport::writeFile(path, fuzzsupport::bytesOf(data, size));

    QString error;
    sintaro::AccessRuleTables tables = sintaro::emptyAccessRuleTables();
    if (!sintaro::loadSdoFile(path, tables, &error)) {
        FUZZ_CHECK(!error.isEmpty(), QString());
        FUZZ_CHECK(tables == sintaro::emptyAccessRuleTables(), QStringLiteral("tables changed by a refused file"));
        return 0;
    }
    FUZZ_CHECK(tables.read.size() == sintaro::kRulesPerTable && tables.write.size() == sintaro::kRulesPerTable,
               QString::number(tables.read.size()));

    // The rule check the editor runs before saving, for either hardware;
    // the PROFIBUS sizes come from the input so that every limit is met.
    static const sintaro::TextCatalogue texts = [] {
        sintaro::TextCatalogue c;
        c.Load_Default_Texts();
        return c;
    }();
    sintaro::RuleEditorParameters parameters;
    parameters.Hardware_Type = size % 2;
    parameters.NByte_IN = size > 0 ? data[0] : 244;
    parameters.NByte_OUT = size > 1 ? data[size - 1] : 244;
    if (const auto message = sintaro::Controllo_dati(tables, parameters, texts))
        FUZZ_CHECK(!message->isEmpty(), QString());

    const QString saved = fuzzsupport::scratchDir() + QStringLiteral("/sdo-saved.xml");
    if (!sintaro::saveSdoFile(saved, tables, &error))
        return 0; // refused with a message
    sintaro::AccessRuleTables reread = sintaro::emptyAccessRuleTables();
    FUZZ_CHECK(sintaro::loadSdoFile(saved, reread, &error), error);
    // Only the content up to the first row without a Slave ID is saved.
    for (auto kind : {sintaro::RuleTableKind::Read, sintaro::RuleTableKind::Write}) {
        const auto &before = tables.table(kind);
        const auto &after = reread.table(kind);
        const int rows = sintaro::tableContentLength(before);
        FUZZ_CHECK(sintaro::tableContentLength(after) == rows, QString::number(rows));
        for (int i = 0; i < rows; ++i)
            for (auto f : sintaro::tableFields(kind))
                FUZZ_CHECK(before[i].field(f) == after[i].field(f),
                           QStringLiteral("row %1 %2: '%3' read back as '%4'")
                               .arg(i + 1)
                               .arg(sintaro::attributeName(f), before[i].field(f), after[i].field(f)));
    }
    return 0;
}
