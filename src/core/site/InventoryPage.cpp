#include "core/site/InventoryPage.h"

#include "core/site/PageText.h"

#include <optional>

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
    QString digits = text.toString();
    digits.remove(u',');
    return ReadNumber(digits, 1);
}

// The text between the first occurrence of start at or behind from and the first following
// occurrence of end, both inside text; from moves behind end. Empty optional when either is
// missing.
std::optional<QStringView> Between(QStringView text, QStringView start, QStringView end,
                                   qsizetype& from)
{
    const qsizetype a = text.indexOf(start, from);
    if (a < 0)
        return std::nullopt;
    const qsizetype b = text.indexOf(end, a + start.size());
    if (b < 0)
        return std::nullopt;
    from = b + end.size();
    return text.mid(a + start.size(), b - a - start.size());
}

// One item's entry: from its name start up to the next item's (or the end of the list).
// Every marker of the item is searched inside it alone, so an item that lacks one never takes
// the next item's value, weight or link, and the whole list is read in linear time.
// False when the scan ends with this item.
bool ReadItem(QStringView entry, TInvItemList& items)
{
    qsizetype from = 0;
    const std::optional<QStringView> name = Between(entry, NameStart, NameEnd, from);
    if (!name)
        return true;
    const std::optional<QStringView> rarityCode = Between(entry, RarityStart, RarityEnd, from);
    if (!rarityCode)
        return !name->isEmpty();
    const std::optional<QStringView> valueText = Between(entry, ValueStart, ValueEnd, from);
    if (!valueText)
        return !name->isEmpty();
    const qsizetype afterValue = from;
    const std::optional<QStringView> weightText = Between(entry, WeightStart, WeightEnd, from);
    if (!weightText)
        return !name->isEmpty();
    // The first link behind the value, whatever element it belongs to.
    qsizetype linkFrom = afterValue;
    const QStringView recycleUrl =
        Between(entry, LinkStart, LinkEnd, linkFrom).value_or(QStringView());
    items.AddItem(recycleUrl.toString(), name->toString(), RarityOf(*rarityCode),
                  ReadValue(*valueText), ReadNumber(*weightText, 1));
    return !name->isEmpty();
}

void ReadItems(QStringView page, TInvItemList& items)
{
    const int a = FindText(ListStart, page);
    const int b = FindText(ListEnd, page);
    if (a == 0 || b == 0)
        return;
    const QStringView list = TextBetween(page, a + Length(ListStart), b);
    for (qsizetype start = list.indexOf(NameStart); start >= 0;) {
        const qsizetype next = list.indexOf(NameStart, start + NameStart.size());
        const QStringView entry = next < 0 ? list.mid(start) : list.mid(start, next - start);
        if (!ReadItem(entry, items))
            return;
        start = next;
    }
}

void ReadCharges(QStringView page, int& cubeCurCharges, int& cubeMaxCharges)
{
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

bool ReadInventoryPage(const QString& pageText, TInvItemList& items, int& cubeCurCharges,
                       int& cubeMaxCharges)
{
    const QStringView page(pageText);
    ReadItems(page, items);
    ReadCharges(page, cubeCurCharges, cubeMaxCharges);
    return items.Count() > 0;
}
