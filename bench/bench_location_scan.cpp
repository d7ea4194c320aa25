#include "core/site/LocationPage.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// A character page of about 300 KB as the browser serialises it: the location block and the
// level heading near the top, then the long tail of the game's markup (stats tables, chat,
// scripts) in which the scan's remaining markers never occur.
QString MakePage()
{
    QString page = QStringLiteral(
        "<HTML><HEAD><TITLE>Quillmoor - Whispering Woods</TITLE>"
        "<LINK rel=stylesheet href=\"/css/main.css\"><SCRIPT>var hp = 120; var mp = 40;"
        "function upd(){ document.getElementById('hp').innerText = hp; }</SCRIPT></HEAD>"
        "<BODY><DIV id=top><A href=\"/\"><IMG src=\"/img/logo.png\" alt=Quillmoor></A>"
        "<UL class=nav><LI><A href=\"/char/42/\">Character</A></LI>"
        "<LI><A href=\"/char/42/inventory/\">Inventory</A></LI>"
        "<LI><A href=\"/char/42/explore/\">Explore</A></LI></UL></DIV>");
    page += QStringLiteral("<DIV class=location><A class=locName href=\"/char/42/\">Whispering "
                           "Woods</A><SPAN> (11-20)</SPAN></DIV>");
    page += QStringLiteral("<DIV class=fight><H4>Level 12 Cave Troll <SPAN class=elite>(Elite)"
                           "</SPAN></H4><P>The troll swings its club.</P></DIV>");
    int row = 0;
    while (page.size() < 300 * 1024) {
        page += QStringLiteral(
                    "<TR class=row%1><TD class=name><A href=\"/char/42/item/%1/\">Rusty Dagger "
                    "of the %1th Moon</A></TD><TD><SPAN class=stat>+%1</SPAN> strength</TD>"
                    "<TD><SPAN class=\"gold small\">%1</SPAN> gold</TD><TD><DIV class=chat>"
                    "<B>Player%1</B>: anyone up for the crypt tonight?</DIV></TD></TR>\n")
                    .arg(row++);
    }
    page += QStringLiteral("</BODY></HTML>");
    return page;
}

const QString& Page()
{
    static const QString page = MakePage();
    return page;
}

void BM_ScanLocationPage(benchmark::State& state)
{
    const QString& page = Page();
    const bool logEventCreatures = state.range(0) != 0;
    const bool detectSoulStatus = state.range(1) != 0;
    for (auto _ : state) {
        TLocationPageScan scan = ScanLocationPage(page, logEventCreatures, detectSoulStatus);
        benchmark::DoNotOptimize(scan);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
}
// The slowest settings read the whole page twice: the Double XP banner and the soul note
// are looked for everywhere.
BENCHMARK(BM_ScanLocationPage)
    ->ArgNames({"logEvents", "souls"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0});

// What one pass over the page costs: a marker-like text that the page does not hold.
void BM_IndexOfOnePass(benchmark::State& state)
{
    const QString& page = Page();
    const QString missing = QStringLiteral("<SPAN class=silver>Triple XP");
    for (auto _ : state) {
        qsizetype at = page.indexOf(missing);
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_IndexOfOnePass);

} // namespace

BENCHMARK_MAIN();
