// fault_save_loop KIND FOLDER: saves version 0 of a project or settings file,
// says "ready", then saves versions 1 and 0 in turn until it is killed, and
// says "saved N" after each finished save of version N.
#include "SaveVersions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fault_save_loop pargen|sdo|diagnosis|settings FOLDER\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QString error;
    if (!faults::saveVersion(kind, folder, 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned i = 1;; ++i) {
        const int version = int(i % 2);
        if (!faults::saveVersion(kind, folder, version, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("saved %d\n", version);
        std::fflush(stdout);
    }
}
