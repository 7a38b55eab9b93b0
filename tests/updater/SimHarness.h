#pragma once
// converter-sim as a child of the test: its terminal, its memory dump and
// the bytes it saw on the line.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The sanitizer build runs several times slower; tests that must wait out
// the link's 11 s reply limit are left to the normal build there.
#ifdef SINTARO_SANITIZE
#define SKIP_WAITS_OUT_REPLY_LIMIT() QSKIP("waits out the 11 s reply limit: normal build only")
inline constexpr int kSlowBuildFactor = 4;
#else
#define SKIP_WAITS_OUT_REPLY_LIMIT() (void)0
inline constexpr int kSlowBuildFactor = 1;
#endif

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
    // The requests the simulator took, one "READ 00 024000" line each.
    QStringList requestLog() const;
    // Whether any request would change the device's memory.
    bool anyWriteOrErase() const;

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
