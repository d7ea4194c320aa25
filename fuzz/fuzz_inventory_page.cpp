// The inventory page reader against a second, plain reading of its rules: the same items in
// the same order and the same cube charges, for every page text.

#include "PlainText.h"
#include "Property.h"

#include "core/site/InventoryPage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct TPlainItem
{
    TPlainText RecycleUrl;
    TPlainText Name;
    int Rarity = 0;
    int Value = 0;
    int Weight = 0;
};

struct TPlainInventory
{
    std::vector<TPlainItem> Items;
    int CurCharges = 0;
    int MaxCharges = 0;
};

int PlainNumber(const TPlainText& text, int defaultValue)
{
    return PlainInteger(text).value_or(defaultValue);
}

// One item's entry, which starts with its name start and reaches up to the next item's name
// start (or the end of the list); every marker is looked for behind the one before it.
// False when the scan ends with this item.
bool PlainItem(const TPlainText& entry, std::vector<TPlainItem>& items)
{
    // The entry starts with the 7 characters of <LI><B>, so the name begins at position 8; an
    // empty name gives d = 8. Without </B> the entry adds nothing and the scan goes on.
    const long long d = PlainFind(u"</B>", entry, 8);
    if (d == 0)
        return true;
    const TPlainText name = PlainBetween(entry, 8, d);

    const long long e = PlainFind(u"class=lootType-", entry, d + 4);
    const long long f = e == 0 ? 0 : PlainFind(u"]</SPAN></SPAN>", entry, e + 15);
    // Here and at the two checks below, a missing marker drops the item, but the name still
    // decides whether the scan goes on: an empty one ends it.
    if (f == 0)
        return !name.empty();
    // The cut keeps the end of the tag and the letter behind it:
    // class=lootType-rar>[R]</SPAN></SPAN> gives rar>[R, which becomes rarity 2 below. A code that
    // matches none of the three gives 0.
    const TPlainText rarityCode = PlainBetween(entry, e + 15, f);

    const long long g = PlainFind(u"class=lootValue>", entry, f + 15);
    const long long h = g == 0 ? 0 : PlainFind(u"</SPAN> gold", entry, g + 16);
    if (h == 0)
        return !name.empty();
    TPlainText valueText = PlainBetween(entry, g + 16, h);

    const long long l = PlainFind(u"class=lootWeight>", entry, h + 12);
    const long long m = l == 0 ? 0 : PlainFind(u"</SPAN>", entry, l + 17);
    if (m == 0)
        return !name.empty();
    const TPlainText weightText = PlainBetween(entry, l + 17, m);

    TPlainItem item;
    item.Name = name;
    // The link is searched from the end of the value, not of the weight, so it may stand on either
    // side of the weight. An item without a link is kept with an empty RecycleUrl.
    const long long p = PlainFind(u"href=\"", entry, h + 12);
    const long long q = p == 0 ? 0 : PlainFind(u"\"", entry, p + 6);
    if (q != 0)
        item.RecycleUrl = PlainBetween(entry, p + 6, q);
    item.Rarity = rarityCode == u"com>[C"   ? 1
                  : rarityCode == u"rar>[R" ? 2
                  : rarityCode == u"exo>[E" ? 3
                                            : 0;
    // Only the value loses its commas: "1,250" reads as 1250 here, while the same text as a weight
    // is no integer and falls back to 1.
    std::erase(valueText, u',');
    item.Value = PlainNumber(valueText, 1);
    item.Weight = PlainNumber(weightText, 1);
    items.push_back(item);
    // An item with an empty name has already been added at this point; it is the last one.
    return !name.empty();
}

void PlainItems(const TPlainText& page, std::vector<TPlainItem>& items)
{
    // Both markers are searched from the start of the page. If the total stands before the list
    // heading, the cut is empty and no item is read.
    const long long a = PlainFind(u"currently carrying the following items:", page);
    const long long b = PlainFind(u"Total Value:", page);
    if (a == 0 || b == 0)
        return;
    const TPlainText list = PlainBetween(page, a + 39, b);
    for (long long c = PlainFind(u"<LI><B>", list); c != 0;) {
        // Cutting at the next name start keeps an incomplete entry from borrowing its neighbour's
        // markers. The last entry has next = 0 and runs to the end of the list, and that 0 then
        // ends the loop.
        const long long next = PlainFind(u"<LI><B>", list, c + 7);
        const TPlainText entry = next == 0 ? PlainRest(list, c) : PlainBetween(list, c, next);
        if (!PlainItem(entry, items))
            return;
        c = next;
    }
}

void PlainCharges(const TPlainText& page, TPlainInventory& inventory)
{
    const long long k = PlainFind(u"Loot Transmutation Cube", page);
    const long long n = PlainFind(u"left today.", page);
    if (k == 0 || n == 0)
        return;
    const TPlainText cube = PlainBetween(page, k + 23, n);
    const long long r1 = PlainFind(u"\">", cube);
    if (r1 == 0)
        return;
    const long long r2 = PlainFind(u"</SPAN>", cube, r1);
    if (r2 == 0)
        return;
    // Stored before the maximum is looked for, so it stays when that part is missing. For example,
    // ">3</SPAN>white>5< gives 3 here and 5 below; text that is no integer gives 0.
    inventory.CurCharges = PlainNumber(PlainBetween(cube, r1 + 2, r2), 0);
    const long long r3 = PlainFind(u"white>", cube, r2);
    if (r3 == 0)
        return;
    const long long r4 = PlainFind(u"<", cube, r3 + 6);
    if (r4 == 0)
        return;
    inventory.MaxCharges = PlainNumber(PlainBetween(cube, r3 + 6, r4), 0);
}

QString Describe(const TInvItem& item)
{
    return QStringLiteral("[%1] [%2] %3 %4 %5")
        .arg(item.RecycleUrl, item.Name)
        .arg(item.Rarity)
        .arg(item.Value)
        .arg(item.Weight);
}

QString Describe(const TPlainItem& item)
{
    return QStringLiteral("[%1] [%2] %3 %4 %5")
        .arg(FromPlain(item.RecycleUrl), FromPlain(item.Name))
        .arg(item.Rarity)
        .arg(item.Value)
        .arg(item.Weight);
}

QString Describe(const TInvItemList& items, int cur, int max, const TPlainInventory& plain)
{
    QString text =
        QStringLiteral("reader: %1 items, charges %2/%3\n").arg(items.Count()).arg(cur).arg(max);
    for (int i = 0; i < items.Count(); ++i)
        text += u"  "_qs + Describe(items.Items(i)) + u'\n';
    text += QStringLiteral("plain: %1 items, charges %2/%3\n")
                .arg(plain.Items.size())
                .arg(plain.CurCharges)
                .arg(plain.MaxCharges);
    for (const TPlainItem& item : plain.Items)
        text += u"  "_qs + Describe(item) + u'\n';
    return text;
}

bool SameItem(const TInvItem& item, const TPlainItem& plain)
{
    return ToPlain(item.RecycleUrl) == plain.RecycleUrl && ToPlain(item.Name) == plain.Name &&
           item.Rarity == plain.Rarity && item.Value == plain.Value && item.Weight == plain.Weight;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Invalid UTF-8 is replaced during this one decoding, so both readings start from the same
    // text.
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TInvItemList items;
    // The plain side starts at 0, so on a page without charges a reader that leaves these two
    // unset shows up as a difference.
    int cur = -1;
    int max = -1;
    const bool found = ReadInventoryPage(page, items, cur, max);

    TPlainInventory plain;
    const TPlainText plainPage = ToPlain(page);
    PlainItems(plainPage, plain.Items);
    PlainCharges(plainPage, plain);

    // The counts are compared first; the loop below runs only when they agree, which keeps its
    // index inside plain.Items.
    bool same = items.Count() == int(plain.Items.size()) && cur == plain.CurCharges &&
                max == plain.MaxCharges;
    for (int i = 0; same && i < items.Count(); ++i)
        same = SameItem(items.Items(i), plain.Items[size_t(i)]);
    CheckProperty(same, "the reader reads the page as its rules do",
                  Describe(items, cur, max, plain));
    CheckProperty(found == (items.Count() > 0), "true exactly when an item was read");
    return 0;
}
