#pragma once
// Reading a configuration image into its parts: its size, header and
// counts say which layout it is and how many rules and IDs it holds; the
// table of fields (ImageFields.h) reads their values.
#include "ImageLayouts.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>

namespace sintaro {

// A device's configuration area 1 of the serial update: a layout A image
// followed by whatever earlier writes left there.
inline constexpr int kDeviceAreaBytes = kLayoutAConfigurationAreaBytes;

// No image of either layout, nor a device's area, is larger: a bigger file
// is refused before anything is read or compared in it.
inline constexpr int kLargestImageBytes = std::max(kLayoutBImageSize, kDeviceAreaBytes);

// The message for data larger than kLargestImageBytes; nullopt for data
// that may be an image.
std::optional<QString> oversizedImageMessage(qsizetype size);

// True for data that holds no configuration at all: empty, or every byte
// 0x00 or 0xFF (an erased area).
bool holdsNoConfiguration(const QByteArray &data);

// Reads the structure of `data`: 18432 bytes are layout B; anything else
// layout A, a 16384-byte block being a device's area (its bytes after the
// image's end are ignored). nullopt with `error` when the header, counts or
// length leave no structure to read. Whether every byte is one a project
// gives is for the table of fields (ImageFields.h) to say.
std::optional<ParsedImage> parseImage(const QByteArray &data, QString *error);
// The same in the layout given, for a reader that must lay out any data:
// an erased area is laid out too.
std::optional<ParsedImage> parseImageAs(const QByteArray &data, ImageLayout layout, QString *error);

} // namespace sintaro
