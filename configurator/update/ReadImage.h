#pragma once
// Reading a converter's configuration area through the serial updater's
// read mode, for the configurator's roads from a device: the window that
// runs it is TFReadConverter (UReadConverter.h).

namespace sintaro {

// How long the configurator waits for one read of the area (it is read
// twice and compared, each read a few seconds on a slow line).
inline constexpr int kReadImageLimitMs = 120000;

} // namespace sintaro
