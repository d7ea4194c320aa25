/*
 * Checks how ReadInventoryPage turns an inventory page into a TInvItemList and two charge counts.
 * Small builders assemble the HTML from item lines, a list frame, a cube sentence and a page
 * frame, so that a row can damage one marker and leave the others intact. Describe flattens the
 * resulting list into strings, which are compared with the expected ones. Qt Test runs the data
 * slots first and then calls the slot of the same name once per row, each time with a fresh list.
 */
#include "core/site/InventoryPage.h"

#include <QTest>

namespace {

// One item line as the browser serialises the inventory page.
QString Item(const QString& name, const QString& code, const QString& value, const QString& weight,
             const QString& link)
{
    // The code argument also closes the class attribute: "com>[C" yields "lootType-com>[C]", so a
    // row can vary the rarity word and the bracketed letter separately. The four texts go in with
    // one arg call, which keeps a percent sign in one of them from being taken for a marker.
    QString line = QStringLiteral("<LI><B>%1</B> <SPAN><SPAN class=lootType-%2]</SPAN></SPAN>"
                                  " worth <SPAN class=lootValue>%3</SPAN> gold, weighing "
                                  "<SPAN class=lootWeight>%4</SPAN> lbs")
                       .arg(name, code, value, weight);
    // Only a null QString leaves the anchor out; an empty but non-null link would still write one
    // with an empty href.
    if (!link.isNull())
        line += QStringLiteral(" <A href=\"%1\">Recycle</A>").arg(link);
    return line + QStringLiteral("</LI>");
}

QString Common(const QString& name, const QString& value, const QString& weight,
               const QString& link)
{
    return Item(name, QStringLiteral("com>[C"), value, weight, link);
}

QString List(const QString& items)
{
    // The sentence before the list and "Total Value:" behind it frame the items; rows further down
    // leave out or move one of them to show that both are needed.
    return QStringLiteral("<P>You are currently carrying the following items:</P><UL>") + items +
           QStringLiteral("</UL><P>Total Value: 1,000 gold</P>");
}

QString Cube(const QString& current, const QString& maximum)
{
    // The current count sits behind a quoted class of two words and the maximum behind the
    // unquoted class=white, so the two numbers are told apart by their markup.
    return QStringLiteral(
               "<DIV>Your <B>Loot Transmutation Cube</B> has <SPAN class=\"charges "
               "big\">%1</SPAN> of <SPAN class=white>%2</SPAN> charges left today.</DIV>")
        .arg(current, maximum);
}

QString Page(const QString& body)
{
    return QStringLiteral("<HTML><HEAD><TITLE>Inventory</TITLE></HEAD><BODY><H2>Inventory</H2>") +
           body + QStringLiteral("</BODY></HTML>");
}

// An item as "url|name|rarity|value|weight", so a table row shows the whole list at a glance.
QStringList Describe(const TInvItemList& items)
{
    QStringList lines;
    for (int i = 0; i < items.Count(); ++i) {
        const TInvItem& item = items.Items(i);
        // The two texts are filled in together; each number then takes the lowest marker left, so
        // the order of the calls decides the field order.
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(item.RecycleUrl, item.Name)
                     .arg(item.Rarity)
                     .arg(item.Value)
                     .arg(item.Weight);
    }
    return lines;
}

} // namespace

class TestInventoryPage : public QObject
{
    Q_OBJECT

private slots:
    void addItemAppendsInOrder();
    // The name has to be that of the test slot plus "_data", as Qt Test pairs the two by name.
    void items_data();
    void items();
    void charges_data();
    void charges();
    void appendsToTheGivenList();
};

void TestInventoryPage::addItemAppendsInOrder()
{
    TInvItemList list;
    list.AddItem("/a/", "Axe", 1, 10, 2);
    list.AddItem("/b/", "Bow", 3, 20, 4);
    QCOMPARE(Describe(list), QStringList({"/a/|Axe|1|10|2", "/b/|Bow|3|20|4"}));
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

void TestInventoryPage::items_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");

    const QString sword = Common("Sword", "1,234", "7", "/char/5/recycle/9/");
    const QString shield = Common("Shield", "80", "12", "/char/5/recycle/10/");

    QTest::newRow("one item") << Page(List(sword))
                              << QStringList{"/char/5/recycle/9/|Sword|1|1234|7"};
    QTest::newRow("two items in page order")
        << Page(List(sword + shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    // The match is exact and case-sensitive: "com>[C" gives 1, but "COM>[C" and "com>[c" both fall
    // to 0, the same as the unknown "uni>[U".
    QTest::newRow("rarity codes")
        << Page(List(Item("A", "rar>[R", "1", "1", "/a/") + Item("B", "exo>[E", "1", "1", "/b/") +
                     Item("C", "uni>[U", "1", "1", "/c/") + Item("D", "COM>[C", "1", "1", "/d/") +
                     Item("E", "com>[c", "1", "1", "/e/")))
        << QStringList{"/a/|A|2|1|1", "/b/|B|3|1|1", "/c/|C|0|1|1", "/d/|D|0|1|1", "/e/|E|0|1|1"};
    // Blanks, entities and inner tags stay in the name; nothing is trimmed or decoded.
    QTest::newRow("name kept as written")
        << Page(List(Common(" Ring &amp; <I>Chain</I> ", "5", "1", "/r/")))
        << QStringList{"/r/| Ring &amp; <I>Chain</I> |1|5|1"};
    // A value that can't be read becomes 1, not 0: "12.5", the empty text and "42 " with its
    // trailing blank all do. A leading blank is accepted, and a readable 0 or -5 is kept.
    QTest::newRow("value texts")
        << Page(List(Common("A", "12.5", "1", "/a/") + Common("B", "", "1", "/b/") +
                     Common("C", "1,2,3", "1", "/c/") + Common("D", " 42", "1", "/d/") +
                     Common("E", "42 ", "1", "/e/") + Common("F", "-5", "1", "/f/") +
                     Common("G", "0", "1", "/g/")))
        << QStringList{"/a/|A|1|1|1", "/b/|B|1|1|1",  "/c/|C|1|123|1", "/d/|D|1|42|1",
                       "/e/|E|1|1|1", "/f/|F|1|-5|1", "/g/|G|1|0|1"};
    // Only values lose their thousands separators.
    QTest::newRow("weight texts")
        << Page(List(Common("A", "1", "abc", "/a/") + Common("B", "1", "0", "/b/") +
                     Common("C", "1", "1,000", "/c/") + Common("D", "1", "", "/d/")))
        << QStringList{"/a/|A|1|1|1", "/b/|B|1|1|0", "/c/|C|1|1|1", "/d/|D|1|1|1"};
    // Numbers outside the int range count as unreadable and become 1 instead of wrapping, while
    // both limits of the range are still read exactly.
    QTest::newRow("numbers beyond 32 bits")
        << Page(List(Common("A", "3,000,000,000", "99999999999", "/a/") +
                     Common("B", "2,147,483,647", "-2147483648", "/b/")))
        << QStringList{"/a/|A|1|1|1", "/b/|B|1|2147483647|-2147483648"};
    // Every marker of an item is searched inside its own entry, up to the next item's name.
    QTest::newRow("item without a link before another")
        << Page(List(Common("A", "1", "1", QString()) + Common("B", "2", "2", "/b/")))
        << QStringList{"|A|1|1|1", "/b/|B|1|2|2"};
    // A missing link costs the item only its address, unlike missing value, weight or rarity
    // markers, which drop the whole item.
    QTest::newRow("no link behind the last item")
        << Page(List(Common("A", "1", "1", QString()))) << QStringList{"|A|1|1|1"};
    QTest::newRow("link without its closing quote")
        << Page(List("<LI><B>A</B><SPAN class=lootType-com>[C]</SPAN></SPAN><SPAN "
                     "class=lootValue>1</SPAN> gold<SPAN class=lootWeight>2</SPAN> href=\"/a/"))
        << QStringList{"|A|1|1|2"};
    // The nameless item is still added with its link and numbers, but the shield behind it is no
    // longer read.
    QTest::newRow("empty name ends the scan")
        << Page(List(sword + Common("", "3", "3", "/x/") + shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/x/||1|3|3"};
    // A "</B>" ahead of the first item must not be paired with that item's start, or the sword
    // would be lost.
    QTest::newRow("name end before the first item")
        << Page(List("<B>Note</B>" + sword + shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    QTest::newRow("last item without value markers dropped")
        << Page(List(sword + "<LI><B>Rock</B><SPAN class=lootType-com>[C]</SPAN></SPAN> "
                             "<SPAN class=lootWeight>1</SPAN></LI>"))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7"};
    // Rock must neither borrow the shield's value nor stop the scan: it alone is left out.
    QTest::newRow("item without value markers between two")
        << Page(List(sword +
                     "<LI><B>Rock</B><SPAN class=lootType-exo>[E]</SPAN></SPAN> "
                     "<SPAN class=lootWeight>1</SPAN> <A href=\"/rock/\">x</A></LI>" +
                     shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    QTest::newRow("item without weight markers between two")
        << Page(List(sword +
                     "<LI><B>Rock</B><SPAN class=lootType-com>[C]</SPAN></SPAN> "
                     "<SPAN class=lootValue>4</SPAN> gold <A href=\"/rock/\">x</A></LI>" +
                     shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    QTest::newRow("item without rarity between two")
        << Page(List(sword + "<LI><B>Odd</B> <SPAN class=lootValue>1</SPAN> gold" + shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    // The next "</B>" belongs to the shield, so an unbounded search would give Rock a name that
    // swallows the shield's entry.
    QTest::newRow("item without a name end between two")
        << Page(List(sword + "<LI><B>Rock <SPAN class=lootType-com>[C]</SPAN></SPAN>" + shield))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7", "/char/5/recycle/10/|Shield|1|80|12"};
    QTest::newRow("no weight markers behind the value")
        << Page(List("<LI><B>Rock</B><SPAN class=lootType-com>[C]</SPAN></SPAN> "
                     "<SPAN class=lootValue>4</SPAN> gold</LI>"))
        << QStringList{};
    // The weight ends at the first "</SPAN>" behind the weight start.
    QTest::newRow("stray span end before the weight")
        << Page(List("<LI><B>A</B><SPAN class=lootType-com>[C]</SPAN></SPAN><SPAN "
                     "class=lootValue>9</SPAN> gold</SPAN><SPAN class=lootWeight>5</SPAN>"
                     "<A href=\"/a/\">x</A>"))
        << QStringList{"/a/|A|1|9|5"};
    QTest::newRow("last item without rarity dropped")
        << Page(List(sword + "<LI><B>Odd</B> <SPAN class=lootValue>1</SPAN> gold"))
        << QStringList{"/char/5/recycle/9/|Sword|1|1234|7"};
    // List adds a second "Total Value:" behind the items, yet nothing is read: the first one on
    // the page counts, and here it precedes the list.
    QTest::newRow("total value before the list")
        << Page("<P>Total Value: 0</P>" + List(sword)) << QStringList{};
    QTest::newRow("no list start") << Page(sword + "Total Value:") << QStringList{};
    QTest::newRow("no list end") << Page("currently carrying the following items:" + sword)
                                 << QStringList{};
    QTest::newRow("not an inventory page")
        << QString("<HTML><BODY><H4>Level 12 Cave Troll</H4></BODY></HTML>") << QStringList{};
    QTest::newRow("empty page") << QString() << QStringList{};
}

void TestInventoryPage::items()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);

    TInvItemList list;
    // -7 is a value no row expects, so the zeros checked below prove that the call writes both
    // counts even when the page has no cube.
    int current = -7;
    int maximum = -7;
    const bool found = ReadInventoryPage(page, list, current, maximum);

    QCOMPARE(Describe(list), expected);
    // This equality holds only because the list starts empty; the result reflects what the list
    // holds after the call.
    QCOMPARE(found, !expected.isEmpty());
    QCOMPARE(current, 0);
    QCOMPARE(maximum, 0);
}

void TestInventoryPage::charges_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("maximum");

    const QString items = List(Common("Sword", "1", "1", "/a/"));

    QTest::newRow("cube after the items") << Page(items + Cube("3", "5")) << 3 << 5;
    QTest::newRow("cube without items") << Page(Cube("3", "5")) << 3 << 5;
    QTest::newRow("cube before the items") << Page(Cube("0", "12") + items) << 0 << 12;
    // The current count stands without a maximum, which then stays 0.
    QTest::newRow("no white>")
        << Page("Loot Transmutation Cube: <SPAN class=\"c d\">4</SPAN> charges left today.") << 4
        << 0;
    // Cube brings its own "left today." later on, but the earlier one is taken and lies before the
    // cube, so neither count is read.
    QTest::newRow("left today. before the cube")
        << Page("Come back when you have charges left today. " + Cube("3", "5")) << 0 << 0;
    QTest::newRow("no left today.")
        << Page("<B>Loot Transmutation Cube</B> <SPAN class=\"c d\">3</SPAN>") << 0 << 0;
    // The dependence runs one way: without a readable span for the current count, the maximum of 5
    // is not read either.
    QTest::newRow("no current charges start")
        << Page("Loot Transmutation Cube <SPAN class=white>5</SPAN> left today.") << 0 << 0;
    QTest::newRow("no current charges end")
        << Page("Loot Transmutation Cube <B class=\"a b\">3</B> left today.") << 0 << 0;
    // The maximum is searched only behind the current count, so the 9 in front of it is ignored.
    QTest::newRow("white> before the current charges")
        << Page("Loot Transmutation Cube <I class=white>9</I> <SPAN class=\"a b\">3</SPAN> "
                "left today.")
        << 3 << 0;
    // Page appends closing tags with a "<" of their own, but those lie behind "left today." and
    // don't end the number.
    QTest::newRow("no < behind the maximum")
        << Page("Loot Transmutation Cube <SPAN class=\"a b\">3</SPAN> white>5 left today.") << 3
        << 0;
    // Unreadable charges become 0, whereas unreadable item values and weights become 1.
    QTest::newRow("unreadable numbers") << Page(Cube("three", "5.0")) << 0 << 0;
    // 2147483648 is one above the int maximum and would turn negative if it wrapped; 0 is expected
    // instead.
    QTest::newRow("numbers beyond 32 bits") << Page(Cube("4294967296", "2147483648")) << 0 << 0;
    QTest::newRow("blanks and signs") << Page(Cube(" +2", "-3")) << 2 << -3;
    QTest::newRow("no cube") << Page(items) << 0 << 0;
}

void TestInventoryPage::charges()
{
    QFETCH(QString, page);

    TInvItemList list;
    int current = -7;
    int maximum = -7;
    // The result is ignored here because it speaks of items, and some of these pages hold only a
    // cube.
    ReadInventoryPage(page, list, current, maximum);

    QTEST(current, "current");
    QTEST(maximum, "maximum");
}

void TestInventoryPage::appendsToTheGivenList()
{
    // The seeded item shows that a call keeps what the list already holds and adds new items
    // behind it.
    TInvItemList list;
    list.AddItem("/old/", "Old", 0, 1, 1);
    int current = 0;
    int maximum = 0;

    // The result tells whether the list holds items afterwards, not whether the page had any.
    QVERIFY(ReadInventoryPage(Page("nothing here"), list, current, maximum));
    QVERIFY(
        ReadInventoryPage(Page(List(Common("New", "2", "3", "/new/"))), list, current, maximum));
    QCOMPARE(Describe(list), QStringList({"/old/|Old|0|1|1", "/new/|New|1|2|3"}));
}

// The parser needs no window system, so a main without a GUI application is enough. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestInventoryPage)
#include "TestInventoryPage.moc"
