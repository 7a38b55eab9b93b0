// sintaro-cli import and compare on any file or device area: the image is
// read backwards; whatever it holds, the import either refuses it with a
// reason or gives a project and a report.
#include "FuzzSupport.h"

#include "image/ImageCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    QString error;
    const std::optional<sintaro::ImportedProject> project = sintaro::importImage(bytes, &error);
    FUZZ_CHECK(project.has_value() || !error.isEmpty(), QStringLiteral("refused without a reason"));
    if (project)
        FUZZ_CHECK(!sintaro::importReportText(*project, QStringLiteral("x")).isEmpty(), QString());
    const std::optional<sintaro::ParsedImage> parsed = sintaro::parseImage(bytes, &error);
    if (parsed)
        FUZZ_CHECK(sintaro::compareImages(*parsed, *parsed).isEmpty(), QStringLiteral("an image differs from itself"));
    return 0;
}
