/*
 * Reads XML bytes into a tree of XmlElement values and writes such trees back out. Reading has
 * three stages. screenXml checks the raw characters for a document type declaration, too many
 * attributes in a tag or a declared encoding that is not accepted. QXmlStreamReader then builds
 * the tree through a stack of open elements, counting depth, nodes and kept text, and loadXmlFile
 * adds a bounded file read. Writing first walks the tree with unwritable and checks the trailing
 * comment, so a refused tree produces no bytes; saveXmlFile hands the result to
 * writeFileAtomically.
 */
#include "Xml.h"

#include "SafeFile.h"
#include "common/BuildSettings.h"

#include <QDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QStringDecoder>

#include <string>
#include <string_view>
#include <type_traits>

namespace sintaro {

const XmlElement *XmlElement::child(QAnyStringView childName) const
{
    // A linear scan in document order, so with duplicate names the first match is returned.
    for (const XmlElement &c : children) {
        if (QAnyStringView::equal(c.name, childName))
            return &c;
    }
    return nullptr;
}

std::optional<QString> XmlElement::childText(QAnyStringView childName) const
{
    if (const XmlElement *c = child(childName))
        return c->text;
    return std::nullopt;
}

std::optional<QString> XmlElement::attribute(QAnyStringView attributeName) const
{
    for (const auto &a : attributes) {
        if (QAnyStringView::equal(a.first, attributeName))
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
    // The reference points into `children`, so adding another child to this element may move it;
    // use it before the next append.
    return children.last();
}

void XmlElement::setAttribute(const QString &attributeName, const QString &value)
{
    // The name is compared exactly. An existing attribute keeps its position and takes the new
    // value; a new name goes to the end, so names built only through here stay unique.
    for (auto &a : attributes) {
        if (a.first == attributeName) {
            a.second = value;
            return;
        }
    }
    attributes.append({attributeName, value});
}

namespace {

// Where and why screenMarkup stopped; `at` counts code units of the scanned view, which are bytes
// or UTF-16 units.
struct ScreenFault {
    qsizetype at; // position in the scanned characters
    QString reason;
};

// A look at the markup before the XML reader gets the data. The reader
// checks each attribute of a start tag against all the earlier ones, so a
// tag with a million attributes takes hours; and a document type
// declaration is what entity expansion and outside entities need. Neither
// has a place in our files, so both are refused here, on the characters
// themselves (comments, character data sections and processing
// instructions skipped).
template <typename Char>
std::optional<ScreenFault> screenMarkup(std::basic_string_view<Char> s)
{
    // True when `ascii` stands at position i; running past the end counts as no match.
    auto startsAt = [&](qsizetype i, const char *ascii) {
        for (qsizetype k = 0; ascii[k]; ++k) {
            if (i + k >= qsizetype(s.size()) || s[size_t(i + k)] != Char(ascii[k]))
                return false;
        }
        return true;
    };
    // Returns the position just after the next `ascii` at or after `from`, or the end of the input
    // when none is found. An unclosed comment therefore ends the scan and leaves the error to the
    // reader.
    auto skipPast = [&](qsizetype from, const char *ascii) -> qsizetype {
        std::basic_string<Char> end;
        for (const char *c = ascii; *c; ++c)
            end.push_back(Char(*c));
        const size_t found = s.find(end, size_t(from));
        return found == std::basic_string_view<Char>::npos ? qsizetype(s.size())
                                                            : qsizetype(found + end.size());
    };
    const qsizetype n = qsizetype(s.size());
    qsizetype i = 0;
    while (i < n) {
        if (s[size_t(i)] != Char('<')) {
            ++i;
            continue;
        }
        // Comments and CDATA also start with "<!", so they must be matched before the "<!" refusal
        // below. The XML declaration is skipped here as a processing instruction.
        if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsAt(i, "<!")) {
            return ScreenFault{i, QStringLiteral("document type declarations are not accepted")};
        } else {
            const qsizetype tagStart = i;
            int attributes = 0;
            // Inside a quoted value, '=' and '>' are data, so only '=' outside quotes is counted:
            // <a x="1=2" y='3'> counts 2.
            Char quote = 0;
            for (++i; i < n; ++i) {
                const Char c = s[size_t(i)];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == Char('"') || c == Char('\'')) {
                    quote = c;
                } else if (c == Char('=')) {
                    // The scan stops once the count exceeds kMaxXmlAttributesPerElement, without
                    // reading the rest of the tag.
                    if (++attributes > kMaxXmlAttributesPerElement)
                        return ScreenFault{tagStart, QStringLiteral("an element has more than %1 attributes")
                                                         .arg(kMaxXmlAttributesPerElement)};
                } else if (c == Char('>')) {
                    ++i;
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

template <typename Char>
QString screenFaultText(std::basic_string_view<Char> s, const ScreenFault &fault)
{
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < fault.at; ++i) {
        if (s[size_t(i)] == Char('\n')) {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(fault.at - lineStart + 1).arg(fault.reason);
}

// The encoding named in the XML declaration at the start of `s`, or an
// empty text when there is none.
template <typename Char>
QString declaredEncoding(std::basic_string_view<Char> s)
{
    // Code units are read as unsigned, so byte 0xEF compares as 0xEF. Past the end the lambda
    // yields 0, so look-ahead such as at(i + 1) needs no bounds check.
    auto at = [&](size_t i) -> char32_t { return i < s.size() ? char32_t(std::make_unsigned_t<Char>(s[i])) : 0; };
    size_t start = 0;
    // Skips a leading byte-order mark: one unit in decoded UTF-16 text, or three bytes for UTF-8.
    if (at(0) == 0xFEFF)
        start = 1;
    else if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        start = 3;
    // Only ASCII matters here: the declaration is made of it.
    QString head;
    // At most 512 units are examined, stopping at the first "?>". A non-ASCII unit becomes '?', so
    // it cannot form part of the matched words.
    for (size_t i = start; i < start + 512 && i < s.size(); ++i) {
        if (at(i) == u'?' && at(i + 1) == u'>')
            break;
        head += QChar(char16_t(at(i) < 0x80 ? at(i) : u'?'));
    }
    if (!head.startsWith(QLatin1String("<?xml")))
        return QString();
    const qsizetype name = head.indexOf(QLatin1String("encoding"));
    if (name < 0)
        return QString();
    // 8 is the length of "encoding". For encoding = 'UTF-16', the loop skips blanks and '=' and
    // lands on the quote, and the text up to the matching quote is returned. Without a closing
    // quote, the rest of the head is returned.
    qsizetype i = name + 8;
    while (i < head.size() && (head[i] == u'=' || head[i].isSpace()))
        ++i;
    if (i >= head.size() || (head[i] != u'"' && head[i] != u'\''))
        return QString();
    const qsizetype close = head.indexOf(head[i], i + 1);
    return head.mid(i + 1, close < 0 ? -1 : close - i - 1);
}

// The encodings a project or settings file can have. Any other (UTF-7, for
// one) could hide the markup from the screening, which counts characters
// as they stand in the file.
std::optional<QString> refusedEncoding(const QString &declared)
{
    static const QStringList accepted = {
        QStringLiteral("UTF-8"),      QStringLiteral("UTF8"),       QStringLiteral("UTF-16"),
        QStringLiteral("UTF-16LE"),   QStringLiteral("UTF-16BE"),   QStringLiteral("US-ASCII"),
        QStringLiteral("ASCII"),      QStringLiteral("ISO-8859-1"), QStringLiteral("LATIN1"),
        QStringLiteral("WINDOWS-1252"), QStringLiteral("CP1252")};
    // A file with no declared encoding passes, and so do the listed names in any letter case, such
    // as "utf-8".
    if (declared.isEmpty() || accepted.contains(declared, Qt::CaseInsensitive))
        return std::nullopt;
    return QStringLiteral("line 1: the encoding \"%1\" is not accepted (UTF-8, UTF-16, US-ASCII, ISO-8859-1 "
                          "or Windows-1252)")
        .arg(declared);
}

// nullopt when the markup may go to the reader, else the error text.
std::optional<QString> screenXml(const QByteArray &data)
{
    // Encodings whose markup characters are not single bytes are looked at
    // decoded; every other one the reader accepts keeps ASCII as it is.
    const auto encoding = QStringConverter::encodingForData(data, u'<');
    // Any encoding that encodingForData reports other than UTF-8 or Latin-1 is decoded first, and
    // both screens run on UTF-16 units. With no result, or with one of those two, the bytes
    // themselves are scanned.
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1) {
        QStringDecoder decode(*encoding);
        const QString text = decode(data);
        // The view borrows the buffer of `text`, which lives until the end of this block.
        const std::u16string_view view(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
        if (const auto refused = refusedEncoding(declaredEncoding(view)))
            return refused;
        if (const auto fault = screenMarkup(view))
            return screenFaultText(view, *fault);
        return std::nullopt;
    }
    // In byte encodings the markup characters are single ASCII bytes, so fault positions are byte
    // offsets.
    const std::string_view view(data.constData(), size_t(data.size()));
    if (const auto refused = refusedEncoding(declaredEncoding(view)))
        return refused;
    if (const auto fault = screenMarkup(view))
        return screenFaultText(view, *fault);
    return std::nullopt;
}

} // namespace

std::optional<XmlDocument> parseXml(const QByteArray &data, QString *error)
{
    // The screen runs first, so the reader never sees a document type declaration or an oversized
    // tag. Its message already carries line and column.
    if (const std::optional<QString> refused = screenXml(data)) {
        if (error)
            *error = *refused;
        return std::nullopt;
    }
    QXmlStreamReader reader(data);
    XmlDocument doc;
    // Open elements, root first. Each pointer lives in its parent's `children`, and a list is
    // appended to only while its owner is the top of the stack, so no deeper pointer moves.
    QList<XmlElement *> stack;
    bool haveRoot = false;
    qint64 nodes = 0;
    qint64 textChars = 0; // text is kept in every enclosing element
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
            // An empty stack means top level: the first element there becomes doc.root, and a
            // second one is an error.
            if (stack.isEmpty()) {
                if (haveRoot)
                    return fail(QStringLiteral("more than one root element"));
                haveRoot = true;
                element = &doc.root;
            } else {
                // The child is appended before the limits are checked; on failure the whole
                // document is dropped, so the half-filled entry never escapes.
                stack.last()->children.append(XmlElement{});
                element = &stack.last()->children.last();
            }
            // Checked against the depth of the parent stack, so the root is at 0 and the 65th
            // nested level fails.
            if (stack.size() >= kMaxXmlDepth)
                return fail(QStringLiteral("elements nested too deeply"));
            // Each element counts 1 plus its attributes: <a x="1" y="2"> adds 3 toward
            // kMaxXmlNodes.
            nodes += 1 + reader.attributes().size();
            if (nodes > kMaxXmlNodes)
                return fail(QStringLiteral("more than %1 elements and attributes").arg(kMaxXmlNodes));
            element->name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                element->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            stack.append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader pairs each end tag with an open start tag, so the stack is not empty
            // here.
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text is copied into every open element, so a run is charged once per level: 10
            // characters at depth 3 add 30. Text outside any element adds nothing.
            textChars += reader.text().size() * stack.size();
            if (textChars > kMaxXmlTextChars)
                return fail(QStringLiteral("more text than %1 characters").arg(kMaxXmlTextChars));
            for (XmlElement *e : stack)
                e->text += reader.text();
            break;
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve (no external entities are ever read).
            return fail(QStringLiteral("undefined entity '%1'").arg(reader.name()));
        default:
            break;
        }
    }
    // The loop also ends on a reader error, because atEnd turns true, so a malformed file is
    // reported here with the reader's own message.
    if (reader.hasError())
        return fail(reader.errorString());
    // Empty or comment-only input has no root.
    if (!haveRoot)
        return fail(QStringLiteral("no root element"));
    return doc;
}

std::optional<XmlDocument> loadXmlFile(const QString &path, QString *error)
{
    // The size limit applies before any parsing. On a read failure, `error` keeps the reader's
    // message as it is.
    const std::optional<QByteArray> data = readRegularFile(path, kMaxXmlFileBytes, error);
    if (!data)
        return std::nullopt;
    QString reason;
    auto doc = parseXml(*data, &reason);
    // Parse failures get the native path and "is not a valid XML file" in front of the line and
    // column reason.
    if (!doc && error)
        *error = QStringLiteral("%1 is not a valid XML file: %2").arg(QDir::toNativeSeparators(path), reason);
    return doc;
}

namespace {


bool isXmlName(const QString &name)
{
    // Characters outside XML's set rule a name out first. The loop then requires an ASCII letter,
    // '_', ':' or a unit from U+00C0 up at the start, and also allows digits, '-', '.' or U+00B7
    // after it; "1a" fails, "a1" passes.
    if (name.isEmpty() || firstNonXmlCharacter(name) >= 0)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0xC0;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
        if (!start && (i == 0 || !other))
            return false;
    }
    return true;
}

QString characterName(const QString &text, qsizetype at)
{
    // At least four upper-case hex digits: 0x1 gives "U+0001". A lone surrogate is named the same
    // way.
    return QStringLiteral("U+") + QString::number(text[at].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Why the tree cannot be written as XML, or nothing when it can.
std::optional<QString> unwritable(const XmlElement &e, const QString &path)
{
    // Builds a slash path from the root for the message, such as "project/items/item".
    const QString where = path.isEmpty() ? e.name : path + QLatin1Char('/') + e.name;
    if (!isXmlName(e.name))
        return QStringLiteral("element name \"%1\" is not a valid XML name").arg(where);
    for (const auto &a : e.attributes) {
        if (!isXmlName(a.first))
            return QStringLiteral("element %1: attribute name \"%2\" is not a valid XML name").arg(where, a.first);
        const qsizetype bad = firstNonXmlCharacter(a.second);
        if (bad >= 0)
            return QStringLiteral("element %1, attribute %2 holds the character %3, which an XML file cannot store")
                .arg(where, a.first, characterName(a.second, bad));
    }
    const qsizetype bad = firstNonXmlCharacter(e.text);
    if (bad >= 0)
        return QStringLiteral("element %1 holds the character %2, which an XML file cannot store")
            .arg(where, characterName(e.text, bad));
    // Depth-first, with attributes and text checked before children; only the first problem found
    // is reported.
    for (const XmlElement &c : e.children) {
        if (auto why = unwritable(c, where))
            return why;
    }
    return std::nullopt;
}

// The writer leaves a carriage return in text as it is, and every reader
// then reads it as a line feed; as a character reference it reads back
// as itself.
void writeText(QXmlStreamWriter &w, const QString &text)
{
    qsizetype from = 0;
    // "a\r\nb" is written as "a", then &#13;, then "\nb"; `from` moves past each carriage return.
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        if (cr > from)
            w.writeCharacters(text.mid(from, cr - from));
        // writeEntityReference adds the '&' and ';', giving the character reference &#13;.
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    if (from < text.size())
        w.writeCharacters(text.mid(from));
}

void writeElement(QXmlStreamWriter &w, const XmlElement &e)
{
    w.writeStartElement(e.name);
    for (const auto &a : e.attributes)
        w.writeAttribute(a.first, a.second);
    // The element's own text is written before its children, and is left out when empty.
    if (!e.text.isEmpty())
        writeText(w, e.text);
    for (const XmlElement &c : e.children)
        writeElement(w, c);
    w.writeEndElement();
}

} // namespace

QByteArray serializeXml(const XmlElement &root, const QString &trailingComment, QString *error)
{
    // The writer drops such characters, or writes a file no reader accepts,
    // and goes on: a save would then look sound while losing data.
    std::optional<QString> why = unwritable(root, QString());
    // The comment is checked only when the tree passed, so a single reason is reported.
    if (!why) {
        // A comment may not hold "--" or end in '-', which would run into the closing "-->"; both
        // are refused below, along with bad characters.
        const qsizetype bad = firstNonXmlCharacter(trailingComment);
        if (bad >= 0)
            why = QStringLiteral("the comment holds the character %1, which an XML file cannot store")
                      .arg(characterName(trailingComment, bad));
        else if (trailingComment.contains(QLatin1String("--")) || trailingComment.endsWith(QLatin1Char('-')))
            why = QStringLiteral("the comment holds \"--\" or ends with \"-\"");
    }
    QByteArray out;
    if (!why) {
        QXmlStreamWriter w(&out);
        // No formatting, so no whitespace is added between nodes and the text read back is exactly
        // what was stored.
        w.setAutoFormatting(false);
        writeElement(w, root);
        if (!trailingComment.isEmpty())
            w.writeComment(trailingComment);
        if (w.hasError())
            why = QStringLiteral("the XML writer failed");
    }
    // `out` is discarded for any reason, so callers never get a partial document.
    if (why) {
        if (error)
            *error = *why;
        return QByteArray();
    }
    return out;
}

QString projectFileVersionComment()
{
    // The version is joined to the literal at compile time, so the text is fixed for each build.
    return QStringLiteral("SW_VERSION = " SINTARO_VERSION);
}

bool saveXmlFile(const QString &path, const XmlElement &root, const QString &trailingComment,
                 QString *error)
{
    QString reason;
    const QByteArray data = serializeXml(root, trailingComment, &reason);
    // serializeXml fills the reason on every refusal, so non-empty text means nothing is written
    // and the old file stays.
    if (!reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return writeFileAtomically(path, data, error);
}

// XML 1.0 characters: tab, line feed, carriage return, U+0020 to U+D7FF,
// U+E000 to U+FFFD and U+10000 up (a surrogate only as half of a pair).
qsizetype firstNonXmlCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A high surrogate followed by a low one is one character from U+10000 up and is skipped
        // as a pair. A lone half of either kind falls outside both ranges below and is returned.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        // U+0001 and U+FFFE fail this test; U+0009 passes.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                             || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return i;
    }
    return -1;
}

} // namespace sintaro
