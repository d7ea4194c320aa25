/*
 * Replaces character references in text in a single pass from left to right.
 * DecodeCharacterReferences copies the text up to each "&", cuts out the body up to the next ";",
 * and has it resolved by NumericReference or by the table of NamedReferences. A body that resolves
 * is replaced by its character; otherwise the "&" is copied as it stands and the scan goes on
 * right behind it. Decoded output is not scanned again.
 */
#include "core/text/CharacterReferences.h"

#include <QHash>

#include <cctype>
#include <optional>

namespace {

// Longer names are no reference a page would use; the scan stops there.
constexpr qsizetype LongestName = 8;
constexpr char32_t Replacement = 0xFFFD;

// The table is built on the first call and shared by all later ones. Its keys are case-sensitive,
// as they must be: "dagger" and "Dagger" are different characters.
const QHash<QString, char32_t>& NamedReferences()
{
    static const QHash<QString, char32_t> names = [] {
        QHash<QString, char32_t> table{
            {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},
            {QStringLiteral("gt"), U'>'},       {QStringLiteral("quot"), U'"'},
            {QStringLiteral("apos"), U'\''},    {QStringLiteral("OElig"), 0x152},
            {QStringLiteral("oelig"), 0x153},   {QStringLiteral("Scaron"), 0x160},
            {QStringLiteral("scaron"), 0x161},  {QStringLiteral("Yuml"), 0x178},
            {QStringLiteral("fnof"), 0x192},    {QStringLiteral("circ"), 0x2C6},
            {QStringLiteral("tilde"), 0x2DC},   {QStringLiteral("ensp"), 0x2002},
            {QStringLiteral("emsp"), 0x2003},   {QStringLiteral("thinsp"), 0x2009},
            {QStringLiteral("ndash"), 0x2013},  {QStringLiteral("mdash"), 0x2014},
            {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},
            {QStringLiteral("sbquo"), 0x201A},  {QStringLiteral("ldquo"), 0x201C},
            {QStringLiteral("rdquo"), 0x201D},  {QStringLiteral("bdquo"), 0x201E},
            {QStringLiteral("dagger"), 0x2020}, {QStringLiteral("Dagger"), 0x2021},
            {QStringLiteral("bull"), 0x2022},   {QStringLiteral("hellip"), 0x2026},
            {QStringLiteral("permil"), 0x2030}, {QStringLiteral("prime"), 0x2032},
            {QStringLiteral("Prime"), 0x2033},  {QStringLiteral("lsaquo"), 0x2039},
            {QStringLiteral("rsaquo"), 0x203A}, {QStringLiteral("euro"), 0x20AC},
            {QStringLiteral("trade"), 0x2122},  {QStringLiteral("larr"), 0x2190},
            {QStringLiteral("uarr"), 0x2191},   {QStringLiteral("rarr"), 0x2192},
            {QStringLiteral("darr"), 0x2193},   {QStringLiteral("harr"), 0x2194},
            {QStringLiteral("minus"), 0x2212},  {QStringLiteral("infin"), 0x221E},
            {QStringLiteral("spades"), 0x2660}, {QStringLiteral("clubs"), 0x2663},
            {QStringLiteral("hearts"), 0x2665}, {QStringLiteral("diams"), 0x2666},
        };
        // U+00A0 to U+00FF in order, as HTML names them.
        const char* const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
            "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
        };
        // Each name's code comes from its place in the array, so an entry added, dropped or moved
        // would shift all those behind it. The 96 names run from nbsp at 0xA0 to yuml at 0xFF.
        char32_t code = 0xA0;
        for (const char* name : latin1)
            table.insert(QString::fromLatin1(name), code++);
        return table;
    }();
    return names;
}

// The character of "#39" or "#x27"; nullopt when the digits do not read as a number.
std::optional<char32_t> NumericReference(QStringView body)
{
    // body still carries its "#", so the digits begin at index 1, or at 2 behind an x: "#x27"
    // leaves "27", read as 0x27 = 39. A bare "#" or "#x" leaves nothing and is no reference.
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const QStringView digits = body.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
    // toULongLong takes a sign or blanks; a reference is digits alone.
    for (const QChar c : digits) {
        // isDigit also accepts digits of other scripts, which the 0x7F bound shuts out. This loop
        // comes before the range test so that "#12a" stays as written instead of turning into
        // U+FFFD.
        if (!(hex ? std::isxdigit(c.unicode()) != 0 : c.isDigit()) || c.unicode() > 0x7F)
            return std::nullopt;
    }
    // Zero, the surrogate range and values above U+10FFFF are well-formed numbers but no
    // characters: "#xD800" gives U+FFFD.
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return Replacement;
    return char32_t(value);
}

} // namespace

QString DecodeCharacterReferences(const QString& text)
{
    // The explicit QStringView selects the other overload; passing text itself would call this
    // function again without end.
    return text.contains(u'&') ? DecodeCharacterReferences(QStringView(text)) : text;
}

QString DecodeCharacterReferences(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString result;
    // Enough for the whole result, since a reference is always longer than the one or two code
    // units that replace it.
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            result += text.mid(i);
            break;
        }
        result += text.mid(i, amp - i);
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        std::optional<char32_t> code;
        // The first test rejects both a missing ";" (-1) and an empty "&;", so body[0] below
        // exists. The second allows nine characters, a "#" and eight more. In "a &amp; b" amp is 2
        // and semicolon 6, which leaves a body of three.
        if (semicolon > amp + 1 && semicolon - amp - 1 <= LongestName + 1) {
            const QStringView body = text.mid(amp + 1, semicolon - amp - 1);
            if (body[0] == u'#') {
                code = NumericReference(body);
            } else {
                const auto found = NamedReferences().constFind(body.toString());
                if (found != NamedReferences().constEnd())
                    code = *found;
            }
        }
        if (code) {
            // fromUcs4 writes a surrogate pair for a code above U+FFFF, which a single QChar could
            // not hold.
            result += QString::fromUcs4(&*code, 1);
            // Going on behind the ";" decodes one level only: "&amp;lt;" becomes "&lt;", not "<".
            i = semicolon + 1;
        } else {
            result += u'&';
            // Only the "&" is passed over, because a real reference may begin inside the rejected
            // stretch: in "&&amp;" the first body is "&amp", which is unknown, and the second "&"
            // then decodes, giving "&&".
            i = amp + 1;
        }
    }
    return result;
}
