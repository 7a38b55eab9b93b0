// Conv_Version and the version check's verdict on any reply the server
// (or something pretending to be it) may send.
#include "FuzzSupport.h"

#include "common/TextRules.h"
#include "options/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzsupport::textOf(data, size);
    const int v = sintaro::Conv_Version(text);
    FUZZ_CHECK(v == -1 || (v >= -999 && v <= 9999), QString::number(v));
    const bool newer = sintaro::isNewerVersionReply(text, QStringLiteral("VER. 2.110"));
    FUZZ_CHECK(!newer || sintaro::Conv_Version(sintaro::trimText(text)) != -1, text);
    return 0;
}
