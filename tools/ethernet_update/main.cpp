// Ethernet_Update: stands in for the outside Ethernet update program. It
// reads its job from Ethernet_Update.xml beside itself, checks the file and
// shows (or, with --batch, prints) the operations it was asked to do. It
// talks to no device. Exit status 0, or 1 when the job file cannot be read
// or is not a valid job.
#include "EthernetJobReader.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxJobBytes = 1024 * 1024;

// The job text, or an error message.
bool loadJob(const QString &path, QString *text)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Without blocking, and only a regular file: a pipe at the name would
    // wait for a writer for ever, a device would never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *text = QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *text = QStringLiteral("Cannot read %1: it is not a regular file").arg(shown);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *text = QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString());
        return false;
    }
    // The limit counts the bytes read, not the size the file reports.
    const QByteArray bytes = file.read(kMaxJobBytes + 1);
    if (bytes.size() > kMaxJobBytes) {
        *text = QStringLiteral("%1 is not a job file: it is larger than %2 bytes").arg(shown).arg(kMaxJobBytes);
        return false;
    }
    QString error;
    const auto job = readEthernetJob(bytes, &error);
    if (!job) {
        *text = QStringLiteral("%1 is not a valid Ethernet update job: %2").arg(shown, error);
        return false;
    }
    *text = describeEthernetJob(*job);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batch") == 0) {
            batch = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: Ethernet_Update [--batch]\n"
                       "Reads Ethernet_Update.xml beside this program and shows the update job in it;\n"
                       "with --batch it prints the job instead. Nothing is sent to the device.\n",
                       stdout);
            return 0;
        } else {
            std::fprintf(stderr, "Ethernet_Update: unknown option %s (see --help)\n", argv[i]);
            return 1;
        }
    }

    if (batch) {
        QCoreApplication app(argc, argv);
        QString text;
        const bool ok = loadJob(QCoreApplication::applicationDirPath() + QStringLiteral("/Ethernet_Update.xml"), &text);
        std::fputs(text.toLocal8Bit().constData(), ok ? stdout : stderr);
        if (!ok)
            std::fputs("\n", stderr);
        return ok ? 0 : 1;
    }

    QApplication app(argc, argv);
    QString text;
    const bool ok = loadJob(QCoreApplication::applicationDirPath() + QStringLiteral("/Ethernet_Update.xml"), &text);
    if (!ok) {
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
