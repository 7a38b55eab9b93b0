/*
 * Defines, for each of four save kinds, two distinct contents, version 0 and version 1. For each
 * kind it also gives the file that kind saves inside a folder, the exact bytes each version
 * produces, and a save through the product's own save function. A file found on disk can therefore
 * be compared with the bytes of both versions. The strings 'pargen', 'sdo' and 'diagnosis' are
 * matched exactly, and any other kind is treated as settings.
 */
#pragma once
// The two contents a save loop alternates between, shared by the loop
// program and the test that kills it.
#include "access_rules/AccessRules.h"
#include "diagnosis/DiagnosisList.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "state/Settings.h"

#include <QDir>
#include <QStringList>

namespace faults {

// Only two values differ between the versions: Ser_TO is 100 or 101, and Profi_ID is 3 or 4.
inline sintaro::ParameterSet parGenVersion(int version)
{
    sintaro::ParameterSet set;
    set.setNumber(sintaro::Param::Ser_TO, QString::number(100 + version));
    set.setNumber(sintaro::Param::Profi_ID, QString::number(3 + version));
    return set;
}

// Full tables: the largest file a project has, so a kill often lands in a write.
inline sintaro::AccessRuleTables sdoVersion(int version)
{
    sintaro::AccessRuleTables tables = sintaro::emptyAccessRuleTables();
    for (sintaro::RuleTableKind kind : {sintaro::RuleTableKind::Read, sintaro::RuleTableKind::Write}) {
        sintaro::RuleTable &table = tables.table(kind);
        for (int i = 0; i < sintaro::kRulesPerTable; ++i) {
            sintaro::Access_Rule &r = table[i];
            // The modulo keeps IDs in 1..247: for version 1 and i = 246, (246 + 1) % 247 = 0 gives
            // ID 1. The version also shifts Address_Mod and the mnemonic, so every row differs
            // between the two versions.
            r.Slave_ID = QString::number(1 + (i + version) % 247);
            r.Type = QStringLiteral("3");
            r.Address_Mod = QString::number(1000 + i * 2 + version);
            r.NPoint = QStringLiteral("2");
            r.PollTime = QStringLiteral("100");
            r.MaxError = QStringLiteral("3");
            r.Address_Profi = QString::number(i * 2);
            r.Mnemonic = QStringLiteral("Version %1 rule %2 with a long mnemonic text").arg(version).arg(i);
        }
    }
    return tables;
}

inline QStringList diagnosisVersion(int version)
{
    QStringList entries;
    for (int i = 0; i < sintaro::kDiagnosisEntryCount; ++i)
        entries << QString::number(1 + (i * 3 + version) % 247);
    return entries;
}

// Version 1 changes the project name, adds 1 to the last IP's final number and turns the
// jump-table flag on.
inline sintaro::AppState settingsVersion(const QString &programPath, int version)
{
    sintaro::AppState state;
    state.setProgramPath(programPath);
    state.Proj_Name = QStringLiteral("Project %1").arg(version);
    state.Last_IP = QStringLiteral("192.168.0.%1").arg(10 + version);
    state.En_Jump_Table = version == 1;
    return state;
}

// The file a kind of save writes inside `folder`.
inline QString savedFile(const QString &kind, const QString &folder)
{
    if (kind == QLatin1String("pargen"))
        return QDir(folder).filePath(sintaro::parGenFileName());
    if (kind == QLatin1String("sdo"))
        return QDir(folder).filePath(QStringLiteral("sdo.xml"));
    if (kind == QLatin1String("diagnosis"))
        return QDir(folder).filePath(sintaro::diagnosisFileName());
    // Any kind not matched above is taken as settings, whose path comes from a state built with
    // folder as its program path.
    return sintaro::settingsFilePath(settingsVersion(folder, 0));
}

// The bytes of `version` as the save writes them.
inline QByteArray versionBytes(const QString &kind, const QString &folder, int version)
{
    if (kind == QLatin1String("pargen"))
        return sintaro::parGenFileBytes(parGenVersion(version));
    if (kind == QLatin1String("sdo"))
        return sintaro::sdoFileBytes(sdoVersion(version));
    if (kind == QLatin1String("diagnosis"))
        return sintaro::diagnosisXml(diagnosisVersion(version));
    return sintaro::settingsXml(settingsVersion(folder, version));
}

// Saves `version` the way the dialogs and the main window do.
inline bool saveVersion(const QString &kind, const QString &folder, int version, QString *error)
{
    const QString file = savedFile(kind, folder);
    if (kind == QLatin1String("pargen"))
        return sintaro::saveParGen(file, parGenVersion(version), error);
    if (kind == QLatin1String("sdo"))
        return sintaro::saveSdoFile(file, sdoVersion(version), error);
    if (kind == QLatin1String("diagnosis"))
        return sintaro::saveDiagnosisFile(file, diagnosisVersion(version), error);
    return sintaro::Save_Setting(settingsVersion(folder, version), error);
}

} // namespace faults
