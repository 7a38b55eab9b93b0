#pragma once
// Small helpers shared by the fuzz targets: a scratch folder for the
// readers that take a file name, a way to turn bytes into text that
// reaches every code unit (lone surrogates included), and a check that
// stops the run with a readable reason when a property does not hold.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

// One folder per fuzzing process, removed when it ends.
inline const QString &scratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sintaro-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder\n");
        std::abort();
    }
    static const QString path = dir.path();
    return path;
}

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Writes `bytes` to `path` (replacing it); aborts when the disk refuses,
// since every later result would be meaningless.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline void removeFile(const QString &path)
{
    QFile::remove(path);
}

// The first byte chooses how the rest becomes text: UTF-8 (as typed or
// read from a file) or raw UTF-16 code units (which may hold anything).
inline QString textOf(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return QString();
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        QString out;
        for (std::size_t i = 0; i + 1 < size; i += 2)
            out.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
        return out;
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz property failed: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace fuzzsupport

#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::fuzzsupport::fail(#cond, (detail));                                                  \
    } while (0)
