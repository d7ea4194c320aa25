// The location page scan against a second, plain reading of its rules, for every page text
// and both settings that change what it counts.

#include "PlainText.h"
#include "Property.h"

#include "core/site/LocationPage.h"

#include <cstddef>
#include <cstdint>

namespace {

// Decodes each input to one page text and has ScanLocationPage and PlainScan read it under all
// four settings combinations; CheckProperty gets whether the two agree, with Describe's text of
// both results. PlainScan fills this struct in stages, first character and zone, then creature and
// count, then the soul warning. An early return leaves the later fields at these defaults, which
// are compared too. Positions count from 1, and 0 means not found.
struct TPlainScan
{
    bool CharNameFound = false;
    TPlainText CharName;
    TPlainText ZoneName;
    TPlainText CreatureName;
    bool CountKill = false;
    TSoulWarning SoulWarning = TSoulWarning::Leave;
};

// A value of -1 is refused just like text that is no number, so the caller goes on to a shorter
// piece.
bool ReadsAsLevel(const TPlainText& text)
{
    const std::optional<int> value = PlainInteger(text);
    return value.has_value() && *value != -1;
}

// The rules step by step; a missing marker ends the scan where the rules say.
TPlainScan PlainScan(const TPlainText& page, bool logEventCreatures, bool detectSoulStatus)
{
    TPlainScan scan;
    const long long a = PlainFind(u"<A class=locName href=\"/char/", page);
    if (a == 0)
        return scan;
    const long long b = PlainFind(u"</SPAN></DIV>", page);
    if (b == 0)
        return scan;
    // The opening marker is 29 characters long. For a piece starting Bob/">Town</A><SPAN>, c is 4
    // and d is 11, so the name takes 3 characters and the zone 11 - 4 - 3 = 4 from position 7.
    const TPlainText linkPiece = PlainChars(page, a + 29, b - a - 29);
    const long long c = PlainFind(u"/\">", linkPiece);
    // Depends on the two outer markers alone, whether or not the inner ones are there.
    scan.CharNameFound = true;
    scan.CharName = PlainChars(linkPiece, 1, c - 1);
    const long long d = PlainFind(u"</A><SPAN>", linkPiece);
    scan.ZoneName = PlainChars(linkPiece, c + 3, d - c - 3);

    // Searched in the whole page, not in linkPiece. Returns from here on keep the character and
    // zone already read.
    const long long e = PlainFind(u"<H4>Level ", page);
    if (e == 0)
        return scan;
    const long long g = PlainFind(u"</H4>", page);
    if (g == 0)
        return scan;
    const TPlainText levelPiece = PlainChars(page, e + 10, g - e - 10);
    // The longest piece goes first: for level 120, starting with one character would stop at 1 and
    // leave 20 in the creature's name.
    long long l = 0;
    if (ReadsAsLevel(PlainChars(levelPiece, 1, 3)))
        l = 3;
    else if (ReadsAsLevel(PlainChars(levelPiece, 1, 2)))
        l = 2;
    else if (ReadsAsLevel(PlainChars(levelPiece, 1, 1)))
        l = 1;
    else
        return scan;

    if (PlainFind(u"<SPAN class=gold>Double XP", page) != 0 && !logEventCreatures)
        return scan;

    // Skips the level and the one character after it: with l = 2 the name starts at position 4.
    TPlainText creature = PlainRest(levelPiece, l + 2);
    const long long end = PlainFind(u" <SPAN class=", creature);
    if (end != 0)
        creature = PlainChars(creature, 1, end - 1);
    scan.CreatureName = creature;
    scan.CountKill = true;

    // Reached only for a creature that counts. The bursting text matters only beside the added
    // soul; without that one the warning stays at Leave.
    if (detectSoulStatus && PlainFind(u"note-immortal>You add a soul", page) != 0) {
        scan.SoulWarning = PlainFind(u"note-immortal>You feel yourself almost bursting", page) != 0
                               ? TSoulWarning::Show
                               : TSoulWarning::Hide;
    }
    return scan;
}

QString Describe(bool logEventCreatures, bool detectSoulStatus, const TLocationPageScan& scan,
                 const TPlainScan& plain)
{
    return QStringLiteral("LogEventCreatures=%1 DetectSoulStatus=%2\n"
                          "scan:  found=%3 char=[%4] zone=[%5] creature=[%6] count=%7 soul=%8\n"
                          "plain: found=%9 char=[%10] zone=[%11] creature=[%12] count=%13 soul=%14")
        .arg(logEventCreatures)
        .arg(detectSoulStatus)
        .arg(scan.CharNameFound)
        .arg(scan.CharName, scan.ZoneName, scan.CreatureName)
        .arg(scan.CountKill)
        .arg(int(scan.SoulWarning))
        .arg(plain.CharNameFound)
        .arg(FromPlain(plain.CharName), FromPlain(plain.ZoneName), FromPlain(plain.CreatureName))
        .arg(plain.CountKill)
        .arg(int(plain.SoulWarning));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Invalid UTF-8 turns into replacement characters, so any bytes make a page.
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPlainText plainPage = ToPlain(page);
    for (const bool logEventCreatures : {false, true}) {
        for (const bool detectSoulStatus : {false, true}) {
            const TLocationPageScan scan =
                ScanLocationPage(page, logEventCreatures, detectSoulStatus);
            const TPlainScan plain = PlainScan(plainPage, logEventCreatures, detectSoulStatus);
            // The character name is compared only when found; the other fields must match even
            // after an early end.
            const bool same = scan.CharNameFound == plain.CharNameFound &&
                              (!scan.CharNameFound || ToPlain(scan.CharName) == plain.CharName) &&
                              ToPlain(scan.ZoneName) == plain.ZoneName &&
                              ToPlain(scan.CreatureName) == plain.CreatureName &&
                              scan.CountKill == plain.CountKill &&
                              scan.SoulWarning == plain.SoulWarning;
            CheckProperty(same, "the scan reads the page as its rules do",
                          Describe(logEventCreatures, detectSoulStatus, scan, plain));
        }
    }
    return 0;
}
