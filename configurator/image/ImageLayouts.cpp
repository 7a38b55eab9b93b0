/*
 * Works out a layout A image's length and diagnosis bitmap, sums a layout B parameter block for
 * its checksum, and sorts layout B's records in use into the read and the write table.
 * splitLayoutBRecords first empties the ParsedImage's two tables and its function 0 marker, so it
 * may be called again on the same image.
 */
#include "ImageLayouts.h"

namespace sintaro {

// ---------------------------------------------------------------- layout A

qsizetype LayoutAImage::size() const
{
    // For example, 2 read rules, 1 write rule and 3 IDs with parameters give 16 + 7 x 3 + 3 + 32 +
    // 33 = 105 bytes.
    return kLayoutAHeaderSize + kLayoutARuleSize * (readRules.size() + writeRules.size()) + diagnosisIds.size()
           + kLayoutABitmapSize + (parameters ? kLayoutAParameterSize : 0);
}

std::array<std::uint8_t, kLayoutABitmapSize> LayoutAImage::diagnosisBitmap() const
{
    std::array<std::uint8_t, kLayoutABitmapSize> bitmap{};
    // ID n sets bit n % 8 of byte n / 8; ID 10 sets bit 2 of byte 1. IDs are bytes, so n / 8 is at
    // most 31 and stays inside the 32-byte bitmap.
    for (std::uint8_t id : diagnosisIds)
        bitmap[id / 8] |= static_cast<std::uint8_t>(1u << (id % 8));
    return bitmap;
}

// ---------------------------------------------------------------- layout B

std::uint32_t layoutBChecksum(const char *block)
{
    std::uint32_t sum = 0;
    // The checksum field itself is left out of the sum, and unsigned overflow wraps.
    for (int i = 0; i < layoutb::kChecksum; ++i)
        sum += static_cast<std::uint8_t>(block[i]);
    return sum;
}

// ------------------------------------------------------- either layout

namespace {

bool isWriteFunction(std::uint8_t f)
{
    return f == 5 || f == 6 || f == 15 || f == 16;
}

std::uint8_t readByteCount(const LayoutBRule &r)
{
    // Functions 1 and 2 pack one bit per point: 10 points give 2 bytes. Any other function takes
    // two bytes per point, kept to one byte: 3 points give 6.
    const int bytes = (r.function == 1 || r.function == 2) ? (r.points + 7) / 8 : (2 * (r.points % 256)) % 256;
    return static_cast<std::uint8_t>(bytes);
}

} // namespace

void splitLayoutBRecords(const QList<LayoutBRule> &records, ParsedImage &image)
{
    image.bReads.clear();
    image.bWrites.clear();
    image.functionZeroChoice = false;
    image.functionZeroRecord = 0;
    bool writesBegun = false;
    for (qsizetype k = 0; k < records.size(); ++k) {
        const LayoutBRule &r = records[k];
        // The read rules come first. A record of function 0 (a type text
        // the editor does not offer) is a read rule while it can be one.
        bool read = !writesBegun && !isWriteFunction(r.function);
        // A function 0 record whose byte count or write-on-change flag does not fit a read rule is
        // taken as a write.
        if (read && r.function == 0 && (r.byteCount != readByteCount(r) || (r.flags & kLayoutBFlagWriteOnChange)))
            read = false;
        // A byte count of 0 also fits a write record, so the first function 0 record that is read
        // with count 0 could be either kind; it is noted by its 1-based number.
        if (read && r.function == 0 && r.byteCount == 0 && !image.functionZeroChoice) {
            image.functionZeroChoice = true;
            image.functionZeroRecord = int(k + 1);
        }
        if (read) {
            image.bReads.append(r);
        } else {
            // Once one record is a write, every later record is a write, even one of function 1 to
            // 4.
            writesBegun = true;
            image.bWrites.append(r);
        }
    }
}

} // namespace sintaro
