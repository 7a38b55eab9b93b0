// A rule list (CSV) as sintaro-cli rules import and the rule editor's
// Import... read it. A list that is refused leaves the tables as they were
// and says why; one that is taken holds only rules that pass the check, and
// its tables go out as a list and come back to the same sdo.xml.
#include "FuzzSupport.h"

#include "access_rules/RuleCheck.h"
#include "access_rules/RuleList.h"
#include "text/TextCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const sintaro::TextCatalogue texts = [] {
        sintaro::TextCatalogue c;
        c.Load_Default_Texts();
        return c;
    }();
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    // Hardware, area sizes, mode and address base from the input, so that
    // every branch is reached.
    sintaro::RuleEditorParameters parameters;
    parameters.Hardware_Type = size % 2;
    parameters.NByte_IN = size > 0 ? data[0] : 244;
    parameters.NByte_OUT = size > 1 ? data[size - 1] : 244;
    sintaro::RuleListImportOptions options;
    options.mode = size % 3 == 0 ? sintaro::ImportMode::Replace : sintaro::ImportMode::Append;
    options.addressBase = size % 5 == 0 ? 1 : 0;
    options.checkExistingRules = true;

    sintaro::AccessRuleTables existing = sintaro::emptyAccessRuleTables();
    existing.read[0].Slave_ID = QStringLiteral("1");
    existing.read[0].Enable = QStringLiteral("N");

    const sintaro::RuleListImport result = sintaro::importRuleList(bytes, existing, parameters, options, texts);
    if (!result.ok()) {
        FUZZ_CHECK(result.tables == existing, QStringLiteral("tables changed by a refused list"));
        FUZZ_CHECK(result.readAdded == 0 && result.writeAdded == 0, QString());
        for (const QString &e : result.errors)
            FUZZ_CHECK(!e.isEmpty(), QString());
        return 0;
    }
    FUZZ_CHECK(result.readAdded + result.writeAdded > 0, QStringLiteral("an import that added nothing"));
    FUZZ_CHECK(!sintaro::Controllo_dati(result.tables, parameters, texts), QStringLiteral("a rule that fails the check"));

    // Out as a list and back in place of both tables: the same file.
    sintaro::RuleListImportOptions replace;
    replace.mode = sintaro::ImportMode::Replace;
    replace.checkExistingRules = true;
    for (QChar separator : {QChar(u';'), QChar(u',')}) {
        const auto again = sintaro::importRuleList(sintaro::ruleListBytes(result.tables, separator),
                                                   sintaro::emptyAccessRuleTables(), parameters, replace, texts);
        FUZZ_CHECK(again.ok(), again.errors.join(QLatin1Char('\n')));
        FUZZ_CHECK(sintaro::sdoFileBytes(again.tables) == sintaro::sdoFileBytes(result.tables),
                   QStringLiteral("the list did not come back whole"));
    }
    return 0;
}
