// The page-text serializer. Any text must rewrite without fault; and for element trees built
// from the input, the engine's own serialization (lower-case tags, every value quoted, text
// escaped) must rewrite to the form the page markers are written for: tag names in capitals,
// attributes in order, simple values unquoted, any other value quoted with only '&' and '"'
// escaped, text escapes kept as written, script and style text raw, comments as they are.

#include "Property.h"

#include "web/HtmlSerializer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

const QStringList KnownTags = {u"html"_qs,   u"body"_qs,      u"div"_qs,
                               u"span"_qs,   u"a"_qs,         u"b"_qs,
                               u"h4"_qs,     u"li"_qs,        u"ul"_qs,
                               u"table"_qs,  u"td"_qs,        u"p"_qs,
                               u"form"_qs,   u"input"_qs,     u"img"_qs,
                               u"br"_qs,     u"hr"_qs,        u"meta"_qs,
                               u"script"_qs, u"style"_qs,     u"textarea"_qs,
                               u"title"_qs,  u"iframe"_qs,    u"noscript"_qs,
                               u"xmp"_qs,    u"svg"_qs,       u"foreignObject"_qs,
                               u"select"_qs, u"my-widget"_qs, u"template"_qs};

// Elements the engine writes without an end tag.
const QStringList VoidTags = {u"area"_qs,    u"base"_qs,   u"br"_qs,    u"col"_qs,  u"embed"_qs,
                              u"hr"_qs,      u"img"_qs,    u"input"_qs, u"link"_qs, u"meta"_qs,
                              u"param"_qs,   u"source"_qs, u"track"_qs, u"wbr"_qs,  u"basefont"_qs,
                              u"bgsound"_qs, u"frame"_qs,  u"keygen"_qs};

// Elements whose text the engine writes raw, unescaped.
const QStringList RawTextTags = {u"script"_qs,  u"style"_qs,    u"xmp"_qs,       u"iframe"_qs,
                                 u"noembed"_qs, u"noframes"_qs, u"plaintext"_qs, u"noscript"_qs};

// Pieces that text and values are made of: the characters that need escaping somewhere, the
// no-break space, entity-like text, non-ASCII and a character outside the BMP.
const QStringList TextPieces = {
    u"a"_qs,      u"Z"_qs,    u"7"_qs,     u"-"_qs,   u"_"_qs,  u" "_qs,         u"&"_qs,
    u"\""_qs,     u"'"_qs,    u"<"_qs,     u">"_qs,   u"="_qs,  u"/"_qs,         u"\u00a0"_qs,
    u"&nbsp;"_qs, u"&lt;"_qs, u"&amp;"_qs, u"é"_qs,   u"😀"_qs,  u"\n"_qs,        u"\t"_qs,
    u";"_qs,      u"#"_qs,    u"</b>"_qs,  u"-->"_qs, u"--"_qs, u"</scriptx>"_qs};

bool IsSimpleValue(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (QChar c : value) {
        const bool simple = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                            (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!simple)
            return false;
    }
    return true;
}

QString UpperAscii(const QString& name)
{
    QString upper = name;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

QString Replaced(QString text, const QList<std::pair<QString, QString>>& replacements)
{
    for (const auto& [from, to] : replacements)
        text.replace(from, to);
    return text;
}

class TTreeWriter
{
public:
    explicit TTreeWriter(FuzzedDataProvider& input)
        : FInput(input), FEscapeAngles(input.ConsumeBool())
    {}

    void Element(int depth)
    {
        const QString name = TagName();
        FEngine += u'<' + name;
        FMarker += u'<' + UpperAscii(name);
        const int attributes = FInput.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < attributes; ++i)
            Attribute();
        FEngine += u'>';
        FMarker += u'>';
        if (VoidTags.contains(name, Qt::CaseInsensitive))
            return;
        if (RawTextTags.contains(name, Qt::CaseInsensitive)) {
            const QString raw = RawText(name);
            FEngine += raw;
            FMarker += raw;
        } else {
            const int children = depth < 6 ? FInput.ConsumeIntegralInRange(0, 4) : 0;
            for (int i = 0; i < children && FNodes++ < 80; ++i)
                Child(depth + 1);
        }
        FEngine += u"</"_qs + name + u'>';
        FMarker += u"</"_qs + UpperAscii(name) + u'>';
    }

    const QString& Engine() const { return FEngine; }
    const QString& Marker() const { return FMarker; }

private:
    void Child(int depth)
    {
        switch (FInput.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
            Element(depth);
            break;
        case 2: {
            const QString text = Text();
            const QString escaped = Replaced(text, {{u"&"_qs, u"&amp;"_qs},
                                                    {u"<"_qs, u"&lt;"_qs},
                                                    {u">"_qs, u"&gt;"_qs},
                                                    {u"\u00a0"_qs, u"&nbsp;"_qs}});
            FEngine += escaped;
            FMarker += escaped;
            break;
        }
        default: {
            // A comment's text cannot hold its own end.
            const QString comment = u"<!--"_qs + Text().replace(u"-->"_qs, u"- >"_qs) + u"-->"_qs;
            FEngine += comment;
            FMarker += comment;
            break;
        }
        }
    }

    void Attribute()
    {
        const QString name = Name(u"abcdefghijklmnopqrstuvwxyzABCXYZ_:"_qs,
                                  u"abcdefghijklmnopqrstuvwxyzABCXYZ0123456789_:.-é"_qs);
        const QString value = Text();
        FEngine += u' ' + name + u"=\""_qs;
        QList<std::pair<QString, QString>> engineEscapes = {
            {u"&"_qs, u"&amp;"_qs}, {u"\""_qs, u"&quot;"_qs}, {u"\u00a0"_qs, u"&nbsp;"_qs}};
        // Newer engines also escape the angle brackets in values.
        if (FEscapeAngles)
            engineEscapes += {{u"<"_qs, u"&lt;"_qs}, {u">"_qs, u"&gt;"_qs}};
        FEngine += Replaced(value, engineEscapes) + u'"';
        FMarker += u' ' + name + u'=';
        if (IsSimpleValue(value))
            FMarker += value;
        else
            FMarker +=
                u'"' + Replaced(value, {{u"&"_qs, u"&amp;"_qs}, {u"\""_qs, u"&quot;"_qs}}) + u'"';
    }

    QString TagName()
    {
        if (FInput.ConsumeBool())
            return KnownTags[FInput.ConsumeIntegralInRange<qsizetype>(0, KnownTags.size() - 1)];
        return Name(u"abcdefghijklmnopqrstuvwxyzQ"_qs,
                    u"abcdefghijklmnopqrstuvwxyzQ0123456789-"_qs);
    }

    QString Name(const QString& first, const QString& rest)
    {
        QString name = first[FInput.ConsumeIntegralInRange<qsizetype>(0, first.size() - 1)];
        const int length = FInput.ConsumeIntegralInRange(0, 8);
        for (int i = 0; i < length; ++i)
            name += rest[FInput.ConsumeIntegralInRange<qsizetype>(0, rest.size() - 1)];
        return name;
    }

    QString Text()
    {
        QString text;
        const int pieces = FInput.ConsumeIntegralInRange(0, 12);
        for (int i = 0; i < pieces; ++i)
            text += TextPieces[FInput.ConsumeIntegralInRange<qsizetype>(0, TextPieces.size() - 1)];
        return text;
    }

    // Raw text never holds its element's end tag (the engine's parser would have ended the
    // element there), but may hold other end tags and ones that only begin like its own.
    QString RawText(const QString& name)
    {
        const QString text = Text();
        const QString endTag = u"</"_qs + name;
        for (qsizetype at = text.indexOf(endTag, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(endTag, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + endTag.size();
            if (after == text.size() || text[after] == u'>' || text[after] == u'/' ||
                text[after].isSpace())
                return QString();
        }
        return text;
    }

    FuzzedDataProvider& FInput;
    const bool FEscapeAngles;
    int FNodes = 0;
    QString FEngine;
    QString FMarker;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RewriteOuterHtml(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    FuzzedDataProvider input(data, size);
    TTreeWriter tree(input);
    tree.Element(0);
    const QString rewritten = RewriteOuterHtml(tree.Engine());
    CheckProperty(rewritten == tree.Marker(), "element trees come out in the marker form",
                  u"engine:   "_qs + tree.Engine() + u"\nexpected: "_qs + tree.Marker() +
                      u"\nrewritten: "_qs + rewritten);
    return 0;
}
