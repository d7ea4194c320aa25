/*
 * Reads the carried items and the cube's charges out of the inventory page's HTML by searching for
 * fixed markers instead of parsing tags. ReadInventoryPage runs two independent passes over the
 * same text, ReadItems for the list and ReadCharges for the cube. Both work on views into the
 * page, and only the strings stored in an item are copied out. A result of 0 from FindText is
 * treated throughout as "not found".
 */
#include "readers/InventoryPage.h"

#include "readers/PageText.h"

namespace {

// The markers are written for the browser's serialisation of the document: tag names in
// capitals, quotes dropped from simple attribute values.
constexpr QStringView ListStart = u"currently carrying the following items:";
constexpr QStringView ListEnd = u"Total Value:";
constexpr QStringView NameStart = u"<LI><B>";
constexpr QStringView NameEnd = u"</B>";
constexpr QStringView RarityStart = u"class=lootType-";
constexpr QStringView RarityEnd = u"]</SPAN></SPAN>";
constexpr QStringView ValueStart = u"class=lootValue>";
constexpr QStringView ValueEnd = u"</SPAN> gold";
constexpr QStringView WeightStart = u"class=lootWeight>";
constexpr QStringView WeightEnd = u"</SPAN>";
constexpr QStringView LinkStart = u"href=\"";
constexpr QStringView LinkEnd = u"\"";
constexpr QStringView CubeStart = u"Loot Transmutation Cube";
constexpr QStringView CubeEnd = u"left today.";
constexpr QStringView CurChargesStart = u"\">";
constexpr QStringView CurChargesEnd = u"</SPAN>";
constexpr QStringView MaxChargesStart = u"white>";
constexpr QStringView MaxChargesEnd = u"<";

int Length(QStringView marker)
{
    return int(marker.size());
}

int ReadNumber(QStringView text, int defaultValue)
{
    return ReadPageInteger(text).value_or(defaultValue);
}

// The code is what stands between the rarity markers, with part of the tag still in it:
// "class=lootType-rar>[R]</SPAN></SPAN>" leaves "rar>[R", which gives 2. An unknown code gives 0.
int RarityOf(QStringView code)
{
    if (code == u"com>[C")
        return 1;
    if (code == u"rar>[R")
        return 2;
    if (code == u"exo>[E")
        return 3;
    return 0;
}

// The game writes values with thousands separators (1,250 gold).
int ReadValue(QStringView text)
{
    // The commas go first, so "1,250" is read as 1250; text that is still no number counts as 1.
    QString digits = text.toString();
    digits.remove(u',');
    return ReadNumber(digits, 1);
}

// Takes one item per pass in page order: name, rarity, value, then weight and link. Without both
// list markers nothing is added.
void ReadItems(QStringView page, TInvItemList& items)
{
    const int a = FindText(ListStart, page);
    const int b = FindText(ListEnd, page);
    if (a == 0 || b == 0)
        return;
    // Only ever shortened from the front, so each pass searches behind the previous value.
    QStringView work = TextBetween(page, a + Length(ListStart), b);
    for (;;) {
        const int c = FindText(NameStart, work);
        const int d = FindText(NameEnd, work);
        if (c == 0 || d == 0)
            return;
        const QStringView name = TextBetween(work, c + Length(NameStart), d);

        const int e = FindText(RarityStart, work);
        const int f = FindText(RarityEnd, work);
        if (e == 0 || f == 0)
            return;
        const QStringView rarityCode = TextBetween(work, e + Length(RarityStart), f);
        // name and rarityCode stay valid: they view the page, not the work text.
        work = TextFrom(work, f + Length(RarityEnd));

        // The work text is already cut behind the rarity, so a pass that finds no value or weight
        // adds nothing, yet the next one still moves on and the loop ends.
        const int g = FindText(ValueStart, work);
        const int h = FindText(ValueEnd, work);
        if (g != 0 && h != 0) {
            const QStringView valueText = TextBetween(work, g + Length(ValueStart), h);
            work = TextFrom(work, h + Length(ValueEnd));

            const int l = FindText(WeightStart, work);
            const int m = FindText(WeightEnd, work);
            if (l != 0 && m != 0) {
                const QStringView weightText = TextBetween(work, l + Length(WeightStart), m);
                const int p = FindText(LinkStart, work);
                // The search starts behind the link's opening marker, because that marker itself
                // ends in the quote looked for.
                const int q = FindText(LinkEnd, work, p + Length(LinkStart));
                const QStringView recycleUrl =
                    p != 0 && q != 0 ? TextBetween(work, p + Length(LinkStart), q) : QStringView();
                // An item without a link is added with an empty URL; an unreadable weight counts
                // as 1.
                items.AddItem(recycleUrl.toString(), name.toString(), RarityOf(rarityCode),
                              ReadValue(valueText), ReadNumber(weightText, 1));
            }
        }
        if (name.isEmpty())
            return;
    }
}

// Finds the current charges first and the maximum behind them: a cube text with "\">3</SPAN>" and
// later "white>5<" gives 3 and 5. If the second part is missing, the current charges stay set and
// the maximum stays 0.
void ReadCharges(QStringView page, int& cubeCurCharges, int& cubeMaxCharges)
{
    // Cleared before any early return, so the caller's old numbers never pass for this page's.
    cubeCurCharges = 0;
    cubeMaxCharges = 0;
    const int k = FindText(CubeStart, page);
    const int n = FindText(CubeEnd, page);
    if (k == 0 || n == 0)
        return;
    const QStringView cube = TextBetween(page, k + Length(CubeStart), n);

    const int r1 = FindText(CurChargesStart, cube);
    if (r1 == 0)
        return;
    const int r2 = FindText(CurChargesEnd, cube, r1);
    if (r2 == 0)
        return;
    cubeCurCharges = ReadNumber(TextBetween(cube, r1 + Length(CurChargesStart), r2), 0);

    const int r3 = FindText(MaxChargesStart, cube, r2);
    if (r3 == 0)
        return;
    const int r4 = FindText(MaxChargesEnd, cube, r3 + Length(MaxChargesStart));
    if (r4 == 0)
        return;
    cubeMaxCharges = ReadNumber(TextBetween(cube, r3 + Length(MaxChargesStart), r4), 0);
}

} // namespace

void TInvItemList::AddItem(const QString& recycleUrl, const QString& name, int rarity, int value,
                           int weight)
{
    FItems.push_back(TInvItem{recycleUrl, name, rarity, value, weight});
}

// Appends to the list without clearing it, so the result also counts items that were in it before
// the call. The charges are filled in even when the result is false.
bool ReadInventoryPage(const QString& pageText, TInvItemList& items, int& cubeCurCharges,
                       int& cubeMaxCharges)
{
    const QStringView page(pageText);
    ReadItems(page, items);
    ReadCharges(page, cubeCurCharges, cubeMaxCharges);
    return items.Count() > 0;
}
