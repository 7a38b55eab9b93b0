/*
 * Checks raw bytes and turns them into a ParsedImage. parseImage refuses empty data, oversized
 * data and data of one repeated 0x00 or 0xFF, then chooses layout B by the exact size of 18432
 * bytes and layout A for any other size; parseImageAs imposes a layout instead. Each layout parser
 * checks only the header and the counts, sizes the ParsedImage's lists, and only then calls
 * readHeldFields on the data and image. Every refusal puts its reason into `error` when one is
 * given and returns nullopt.
 */
#include "ImageParse.h"

#include "ImageFields.h"

#include <algorithm>
#include <utility>

namespace sintaro {

namespace {

bool allBytes(const QByteArray &d, char value)
{
    return std::all_of(d.cbegin(), d.cend(), [value](char c) { return c == value; });
}

// The message is returned as well, but the callers here only use `error`.
QString refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return message;
}

// ----------------------------------------------------------------- layout A

std::optional<ParsedImage> parseLayoutA(const QByteArray &d, QString *error)
{
    const ImageByteReader bytes(d);
    // Data of exactly kDeviceAreaBytes are taken as a whole memory area, where bytes may follow
    // the image: a parameter section is then always expected and trailing bytes are not refused.
    const bool deviceArea = d.size() == kDeviceAreaBytes;
    // 48 bytes is the smallest image: a header and a bitmap, with no rules, no IDs and no
    // parameters.
    if (d.size() < kLayoutAHeaderSize + kLayoutABitmapSize) {
        refuse(error, QStringLiteral("the image is cut short: %1 bytes, fewer than the %2 of a header and a "
                                     "diagnosis bitmap")
                          .arg(d.size())
                          .arg(kLayoutAHeaderSize + kLayoutABitmapSize));
        return std::nullopt;
    }
    const std::uint32_t readAt = bytes.u32(0);
    const std::uint32_t idsAt = bytes.u32(4);
    const std::uint32_t bitmapAt = bytes.u32(8);
    const std::uint32_t parametersAt = bytes.u32(12);
    if (readAt != std::uint32_t(kLayoutAHeaderSize)) {
        refuse(error, QStringLiteral("the header gives the read rules at offset %1, not at 16").arg(readAt));
        return std::nullopt;
    }
    // Checking idsAt < 16 first keeps the unsigned subtraction from wrapping. idsAt 37 leaves 21
    // bytes, so 3 rules.
    if (idsAt < 16 || (idsAt - 16) % kLayoutARuleSize != 0 || idsAt > std::uint32_t(d.size())) {
        refuse(error, QStringLiteral("the header gives the diagnosis ID list at offset %1, which does not follow "
                                     "whole 7-byte rules within the %2 bytes")
                          .arg(idsAt)
                          .arg(d.size()));
        return std::nullopt;
    }
    // The ID count is kept in a single byte of the parameter section, so at most 255 IDs fit.
    if (bitmapAt < idsAt || bitmapAt - idsAt > 255) {
        refuse(error, QStringLiteral("the header gives the diagnosis bitmap at offset %1 after the ID list at "
                                     "offset %2: that is not 0 to 255 IDs")
                          .arg(bitmapAt)
                          .arg(idsAt));
        return std::nullopt;
    }
    if (parametersAt != bitmapAt + kLayoutABitmapSize) {
        refuse(error, QStringLiteral("the header gives the parameter section at offset %1, not 32 bytes after the "
                                     "diagnosis bitmap at offset %2")
                          .arg(parametersAt)
                          .arg(bitmapAt));
        return std::nullopt;
    }
    ParsedImage image;
    image.layout = ImageLayout::A;
    const int rules = int((idsAt - 16) / kLayoutARuleSize);
    const int ids = int(bitmapAt - idsAt);
    int reads = rules;
    // The parameter section counts as absent only when the data end exactly where it would begin
    // and they are not a whole device area.
    const bool hasParameters = !(d.size() == qsizetype(parametersAt) && !deviceArea);
    if (hasParameters) {
        const qsizetype needed = qsizetype(parametersAt) + kLayoutAParameterSize;
        if (needed > d.size()) {
            refuse(error, QStringLiteral("the image is cut short: its header asks for %1 bytes, the data hold %2")
                              .arg(needed)
                              .arg(d.size()));
            return std::nullopt;
        }
        const qsizetype p = parametersAt;
        // Only these counts tell where the read rules end and the write rules begin.
        reads = int(bytes.u16(p + 12));
        const int writes = int(bytes.u16(p + 14));
        const int countedIds = int(bytes.u8(p + 21));
        // With room for 3 rules, counts of 2 and 1 pass; counts of 2 and 2 are refused.
        if (reads + writes != rules) {
            refuse(error, QStringLiteral("the parameter section counts %1 read and %2 write rules, but the header "
                                         "leaves room for %3 rules (diagnosis ID list at offset %4)")
                              .arg(reads)
                              .arg(writes)
                              .arg(rules)
                              .arg(idsAt));
            return std::nullopt;
        }
        if (countedIds != ids) {
            refuse(error, QStringLiteral("the parameter section counts %1 diagnosis IDs, but the header leaves "
                                         "room for %2 (offsets %3 and %4)")
                              .arg(countedIds)
                              .arg(ids)
                              .arg(idsAt)
                              .arg(bitmapAt));
            return std::nullopt;
        }
        // A 105-byte image stored in a 110-byte file is refused here, unless the file is a whole
        // device area.
        if (!deviceArea && d.size() != needed) {
            refuse(error, QStringLiteral("the file holds %1 bytes, but the image it starts with is %2 bytes long")
                              .arg(d.size())
                              .arg(needed));
            return std::nullopt;
        }
        image.a.parameters = LayoutAParameters{};
        image.length = int(needed);
    } else {
        // Without the parameter section nothing says where the read rules end.
        if (rules > 0) {
            refuse(error, QStringLiteral("the image has no parameter section, so its %1 rules cannot be told apart "
                                         "into read and write rules")
                              .arg(rules));
            return std::nullopt;
        }
        // No rules are possible here, so the image is the header, the IDs and the bitmap.
        image.length = int(parametersAt);
    }
    // readHeldFields is only called after these sizes are set; the write table takes whatever the
    // read count leaves.
    image.a.readRules.resize(reads);
    image.a.writeRules.resize(rules - reads);
    image.a.diagnosisIds.resize(ids);
    readHeldFields(d, image);
    return image;
}

// ----------------------------------------------------------------- layout B

std::optional<ParsedImage> parseLayoutB(const QByteArray &d, QString *error)
{
    const ImageByteReader bytes(d);
    using namespace layoutb;
    // The parameter block starts after the 16384-byte rule table. The caller passes only
    // 18432-byte data, so this offset is within the data.
    const qsizetype base = kLayoutBRuleTableSize;
    const std::uint32_t used = bytes.u32(base + kRulesInUse);
    if (used > std::uint32_t(kLayoutBRuleCount)) {
        refuse(error, QStringLiteral("the parameter block counts %1 rules; the rule table holds at most %2")
                          .arg(used)
                          .arg(kLayoutBRuleCount));
        return std::nullopt;
    }
    ParsedImage image;
    image.layout = ImageLayout::B;
    image.length = kLayoutBImageSize;
    // Every record in use read alike, then split into the two tables.
    image.bReads.resize(used);
    readHeldFields(d, image);
    // splitLayoutBRecords takes the records by const reference and clears image.bReads, so the
    // list is moved out first rather than handed over while it is also being emptied.
    splitLayoutBRecords(std::exchange(image.bReads, {}), image);
    return image;
}

} // namespace

bool holdsNoConfiguration(const QByteArray &data)
{
    // Empty data count as holding no configuration.
    return data.isEmpty() || allBytes(data, '\xFF') || allBytes(data, '\0');
}

std::optional<QString> oversizedImageMessage(qsizetype size)
{
    if (size <= kLargestImageBytes)
        return std::nullopt;
    return QStringLiteral("not a configuration image: %1 bytes, more than the %2 bytes of the largest image")
        .arg(size)
        .arg(kLargestImageBytes);
}

std::optional<ParsedImage> parseImage(const QByteArray &data, QString *error)
{
    if (data.isEmpty()) {
        refuse(error, QStringLiteral("the image is empty"));
        return std::nullopt;
    }
    if (const std::optional<QString> oversized = oversizedImageMessage(data.size())) {
        refuse(error, *oversized);
        return std::nullopt;
    }
    // The empty case is already refused, so data[0] exists; every byte is equal, so the first one
    // tells which.
    if (holdsNoConfiguration(data)) {
        refuse(error, QStringLiteral("the data holds no configuration (every byte is 0x%1)")
                          .arg(data[0] == '\0' ? QStringLiteral("00") : QStringLiteral("FF")));
        return std::nullopt;
    }
    // Any 18432-byte data are parsed as layout B; reading them as layout A takes parseImageAs.
    if (data.size() == kLayoutBImageSize)
        return parseLayoutB(data, error);
    return parseLayoutA(data, error);
}

std::optional<ParsedImage> parseImageAs(const QByteArray &data, ImageLayout layout, QString *error)
{
    // Forcing layout A skips the empty, oversized and no-configuration checks; parseLayoutA still
    // refuses data under 48 bytes.
    if (layout == ImageLayout::A)
        return parseLayoutA(data, error);
    // parseLayoutB reads its offsets without asking `has`, so the size must be exact before it is
    // called.
    if (data.size() != kLayoutBImageSize) {
        refuse(error, QStringLiteral("the image is %1 bytes; layout B is always %2").arg(data.size()).arg(kLayoutBImageSize));
        return std::nullopt;
    }
    return parseLayoutB(data, error);
}

} // namespace sintaro
