#include "core/data/ZoneCatalogue.h"

#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Name, level range, parent, sub-zone: one line per entry for readable comparisons.
QStringList Entries(const TZoneList& list)
{
    QStringList entries;
    for (int i = 0; i < list.Count(); ++i) {
        const TZoneObj& zone = list.Items(i);
        entries.append(
            QString("%1|%2|%3|%4")
                .arg(zone.Name, zone.LevelRange, zone.Parent, zone.AmSubZone ? "sub" : "main"));
    }
    return entries;
}

const QByteArray TwoZones = "[A]\n"
                            "Lvl=1-5\n"
                            "A1=2-3\n"
                            "A2=4-5\n"
                            "[B]\n"
                            "B1=7\n";

} // namespace

class TestZoneCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileName();
    void zoneObjects();
    void zoneObjectsAppendAfterExistingEntries();
    void subZoneObjects_data();
    void subZoneObjects();
    void subZoneObjectsExReplacesWorkingList();
    void levelKeyInSmallLetters();
    void parentZone_data();
    void parentZone();
    void noZonesFile();
    void answersWhatTheFileHeldWhenMade();

private:
    // Writes the zones file and makes the catalogue on it.
    void WriteZones(const QByteArray& bytes)
    {
        QVERIFY(WriteFileBytes(FDir->filePath("QuillmoorLogger_Zones.ini"), bytes));
        Open();
    }
    void Open()
    {
        FZones = std::make_unique<TZoneCatalogue>(FDir->filePath("QuillmoorLogger.exe"));
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TZoneCatalogue> FZones;
};

void TestZoneCatalogue::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestZoneCatalogue::cleanup()
{
    FZones.reset();
    FDir.reset();
}

void TestZoneCatalogue::fileName()
{
    Open();
    QCOMPARE(FZones->FileName(), FDir->filePath("QuillmoorLogger_Zones.ini"));
    QCOMPARE(TZoneCatalogue("/opt/ql/QuillmoorLogger").FileName(),
             QString("/opt/ql/QuillmoorLogger_Zones.ini"));
}

void TestZoneCatalogue::zoneObjects()
{
    WriteZones(TwoZones);
    TZoneList all;
    FZones->GetZoneObjects(all, true);
    QCOMPARE(Entries(all), QStringList({"A|1-5||main", "A1|2-3|A|sub", "A2|4-5|A|sub", "B|?||main",
                                        "B1|7|B|sub"}));
    TZoneList subZones;
    FZones->GetZoneObjects(subZones, false);
    QCOMPARE(Entries(subZones), QStringList({"A1|2-3|A|sub", "A2|4-5|A|sub", "B1|7|B|sub"}));
    QCOMPARE(FolderEntries(FDir->path()), QStringList({"QuillmoorLogger_Zones.ini"}));
}

void TestZoneCatalogue::zoneObjectsAppendAfterExistingEntries()
{
    WriteZones("[B]\nLvl= 30+ \nB1=free text, shown as it stands\n");
    TZoneList list;
    TZoneObj& first = list.Add({"Kept", "1", "", false});
    FZones->GetZoneObjects(list, true);
    QCOMPARE(Entries(list), QStringList({"Kept|1||main", "B|30+||main",
                                         "B1|free text, shown as it stands|B|sub"}));
    // Entries are held apart, so what was handed out before stays valid.
    QCOMPARE(&first, &list.Items(0));
}

void TestZoneCatalogue::subZoneObjects_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("as in the file") << "A" << QStringList({"A1|2-3|A|sub", "A2|4-5|A|sub"});
    // The parent is the name as the caller wrote it.
    QTest::newRow("small letter") << "b" << QStringList({"B1|7|b|sub"});
    QTest::newRow("sub-zone name is no section") << "A1" << QStringList();
    QTest::newRow("unknown zone") << "C" << QStringList();
}

void TestZoneCatalogue::subZoneObjects()
{
    QFETCH(QString, zone);
    QFETCH(QStringList, expected);
    WriteZones(TwoZones + "[Empty]\nLvl=9\n");
    TZoneList list;
    FZones->GetSubZoneObjects(list, zone);
    QCOMPARE(Entries(list), expected);

    TZoneList empty;
    FZones->GetSubZoneObjects(empty, "empty");
    QCOMPARE(empty.Count(), 0);
}

void TestZoneCatalogue::subZoneObjectsExReplacesWorkingList()
{
    WriteZones(TwoZones);
    TZoneList list;
    QStringList keys = {"earlier", "content"};
    FZones->GetSubZoneObjectsEx(list, keys, "a");
    QCOMPARE(keys, QStringList({"Lvl", "A1", "A2"}));
    QCOMPARE(Entries(list), QStringList({"A1|2-3|a|sub", "A2|4-5|a|sub"}));
    FZones->GetSubZoneObjectsEx(list, keys, "missing");
    QCOMPARE(keys, QStringList());
    QCOMPARE(list.Count(), 2);
}

void TestZoneCatalogue::levelKeyInSmallLetters()
{
    WriteZones("[A]\nlvl=1-5\nA1=2-3\n");
    TZoneList list;
    FZones->GetZoneObjects(list, true);
    // Set apart only when spelled exactly, but looked up ignoring case.
    QCOMPARE(Entries(list), QStringList({"A|1-5||main", "lvl|1-5|A|sub", "A1|2-3|A|sub"}));
}

void TestZoneCatalogue::parentZone_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("parent");
    QTest::newRow("sub-zone, small letters") << TwoZones << "a1"
                                             << "A";
    QTest::newRow("main zone gives the file's spelling") << TwoZones << "b"
                                                         << "B";
    QTest::newRow("unknown") << TwoZones << "Nowhere"
                             << "";
    QTest::newRow("the level key is a key too") << TwoZones << "LVL"
                                                << "A";
    QTest::newRow("only A to Z fold") << QByteArray("[\xc3\x89tang]\nX=1\n") << "\u00e9tang"
                                      << "";
    const QByteArray twice = "[First]\nShared=1\n[Second]\nshared=2\n[Third]\nOther=3\n";
    QTest::newRow("last section holding the key wins") << twice << "SHARED"
                                                       << "Second";
    const QByteArray named = "[First]\nShared=1\n[Shared]\nX=1\n[Third]\nShared=3\n";
    QTest::newRow("a section of that name ends the look-up") << named << "shared"
                                                             << "Shared";
}

void TestZoneCatalogue::parentZone()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, zone);
    QFETCH(QString, parent);
    WriteZones(file);
    QCOMPARE(FZones->GetParentZone(zone), parent);
}

void TestZoneCatalogue::noZonesFile()
{
    Open();
    TZoneList list;
    QStringList keys = {"x"};
    FZones->GetZoneObjects(list, true);
    FZones->GetSubZoneObjects(list, "A");
    FZones->GetSubZoneObjectsEx(list, keys, "A");
    QCOMPARE(list.Count(), 0);
    QCOMPARE(keys, QStringList());
    QCOMPARE(FZones->GetParentZone("A"), QString());
    QCOMPARE(FolderEntries(FDir->path()), QStringList());
}

void TestZoneCatalogue::answersWhatTheFileHeldWhenMade()
{
    WriteZones(TwoZones);
    const QString file = FDir->filePath("QuillmoorLogger_Zones.ini");
    const std::unique_ptr<TZoneCatalogue> first = std::move(FZones);
    for (const QByteArray& later : {QByteArray("[C]\nB1=7\n"), QByteArray()}) {
        if (later.isEmpty())
            QVERIFY(QFile::remove(file));
        else
            WriteZones(later);
        TZoneList all;
        first->GetZoneObjects(all, true);
        QCOMPARE(all.Count(), 5);
        TZoneList subZones;
        first->GetSubZoneObjects(subZones, "A");
        QCOMPARE(Entries(subZones), QStringList({"A1|2-3|A|sub", "A2|4-5|A|sub"}));
        QCOMPARE(first->GetParentZone("B1"), QString("B"));
    }
    // A catalogue made on the changed file reads it.
    QCOMPARE(FZones->GetParentZone("B1"), QString("C"));
}

QTEST_GUILESS_MAIN(TestZoneCatalogue)
#include "TestZoneCatalogue.moc"
