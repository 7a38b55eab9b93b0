#pragma once
// The configurator's run-time state: made at start-up, read directly by
// every dialog, alive for the whole run.
#include "common/BuildSettings.h"
#include "text/TextCatalogue.h"

#include <QString>
#include <QStringList>

namespace sintaro {

inline const QString SW_Version = QStringLiteral(SINTARO_VERSION);

struct AppState {
    QString Prog_Path;
    QString Master_Path;
    QString Projects_Path;
    QString Language_Path;
    QString Proj_Name;
    QString Proj_Path; // a project is active exactly while this is not empty
    QString File_ParGen;
    QString File_Sdo;
    QString File_Diagnosis;
    QString Last_IP = QStringLiteral("192.168.2.205");
    QString Lang_Name = QStringLiteral("English");
    bool En_Internet = false;
    bool En_Update_Check = false;
    bool En_Jump_Table = false;
    bool En_DblClick_AutoSize = false;
    QString SW_Title;
    QString SW_Code;
    QString SW_Desc;
    TextCatalogue Text; // Text.Text_List, Text.Text_Count
    QStringList Row_Clipboard;
    int Update_Option = 0;
    bool Update_Read_Back = true;

    bool projectActive() const { return !Proj_Path.isEmpty(); }
    QString text(int index) const { return Text.text(index); }

    // Recomputes the three project file paths from Proj_Path: each file as
    // the compiler finds it (without regard to case), or under its own name
    // while the project has none; all empty while no project is active.
    void Set_Files();

    // Sets Prog_Path and the three workspace folder paths beneath it.
    void setProgramPath(const QString &programPath);
};

// The one state of this run.
AppState &appState();

// Fixed texts of the configurator.
QString fixedTitle();
QString fixedCode();
QString fixedDescription();

} // namespace sintaro
