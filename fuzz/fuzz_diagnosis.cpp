// diagnosis.xml as the diagnosis dialog and the check read it. At most 64
// entries; a list that loads must save and load back the same.
#include "FuzzSupport.h"

#include "diagnosis/DiagnosisList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::scratchDir() + QStringLiteral("/diagnosis.xml");
    fuzzsupport::writeFile(path, fuzzsupport::bytesOf(data, size));

    QString error;
    const auto entries = sintaro::loadDiagnosisFile(path, &error);
    if (!entries) {
        FUZZ_CHECK(!error.isEmpty(), QString());
        return 0;
    }
    FUZZ_CHECK(entries->size() <= sintaro::kDiagnosisEntryCount, QString::number(entries->size()));
    const int invalid = sintaro::firstInvalidDiagnosisRow(*entries);
    FUZZ_CHECK(invalid >= 0 && invalid <= sintaro::kDiagnosisEntryCount, QString::number(invalid));

    const QString saved = fuzzsupport::scratchDir() + QStringLiteral("/diagnosis-saved.xml");
    if (!sintaro::saveDiagnosisFile(saved, *entries, &error))
        return 0; // refused with a message
    const auto reread = sintaro::loadDiagnosisFile(saved, &error);
    FUZZ_CHECK(reread.has_value(), error);
    FUZZ_CHECK(*reread == sintaro::usedDiagnosisEntries(*entries),
               QStringLiteral("%1 entries read back as %2").arg(entries->size()).arg(reread->size()));
    return 0;
}
