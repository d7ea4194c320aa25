#include "core/site/LocationPage.h"

#include "core/site/PageText.h"

namespace {

// The markers are written for the browser's serialisation of the document: tag names in
// capitals, quotes dropped from simple attribute values.
constexpr QStringView LocationLinkStart = u"<A class=locName href=\"/char/";
constexpr QStringView LocationBlockEnd = u"</SPAN></DIV>";
constexpr QStringView LinkTargetEnd = u"/\">";
constexpr QStringView LinkTextEnd = u"</A><SPAN>";
constexpr QStringView LevelStart = u"<H4>Level ";
constexpr QStringView LevelEnd = u"</H4>";
constexpr QStringView DoubleXpEvent = u"<SPAN class=gold>Double XP";
constexpr QStringView CreatureEnd = u" <SPAN class=";
constexpr QStringView SoulAdded = u"note-immortal>You add a soul";
constexpr QStringView SoulsNearlyFull = u"note-immortal>You feel yourself almost bursting";

// A level piece that reads as -1 is never taken for a level.
bool IsLevelNumber(QStringView text)
{
    const std::optional<int> value = ReadPageInteger(text);
    return value && *value != -1;
}

// How many characters of the level piece are the level's digits; 0 when it has none.
int LevelDigits(QStringView levelPiece)
{
    for (int length = 3; length >= 1; --length) {
        if (IsLevelNumber(CharsFrom(levelPiece, 1, length)))
            return length;
    }
    return 0;
}

} // namespace

TLocationPageScan ScanLocationPage(const QString& pageText, bool logEventCreatures,
                                   bool detectSoulStatus)
{
    const QStringView page(pageText);
    TLocationPageScan scan;

    const int a = FindText(LocationLinkStart, page);
    if (a == 0)
        return scan;
    const int b = FindText(LocationBlockEnd, page);
    if (b == 0)
        return scan;
    const int afterLinkStart = a + int(LocationLinkStart.size());
    const QStringView linkPiece = CharsFrom(page, afterLinkStart, b - afterLinkStart);
    const int c = FindText(LinkTargetEnd, linkPiece);
    scan.CharNameFound = true;
    scan.CharName = CharsFrom(linkPiece, 1, c - 1).toString();
    const int d = FindText(LinkTextEnd, linkPiece);
    const int afterTargetEnd = c + int(LinkTargetEnd.size());
    scan.ZoneName = CharsFrom(linkPiece, afterTargetEnd, d - afterTargetEnd).toString();

    const int e = FindText(LevelStart, page);
    if (e == 0)
        return scan;
    const int g = FindText(LevelEnd, page);
    if (g == 0)
        return scan;
    const int afterLevelStart = e + int(LevelStart.size());
    const QStringView levelPiece = CharsFrom(page, afterLevelStart, g - afterLevelStart);
    const int l = LevelDigits(levelPiece);
    if (l == 0)
        return scan;

    if (!logEventCreatures && FindText(DoubleXpEvent, page) != 0)
        return scan;

    // Skips the level digits and the blank behind them.
    QStringView creature = TextFrom(levelPiece, l + 2);
    const int creatureEnd = FindText(CreatureEnd, creature);
    if (creatureEnd != 0)
        creature = CharsFrom(creature, 1, creatureEnd - 1);
    scan.CreatureName = creature.toString();
    scan.CountKill = true;
    scan.SoulPage = FindText(SoulAdded, page) != 0;

    if (detectSoulStatus && scan.SoulPage) {
        scan.SoulWarning =
            FindText(SoulsNearlyFull, page) != 0 ? TSoulWarning::Show : TSoulWarning::Hide;
    }
    return scan;
}
