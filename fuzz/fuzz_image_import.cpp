// sintaro-cli import and compare on any file or device area: the image is
// read backwards; whatever it holds, the import either refuses it with a
// reason or gives a project and a report.
#include "FuzzSupport.h"

#include "image/ImageCompare.h"
#include "image/ImageImport.h"
#include "image/ImageParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    QString error;
    const std::optional<sintaro::ImportedProject> project = sintaro::importImage(bytes, &error);
    FUZZ_CHECK(project.has_value() || !error.isEmpty(), QStringLiteral("refused without a reason"));
    const std::optional<sintaro::ParsedImage> parsed = sintaro::parseImage(bytes, &error);
    if (project) {
        FUZZ_CHECK(!sintaro::importReportText(*project, QStringLiteral("x")).isEmpty(), QString());
        // An imported project gives back the very bytes it came from.
        const QByteArray again = sintaro::compileProjectDocuments(sintaro::importedProjectDocuments(*project), nullptr, &error);
        FUZZ_CHECK(parsed && again == bytes.left(parsed->length), QStringLiteral("the import does not give the image back"));
    }
    if (parsed)
        FUZZ_CHECK(sintaro::compareImageBytes(bytes, bytes).isEmpty(), QStringLiteral("an image differs from itself"));
    return 0;
}
