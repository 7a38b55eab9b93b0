// Split_IP_Address on any text typed into an address field: true only for
// four parts that are whole numbers from 0 to 255.
#include "FuzzSupport.h"

#include "common/TextRules.h"
#include "common/platform/IpAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzsupport::textOf(data, size);
    QStringList parts = {QStringLiteral("left over")};
    const bool ok = sintaro::Split_IP_Address(text, parts);
    FUZZ_CHECK(parts.isEmpty() || parts.size() == 4, QString::number(parts.size()));
    if (ok) {
        FUZZ_CHECK(parts.size() == 4, text);
        for (const QString &part : parts) {
            const auto value = sintaro::parseWholeNumber(part);
            FUZZ_CHECK(value && *value >= 0 && *value <= 255, part);
        }
    }
    return 0;
}
