/*
 * Checks the CSV export from settings, zones and counts down to the bytes on disk.
 * BuildExportLines makes the header and one line per zone, and WriteExportFile writes the lines it
 * is given. The files and members shared by the tests come from TExportFiles and are made and
 * removed around each data row. The last test forces writes to fail and requires an error while
 * the earlier file stays as it was.
 */
#include "ExportFiles.h"
#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/views/CsvExport.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// QObject has to be the first base class, as moc requires. FSettings, FZones, FData and Path come
// from the other one.
class TestCsvExport : public QObject, private TExportFiles
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exactBytes_data();
    void exactBytes();
    void rulesOfTheWindowDoNotApply();
    void nameTheCodePageLacks();
    void emptyCatalogueGivesHeaderOnly();
    void refusedWriteKeepsEarlierExport_data();
    void refusedWriteKeepsEarlierExport();
};

// If the files cannot be made, the failed QVERIFY keeps Qt Test from running the test itself.
void TestCsvExport::init()
{
    QVERIFY(MakeFiles());
}

void TestCsvExport::cleanup()
{
    RemoveFiles();
}

// The expected files are written out in full, so separators, line ends and number formats are
// fixed as well as values.
void TestCsvExport::exactBytes_data()
{
    QTest::addColumn<bool>("percentages");
    QTest::addColumn<bool>("includeHost");
    QTest::addColumn<bool>("decimalComma");
    QTest::addColumn<QByteArray>("bytes");

    // A semicolon follows every field, the last one included, and lines end in CR LF.
    const QByteArray header = "Zone;Sub Zone;Levels;Total kills;Beast;Undead;\r\n";
    // Caves: the row spelled beast counts in the total, not as Beast; no zone total is too
    // small to be written.
    QTest::newRow("counts") << false << true << false
                            << header + "Forest;;1-5;0;0;0;\r\n"
                                        "Forest;Glade;3-4;40;30;10;\r\n"
                                        "Beer Dragon Realms;;12-15;1;0;0;\r\n"
                                        "Caves;;?;3;0;0;\r\n";
    // Only creature fields turn into shares: the total stays a count, and a creature without a row
    // in the zone keeps a bare 0.
    QTest::newRow("percentages") << true << true << false
                                 << header + "Forest;;1-5;0;0;0;\r\n"
                                             "Forest;Glade;3-4;40;75.00;25.00;\r\n"
                                             "Beer Dragon Realms;;12-15;1;0;0;\r\n"
                                             "Caves;;?;3;0;0;\r\n";
    // The comma appears only inside the shares. Fields are separated by semicolons, so 75,00
    // remains one field.
    QTest::newRow("percentages, decimal comma") << true << true << true
                                                << header + "Forest;;1-5;0;0;0;\r\n"
                                                            "Forest;Glade;3-4;40;75,00;25,00;\r\n"
                                                            "Beer Dragon Realms;;12-15;1;0;0;\r\n"
                                                            "Caves;;?;3;0;0;\r\n";
    // Without host data Glade has 10 and 6 kills, 16 in total. Zones left with a total of 0 are
    // still written.
    QTest::newRow("local counts") << false << false << false
                                  << header + "Forest;;1-5;0;0;0;\r\n"
                                              "Forest;Glade;3-4;16;10;6;\r\n"
                                              "Beer Dragon Realms;;12-15;0;0;0;\r\n"
                                              "Caves;;?;0;0;0;\r\n";
    // Present rows that hold no local kills: a zone total of 0 must not fail.
    QTest::newRow("local percentages of a zero total")
        << true << false << false
        << header + "Forest;;1-5;0;0;0;\r\n"
                    "Forest;Glade;3-4;16;62.50;37.50;\r\n"
                    "Beer Dragon Realms;;12-15;0;0;0;\r\n"
                    "Caves;;?;0;0;0;\r\n";
}

void TestCsvExport::exactBytes()
{
    QFETCH(bool, percentages);
    QFETCH(bool, includeHost);
    QFETCH(bool, decimalComma);
    QFETCH(QByteArray, bytes);
    // The locale must be set before the lines are built, because the shares are turned into text
    // there and not when writing.
    if (decimalComma)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FSettings->ExportPercentages = percentages;
    FSettings->IncludeHostData = includeHost;

    QStringList lines;
    // The snapshot is a temporary that lasts until the call returns, which is long enough because
    // the lines hold their own text.
    BuildExportLines(lines, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    // The header and four zones.
    QCOMPARE(lines.size(), 5);
    const QString target = Path("export.csv");
    WriteExportFile(target, lines);
    QCOMPARE(ReadFileBytes(target), bytes);
}

void TestCsvExport::rulesOfTheWindowDoNotApply()
{
    // Neither the hidden realm, the minimum nor the best columns change the export.
    FSettings->HideBeerRealm = true;
    FSettings->AnalyzeMinimumKills = 1000;
    FSettings->BestHuntingColumns = true;
    FSettings->ExportPercentages = true;
    // Fae is the creature of the realm's single kill, so its share is 1 of 1, or 100.00, despite a
    // minimum of 1000.
    FSettings->AnalyzeCreatures = "Fae";
    QStringList lines;
    BuildExportLines(lines, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    // Index 3 comes after the header, Forest and Glade. value gives an empty string if lines are
    // missing, so the comparison fails without an out-of-range access.
    QCOMPARE(lines.value(3), QString("Beer Dragon Realms;;12-15;1;100.00;"));

    // The default creature list gives 4 + 13 fields on every line.
    TSettings defaults(Path("QuillmoorLogger"), FSecrets);
    defaults.ReadValues();
    lines.clear();
    BuildExportLines(lines, defaults, *FZones, *TCountsSnapshot::Read(*FData));
    for (const QString& line : lines) {
        QVERIFY2(line.endsWith(u';'), qPrintable(line));
        // One semicolon per field makes 17.
        QCOMPARE(line.count(u';'), 17);
    }

    // Percentage mode: 1 and 2 of 3.
    TDataList kills;
    kills.AddItem("Beast", 1, 0);
    kills.AddItem("Undead", 0, 2);
    kills.AddItem("Fae", 0, 0);
    FSettings->IncludeHostData = true;
    // Host and local kills add up to 1, 2 and 0. Fae has a row and gives 0.00, while Goo has none
    // and gives 0.
    QCOMPARE(BuildExportLine({"Beast", "Undead", "Fae", "Goo"}, kills, "Z", "S", "1-2", *FSettings),
             QString("Z;S;1-2;3;33.33;66.67;0.00;0;"));
    // Rows that all hold no local kills (after a merge): a zone total of 0 must not fail.
    FSettings->IncludeHostData = false;
    QCOMPARE(BuildExportLine({"Beast", "Goo"}, kills, "Z", "", "?", *FSettings),
             QString("Z;;?;2;0.00;0;"));
    // Index 1 is Undead, the only row with local kills. Clearing it brings the total to 0 while
    // the rows remain.
    kills.Items(1).LocalKills = 0;
    QCOMPARE(BuildExportLine({"Beast", "Goo"}, kills, "Z", "", "?", *FSettings),
             QString("Z;;?;0;0.00;0;"));
    FSettings->ExportPercentages = false;
    // The second argument is the total. Counts ignore it, whereas a share of a total of 0 is given
    // as 0.00 without dividing.
    QCOMPARE(FormatExportValue(7, 0, *FSettings), QString("7"));
    FSettings->ExportPercentages = true;
    QCOMPARE(FormatExportValue(7, 0, *FSettings), QString("0.00"));
}

void TestCsvExport::nameTheCodePageLacks()
{
    TDataList kills;
    kills.AddItem(QString::fromUtf8("Drache★"), 3, 0);
    kills.AddItem(QString::fromUtf8("Élan"), 1, 0);
    // The creature names only select the counts 3 and 1; the line itself holds the zone name and
    // the numbers. No header is passed, so the file has none.
    const QStringList lines = {
        BuildExportLine({QString::fromUtf8("Drache★"), QString::fromUtf8("Élan")}, kills,
                        QString::fromUtf8("Forêt"), QString(), "1-5", *FSettings)};
    const QString target = Path("names.csv");
    WriteExportFile(target, lines);
    // ê and É are in Windows-1252; the star is not and becomes a question mark.
    QCOMPARE(ReadFileBytes(target), QByteArray("For\xEAt;;1-5;4;3;1;\r\n"));
}

void TestCsvExport::emptyCatalogueGivesHeaderOnly()
{
    // Empties the zone list while the counts stay, which shows that lines come from the zones and
    // not from the counts.
    QVERIFY(ReplaceZones(""));
    QStringList lines;
    BuildExportLines(lines, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    QCOMPARE(lines, QStringList{"Zone;Sub Zone;Levels;Total kills;Beast;Undead;"});

    // An empty creature list still gives the four fixed fields.
    FSettings->AnalyzeCreatures = "";
    lines.clear();
    BuildExportLines(lines, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    QCOMPARE(lines, QStringList{"Zone;Sub Zone;Levels;Total kills;"});
}

void TestCsvExport::refusedWriteKeepsEarlierExport_data()
{
    QTest::addColumn<QString>("failure");
    // The test compares this text with "read-only" and treats any other value as a full disk.
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("full disk") << "full";
}

void TestCsvExport::refusedWriteKeepsEarlierExport()
{
    QFETCH(QString, failure);
    const QString target = Path("export.csv");
    const QByteArray earlier = "Zone;Sub Zone;Levels;Total kills;\r\nOld;;1;1;\r\n";
    QVERIFY(WriteFileBytes(target, earlier));
    QStringList lines;
    BuildExportLines(lines, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));

    // Declared outside the branches so that the restrictions last through the write. As smart
    // pointers they are also lifted when a failed check or a skip leaves the test early.
    std::unique_ptr<TUnprivileged> user;
    std::unique_ptr<TFileSizeLimit> limit;
    if (failure == "read-only") {
        // As root the permission bits only count once the test acts as an ordinary user.
        QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::Permissions(0x7777)));
        // The folder is opened to everyone above, so it is the file's own bits, readable by all
        // and writable by none, that refuse the write.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ReadOther));
        // Comes after the permissions are set, because an ordinary user may not change those of
        // files owned by root.
        user = std::make_unique<TUnprivileged>();
        if (!user->Works())
            QSKIP("running as root without a way to act as an ordinary user");
    } else {
        // The header alone has 46 characters, so a limit of 20 is reached within the first line.
        limit = std::make_unique<TFileSizeLimit>(20);
    }
    try {
        WriteExportFile(target, lines);
        QFAIL("the refused write reported success");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + target);
    }
    // Both restrictions end before the results are examined, so reading the file and listing the
    // folder work with normal rights.
    limit.reset();
    user.reset();
    QCOMPARE(ReadFileBytes(target), earlier);
    // Finds leftovers too: a temporary file with "export" in its name would appear as a second
    // entry.
    QCOMPARE(FolderEntries(FDir->path()).filter("export"), QStringList{"export.csv"});

    // A folder that is a regular file refuses the write for every user.
    try {
        WriteExportFile(Path("QuillmoorLogger_Zones.ini/export.csv"), lines);
        QFAIL("the refused write reported success");
    } catch (const TError& error) {
        QCOMPARE(error.Message(),
                 "Unable to write to " + Path("QuillmoorLogger_Zones.ini/export.csv"));
    }
    // The file used as a folder must also come through the failed write unchanged.
    QCOMPARE(ReadFileBytes(Path("QuillmoorLogger_Zones.ini")), ExportZones);
}

QTEST_MAIN(TestCsvExport)
#include "TestCsvExport.moc"
