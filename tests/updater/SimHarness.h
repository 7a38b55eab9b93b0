#pragma once
// converter-sim as a child of the test: its terminal, its memory dump and
// the bytes it saw on the line.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace updatertest {

inline constexpr int kMemorySize = 0x40000;
inline constexpr int kArea0 = 0x04000;
inline constexpr int kArea1 = 0x24000;

class Sim {
public:
    ~Sim();
    // Starts converter-sim with `options` plus a dump and the two captures
    // in `workDir`; false (with a message in `error`) when it gave no port.
    bool start(const QString &workDir, const QStringList &options = {});
    // Ends the simulator (SIGTERM) and returns its memory.
    QByteArray stopAndDump();
    QByteArray capturedIn() const;
    QByteArray capturedOut() const;

    QString port;
    QString error;

private:
    QProcess m_process;
    QString m_dir;
};

// `data` padded with zero bytes to whole blocks of 128 (one block when empty).
QByteArray padToBlocks(const QByteArray &data);
// A deterministic pattern that has hex letters in most bytes.
QByteArray pattern(int size, int seed = 0);

} // namespace updatertest
