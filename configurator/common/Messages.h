#pragma once
// Every message box and question of the configurator goes through this
// interface, so that tests can read the text and give the answer.
#include <QString>

namespace sintaro {

// The answers to "Discard the changes?" when a window with unsaved changes
// is closed without OK.
enum class UnsavedChoice { Save, Discard, GoBack };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void error(const QString &text) = 0;       // error box, OK button
    virtual void warning(const QString &text) = 0;     // warning box, OK button
    virtual void information(const QString &text) = 0; // information box, OK button
    virtual bool confirm(const QString &text) = 0;     // question, Yes (true) / No; Enter answers Yes
    // The same question with No as the default answer, for a step the user
    // is better asked twice about: Enter (or Escape) answers No.
    virtual bool confirmDefaultNo(const QString &text) { return confirm(text); }
    // A window is closed without OK after changes: Save, Discard or Go
    // back, the buttons' texts in the window's language; Escape goes back.
    // Without windows to ask in, the changes are discarded: nothing is
    // written that the user did not confirm.
    virtual UnsavedChoice askUnsaved(const QString &question, const QString &save, const QString &discard,
                                     const QString &goBack)
    {
        Q_UNUSED(question);
        Q_UNUSED(save);
        Q_UNUSED(discard);
        Q_UNUSED(goBack);
        return UnsavedChoice::Discard;
    }
};

// The sink in use. Without one installed, messages go to standard error
// and questions are answered No; the configurator installs message boxes
// (widgets/MessageBoxes.h) in main().
MessageSink &messages();

// Installs `sink` (not owned); nullptr goes back to message boxes.
void setMessageSink(MessageSink *sink);

} // namespace sintaro
