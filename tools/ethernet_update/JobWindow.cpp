// The window of the Ethernet_Update stand-in, loaded by the program only
// when it has a job to show on a display. Kept apart so that the program
// itself, like the other tools without windows, loads no window toolkit.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

extern "C" Q_DECL_EXPORT int sintaroShowEthernetJob(int argc, char **argv, const char *utf8Text, int isError)
{
    QApplication app(argc, argv);
    const QString text = QString::fromUtf8(utf8Text);
    if (isError) {
        QMessageBox::critical(nullptr, QStringLiteral("Ethernet Update"), text);
        return 1;
    }
    QDialog window;
    window.setWindowTitle(QStringLiteral("Ethernet Update"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("The configurator asked for this update:"), &window));
    auto *view = new QPlainTextEdit(text, &window);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(view);
    auto *close = new QPushButton(QStringLiteral("Close"), &window);
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    window.resize(640, 300);
    window.exec();
    return 0;
}
