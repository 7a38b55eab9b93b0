// The common XML reader on any bytes: it must answer with a tree or an
// error naming line and column, never crash, and keep within its limits.
#include "FuzzSupport.h"

#include "common/Xml.h"

namespace {

int depthOf(const sintaro::XmlElement &e)
{
    int deepest = 0;
    for (const auto &c : e.children)
        deepest = qMax(deepest, depthOf(c));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const auto doc = sintaro::parseXml(fuzzsupport::bytesOf(data, size), &error);
    if (doc) {
        FUZZ_CHECK(depthOf(doc->root) <= sintaro::kMaxXmlDepth, QString::number(depthOf(doc->root)));
    } else {
        FUZZ_CHECK(error.startsWith(QLatin1String("line ")), error);
    }
    return 0;
}
