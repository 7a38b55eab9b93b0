#include "ImageLayouts.h"

#include "ImageFields.h"

namespace sintaro {

// ---------------------------------------------------------------- layout A

qsizetype LayoutAImage::size() const
{
    return kLayoutAHeaderSize + kLayoutARuleSize * (readRules.size() + writeRules.size()) + diagnosisIds.size()
           + kLayoutABitmapSize + (parameters ? kLayoutAParameterSize : 0);
}

std::array<std::uint8_t, kLayoutABitmapSize> LayoutAImage::diagnosisBitmap() const
{
    std::array<std::uint8_t, kLayoutABitmapSize> bitmap{};
    for (std::uint8_t id : diagnosisIds)
        bitmap[id / 8] |= static_cast<std::uint8_t>(1u << (id % 8));
    return bitmap;
}

// The table of fields (ImageFields.h) is the one description of both
// layouts: the image is written through it.
QByteArray LayoutAImage::serialize() const
{
    return writeImage(imageShape(*this));
}

// ---------------------------------------------------------------- layout B

std::uint32_t layoutBChecksum(const char *block)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < layoutb::kChecksum; ++i)
        sum += static_cast<std::uint8_t>(block[i]);
    return sum;
}

QByteArray LayoutBImage::serializeParameterBlock() const
{
    return serialize().mid(kLayoutBRuleTableSize);
}

QByteArray LayoutBImage::serialize() const
{
    return writeImage(imageShape(*this));
}

} // namespace sintaro
