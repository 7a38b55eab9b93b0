#pragma once
// The configurator's messages as message boxes over the active window;
// main() installs them, everything else goes through messages().
#include "common/Messages.h"

namespace sintaro {

class MessageBoxes final : public MessageSink {
public:
    void error(const QString &text) override;
    void warning(const QString &text) override;
    void information(const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmDefaultNo(const QString &text) override;
    UnsavedChoice askUnsaved(const QString &question, const QString &save, const QString &discard,
                             const QString &goBack) override;
};

} // namespace sintaro
