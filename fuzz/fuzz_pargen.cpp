// ParGen.xml as the parameter dialog, the rule editor and the check read
// it, and the dialog's check on what it holds. A file that loads must
// save and load back to the same values.
#include "FuzzSupport.h"

#include "access_rules/AccessRules.h"
#include "parameters/ParGen.h"
#include "parameters/ParameterCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::scratchDir() + QStringLiteral("/ParGen.xml");
    fuzzsupport::writeFile(path, fuzzsupport::bytesOf(data, size));

    QString error;
    // The rule editor reads three of the values on its own.
    const auto editor = sintaro::readRuleEditorParameters(path, &error);
    const auto set = sintaro::loadParGen(path, &error);
    FUZZ_CHECK(editor.has_value() == set.has_value(), error);
    if (!set)
        return 0;
    for (const auto &info : sintaro::parameterTable()) {
        if (info.encoding == sintaro::Encoding::Choice) {
            const int c = set->choice(info.id);
            FUZZ_CHECK(c >= 0 && c < info.choiceCount, QString::fromLatin1(info.element));
        }
    }

    // The check the dialog runs before saving, and its message.
    static const sintaro::TextCatalogue texts = [] {
        sintaro::TextCatalogue c;
        c.Load_Default_Texts();
        return c;
    }();
    if (const auto failure = sintaro::Controllo_Dati(*set))
        FUZZ_CHECK(!failure->message(texts).isEmpty(), QString::fromLatin1(sintaro::parameterInfo(failure->field).element));

    const QString saved = fuzzsupport::scratchDir() + QStringLiteral("/ParGen-saved.xml");
    if (!sintaro::saveParGen(saved, *set, &error))
        return 0; // refused with a message
    const auto reread = sintaro::loadParGen(saved, &error);
    FUZZ_CHECK(reread.has_value(), error);
    for (const auto &info : sintaro::parameterTable())
        FUZZ_CHECK(reread->encoded(info.id) == set->encoded(info.id),
                   QStringLiteral("%1: '%2' read back as '%3'")
                       .arg(QString::fromLatin1(info.element), set->encoded(info.id), reread->encoded(info.id)));
    return 0;
}
