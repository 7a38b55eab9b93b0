#include "LanguageList.h"

#include "common/TextRules.h"
#include "state/Projects.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sintaro {
namespace {

const QString kLanguageSuffix = QStringLiteral(".lng");
const QString kDefaultFlag = QStringLiteral("DefaultFlag.bmp");

// A regular file by itself (a link is left out even when it points to one)
// that is not read-only. Read-only means no write permission bit at all,
// judged by the bits rather than by whether this user may write, so that
// the administrator sees the same list.
bool isOfferedLanguageFile(const QFileInfo &info)
{
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isSymLink() && info.isFile() && info.isReadable() && (info.permissions() & anyWrite);
}

} // namespace

QStringList languageFileNames(const QString &languagePath)
{
    QStringList names;
    if (languagePath.isEmpty())
        return names;
    const QDir dir(languagePath);
    // The loader opens "<name>.lng" exactly, so only that spelling is offered.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : entries) {
        const QString fileName = info.fileName();
        if (!fileName.endsWith(kLanguageSuffix, Qt::CaseSensitive) || fileName.size() <= kLanguageSuffix.size())
            continue;
        // A name that the next start would refuse to load is not offered.
        if (isOfferedLanguageFile(info) && isPlainEntryName(languageNameOf(fileName)))
            names.append(fileName);
    }
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

QString languageNameOf(const QString &fileName)
{
    return fileName.left(std::max<qsizetype>(0, fileName.size() - 4));
}

int languagePageCount(int count)
{
    return count <= 0 ? 0 : (count + kLanguagesPerPage - 1) / kLanguagesPerPage;
}

int languagesOnPage(int count, int page)
{
    if (page < 1)
        return 0;
    return std::clamp(count - (page - 1) * kLanguagesPerPage, 0, kLanguagesPerPage);
}

QString flagPicturePath(const QString &languagePath, const QString &name)
{
    if (languagePath.isEmpty())
        return QString();
    QString path = findFileIgnoringCase(languagePath, name + QStringLiteral(".bmp"));
    if (path.isEmpty())
        path = findFileIgnoringCase(languagePath, kDefaultFlag);
    return path;
}

} // namespace sintaro
