#pragma once
// Every message box and question of the configurator goes through this
// interface, so that tests can read the text and give the answer.
#include <QString>

namespace sintaro {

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
};

// The sink in use. Without one installed, messages go to standard error
// and questions are answered No; the configurator installs message boxes
// (widgets/MessageBoxes.h) in main().
MessageSink &messages();

// Installs `sink` (not owned); nullptr goes back to message boxes.
void setMessageSink(MessageSink *sink);

} // namespace sintaro
