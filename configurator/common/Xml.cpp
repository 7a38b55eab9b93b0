#include "Xml.h"

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sintaro {

const XmlElement *XmlElement::child(QStringView childName) const
{
    for (const XmlElement &c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

std::optional<QString> XmlElement::childText(QStringView childName) const
{
    if (const XmlElement *c = child(childName))
        return c->text;
    return std::nullopt;
}

std::optional<QString> XmlElement::attribute(QStringView attributeName) const
{
    for (const auto &a : attributes) {
        if (a.first == attributeName)
            return a.second;
    }
    return std::nullopt;
}

XmlElement &XmlElement::addChild(const QString &childName, const QString &childText)
{
    XmlElement e;
    e.name = childName;
    e.text = childText;
    children.append(std::move(e));
    return children.last();
}

void XmlElement::setAttribute(const QString &attributeName, const QString &value)
{
    for (auto &a : attributes) {
        if (a.first == attributeName) {
            a.second = value;
            return;
        }
    }
    attributes.append({attributeName, value});
}

std::optional<XmlDocument> parseXml(const QByteArray &data, QString *error)
{
    QXmlStreamReader reader(data);
    XmlDocument doc;
    QList<XmlElement *> stack;
    bool haveRoot = false;
    auto fail = [&](const QString &reason) -> std::optional<XmlDocument> {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reason);
        return std::nullopt;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlElement *element = nullptr;
            if (stack.isEmpty()) {
                if (haveRoot)
                    return fail(QStringLiteral("more than one root element"));
                haveRoot = true;
                element = &doc.root;
            } else {
                stack.last()->children.append(XmlElement{});
                element = &stack.last()->children.last();
            }
            if (stack.size() >= kMaxXmlDepth)
                return fail(QStringLiteral("elements nested too deeply"));
            element->name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                element->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            stack.append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            for (XmlElement *e : stack)
                e->text += reader.text();
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve (no external entities are ever read).
            return fail(QStringLiteral("undefined entity '%1'").arg(reader.name()));
        default:
            break;
        }
    }
    if (reader.hasError())
        return fail(reader.errorString());
    if (!haveRoot)
        return fail(QStringLiteral("no root element"));
    return doc;
}

std::optional<XmlDocument> loadXmlFile(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxXmlFileBytes) {
        if (error)
            *error = QStringLiteral("Cannot read %1: the file is larger than %2 bytes")
                         .arg(shown)
                         .arg(kMaxXmlFileBytes);
        return std::nullopt;
    }
    const QByteArray data = file.read(kMaxXmlFileBytes + 1);
    QString reason;
    auto doc = parseXml(data, &reason);
    if (!doc && error)
        *error = QStringLiteral("%1 is not a valid XML file: %2").arg(shown, reason);
    return doc;
}

static void writeElement(QXmlStreamWriter &w, const XmlElement &e)
{
    w.writeStartElement(e.name);
    for (const auto &a : e.attributes)
        w.writeAttribute(a.first, a.second);
    if (!e.text.isEmpty())
        w.writeCharacters(e.text);
    for (const XmlElement &c : e.children)
        writeElement(w, c);
    w.writeEndElement();
}

QByteArray serializeXml(const XmlElement &root, const QString &trailingComment)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    writeElement(w, root);
    if (!trailingComment.isEmpty())
        w.writeComment(trailingComment);
    return out;
}

QString projectFileVersionComment()
{
    return QStringLiteral("SW_VERSION = 2.110");
}

bool saveXmlFile(const QString &path, const XmlElement &root, const QString &trailingComment,
                 QString *error)
{
    return writeFileAtomically(path, serializeXml(root, trailingComment), error);
}

} // namespace sintaro
