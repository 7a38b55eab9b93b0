#pragma once
// The settings file Sintaro.xml beside the executable.
#include "shell/AppState.h"

namespace sintaro {

QString settingsFilePath(const AppState &state);

// Reads the settings into `state`. A missing file gives every default; a
// file that is not well-formed gives every default and sets `error`.
// Returns false only in the latter case.
bool readSettings(AppState &state, QString *error);

// Moves a settings file that could not be read out of the way of the next
// save, to "Sintaro.xml.bad" (or ".bad2", ... beside an older one), so the
// remembered project, language and options are not lost. Returns the name
// it was kept under, or an empty text when it could not be moved.
QString keepBrokenSettings(const AppState &state);

// The settings file's content for `state`.
QByteArray settingsXml(const AppState &state);

// Writes Sintaro.xml; false with `error` set when it cannot be written.
bool Save_Setting(const AppState &state, QString *error);

} // namespace sintaro
