/*
 * Reads and writes the settings XML file in the program folder: the last project name, device
 * address, language and four on/off options. readSettings always starts from setDefaults, so a
 * missing file or a missing element leaves its default in place. settingsTree writes exactly the
 * element names that readSettings looks up, so a saved state reads back unchanged.
 * keepBrokenSettings moves an unreadable file aside under numbered names before a save can
 * overwrite it. checkRememberedLanguage accepts a remembered language name only when it is plain
 * and its file, if there is one, resolves inside the language folder.
 */
#include "Settings.h"

#include "common/SafeFile.h"
#include "common/Xml.h"
#include "state/Projects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sintaro {
namespace {

const QString kDefaultIp = QStringLiteral("192.168.2.205");
const QString kDefaultLanguage = QStringLiteral("English");

// The fallback is used only when the group or the value element is absent (childText gives
// nothing); otherwise the element's text is returned as it stands.
QString groupValue(const XmlElement &root, QStringView group, QStringView value, const QString &fallback)
{
    if (const XmlElement *g = root.child(group)) {
        if (auto text = g->childText(value))
            return *text;
    }
    return fallback;
}

// Only the exact text "1" turns an option on; "0", "true", a missing element or a missing group
// all read as off, which matches the "1"/"0" that settingsTree writes.
bool flag(const XmlElement *group, QStringView name)
{
    if (!group)
        return false;
    const auto text = group->childText(name);
    return text && *text == QLatin1String("1");
}

void setDefaults(AppState &state)
{
    state.Proj_Name.clear();
    state.Proj_Path.clear();
    state.Last_IP = kDefaultIp;
    state.Lang_Name = kDefaultLanguage;
    state.En_Internet = false;
    state.En_Update_Check = false;
    state.En_Jump_Table = false;
    state.En_DblClick_AutoSize = false;
}

} // namespace

QString settingsFilePath(const AppState &state)
{
    return state.Prog_Path + QStringLiteral("/Sintaro.xml");
}

bool readSettings(AppState &state, QString *error)
{
    // Defaults go in first, so both a missing file (a success below) and a file that fails to load
    // leave `state` with every default rather than with values from an earlier read.
    setDefaults(state);
    const QString path = settingsFilePath(state);
    if (!QFileInfo::exists(path))
        return true;
    const auto doc = loadXmlFile(path, error);
    if (!doc)
        return false;
    const XmlElement &root = doc->root;
    // Only the project's name is stored; Proj_Path stays empty, as setDefaults left it.
    state.Proj_Name = groupValue(root, u"lastproj", u"projectname", QString());
    state.Last_IP = groupValue(root, u"lastipadd", u"ipaddress", kDefaultIp);
    state.Lang_Name = groupValue(root, u"lastlang", u"language", kDefaultLanguage);
    const XmlElement *internet = root.child(u"lastinternet");
    state.En_Internet = flag(internet, u"enable_internet");
    state.En_Update_Check = flag(internet, u"enable_update");
    state.En_Jump_Table = flag(internet, u"enable_jump_field_tables");
    state.En_DblClick_AutoSize = flag(internet, u"Double_Click_Auto_Size");
    return true;
}

bool checkRememberedLanguage(const QString &languagePath, const QString &name, QString *error)
{
    if (name.isEmpty())
        return true;
    const QString file = languagePath + QLatin1Char('/') + name + QStringLiteral(".lng");
    auto refuse = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(file), reason);
        return false;
    };
    // The name is checked before the file is looked at, so a refused name is reported even when
    // nothing exists at the path it would build.
    if (!isPlainEntryName(name))
        return refuse(QStringLiteral("the language name \"%1\" is not a plain file name in %2")
                          .arg(name, QDir::toNativeSeparators(languagePath)));
    const QFileInfo info(file);
    const QString resolved = info.canonicalFilePath();
    // canonicalFilePath follows every link and is empty when the target is missing, which includes
    // a link that leads nowhere.
    if (resolved.isEmpty())
        return true; // no such file: the default language follows without a word
    const QString folder = QFileInfo(languagePath).canonicalFilePath();
    // The folder is compared with a trailing "/" so that "/app/lang" does not accept a file
    // resolved to "/app/language/x.lng"; an unresolvable folder refuses every existing file. For
    // example, German.lng linking to "/etc/x" resolves outside "/app/lang/" and is refused.
    if (folder.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/')))
        return refuse(QStringLiteral("it leads to %1, outside %2")
                          .arg(QDir::toNativeSeparators(resolved), QDir::toNativeSeparators(languagePath)));
    return true;
}

QString keptSettingsName(const AppState &state, int number)
{
    const QString path = settingsFilePath(state);
    // Number 1 gives "<settings path>.bad"; any other number n gives ".bad" followed by n, so 3
    // gives ".bad3".
    return path + (number == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad%1").arg(number));
}

QString keepBrokenSettings(const AppState &state)
{
    const QString path = settingsFilePath(state);
    // A dangling link reports exists() as false, so isSymLink is tested as well, and a name held
    // by such a link also counts as taken.
    const auto taken = [](const QString &name) { return QFileInfo(name).exists() || QFileInfo(name).isSymLink(); };
    // The first free name: an older kept file is never replaced.
    for (int n = 1; n <= kKeptSettingsFiles; ++n) {
        const QString kept = keptSettingsName(state, n);
        if (!taken(kept))
            return QFile::rename(path, kept) ? kept : QString();
    }
    // Every name is taken. The names were given in turn, so the first holds
    // the oldest copy: it goes, the others move down one name, and the
    // newest content takes the last name.
    if (!QFile::remove(keptSettingsName(state, 1)))
        return QString();
    // With 100 names, ".bad" is removed, ".bad2" becomes ".bad", and so on up to ".bad100", which
    // becomes ".bad99"; the broken file then takes ".bad100". Any failed step returns an empty
    // text with the settings file still under its own name.
    for (int n = 2; n <= kKeptSettingsFiles; ++n) {
        if (!QFile::rename(keptSettingsName(state, n), keptSettingsName(state, n - 1)))
            return QString();
    }
    const QString last = keptSettingsName(state, kKeptSettingsFiles);
    return QFile::rename(path, last) ? last : QString();
}

namespace {

XmlElement settingsTree(const AppState &state)
{
    // Options are written as "1" or "0", the only two texts that flag() tells apart.
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    XmlElement root;
    root.name = QStringLiteral("Conf_Settings");
    root.addChild(QStringLiteral("lastproj")).addChild(QStringLiteral("projectname"), state.Proj_Name);
    root.addChild(QStringLiteral("lastipadd")).addChild(QStringLiteral("ipaddress"), state.Last_IP);
    root.addChild(QStringLiteral("lastlang")).addChild(QStringLiteral("language"), state.Lang_Name);
    XmlElement &internet = root.addChild(QStringLiteral("lastinternet"));
    internet.addChild(QStringLiteral("enable_internet"), bit(state.En_Internet));
    internet.addChild(QStringLiteral("enable_update"), bit(state.En_Update_Check));
    internet.addChild(QStringLiteral("enable_jump_field_tables"), bit(state.En_Jump_Table));
    internet.addChild(QStringLiteral("Double_Click_Auto_Size"), bit(state.En_DblClick_AutoSize));
    return root;
}

} // namespace

QByteArray settingsXml(const AppState &state)
{
    return serializeXml(settingsTree(state));
}

bool Save_Setting(const AppState &state, QString *error)
{
    // Through the checked XML writer: a name holding a character XML cannot
    // carry (a control character in a language file's name) is refused, and
    // the old file stays.
    return saveXmlFile(settingsFilePath(state), settingsTree(state), QString(), error);
}

} // namespace sintaro
