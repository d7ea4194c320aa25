/*
 * Turns one HTML string into another in a single forward pass, without building a tree. A cursor
 * and an output string are shared by the steps: the main loop looks at the characters under the
 * cursor and picks a handler for text, comment, tag or declaration, which appends its piece and
 * leaves the cursor just behind it. A start tag also takes in its attributes and, for a raw-text
 * element, the content up to the end tag.
 */
#include "web/HtmlSerializer.h"

namespace {

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSimpleValueChar(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

void AppendUpperAscii(QString& out, QStringView name)
{
    for (QChar c : name)
        out += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
}

// Elements whose text the engine writes without escaping: copying their content as markup
// would change what a script or style says.
bool IsRawTextElement(QStringView name)
{
    static const char16_t* const names[] = {u"script",  u"style",    u"xmp",       u"iframe",
                                            u"noembed", u"noframes", u"plaintext", u"noscript"};
    for (const char16_t* raw : names) {
        if (name.compare(QStringView(raw), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A quoted value keeps only '&' and '"' escaped; the engine also escapes the no-break space
// (and newer engines '<' and '>'), which are put back as the characters they stand for.
void AppendQuotedValue(QString& out, QStringView value)
{
    out += u'"';
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] != u'&') {
            out += value[i++];
            continue;
        }
        const QStringView rest = value.mid(i);
        if (rest.startsWith(u"&nbsp;")) {
            out += QChar(0x00A0);
            i += 6;
        } else if (rest.startsWith(u"&lt;")) {
            out += u'<';
            i += 4;
        } else if (rest.startsWith(u"&gt;")) {
            out += u'>';
            i += 4;
        } else if (rest.startsWith(u"&amp;")) {
            // Passed whole, so an escaped ampersand followed by lt; stays as it is and is not
            // turned into a less-than sign.
            out += u"&amp;";
            i += 5;
        } else {
            // Another entity, such as &quot;, gets its ampersand copied here and the rest by the
            // loop, so it stays escaped.
            out += value[i++];
        }
    }
    out += u'"';
}

void AppendValue(QString& out, QStringView value)
{
    // Judged on the still escaped text: an entity's ampersand is not a simple character, so such a
    // value is quoted. The value nav-1 gives =nav-1, while a b gives ="a b".
    bool simple = !value.isEmpty();
    for (QChar c : value) {
        if (!IsSimpleValueChar(c)) {
            simple = false;
            break;
        }
    }
    out += u'=';
    if (simple)
        out += value;
    else
        AppendQuotedValue(out, value);
}

// The view does not own its text, so the string behind it must outlive the object. One object
// serves one run, as Run moves the output away.
class TRewriter
{
public:
    explicit TRewriter(QStringView html) : FHtml(html) { FOut.reserve(html.size()); }

    QString Run()
    {
        // Each branch moves the cursor forward, which ends the loop. The comment test must stand
        // before the one for other declarations, or a comment would end at the first > inside it.
        while (FPos < FHtml.size()) {
            if (FHtml[FPos] != u'<')
                CopyText();
            else if (At(u"<!--"))
                CopyThrough(u"-->", 4);
            else if (At(u"</"))
                EndTag();
            else if (FPos + 1 < FHtml.size() && IsAsciiLetter(FHtml[FPos + 1]))
                StartTag();
            else if (At(u"<!") || At(u"<?"))
                CopyThrough(u">", 2);
            else
                FOut += FHtml[FPos++];
        }
        return std::move(FOut);
    }

private:
    bool At(QStringView piece) const { return FHtml.mid(FPos).startsWith(piece); }

    void CopyUpTo(qsizetype end)
    {
        FOut += FHtml.mid(FPos, end - FPos);
        FPos = end;
    }

    void CopyText()
    {
        const qsizetype next = FHtml.indexOf(u'<', FPos);
        CopyUpTo(next < 0 ? FHtml.size() : next);
    }

    // skip puts the search behind the opening characters, so the dashes of <!-- cannot count
    // towards the terminator. In <!----> it is found at offset 4 and all 7 characters are copied.
    void CopyThrough(QStringView terminator, qsizetype skip)
    {
        const qsizetype found = FHtml.indexOf(terminator, FPos + skip);
        CopyUpTo(found < 0 ? FHtml.size() : found + terminator.size());
    }

    QStringView ReadName()
    {
        const qsizetype start = FPos;
        while (FPos < FHtml.size() && !IsSpace(FHtml[FPos]) && FHtml[FPos] != u'>' &&
               FHtml[FPos] != u'/' && FHtml[FPos] != u'=')
            ++FPos;
        return FHtml.mid(start, FPos - start);
    }

    void EndTag()
    {
        FOut += u"</";
        FPos += 2;
        AppendUpperAscii(FOut, ReadName());
        CopyThrough(u">", 0);
    }

    void StartTag()
    {
        FOut += u'<';
        ++FPos;
        const QStringView name = ReadName();
        AppendUpperAscii(FOut, name);
        while (FPos < FHtml.size() && FHtml[FPos] != u'>') {
            const QChar c = FHtml[FPos];
            if (IsSpace(c) || c == u'/') {
                FOut += c;
                ++FPos;
                continue;
            }
            const QStringView attribute = ReadName();
            // Space, slash and > are ruled out above, so an empty name means a stray =. It is
            // copied as it is; otherwise the cursor would stand still and the loop never end.
            if (attribute.isEmpty()) {
                FOut += FHtml[FPos++];
                continue;
            }
            FOut += attribute;
            if (FPos < FHtml.size() && FHtml[FPos] == u'=')
                Value();
        }
        if (FPos < FHtml.size()) {
            FOut += u'>';
            ++FPos;
        }
        if (IsRawTextElement(name))
            RawText(name);
    }

    void Value()
    {
        ++FPos;
        if (FPos < FHtml.size() && FHtml[FPos] == u'"') {
            // The engine writes an inner quote as an entity, so the first quote met closes the
            // value; a > before it does not end the tag.
            const qsizetype close = FHtml.indexOf(u'"', FPos + 1);
            const qsizetype end = close < 0 ? FHtml.size() : close;
            AppendValue(FOut, FHtml.mid(FPos + 1, end - FPos - 1));
            FPos = close < 0 ? end : end + 1;
            return;
        }
        const qsizetype start = FPos;
        while (FPos < FHtml.size() && !IsSpace(FHtml[FPos]) && FHtml[FPos] != u'>')
            ++FPos;
        AppendValue(FOut, FHtml.mid(start, FPos - start));
    }

    void RawText(QStringView name)
    {
        qsizetype from = FPos;
        for (;;) {
            const qsizetype found = FHtml.indexOf(u"</", from);
            if (found < 0) {
                CopyUpTo(FHtml.size());
                return;
            }
            // The index just behind the name. A longer name such as </scripts> fails the test on
            // that character and the search goes on. On a match the end tag is left for the main
            // loop, which puts its name in capitals.
            const qsizetype after = found + 2 + name.size();
            if (FHtml.mid(found + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
                (after >= FHtml.size() || FHtml[after] == u'>' || IsSpace(FHtml[after]) ||
                 FHtml[after] == u'/')) {
                CopyUpTo(found);
                return;
            }
            from = found + 2;
        }
    }

    QStringView FHtml;
    qsizetype FPos = 0;
    QString FOut;
};

} // namespace

QString RewriteOuterHtml(QStringView outerHtml)
{
    return TRewriter(outerHtml).Run();
}
