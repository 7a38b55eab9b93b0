#pragma once
// Reading a converter's configuration area through the serial updater's
// read mode, for the configurator's roads from a device.
#include <QString>

namespace sintaro {

// How long the configurator waits for one read of the area (it is read
// twice and compared, each read a few seconds on a slow line).
inline constexpr int kReadImageLimitMs = 120000;

// Runs `updater --batch --read-image FILE portDevice` the way the update is
// started and waits for its end. FILE lies in a temporary folder of this
// program's own, made here and removed by the caller's `folder` holder.
// Returns FILE, or an empty string with the updater's own cause (its
// standard error) in `error`.
QString readConverterImage(const QString &updater, const QString &portDevice, const QString &folder,
                           QString *error, int limitMs = kReadImageLimitMs);

} // namespace sintaro
