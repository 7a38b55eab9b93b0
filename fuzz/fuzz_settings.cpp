// Sintaro.xml beside the program, read at start-up. A file that reads must
// also save and read back to the same settings.
#include "FuzzSupport.h"

#include "state/Settings.h"

namespace {

bool sameSettings(const sintaro::AppState &a, const sintaro::AppState &b)
{
    return a.Proj_Name == b.Proj_Name && a.Last_IP == b.Last_IP && a.Lang_Name == b.Lang_Name
           && a.En_Internet == b.En_Internet && a.En_Update_Check == b.En_Update_Check
           && a.En_Jump_Table == b.En_Jump_Table && a.En_DblClick_AutoSize == b.En_DblClick_AutoSize;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sintaro::AppState state;
    state.Prog_Path = fuzzsupport::scratchDir();
    const QString path = sintaro::settingsFilePath(state);
    fuzzsupport::writeFile(path, fuzzsupport::bytesOf(data, size));

    QString error;
    if (!sintaro::readSettings(state, &error)) {
        FUZZ_CHECK(!error.isEmpty(), QString());
        return 0;
    }
    if (!sintaro::Save_Setting(state, &error))
        return 0; // refused with a message: the old file stays
    sintaro::AppState reread;
    reread.Prog_Path = state.Prog_Path;
    FUZZ_CHECK(sintaro::readSettings(reread, &error), error);
    FUZZ_CHECK(sameSettings(state, reread),
               QStringLiteral("project '%1' -> '%2', ip '%3' -> '%4', language '%5' -> '%6'")
                   .arg(state.Proj_Name, reread.Proj_Name, state.Last_IP, reread.Last_IP, state.Lang_Name,
                        reread.Lang_Name));
    return 0;
}
