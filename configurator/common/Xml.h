#pragma once
// The one XML helper of the configurator. Project and settings files are
// small element trees; readers take the document's first element as the
// root whatever its name, find a child by name (first match) or take the
// children in order, and ignore comments. Writers produce UTF-8 without a
// declaration and without any whitespace between nodes.
#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace sintaro {

struct XmlElement {
    QString name;
    QList<QPair<QString, QString>> attributes; // in document order
    QString text;                              // all character data inside, descendants included
    QList<XmlElement> children;

    // First child element with this name, or nullptr.
    const XmlElement *child(QAnyStringView childName) const;
    // Text of the first child with this name; nullopt when there is none.
    std::optional<QString> childText(QAnyStringView childName) const;
    // Value of the attribute; nullopt when it is missing.
    std::optional<QString> attribute(QAnyStringView attributeName) const;

    // Building helpers for writers.
    XmlElement &addChild(const QString &childName, const QString &childText = QString());
    void setAttribute(const QString &attributeName, const QString &value);
};

struct XmlDocument {
    XmlElement root;
};

// Limits that keep hostile files from exhausting the program. Project and
// settings files hold a few hundred nodes; these are far beyond any of them.
inline constexpr qint64 kMaxXmlFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxXmlDepth = 64;
inline constexpr int kMaxXmlAttributesPerElement = 1024;
inline constexpr int kMaxXmlNodes = 256 * 1024;            // elements and attributes
inline constexpr qint64 kMaxXmlTextChars = 32 * 1024 * 1024; // text kept, over all elements

// Parses `data`. On failure returns nullopt and sets `error` to
// "line L, column C: reason". Document type declarations are refused, so no
// entity is ever expanded or fetched from outside.
std::optional<XmlDocument> parseXml(const QByteArray &data, QString *error);

// Reads and parses a file. On failure returns nullopt and sets `error` to a
// message naming the file and, for bad XML, the line and column.
std::optional<XmlDocument> loadXmlFile(const QString &path, QString *error);

// Serializes `root` (and after it, when not empty, a document-level comment).
// A tree that an XML file cannot carry (a character outside XML's set such
// as U+0001, U+FFFE or a lone surrogate; a bad name; "--" in the comment)
// is refused: the result is empty and `error`, when given, says where.
QByteArray serializeXml(const XmlElement &root, const QString &trailingComment = QString(),
                        QString *error = nullptr);

// XML 1.0 characters: tab, line feed, carriage return, U+0020 to U+D7FF,
// U+E000 to U+FFFD and U+10000 up (a surrogate only as half of a pair).
// Returns the position of the first character outside that set, or -1.
qsizetype firstNonXmlCharacter(const QString &text);

// The version comment that follows the root of every project file.
QString projectFileVersionComment();

// Serializes and writes atomically; false with `error` set on failure (a
// tree that cannot be serialized included), and then the old file stays.
bool saveXmlFile(const QString &path, const XmlElement &root, const QString &trailingComment,
                 QString *error);

} // namespace sintaro
