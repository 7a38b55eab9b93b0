#pragma once
// The settings file Sintaro.xml beside the executable.
#include "state/AppState.h"

namespace sintaro {

QString settingsFilePath(const AppState &state);

// Reads the settings into `state`. A missing file gives every default; a
// file that is not well-formed gives every default and sets `error`.
// Returns false only in the latter case.
bool readSettings(AppState &state, QString *error);

// How many broken settings files are kept beside Sintaro.xml.
inline constexpr int kKeptSettingsFiles = 100;

// The name of kept copy `number` (1 to kKeptSettingsFiles): "Sintaro.xml.bad",
// "Sintaro.xml.bad2", ...
QString keptSettingsName(const AppState &state, int number);

// Moves a settings file that could not be read out of the way of the next
// save, to "Sintaro.xml.bad" (or ".bad2", ... beside an older one), so the
// remembered project, language and options are not lost. When every name
// is taken, the oldest copy (".bad") goes and the others move down one name,
// so that the newest content is kept as the last one. Returns the name it
// was kept under, or an empty text when it could not be moved.
QString keepBrokenSettings(const AppState &state);

// Whether the remembered language `name` may be loaded, by the rule of the
// remembered project: a plain name (isPlainEntryName) whose file
// "<name>.lng", when there is one, lies inside `languagePath` once links are
// resolved. An empty name passes (no such file: the default follows).
// Otherwise false, and `error` names the file and why it is refused.
bool checkRememberedLanguage(const QString &languagePath, const QString &name, QString *error);

// The settings file's content for `state`.
QByteArray settingsXml(const AppState &state);

// Writes Sintaro.xml; false with `error` set when it cannot be written.
bool Save_Setting(const AppState &state, QString *error);

} // namespace sintaro
