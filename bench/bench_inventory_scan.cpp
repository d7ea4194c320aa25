#include "core/site/InventoryPage.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// An inventory page of about 3 MB as the browser serialises it. Without value markers no
// item is taken, and each item's search for them must stop at the next item, or the read
// grows with the square of the page.
QString MakePage(bool withValues)
{
    QString page = QStringLiteral("<HTML><BODY><H3>Inventory</H3><P>You are currently carrying "
                                  "the following items:</P><UL>");
    int item = 0;
    while (page.size() < 3 * 1024 * 1024) {
        page += QStringLiteral("<LI><B>Rusty Dagger %1</B> <SPAN><SPAN class=lootType-com>[C]"
                               "</SPAN></SPAN> worth ")
                    .arg(item);
        page += withValues ? QStringLiteral("<SPAN class=lootValue>%1</SPAN> gold").arg(item)
                           : QStringLiteral("<SPAN class=price>%1</SPAN> coins").arg(item);
        page += QStringLiteral(", weighing <SPAN class=lootWeight>3</SPAN> "
                               "<A href=\"/char/42/recycle/%1/\">Recycle</A></LI>\n")
                    .arg(item);
        ++item;
    }
    page += QStringLiteral("</UL><P>Total Value: 0 gold</P></BODY></HTML>");
    return page;
}

void BM_ReadInventoryPage(benchmark::State& state)
{
    const QString page = MakePage(state.range(0) != 0);
    for (auto _ : state) {
        TInvItemList items;
        int current = 0;
        int maximum = 0;
        benchmark::DoNotOptimize(ReadInventoryPage(page, items, current, maximum));
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_ReadInventoryPage)->ArgName("values")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
