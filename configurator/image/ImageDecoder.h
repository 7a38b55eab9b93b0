#pragma once
// Turns a configuration image back into readable text, one field per line
// or one rule per line, so that a user can see what a device will receive
// and compare two images with an ordinary diff. The fields, their captions
// and their values come from the table of the layout's fields
// (ImageFields.h); the decoder adds the checks of the image's structure.
#include "USaveBincc.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace sintaro {

struct ImageDescription {
    ImageLayout layout = ImageLayout::A;
    QString text;        // the readable form, lines ending in '\n'
    QStringList problems; // what does not fit the layout (bad header, wrong checksum, ...)
};

// Layout B images are always 18432 bytes; everything else is read as layout A.
ImageLayout guessImageLayout(qsizetype size);

ImageDescription describeImage(const QByteArray &image, std::optional<ImageLayout> layout = std::nullopt);

} // namespace sintaro
