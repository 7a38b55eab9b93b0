#pragma once
// What a window test of the rule editor and its dialogs begins with: the
// built-in texts, a program folder (with its PORTS folder of linked ports)
// and a project folder, both temporary and both in the configurator's
// state, and a recorder for the messages the windows give.
#include "RecordingMessages.h"

#include "state/AppState.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class EditorWorkspace {
public:
    // Once per test program: the texts and the options that change what a
    // table does on a click.
    static void loadTexts()
    {
        sintaro::AppState &s = sintaro::appState();
        s.Text.Load_Default_Texts();
        s.SW_Code = QStringLiteral("CF40920");
        s.En_Jump_Table = false;
        s.En_DblClick_AutoSize = false;
    }

    // Before each test: new, empty folders. False when one cannot be made.
    bool open()
    {
        m_prog = std::make_unique<QTemporaryDir>();
        m_project = std::make_unique<QTemporaryDir>();
        if (!m_prog->isValid() || !m_project->isValid() || !QDir(m_prog->path()).mkpath(QStringLiteral("PORTS")))
            return false;
        sintaro::AppState &s = sintaro::appState();
        s.Prog_Path = m_prog->path();
        s.Proj_Path = m_project->path();
        s.Set_Files();
        s.En_Jump_Table = false;
        s.En_DblClick_AutoSize = false;
        s.Row_Clipboard.clear();
        m_messages = std::make_unique<RecordingMessages>();
        return true;
    }

    // After each test, once the windows are gone.
    void close()
    {
        m_messages.reset();
        m_project.reset();
        m_prog.reset();
    }

    QTemporaryDir &program() const { return *m_prog; }
    QTemporaryDir &project() const { return *m_project; }
    RecordingMessages &messages() const { return *m_messages; }

private:
    std::unique_ptr<QTemporaryDir> m_prog;
    std::unique_ptr<QTemporaryDir> m_project;
    std::unique_ptr<RecordingMessages> m_messages;
};

} // namespace testsupport
