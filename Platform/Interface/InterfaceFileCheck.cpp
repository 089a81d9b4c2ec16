#include "Platform/Interface/InterfaceFileCheck.h"

#include "Platform/Interface/InterfaceAllowList.h"
#include "Platform/MessageText.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <vector>

namespace {

// Elements by which a file names a picture or another file for Qt's loader to open.
constexpr std::array fileElements { "pixmap", "iconset", "image", "images", "texture", "url", "include" };

// Tags of rich text that only shape it: none loads a picture, a style sheet or a link.
constexpr std::array plainTags { "b", "i", "u", "s", "em", "strong", "br", "p", "big", "small", "sub", "sup", "tt",
    "code", "center", "nobr", "span", "font", "html", "head", "body", "qt", "h1", "h2", "h3", "h4", "h5", "h6" };
constexpr std::array plainAttributes { "style", "align", "color", "size" };
// How a label may read its text, by name or number.
constexpr std::array textFormats { "Qt::PlainText", "Qt::RichText", "Qt::AutoText", "0", "1", "2" };

template<size_t count>
bool among(const std::array<const char*, count>& names, QStringView name)
{
    return std::any_of(names.begin(), names.end(), [&](const char* known) { return name == QLatin1String(known); });
}

std::string shown(QStringView text)
{
    QString cut = text.left(60).toString();
    return "\"" + shownInMessage(cut.toStdString()) + (text.size() > 60 ? "...\"" : "\"");
}

// Style that reaches no file and sets no property by the back door: no url(), no
// qproperty-, and no escapes that could spell either.
bool stylePlain(QStringView style)
{
    return !style.contains(u"url", Qt::CaseInsensitive) && !style.contains(u"qproperty", Qt::CaseInsensitive)
        && !style.contains(u'\\') && !style.contains(u'&');
}

// Text that Qt may show as rich text uses only the plain tags, with plain attributes.
bool richTextPlain(QStringView text)
{
    qsizetype at = 0;
    auto skipSpace = [&] {
        while (at < text.size() && text[at].isSpace())
            ++at;
    };
    auto word = [&] {
        qsizetype start = at;
        while (at < text.size() && (text[at].isLetterOrNumber() || text[at] == u'-'))
            ++at;
        return text.mid(start, at - start).toString().toLower();
    };
    while ((at = text.indexOf(u'<', at)) >= 0) {
        ++at;
        skipSpace();
        if (at < text.size() && text[at] == u'/')
            ++at;
        skipSpace();
        if (!among(plainTags, word()))
            return false;
        while (true) {
            skipSpace();
            if (at >= text.size())
                return false;
            if (text[at] == u'>')
                break;
            if (text[at] == u'/') {
                ++at;
                continue;
            }
            if (!among(plainAttributes, word()))
                return false;
            skipSpace();
            if (at < text.size() && text[at] == u'=') {
                ++at;
                skipSpace();
                qsizetype start = at;
                if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
                    qsizetype end = text.indexOf(text[at], at + 1);
                    if (end < 0)
                        return false;
                    start = at + 1;
                    at = end + 1;
                    if (!stylePlain(text.mid(start, end - start)))
                        return false;
                } else {
                    while (at < text.size() && !text[at].isSpace() && text[at] != u'>')
                        ++at;
                    if (!stylePlain(text.mid(start, at - start)))
                        return false;
                }
            }
        }
    }
    return true;
}

struct Connection {
    QString sender, signal, receiver, slot;
};

// The connections the window itself wires in its file. The game's commands are not among
// them: they are named by each item's action property and wired to the game view in code.
const std::array<Connection, 0> allowedConnections {};

bool allowed(const Connection& made)
{
    return std::any_of(allowedConnections.begin(), allowedConnections.end(), [&](const Connection& c) {
        return c.sender == made.sender && c.signal == made.signal && c.receiver == made.receiver && c.slot == made.slot;
    });
}

std::string describe(const Connection& c)
{
    return shown(c.sender) + " " + shown(c.signal) + " to " + shown(c.receiver) + " " + shown(c.slot);
}

}

const std::string InterfaceFileCheck::notValid = "it is not a valid interface file: ";

std::string InterfaceFileCheck::problemWith(const QByteArray& contents)
{
    QXmlStreamReader xml(contents);
    // The text of each element open, gathered whole: CDATA and character references may
    // split it into pieces.
    std::vector<QString> texts;
    std::vector<QString> names;
    QString property;          // the property being read, for messages
    bool inStyleSheet = false; // the text read is a style sheet
    bool inTextFormat = false; // the text read says how a label reads its text
    bool inConnection = false;
    Connection connection;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (static_cast<int>(texts.size()) >= maximumDepth)
                return "it nests elements more than " + std::to_string(maximumDepth) + " deep";
            // Qt's loader knows attributes by their local names alone: a prefixed "q:name"
            // names a property as "name" does, whatever came before it. The window's file
            // uses no namespaces, so none is judged: a file with one is refused.
            if (!xml.namespaceDeclarations().isEmpty())
                return "it declares an XML namespace (" + shownInMessage(xml.namespaceDeclarations().front().namespaceUri().toString().toStdString())
                    + "); the window's file uses none";
            if (!xml.prefix().isEmpty())
                return "it gives the element " + shown(xml.qualifiedName()) + " a namespace prefix; the window's file uses none";
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (!attribute.prefix().isEmpty() || !attribute.namespaceUri().isEmpty())
                    return "it gives the attribute " + shown(attribute.qualifiedName()) + " a namespace prefix; the window's file uses none";
            }
            // Qt's loader reads element names in any case: so does the check.
            QString name = xml.name().toString().toLower();
            if (among(fileElements, name))
                return "it names a file (<" + shownInMessage(name.toStdString()) + ">"
                    + (property.isEmpty() ? std::string() : " in the property " + shown(property)) + "); the window reads no file it names";
            if (name == u"property") {
                property = xml.attributes().value(QStringLiteral("name")).toString();
                inStyleSheet = property == u"styleSheet";
                inTextFormat = property == u"textFormat";
            } else if (name == u"connection") {
                inConnection = true;
                connection = {};
            }
            texts.emplace_back();
            names.push_back(name);
            break;
        }
        case QXmlStreamReader::EndElement: {
            QString text = std::move(texts.back());
            QString name = std::move(names.back());
            texts.pop_back();
            names.pop_back();
            if (inStyleSheet && !stylePlain(text))
                return "the style sheet " + shown(text) + " names a file or sets a property";
            if (!richTextPlain(text))
                return "the text " + shown(text) + " is rich text that can name files or links";
            // Markdown names pictures without a tag: text is plain, rich or either.
            if (inTextFormat && name != u"property" && !among(textFormats, QStringView(text).trimmed()))
                return "it shows text as " + shown(text) + ", which can name files; only Qt::PlainText, Qt::RichText or Qt::AutoText";
            if (name == u"property") {
                property.clear();
                inStyleSheet = false;
                inTextFormat = false;
            } else if (name == u"connection") {
                inConnection = false;
                if (!allowed(connection))
                    return "the window has no connection from " + describe(connection);
            } else if (inConnection) {
                if (name == u"sender")
                    connection.sender = text;
                else if (name == u"signal")
                    connection.signal = text;
                else if (name == u"receiver")
                    connection.receiver = text;
                else if (name == u"slot")
                    connection.slot = text;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (!texts.empty())
                texts.back() += xml.text();
            break;
        // An entity the reader could not expand (one declared outside the file): what it
        // stands for cannot be judged.
        case QXmlStreamReader::EntityReference:
            return "it refers to the entity " + shown(xml.name()) + ", which is not in the file";
        default:
            break;
        }
    }
    if (xml.hasError())
        return notValid + shownInMessage(xml.errorString().simplified().toStdString()) + " (line "
            + std::to_string(xml.lineNumber()) + ")";
    return {};
}
