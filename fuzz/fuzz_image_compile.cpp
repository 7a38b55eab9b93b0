// The image compiler on fuzzed project files. The input is split at the
// line "@@" into ParGen.xml, sdo.xml and diagnosis.xml (a missing or empty
// part is a missing file). A compile either fails with a message or gives an
// image that the decoder reads without finding anything out of layout.
#include "FuzzSupport.h"

#include "image/ImageDecoder.h"
#include "image/USaveBincc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString dir = fuzzsupport::scratchDir() + QStringLiteral("/project");
    static const bool made = QDir().mkpath(dir);
    Q_UNUSED(made);
    static const QString names[3] = {QStringLiteral("ParGen.xml"), QStringLiteral("sdo.xml"),
                                     QStringLiteral("diagnosis.xml")};

    const QByteArray input = fuzzsupport::bytesOf(data, size);
    const QByteArray separator("\n@@\n");
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir + QLatin1Char('/') + names[i];
        if (from < 0) {
            fuzzsupport::removeFile(path);
            continue;
        }
        const qsizetype at = input.indexOf(separator, from);
        const QByteArray part = input.mid(from, at < 0 ? -1 : at - from);
        if (part.isEmpty())
            fuzzsupport::removeFile(path);
        else
            fuzzsupport::writeFile(path, part);
        from = at < 0 ? -1 : at + separator.size();
    }

    QString error;
    sintaro::ImageCompileInfo info;
    const int lengthBefore = sintaro::Image_Length;
    if (!sintaro::Compile_Image(dir, &error, &info)) {
        FUZZ_CHECK(!error.isEmpty(), QStringLiteral("a failed compile without a message"));
        FUZZ_CHECK(sintaro::Image_Length == lengthBefore, QStringLiteral("a failed compile changed the image"));
        return 0;
    }
    FUZZ_CHECK(sintaro::Image_Length > 0 && sintaro::Image_Length <= sintaro::kImageBufferSize,
               QString::number(sintaro::Image_Length));
    const QByteArray image(reinterpret_cast<const char *>(sintaro::Image_Buffer.data()), sintaro::Image_Length);
    const auto d = sintaro::describeImage(image, info.layout);
    FUZZ_CHECK(d.problems.isEmpty(), d.problems.join(QLatin1Char('\n')));
    return 0;
}
