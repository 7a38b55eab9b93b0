#pragma once
// The serial updater's command line as the update dialog builds it.
#include <QString>

namespace sintaro {

// Update options of the dialog, by their index in its list.
enum UpdateOption { FirmwareAndConfiguration = 0, FirmwareOnly = 1, ConfigurationOnly = 2 };

// `s_opt` followed by the four step tokens, each a two-letter word and a
// blank: "FW "/"NO ", "FR "/"NO ", "PW "/"NO ", "PR "/"NO ".
QString Update_Options(const QString &s_opt, int option, bool readBack);

// The whole parameter text: the port's device path and a blank, the four
// tokens, the quoted firmware file `masterPath`/sim40920.sim and a blank,
// and the quoted image folder `projPath`/bin/ with its trailing separator.
// A device path holding a blank is quoted as well, and so is an empty one
// (no port chosen), which stays one empty parameter.
QString serialUpdaterParameters(const QString &portDevice, int option, bool readBack,
                                const QString &masterPath, const QString &projPath);

// Program files beside the configurator.
QString serialUpdaterProgram(const QString &progPath);
QString ethernetUpdateProgram(const QString &progPath);

} // namespace sintaro
