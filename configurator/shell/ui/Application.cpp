/*
 * Sets the program's name and swaps Qt's own translations by language name. applyQtTranslations
 * first removes the translator this file installed earlier, then resolves the name through
 * languageOfName and loads the qtbase files for that language. Only a successful load is installed
 * and kept, so repeated calls leave at most one such translator installed.
 */
#include "Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace sintaro {
namespace {

// The translator installed here is owned by this static so that it outlives each call and can be
// removed by the next one.
std::unique_ptr<QTranslator> &installedTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Sintaro"));
}

std::optional<QLocale::Language> languageOfName(const QString &languageName)
{
    const QString name = languageName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        // The C locale stands for no real language, so a name such as "C" must not match it.
        if (locale.language() == QLocale::C)
            continue;
        // Many locales share one language, and each gives the same result, so the first match is
        // enough.
        if (locale.nativeLanguageName().compare(name, Qt::CaseInsensitive) == 0
            || QLocale::languageToString(locale.language()).compare(name, Qt::CaseInsensitive) == 0)
            return locale.language();
    }
    return std::nullopt;
}

bool applyQtTranslations(const QString &languageName, const QString &folder)
{
    std::unique_ptr<QTranslator> &current = installedTranslator();
    // The old translator is removed before the name is checked. Switching from "Deutsch" to
    // "English" therefore drops the German texts and returns false.
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const std::optional<QLocale::Language> language = languageOfName(languageName);
    if (!language || *language == QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qtbase_<language>" holds the texts of the standard buttons and dialogs.
    if (!translator->load(QLocale(*language), QStringLiteral("qtbase"), QStringLiteral("_"), from))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

} // namespace sintaro
