#pragma once
// What the configurator sets once for the whole application: its name and
// Qt's own texts (standard buttons of message boxes, the file dialog) in the
// selected language.
#include <QLocale>
#include <QString>

#include <optional>

namespace sintaro {

// Names the program. No display name is set: the platform would append it
// to every window's caption, and each caption is the window's own text.
void setUpApplication();

// The language a language file stands for, found by the language's own name
// ("Deutsch", "Italiano", "español") or its English name ("German"), without
// regard to letter case; nothing for an unknown name.
std::optional<QLocale::Language> languageOfName(const QString &languageName);

// Installs Qt's own translations for the language named `languageName`, in
// place of those of an earlier language. English, an unknown name or a
// language Qt has no translations for leave Qt's built-in English texts.
// `folder` is where Qt's translation files lie (empty: Qt's own folder).
// Returns true when translations were installed.
bool applyQtTranslations(const QString &languageName, const QString &folder = QString());

} // namespace sintaro
