#pragma once

#include <QString>

#include <vector>

class TInvItem
{
public:
    QString RecycleUrl;
    QString Name;
    int Rarity = 0;
    int Value = 0;
    int Weight = 0;
};

// The items of one inventory page in page order.
class TInvItemList
{
public:
    int Count() const { return int(FItems.size()); }
    const TInvItem& Items(int index) const { return FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }
    void AddItem(const QString& recycleUrl, const QString& name, int rarity, int value, int weight);

private:
    std::vector<TInvItem> FItems;
};

// Appends the page's items and reads the cube's charges (0 when not found). True when the
// list holds at least one item afterwards.
bool ReadInventoryPage(const QString& pageText, TInvItemList& items, int& cubeCurCharges,
                       int& cubeMaxCharges);
