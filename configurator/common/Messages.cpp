#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace sintaro {
namespace {

class MessageBoxSink final : public MessageSink {
public:
    void error(const QString &text) override { show(QMessageBox::Critical, text); }
    void warning(const QString &text) override { show(QMessageBox::Warning, text); }
    void information(const QString &text) override { show(QMessageBox::Information, text); }
    bool confirm(const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

private:
    static QString title() { return QApplication::applicationDisplayName(); }
    static void show(QMessageBox::Icon icon, const QString &text)
    {
        QMessageBox box(icon, title(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
};

MessageBoxSink g_boxes;
MessageSink *g_sink = nullptr;

} // namespace

MessageSink &messages()
{
    return g_sink ? *g_sink : g_boxes;
}

void setMessageSink(MessageSink *sink)
{
    g_sink = sink;
}

} // namespace sintaro
