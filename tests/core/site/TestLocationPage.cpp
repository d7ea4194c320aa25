#include "core/site/LocationPage.h"

#include <QTest>

Q_DECLARE_METATYPE(TSoulWarning)

char* toString(TSoulWarning warning)
{
    switch (warning) {
    case TSoulWarning::Leave:
        return qstrdup("Leave");
    case TSoulWarning::Show:
        return qstrdup("Show");
    case TSoulWarning::Hide:
        return qstrdup("Hide");
    }
    return qstrdup("?");
}

namespace {

// The location block as the browser serialises it: zone link, then the zone's level range.
QString LocationBlock(const QString& target, const QString& zone)
{
    return QStringLiteral("<DIV class=location><A class=locName href=\"/char/%1/\">%2</A>"
                          "<SPAN> (11-20)</SPAN></DIV>")
        .arg(target, zone);
}

QString LevelHeading(const QString& text)
{
    return QStringLiteral("<H4>Level %1</H4>").arg(text);
}

QString Page(const QString& body)
{
    return QStringLiteral("<HTML><HEAD><TITLE>Quillmoor</TITLE></HEAD><BODY>") + body +
           QStringLiteral("<P>You swing your sword.</P></BODY></HTML>");
}

const QString SoulAddedNote = QStringLiteral("<DIV class=note-immortal>You add a soul to the "
                                             "collection.</DIV>");
const QString SoulsFullNote =
    QStringLiteral("<DIV class=note-immortal>You feel yourself almost bursting with souls.</DIV>");
const QString DoubleXpBanner =
    QStringLiteral("<DIV><SPAN class=gold>Double XP weekend!</SPAN></DIV>");

} // namespace

class TestLocationPage : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void soulWarning_data();
    void soulWarning();
};

void TestLocationPage::scan_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("logEventCreatures");
    QTest::addColumn<bool>("charNameFound");
    QTest::addColumn<QString>("charName");
    QTest::addColumn<QString>("zoneName");
    QTest::addColumn<QString>("creatureName");
    QTest::addColumn<bool>("countKill");

    const QString block = LocationBlock("42", "Whispering Woods");

    QTest::newRow("no location link") << Page(LevelHeading("12 Cave Troll")) << false << false << ""
                                      << ""
                                      << "" << false;
    QTest::newRow("link without block end")
        << Page("<A class=locName href=\"/char/42/\">Whispering Woods</A>" +
                LevelHeading("12 Cave Troll"))
        << false << false << ""
        << ""
        << "" << false;
    QTest::newRow("two-digit level")
        << Page(block + LevelHeading("12 Cave Troll")) << false << true << "42"
        << "Whispering Woods"
        << "Cave Troll" << true;
    QTest::newRow("one-digit level, two-word creature")
        << Page(block + LevelHeading("7 Giant Rat")) << false << true << "42"
        << "Whispering Woods"
        << "Giant Rat" << true;
    QTest::newRow("three-digit level")
        << Page(block + LevelHeading("105 Elder Wyrm")) << false << true << "42"
        << "Whispering Woods"
        << "Elder Wyrm" << true;
    QTest::newRow("target with more path segments")
        << Page(LocationBlock("42/alt", "Whispering Woods") + LevelHeading("3 Imp")) << false
        << true << "42/alt"
        << "Whispering Woods"
        << "Imp" << true;
    QTest::newRow("level beginning with a letter")
        << Page(block + LevelHeading("X2 Imp")) << false << true << "42"
        << "Whispering Woods"
        << "" << false;
    QTest::newRow("level -1 is no level")
        << Page(block + LevelHeading("-1 Imp")) << false << true << "42"
        << "Whispering Woods"
        << "" << false;
    // Two characters with a sign read as a number, so the level is taken as two digits.
    QTest::newRow("signed level") << Page(block + LevelHeading("+5 Imp")) << false << true << "42"
                                  << "Whispering Woods"
                                  << "Imp" << true;
    QTest::newRow("leading blank before the level")
        << Page(block + LevelHeading(" 5 Imp")) << false << true << "42"
        << "Whispering Woods"
        << "Imp" << true;
    // A piece shorter than three characters converts whole, leaving no name behind it.
    QTest::newRow("level without creature")
        << Page(block + LevelHeading("12")) << false << true << "42"
        << "Whispering Woods"
        << "" << true;
    QTest::newRow("empty level heading") << Page(block + "<H4>Level </H4>") << false << true << "42"
                                         << "Whispering Woods"
                                         << "" << false;
    QTest::newRow("level end before level start")
        << Page(block + "<H4>Stats</H4>" + LevelHeading("12 Cave Troll")) << false << true << "42"
        << "Whispering Woods"
        << "" << false;
    QTest::newRow("no level end") << Page(block + "<H4>Level 12 Cave Troll") << false << true
                                  << "42"
                                  << "Whispering Woods"
                                  << "" << false;
    QTest::newRow("creature decoration cut")
        << Page(block + LevelHeading("12 Cave Troll <SPAN class=elite>(Elite)</SPAN>")) << false
        << true << "42"
        << "Whispering Woods"
        << "Cave Troll" << true;
    QTest::newRow("block end before the link")
        << Page("<DIV><SPAN>News</SPAN></DIV>" + block + LevelHeading("12 Cave Troll")) << false
        << true << ""
        << ""
        << "Cave Troll" << true;
    QTest::newRow("no link target end")
        << Page("<A class=locName href=\"/char/Zone</A><SPAN>x</SPAN></DIV>" +
                LevelHeading("4 Imp"))
        << false << true << ""
        << "ne"
        << "Imp" << true;
    QTest::newRow("double xp, events not logged")
        << Page(block + DoubleXpBanner + LevelHeading("12 Cave Troll")) << false << true << "42"
        << "Whispering Woods"
        << "" << false;
    QTest::newRow("double xp, events logged")
        << Page(block + DoubleXpBanner + LevelHeading("12 Cave Troll")) << true << true << "42"
        << "Whispering Woods"
        << "Cave Troll" << true;
    QTest::newRow("double xp banner anywhere")
        << Page(block + LevelHeading("12 Cave Troll") + DoubleXpBanner) << false << true << "42"
        << "Whispering Woods"
        << "" << false;
    QTest::newRow("markers are case-sensitive")
        << Page(block.toLower() + LevelHeading("12 Cave Troll")) << false << false << ""
        << ""
        << "" << false;
}

void TestLocationPage::scan()
{
    QFETCH(QString, page);
    QFETCH(bool, logEventCreatures);

    const TLocationPageScan scan = ScanLocationPage(page, logEventCreatures, false);

    QTEST(scan.CharNameFound, "charNameFound");
    if (scan.CharNameFound)
        QTEST(scan.CharName, "charName");
    QTEST(scan.ZoneName, "zoneName");
    QTEST(scan.CreatureName, "creatureName");
    QTEST(scan.CountKill, "countKill");
    QCOMPARE(scan.SoulWarning, TSoulWarning::Leave);
}

void TestLocationPage::soulWarning_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("detectSoulStatus");
    QTest::addColumn<TSoulWarning>("warning");
    // The journal marks the kill whatever the setting says.
    QTest::addColumn<bool>("soulPage");

    const QString kill = LocationBlock("42", "Crypt") + LevelHeading("30 Ghoul");

    QTest::newRow("soul added") << Page(kill + SoulAddedNote) << true << TSoulWarning::Hide << true;
    QTest::newRow("soul added, nearly full")
        << Page(SoulsFullNote + kill + SoulAddedNote) << true << TSoulWarning::Show << true;
    QTest::newRow("nearly full alone")
        << Page(kill + SoulsFullNote) << true << TSoulWarning::Leave << false;
    QTest::newRow("no notes") << Page(kill) << true << TSoulWarning::Leave << false;
    QTest::newRow("not watched") << Page(kill + SoulAddedNote + SoulsFullNote) << false
                                 << TSoulWarning::Leave << true;
    QTest::newRow("no kill on the page")
        << Page(LocationBlock("42", "Crypt") + SoulAddedNote + SoulsFullNote) << true
        << TSoulWarning::Leave << false;
}

void TestLocationPage::soulWarning()
{
    QFETCH(QString, page);
    QFETCH(bool, detectSoulStatus);

    const TLocationPageScan scan = ScanLocationPage(page, false, detectSoulStatus);
    QTEST(scan.SoulWarning, "warning");
    QTEST(scan.SoulPage, "soulPage");
}

QTEST_GUILESS_MAIN(TestLocationPage)
#include "TestLocationPage.moc"
