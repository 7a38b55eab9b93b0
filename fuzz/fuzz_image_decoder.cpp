// sintaro-cli show-image on any file. The first byte picks the layout as
// --layout would (nothing, A or B); the rest is the image.
#include "FuzzSupport.h"

#include "image/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::optional<sintaro::ImageLayout> layout;
    if (data[0] % 3 == 1)
        layout = sintaro::ImageLayout::A;
    else if (data[0] % 3 == 2)
        layout = sintaro::ImageLayout::B;
    const auto d = sintaro::describeImage(fuzzsupport::bytesOf(data + 1, size - 1), layout);
    FUZZ_CHECK(d.text.isEmpty() || d.text.endsWith(QLatin1Char('\n')), d.text.right(80));
    return 0;
}
