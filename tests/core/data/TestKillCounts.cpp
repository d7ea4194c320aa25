/*
 * Checks the store of kill counts against real ini files in a temporary folder: how a zone's rows
 * join the host and the local file, how kills are added, and how a merge moves local counts into
 * the host file. Most cases write the files as bytes, call the store and compare the bytes
 * afterwards, so spelling, order and line ends are pinned as well as numbers. Failures are brought
 * about by file size limits, folder permissions and killing a child process that counts. The rule
 * behind them is that a refused or interrupted write leaves the files usable and no completed kill
 * lost or counted twice.
 */
#include "core/data/KillCounts.h"

#include "CaseSeed.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/files/IniFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utime.h>

namespace {

// One row of a zone as plain values. The defaulted comparison covers all three fields, so lists of
// rows can be given to QCOMPARE whole.
struct TRowValues
{
    QString Name;
    int Host;
    int Local;
    bool operator==(const TRowValues&) const = default;
};

// Keeps the list's order, so a comparison of the result pins the order of the rows as well as
// their values.
QList<TRowValues> Rows(const TDataList& list)
{
    QList<TRowValues> rows;
    for (int i = 0; i < list.Count(); ++i)
        rows.append(
            {list.Items(i).CreatureName, list.Items(i).HostKills, list.Items(i).LocalKills});
    return rows;
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print the rows that differ. It frees the text with delete[], so the text
// must come from qstrdup, and the specialization has to stand before the first comparison that
// uses it.
template <> char* toString(const TRowValues& row)
{
    return qstrdup(
        QString("(%1, %2, %3)").arg(row.Name).arg(row.Host).arg(row.Local).toUtf8().constData());
}
} // namespace QTest

class TestKillCounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test calls a slot with the suffix _data first and then runs the test of that name once
    // per row, with init() and cleanup() around each row.
    void fileNames_data();
    void fileNames();
    void initializeReadsAndCreatesNothing();
    void zoneRowsJoinHostAndLocal();
    void zoneRowsAppendToTheCallersList();
    void zoneCountsReadAsIntegerEntries_data();
    void zoneCountsReadAsIntegerEntries();
    void listOperations();
    void totalsStopAtTheEndsOfTheRange();
    void addValueCountsOnDisk();
    void addValueLeavesOtherLinesAlone();
    void addValueRefusedLeavesFileAlone();
    void namesTheFileCannotHoldAreRefused_data();
    void namesTheFileCannotHoldAreRefused();
    void plantedLinkInASharedFolderIsRefused();
    void addKillsAddsToEachEntry_data();
    void addKillsAddsToEachEntry();
    void filesBesideTheDataFilesAreNeverTouched();
    void mergeMovesLocalCountsIntoHost();
    void mergeWithoutLocalDataChangesNothing_data();
    void mergeWithoutLocalDataChangesNothing();
    void mergeFailingPartWayKeepsEarlierEntries();
    void mergeStopsWhereItsProgressSays();
    void mergeFailingOnLocalFileTakesBackHostPart_data();
    void mergeFailingOnLocalFileTakesBackHostPart();
    void changesBehindItsBackAreSeen();
    void countSurvivesKillsAtRandomMoments_data();
    void countSurvivesKillsAtRandomMoments();
    void countPastFileSizeLimitIsRefused();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // Just a name from which the two data file names are derived: no test creates the program
    // file, and the checks of the folder's entries rely on its absence.
    QString ProgramFile() const { return Path("QuillmoorLogger.exe"); }
    QString HostFile() const { return Path("QuillmoorLogger_Data.ini"); }
    QString LocalFile() const { return Path("QuillmoorLogger_DataLocal.ini"); }

    // Declared in the order in which init() makes them; cleanup() lets go of them in reverse, the
    // store before the folder its files are in.
    std::unique_ptr<TLocalDataFolder> FLocalData;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TKillCounts> FStore;
};

// Runs once, before the first init(). The name is also part of the path under the local data
// folder where the crash test looks for leftover pending copies.
void TestKillCounts::initTestCase()
{
    // As the program names itself: the crash test's child finds the same pending copies.
    QCoreApplication::setApplicationName("QuillmoorLogger");
}

void TestKillCounts::init()
{
    // A folder per case: what one case's files leave there (as root) is none of the next's.
    FLocalData = std::make_unique<TLocalDataFolder>();
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // The store is made while the folder is still empty. The tests write their files afterwards,
    // so they depend on the store looking at the disk when it is called and not just when it is
    // constructed.
    FStore = std::make_unique<TKillCounts>(ProgramFile());
}

// Runs after a failed or skipped case too, which is why the permissions are put back here and not
// just at the end of a test. Removing entries from a folder needs write and search permission on
// it.
void TestKillCounts::cleanup()
{
    // A case may leave the folder read-only; the temporary folder must still go away.
    QFile::setPermissions(FDir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FStore.reset();
    FDir.reset();
    FLocalData.reset();
}

void TestKillCounts::fileNames_data()
{
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("local");
    QTest::newRow("exe") << "/opt/ql/QuillmoorLogger.exe"
                         << "/opt/ql/QuillmoorLogger_Data.ini"
                         << "/opt/ql/QuillmoorLogger_DataLocal.ini";
    QTest::newRow("no extension") << "/opt/ql/QuillmoorLogger"
                                  << "/opt/ql/QuillmoorLogger_Data.ini"
                                  << "/opt/ql/QuillmoorLogger_DataLocal.ini";
}

// The paths need not exist: the names are worked out from the program file's name alone. An
// extension is dropped before the suffix is added, and a name without one gets the same result.
void TestKillCounts::fileNames()
{
    QFETCH(QString, programFile);
    QFETCH(QString, host);
    QFETCH(QString, local);
    const TKillCounts store(programFile);
    QCOMPARE(store.HostFileName(), host);
    QCOMPARE(store.LocalFileName(), local);
}

// With neither file there, reading a zone gives no rows and a merge has nothing to move. Both must
// leave the folder empty, so merely looking at counts leaves no files behind.
void TestKillCounts::initializeReadsAndCreatesNothing()
{
    TDataList list;
    FStore->GetZoneData(list, "Nowhere");
    QCOMPARE(list.Count(), 0);
    FStore->DoMerge();
    QCOMPARE(FolderEntries(FDir->path()), QStringList());
}

// Zone and creature names are matched without regard to the case of A to Z, so the local [dark
// forest] and ORC join the host's [Dark Forest] and Orc. A value that is no number counts as 0 but
// keeps its row.
void TestKillCounts::zoneRowsJoinHostAndLocal()
{
    QVERIFY(WriteFileBytes(HostFile(), "[Dark Forest]\r\n"
                                       "Orc=10\r\n"
                                       "Wolf=4\r\n"
                                       "Rat=many\r\n"
                                       "[Other]\r\n"
                                       "Orc=99\r\n"
                                       "[Same Order]\r\n"
                                       "Orc=1\r\n"
                                       "Wolf=1\r\n"
                                       "Rat=1\r\n"));
    QVERIFY(WriteFileBytes(LocalFile(), "[dark forest]\n"
                                        "Bat=1\n"
                                        "ORC=3\n"
                                        "rat=2\n"
                                        "\xc3\xa9lan=5\n"
                                        "Spider=x\n"
                                        "[same order]\n"
                                        "ORC=1\n"
                                        "wolf=2\n"
                                        "Bat=3\n"
                                        "RAT=4\n"));
    TDataList list;
    FStore->GetZoneData(list, "Dark Forest");
    // Host creatures in host order, spelled as there; then those only the local file has.
    QCOMPARE(Rows(list), QList<TRowValues>({{"Orc", 10, 3},
                                            {"Wolf", 4, 0},
                                            {"Rat", 0, 2},
                                            {"Bat", 0, 1},
                                            {"\u00e9lan", 0, 5},
                                            {"Spider", 0, 0}}));
    // False sums the local column, 3 + 2 + 1 + 5 = 11. True adds the host column, 10 + 4, which
    // makes 25.
    QCOMPARE(list.GetTotalKills(false), 11);
    QCOMPARE(list.GetTotalKills(true), 25);

    TDataList other;
    FStore->GetZoneData(other, "other");
    QCOMPARE(Rows(other), QList<TRowValues>({{"Orc", 99, 0}}));

    // Mostly in the host file's order, one name between them that only the local file has.
    TDataList sameOrder;
    // ORC, wolf and RAT follow the host's order with Bat in between. A reader that walks both
    // lists side by side must find its place again after Bat, or RAT would become a row of its
    // own.
    FStore->GetZoneData(sameOrder, "Same Order");
    QCOMPARE(Rows(sameOrder),
             QList<TRowValues>({{"Orc", 1, 1}, {"Wolf", 1, 2}, {"Rat", 1, 4}, {"Bat", 0, 3}}));
}

// Sets what counts as an integer entry. A value outside the range of int reads as 0 and is not cut
// to the largest value, unlike sums, which stop at the end of the range.
void TestKillCounts::zoneCountsReadAsIntegerEntries_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << QByteArray("12") << 12;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("nine digits") << QByteArray("123456789") << 123456789;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("past the largest") << QByteArray("2147483648") << 0;
    QTest::newRow("far past it") << QByteArray("99999999999") << 0;
    QTest::newRow("signs") << QByteArray("+5") << 5;
    QTest::newRow("negative") << QByteArray("-3") << -3;
    QTest::newRow("blanks inside") << QByteArray("1 2") << 0;
    QTest::newRow("exponent") << QByteArray("1e3") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("digits of another script") << QByteArray("\xd9\xa3") << 0;
}

// The same text is read in three places: a host entry, a local entry that joins a host row, and a
// local entry with a row of its own. All three must agree on the number.
void TestKillCounts::zoneCountsReadAsIntegerEntries()
{
    QFETCH(QByteArray, count);
    QFETCH(int, expected);
    QVERIFY(WriteFileBytes(HostFile(), "[Z]\nOrc=" + count + "\n"));
    QVERIFY(WriteFileBytes(LocalFile(), "[Z]\nORC=" + count + "\nRat=" + count + "\n"));
    TDataList list;
    FStore->GetZoneData(list, "Z");
    QCOMPARE(Rows(list), QList<TRowValues>({{"Orc", expected, expected}, {"Rat", 0, expected}}));
    // As the file reads them one by one.
    QCOMPARE(TIniFile(HostFile()).ReadInteger("Z", "Orc", 0), expected);
}

// GetZoneData adds to the list it is given and does not clear it. A caller that reuses a list must
// call Clear() first, as changesBehindItsBackAreSeen() does.
void TestKillCounts::zoneRowsAppendToTheCallersList()
{
    QVERIFY(WriteFileBytes(LocalFile(), "[Z]\nRat=2\n"));
    TDataList list;
    list.AddItem("Kept", 1, 1);
    FStore->GetZoneData(list, "Missing");
    QCOMPARE(Rows(list), QList<TRowValues>({{"Kept", 1, 1}}));
    FStore->GetZoneData(list, "Z");
    QCOMPARE(Rows(list), QList<TRowValues>({{"Kept", 1, 1}, {"Rat", 0, 2}}));

    // A name the caller's list holds already: its first row takes the local count, even where
    // the host file's own row of that name follows the one just merged.
    QVERIFY(WriteFileBytes(HostFile(), "[Y]\nBat=1\nRat=1\n"));
    QVERIFY(WriteFileBytes(LocalFile(), "[Y]\nbat=2\nrat=3\n"));
    TDataList caller;
    caller.AddItem("Rat", 5, 5);
    FStore->GetZoneData(caller, "Y");
    // The host rows are appended first, as Bat 1 and a second Rat 1. Then each local count goes to
    // the first row of its name: bat=2 to the new Bat, rat=3 to the caller's own Rat, 5 + 3 = 8,
    // so the second Rat stays at 0.
    QCOMPARE(Rows(caller), QList<TRowValues>({{"Rat", 5, 8}, {"Bat", 1, 2}, {"Rat", 1, 0}}));
}

// Pins how the list's methods differ: AddItem appends even when the name is there, MergeValue adds
// to the first row whose name matches apart from the case of A to Z or else appends, and
// GetItemByCreature wants the exact spelling.
void TestKillCounts::listOperations()
{
    TDataList list;
    QCOMPARE(list.GetTotalKills(true), 0);
    list.AddItem("Goblin", 5, 1);
    list.AddItem("\u00dcber", 0, 1);
    list.AddItem("Goblin", 7, 7); // no check for an existing row
    list.MergeValue("gOBLIN", 10, 2);
    list.MergeValue("\u00fcber", 0, 4); // only A to Z fold: another creature
    QCOMPARE(Rows(list),
             QList<TRowValues>(
                 {{"Goblin", 15, 3}, {"\u00dcber", 0, 1}, {"Goblin", 7, 7}, {"\u00fcber", 0, 4}}));

    // Compares addresses: the result points at the list's own item, not at a copy, and with two
    // rows named Goblin it is the first.
    QCOMPARE(list.GetItemByCreature("Goblin"), &list.Items(0));
    QVERIFY(!list.GetItemByCreature("goblin"));
    QVERIFY(!list.GetItemByCreature("GOBLIN"));
    const TDataList& constList = list;
    QCOMPARE(constList.GetItemByCreature("\u00fcber"), &list.Items(3));
    QCOMPARE(list.GetTotalKills(false), 15);
    // Local kills are 3 + 1 + 7 + 4 = 15 and host kills 15 + 0 + 7 + 0 = 22, together 37.
    QCOMPARE(list.GetTotalKills(true), 37);
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

// Sums stop at the largest int in the list's total, in a merged row and in the file. Signed
// overflow is undefined in C++, so the limit has to be applied before the sum is stored in an int.
void TestKillCounts::totalsStopAtTheEndsOfTheRange()
{
    const int largest = std::numeric_limits<int>::max();
    TDataList list;
    list.AddItem("A", largest, 1);
    list.AddItem("B", 1, largest);
    QCOMPARE(list.GetTotalKills(true), largest);
    list.MergeValue("a", 5, 0);
    QCOMPARE(list.Items(0).HostKills, largest);

    // A count at the top of the range stays there instead of turning negative.
    QVERIFY(WriteFileBytes(LocalFile(), "[Z]\nRat=2147483647\n"));
    FStore->AddValue("Z", "Rat");
    // The kill at the top of the range is not an error: AddValue returns without throwing and the
    // file keeps its bytes.
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("[Z]\nRat=2147483647\n"));
}

// The first kill creates the file, the section and the entry. Later kills find the entry in any
// case of A to Z and keep the spelling it was first written with. The host file is not created,
// since kills go to the local file alone.
void TestKillCounts::addValueCountsOnDisk()
{
    FStore->AddValue("Dark Forest", "Orc");
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("[Dark Forest]\nOrc=1\n"));
    FStore->AddValue("dark forest", "orc");
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("[Dark Forest]\nOrc=2\n"));
    QVERIFY(!QFileInfo::exists(HostFile()));

    // A count that is no number starts again at 1.
    QVERIFY(WriteFileBytes(LocalFile(), "[Dark Forest]\nOrc=lots\n"));
    FStore->AddValue("Dark Forest", "Orc");
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("[Dark Forest]\nOrc=1\n"));
}

// Adding a count changes as little of the file as it can: 7 becomes 8 with the blanks around the
// equals sign kept, and Troll goes after the last entry of its section, before the blank line. New
// lines take the file's CRLF ends, and as the last line had no line end, the new last line has
// none either.
void TestKillCounts::addValueLeavesOtherLinesAlone()
{
    const QByteArray host = "[Cave]\r\nBat=100\r\n";
    QVERIFY(WriteFileBytes(HostFile(), host));
    QVERIFY(WriteFileBytes(LocalFile(), "; my own counts\r\n"
                                        "[Cave]\r\n"
                                        "Bat = 7\r\n"
                                        "\r\n"
                                        "[Hills]\r\n"
                                        "Eagle=1"));
    FStore->AddValue("CAVE", "bat");
    FStore->AddValue("Cave", "Troll");
    FStore->AddValue("Swamp", "Frog");
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("; my own counts\r\n"
                                                    "[Cave]\r\n"
                                                    "Bat = 8\r\n"
                                                    "Troll=1\r\n"
                                                    "\r\n"
                                                    "[Hills]\r\n"
                                                    "Eagle=1\r\n"
                                                    "[Swamp]\r\n"
                                                    "Frog=1"));
    QCOMPARE(ReadFileBytes(HostFile()), host);
}

void TestKillCounts::addValueRefusedLeavesFileAlone()
{
    const QByteArray local = "[Cave]\nBat=7\n";
    QVERIFY(WriteFileBytes(LocalFile(), local));
    QString message;
    {
        // The file has 13 bytes and may reach 14, but the line for Troll needs 8 more, so the
        // write must fail. The limit ends with the block, before the file is read back.
        const TFileSizeLimit limit(local.size() + 1);
        try {
            FStore->AddValue("Cave", "Troll");
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    QCOMPARE(message, "Unable to write to " + LocalFile());
    QCOMPARE(ReadFileBytes(LocalFile()), local);
    // Nothing but the data file may remain, so a refused write also has to remove any temporary
    // file it made.
    QCOMPARE(FolderEntries(FDir->path()), QStringList({QFileInfo(LocalFile()).fileName()}));
}

// Each row holds a name that would read back as something else, such as a section header, a
// comment or a shorter key. Blanks in front do not help: the row with a blank before the semicolon
// is refused as well.
void TestKillCounts::namesTheFileCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("creature");
    QTest::addColumn<QString>("why");
    QTest::newRow("line break in the zone") << "Old\nCrypt"
                                            << "Rat"
                                            << "line break";
    QTest::newRow("carriage return in the creature") << "Crypt"
                                                     << "Rat\r"
                                                     << "line break";
    QTest::newRow("creature with =") << "Crypt"
                                     << "Rat=King"
                                     << "'='";
    QTest::newRow("creature beginning with ;") << "Crypt"
                                               << " ;Rat"
                                               << "';'";
    QTest::newRow("creature beginning with [") << "Crypt"
                                               << "[Elite] Orc"
                                               << "'['";
    QTest::newRow("creature without a name") << "Crypt"
                                             << "  "
                                             << "without a name";
}

// The two ways to add treat such a name differently. AddValue throws, with the text
// UnstorableReason gives, while AddKills passes the entry over and returns 0, so one bad name
// cannot hold up the other kills of a batch.
void TestKillCounts::namesTheFileCannotHoldAreRefused()
{
    QFETCH(QString, zone);
    QFETCH(QString, creature);
    QFETCH(QString, why);
    const QByteArray before = "[Crypt]\nBat=1\n";
    QVERIFY(WriteFileBytes(LocalFile(), before));
    QVERIFY2(TKillCounts::UnstorableReason(zone, creature).contains(why),
             qPrintable(TKillCounts::UnstorableReason(zone, creature)));
    QString message;
    try {
        FStore->AddValue(zone, creature);
    } catch (const TError& error) {
        message = error.Message();
    }
    QCOMPARE(message, TKillCounts::UnstorableReason(zone, creature));
    QCOMPARE(FStore->AddKills({{zone, creature, 1}}), 0);
    QCOMPARE(ReadFileBytes(LocalFile()), before);
    // Names such files hold well are taken.
    QCOMPARE(TKillCounts::UnstorableReason("", "Rat [Elite]; the old"), QString());
}

void TestKillCounts::plantedLinkInASharedFolderIsRefused()
{
    // Portable mode in a folder others may write: someone links the file to the player's own.
    QTemporaryDir own;
    const QString target = own.filePath("precious.ini");
    const QByteArray precious = "[Keep]\nThis=1\n";
    QVERIFY(WriteFileBytes(target, precious));
    QVERIFY(QFile::link(target, LocalFile()));
    // The message checked below names both conditions, a link and a folder others may write, so
    // the test sets up both. The permissions come last, after the link is made.
    QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther |
                                                    QFileDevice::ExeOther));
    QString message;
    try {
        FStore->AddValue("Crypt", "Rat");
    } catch (const TError& error) {
        message = error.Message();
    }
    QVERIFY2(message.contains("is a link in a folder other users may write"), qPrintable(message));
    // Reading refuses the link too, but quietly: the zone comes back without rows and nothing is
    // thrown. The section Keep exists in the target, so following the link would have given one
    // row.
    TDataList rows;
    FStore->GetZoneData(rows, "Keep");
    QCOMPARE(rows.Count(), 0);
    QCOMPARE(ReadFileBytes(target), precious);
}

// The column named added is the number AddKills returns: the kills of the entries it took, leaving
// out those it passed over.
void TestKillCounts::addKillsAddsToEachEntry_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QList<TEntryCount>>("kills");
    QTest::addColumn<int>("added");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("to an entry") << QByteArray("[Crypt]\nRat=2\n")
                                 << QList<TEntryCount>{{"Crypt", "Rat", 3}} << 3
                                 << QByteArray("[Crypt]\nRat=5\n");
    QTest::newRow("to an entry the file lacks")
        << QByteArray("[Crypt]\n") << QList<TEntryCount>{{"Crypt", "Rat", 1}, {"Cave", "Bat", 2}}
        << 3 << QByteArray("[Crypt]\nRat=1\n[Cave]\nBat=2\n");
    // Both spellings land on the file's own entry, 1 + 2 + 1 = 4, under the name the file already
    // has.
    QTest::newRow("names differing in case are one entry")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TEntryCount>{{"crypt", "rat", 2}, {"Crypt", "RAT", 1}} << 3
        << QByteArray("[Crypt]\nRat=4\n");
    // The sum 7 + 2^40 does not fit, so the file gets the largest int. The returned number stops
    // there as well: it is cut down from the kills handed in and is not the difference made to the
    // file, which would be 7 less.
    QTest::newRow("past the range")
        << QByteArray("[Crypt]\nRat=7\n") << QList<TEntryCount>{{"Crypt", "Rat", 1LL << 40}}
        << std::numeric_limits<int>::max() << QByteArray("[Crypt]\nRat=2147483647\n");
    QTest::newRow("a name the file cannot hold is passed over")
        << QByteArray("[Crypt]\nRat=1\n")
        << QList<TEntryCount>{{"Crypt", "[Elite] Orc", 2}, {"Crypt", "Rat", 1}} << 1
        << QByteArray("[Crypt]\nRat=2\n");
    QTest::newRow("nothing to add") << QByteArray("[Crypt]\nRat=1\n") << QList<TEntryCount>{} << 0
                                    << QByteArray("[Crypt]\nRat=1\n");
}

void TestKillCounts::addKillsAddsToEachEntry()
{
    QFETCH(QByteArray, local);
    QFETCH(QList<TEntryCount>, kills);
    QFETCH(int, added);
    QFETCH(QByteArray, expected);
    QVERIFY(WriteFileBytes(LocalFile(), local));
    QCOMPARE(FStore->AddKills({kills.begin(), kills.end()}), added);
    QCOMPARE(ReadFileBytes(LocalFile()), expected);
}

// A new store for every kill repeats whatever happens at construction and at a first write, the
// moment when leftovers are cleared. Twenty rounds must leave files with similar names alone.
void TestKillCounts::filesBesideTheDataFilesAreNeverTouched()
{
    QVERIFY(WriteFileBytes(LocalFile(), "[Cave]\nBat=1\n"));
    QVERIFY(WriteFileBytes(HostFile(), "[Cave]\nBat=1\n"));
    const QStringList copies = MakeCopiesBeside(LocalFile()) + MakeCopiesBeside(HostFile());
    for (int kill = 0; kill < 20; ++kill) {
        TKillCounts store(ProgramFile());
        store.AddValue("Cave", "Bat");
    }
    FStore->DoMerge();
    for (const QString& copy : copies)
        QCOMPARE(ReadFileBytes(copy), "a copy: " + QFile::encodeName(copy));
    QCOMPARE(FolderEntries(FDir->path()).size(), copies.size() + 2);
    // The local file went from 1 to 21 in twenty kills, and the merge added that to the host's 1.
    QCOMPARE(ReadFileBytes(HostFile()), QByteArray("[Cave]\nBat=22\n"));
}

// The merge adds each local entry to the host entry of the same name, creating missing entries and
// sections, and sets the local one to 0. A local value that is no number is carried over as 0 in
// both files.
void TestKillCounts::mergeMovesLocalCountsIntoHost()
{
    QVERIFY(WriteFileBytes(HostFile(), "[Cave]\n"
                                       "Bat=100\n"
                                       "Troll=2\n"
                                       "[Hills]\n"
                                       "Eagle=5\n"));
    QVERIFY(WriteFileBytes(LocalFile(), "[cave]\n"
                                        "bat=7\n"
                                        "Spider=3\n"
                                        "Rat=none\n"
                                        "[Swamp]\n"
                                        "Frog=4\n"));
    // Uses a new list on each call, because GetZoneData appends and a kept list would count the
    // rows twice.
    auto totals = [this](const QString& zone) {
        TDataList list;
        FStore->GetZoneData(list, zone);
        return list.GetTotalKills(true);
    };
    const int caveBefore = totals("Cave");
    const int swampBefore = totals("Swamp");

    FStore->DoMerge();

    QCOMPARE(ReadFileBytes(HostFile()), QByteArray("[Cave]\n"
                                                   "Bat=107\n"
                                                   "Troll=2\n"
                                                   "Spider=3\n"
                                                   "Rat=0\n"
                                                   "[Hills]\n"
                                                   "Eagle=5\n"
                                                   "[Swamp]\n"
                                                   "Frog=4\n"));
    // Every local entry stays, at 0, so the rows still list every creature met.
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray("[cave]\n"
                                                    "bat=0\n"
                                                    "Spider=0\n"
                                                    "Rat=0\n"
                                                    "[Swamp]\n"
                                                    "Frog=0\n"));
    // A merge only moves kills, so a zone's total stays the same: 100 + 2 + 7 + 3 = 112 before,
    // 107 + 2 + 3 = 112 after.
    QCOMPARE(totals("Cave"), caveBefore);
    QCOMPARE(totals("Swamp"), swampBefore);
    TDataList cave;
    FStore->GetZoneData(cave, "Cave");
    QCOMPARE(cave.GetTotalKills(false), 0);
    QCOMPARE(Rows(cave), QList<TRowValues>(
                             {{"Bat", 107, 0}, {"Troll", 2, 0}, {"Spider", 3, 0}, {"Rat", 0, 0}}));
}

void TestKillCounts::mergeWithoutLocalDataChangesNothing_data()
{
    QTest::addColumn<bool>("localFileExists");
    QTest::newRow("missing local file") << false;
    QTest::newRow("empty local file") << true;
}

// A missing local file must stay missing and an empty one must stay empty. The last comparison
// holds for both rows because ReadFileBytes gives no bytes for a file that is not there.
void TestKillCounts::mergeWithoutLocalDataChangesNothing()
{
    QFETCH(bool, localFileExists);
    const QByteArray host = "[Cave]\nBat=100\n";
    QVERIFY(WriteFileBytes(HostFile(), host));
    if (localFileExists)
        QVERIFY(WriteFileBytes(LocalFile(), ""));
    FStore->DoMerge();
    QCOMPARE(ReadFileBytes(HostFile()), host);
    QCOMPARE(QFileInfo::exists(LocalFile()), localFileExists);
    QCOMPARE(ReadFileBytes(LocalFile()), QByteArray());
}

void TestKillCounts::mergeFailingPartWayKeepsEarlierEntries()
{
    // The host file grows by one line per merged creature until it may grow no further.
    const QByteArray padding = "; " + QByteArray(200, '-') + "\n";
    const QByteArray line = QByteArray(40, 'x');
    QVERIFY(WriteFileBytes(HostFile(), padding + "[Z]\n"));
    QVERIFY(
        WriteFileBytes(LocalFile(), "[Z]\nA" + line + "=5\nB" + line + "=6\nC" + line + "=7\n"));
    // Each merged line takes 44 bytes, so the host file reaches 203 + 4 + 88 = 295 bytes after
    // two. The limit of 305 lets those through and refuses the third, at 339. The local file has
    // just 136 bytes, so it is the host file that fails.
    const qsizetype afterTwo = padding.size() + 4 + 2 * (line.size() + 4);

    QString message;
    {
        const TFileSizeLimit limit(rlim_t(afterTwo + 10));
        try {
            FStore->DoMerge();
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    QCOMPARE(message, "Unable to write to " + HostFile());
    // Entries are moved one at a time, host and local side together. A failure at C leaves A and B
    // moved in both files and C untouched in both, so the next merge can go on from there.
    QCOMPARE(ReadFileBytes(HostFile()), padding + "[Z]\nA" + line + "=5\nB" + line + "=6\n");
    QCOMPARE(ReadFileBytes(LocalFile()),
             "[Z]\nA" + line + "=0\nB" + line + "=0\nC" + line + "=7\n");
}

void TestKillCounts::mergeStopsWhereItsProgressSays()
{
    QVERIFY(WriteFileBytes(HostFile(), "[Cave]\nBat=100\n"));
    QVERIFY(WriteFileBytes(LocalFile(), "[Cave]\nBat=7\nRat=1\n[Swamp]\nFrog=4\nToad=2\n"));
    QList<std::pair<int, int>> calls;
    // The callback is asked before each entry, with the number done and the total. Returning false
    // at 3 leaves the fourth, Toad, unmoved, while the three before it stay moved.
    FStore->DoMerge([&](int done, int total) {
        calls.append({done, total});
        return done < 3;
    });
    QCOMPARE(calls, (QList<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    QCOMPARE(ReadFileBytes(HostFile()), QByteArray("[Cave]\nBat=107\nRat=1\n[Swamp]\nFrog=4\n"));
    QCOMPARE(ReadFileBytes(LocalFile()),
             QByteArray("[Cave]\nBat=0\nRat=0\n[Swamp]\nFrog=0\nToad=2\n"));

    // Stopped before the first entry: nothing changes.
    const QByteArray host = ReadFileBytes(HostFile());
    // Toad=2 is still waiting in the local file, so this merge has something it could move, and
    // the unchanged host file shows that it did not.
    FStore->DoMerge([](int, int) { return false; });
    QCOMPARE(ReadFileBytes(HostFile()), host);
}

void TestKillCounts::mergeFailingOnLocalFileTakesBackHostPart_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("host entry existed") << QByteArray("[Z]\r\nRat = 10 \r\nBat=1\r\n");
    QTest::newRow("host entry is new") << QByteArray("[Z]\r\nBat=1\r\n");
}

void TestKillCounts::mergeFailingOnLocalFileTakesBackHostPart()
{
    // Host written, then the local file refuses: the host part must go, or the next merge
    // would count these kills a second time.
    QFETCH(QByteArray, host);
    const QByteArray local = "; " + QByteArray(300, '-') + "\n[Z]\nRat=5\n";
    QVERIFY(WriteFileBytes(HostFile(), host));
    QVERIFY(WriteFileBytes(LocalFile(), local));
    QString message;
    {
        // The host file may grow by 40 bytes, enough for its changed or new Rat entry. The local
        // file has 313 bytes, far past the limit of 63 or 52, so rewriting it is refused even
        // though Rat=0 is no longer than Rat=5.
        const TFileSizeLimit limit(rlim_t(host.size() + 40));
        try {
            FStore->DoMerge();
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    QCOMPARE(message, "Unable to write to " + LocalFile());
    QCOMPARE(ReadFileBytes(LocalFile()), local);
    // The host file must return to its exact bytes: the first row has blanks around the number and
    // after it, and in the second the entry just added has to disappear again.
    QCOMPARE(ReadFileBytes(HostFile()), host);
}

void TestKillCounts::changesBehindItsBackAreSeen()
{
    QVERIFY(WriteFileBytes(LocalFile(), "[Z]\nRat=2\n"));
    TDataList list;
    FStore->GetZoneData(list, "Z");
    QCOMPARE(list.Items(0).LocalKills, 2);

    // Another copy of the program counts, then this one: both kills stay.
    TKillCounts other(ProgramFile());
    other.AddValue("Z", "Rat");
    // This store read 2 earlier, before the other one wrote 3. It has to add to what is on disk
    // now; adding to its remembered 2 would write 3 again and lose a kill.
    FStore->AddValue("Z", "Rat");
    // Without this the old row would take the local count on top of its own, 2 + 4 = 6.
    list.Clear();
    FStore->GetZoneData(list, "Z");
    QCOMPARE(list.Items(0).LocalKills, 4);

    // Rewritten in place with the same size.
    QVERIFY(WriteFileBytes(LocalFile(), "[Z]\nRat=9\n"));
    list.Clear();
    FStore->GetZoneData(list, "Z");
    QCOMPARE(list.Items(0).LocalKills, 9);
}

void TestKillCounts::countSurvivesKillsAtRandomMoments_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("file replaced") << false;
    // No temporary file can be made beside it: written in place.
    QTest::newRow("read-only folder") << true;
}

// Starts a counting child 200 times, kills it at a random moment and compares the file with the
// counts the child had told. The file is carried from round to round, so damage from one kill
// would also show in those after it.
void TestKillCounts::countSurvivesKillsAtRandomMoments()
{
    QFETCH(bool, readOnlyFolder);
    TCaseSeed seed;
    // The rest of the file must come through every kill unharmed as well.
    const QByteArray head = "; counted while being killed\r\n[Other]\r\nBat=3\r\n[Crypt]\r\nRat=";
    // The long comment line makes every write larger, so that more of the kills fall into the
    // middle of one. Head and tail are fixed, so whatever stands between them is the count.
    const QByteArray tail = "\r\nSpider=1\r\n" + QByteArray(20000, ';') + "\r\n";
    QVERIFY(WriteFileBytes(LocalFile(), head + "0" + tail));
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOwner | QFileDevice::ExeOther;
    if (readOnlyFolder) {
        // The folder is about to lose its write permission, but the file itself must stay writable
        // for other users, because the counting then runs as one.
        QVERIFY(QFile::setPermissions(LocalFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther));
        QVERIFY(QFile::setPermissions(FDir->path(), everyone));
    }
    const TReachableProgram killCounter(KILLCOUNTER_PATH);
    QVERIFY(!killCounter.Path().isEmpty());
    // Root may create files in a folder whatever its permissions say, so the read-only row has to
    // act as another user. The object lasts through all rounds, as the child processes take over
    // the user they are started under.
    std::optional<TUnprivileged> unprivileged;
    if (readOnlyFolder) {
        unprivileged.emplace();
        if (!unprivileged->Works())
            QSKIP("running as root without the right to act as another user");
    }
    qint64 count = 0;
    int cutOnDisk = 0;
    int temporaryLeft = 0;
    const int kills = 200;
    for (int round = 0; round < kills; ++round) {
        QProcess counter;
        counter.start(killCounter.Path(), {ProgramFile(), "Crypt", "Rat"});
        QVERIFY2(counter.waitForStarted(10000), qPrintable(counter.errorString()));
        // Killed at some moment after its first completed count, mid-write or between writes.
        QVERIFY(counter.waitForReadyRead(10000));
        const auto delay = std::chrono::microseconds(seed.Generator().bounded(15000));
        std::this_thread::sleep_for(delay);
        // On Unix this sends SIGKILL, which a process cannot catch, so the child gets no chance to
        // finish a write or tidy up.
        counter.kill();
        QVERIFY(counter.waitForFinished(10000));
        const QList<QByteArray> told = counter.readAllStandardOutput().split('\n');
        // The last piece is what followed the last line end: empty, or a cut-off line.
        QVERIFY(told.size() >= 2);
        bool isNumber = false;
        // Takes the last complete line. Output of "1", "2", "3", each with its line end, splits
        // into four pieces, the last one empty, and the one before it is 3. If the 3 had lost its
        // line end, 2 would be taken.
        const qint64 completed = told[told.size() - 2].toLongLong(&isNumber);
        QVERIFY(isNumber);

        // Killed mid-write: the replacing writer leaves its temporary file; the one in place
        // never leaves the file cut, even before the next open finishes the write.
        const QString localName = QFileInfo(LocalFile()).fileName();
        // A leftover is counted in its own round, because the next child's first write clears it
        // away before that child is killed. The sum depends on timing, so it is reported but not
        // checked.
        for (const QString& name : FolderEntries(FDir->path()))
            temporaryLeft += name.startsWith('.' + localName + ".qmtmp-");
        // The bytes are read before TIniFile opens the file, since that open may finish an
        // interrupted write and would hide a cut file.
        const QByteArray killedAt = ReadFileBytes(LocalFile());
        if (!killedAt.startsWith(head) || !killedAt.endsWith(tail))
            ++cutOnDisk;
        TIniFile(LocalFile()).ReadSections();
        const QByteArray bytes = ReadFileBytes(LocalFile());
        QVERIFY2(bytes.startsWith(head) && bytes.endsWith(tail), bytes.constData());
        // Cuts the fixed head and tail off, leaving the digits of the count. Anything else between
        // them makes the conversion fail.
        const qint64 stored =
            bytes.mid(head.size(), bytes.size() - head.size() - tail.size()).toLongLong(&isNumber);
        QVERIFY2(isNumber, bytes.constData());
        // Every completed call is on disk; the call cut off may have got there too.
        QVERIFY2(stored == count + completed || stored == count + completed + 1,
                 qPrintable(QString("round %1: %2 stored, %3 + %4 counted")
                                .arg(round)
                                .arg(stored)
                                .arg(count)
                                .arg(completed)));
        // Goes on from what the file holds, not from what was told. With 40 stored and 6 told, 46
        // and 47 are both right, and the next round has to start from the one found.
        count = stored;
    }
    // A writer killed between making its temporary file and renaming it leaves that file
    // behind; the next run's first write removes those no writer holds.
    const QString localName = QFileInfo(LocalFile()).fileName();
    for (const QString& name : FolderEntries(FDir->path()))
        QVERIFY2(name == localName || name.startsWith('.' + localName + ".qmtmp-"),
                 qPrintable(name));
    qInfo("%d kills: %d left a temporary file", kills, temporaryLeft);
    QCOMPARE(cutOnDisk, 0);
    // Stands for the next start of the program. Its single write has to clear the leftovers of the
    // last round, after which the folder holds the data file alone and no pending copy remains.
    TKillCounts nextRun(ProgramFile());
    nextRun.AddValue("Crypt", "Rat");
    QCOMPARE(FolderEntries(FDir->path()), QStringList({localName}));
    QCOMPARE(FolderEntries(FLocalData->Path() + "/QuillmoorLogger/PendingWrites"), QStringList());
    // Changing the permissions of a folder takes its owner or root, so the borrowed user has to be
    // given up first.
    unprivileged.reset();
    QVERIFY(QFile::setPermissions(FDir->path(), everyone | QFileDevice::WriteOwner));
}

// Checks a refused write from outside, through a child's exit code and output. The file has 14
// bytes and may not grow, while an entry for Bat needs 6 more.
void TestKillCounts::countPastFileSizeLimitIsRefused()
{
    const QByteArray content = "[Crypt]\nRat=7\n";
    QVERIFY(WriteFileBytes(LocalFile(), content));
    QProcess counter;
    // A new creature makes the file grow past the size it has now.
    const rlim_t limit = rlim_t(content.size());
    // Runs in the child between fork and exec, so the limit binds the child and not the test. It
    // leaves with _exit, because exit would run the handlers copied from the test process, and 126
    // cannot be confused with the expected 3.
    counter.setChildProcessModifier([limit] {
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            _exit(126);
    });
    counter.start(KILLCOUNTER_PATH, {ProgramFile(), "Crypt", "Bat"});
    QVERIFY2(counter.waitForFinished(60000), qPrintable(counter.errorString()));
    // Linux answers a write past this limit with SIGXFSZ, which ends a process by default. A
    // normal exit shows that the child handled the refusal as an error and lived to report it.
    QCOMPARE(counter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(counter.exitCode(), 3);
    QCOMPARE(counter.readAllStandardError(),
             QFile::encodeName("Unable to write to " + LocalFile() + "\n"));
    // The child tells a count only after the kill is stored, so a refused kill leaves standard
    // output empty.
    QCOMPARE(counter.readAllStandardOutput(), QByteArray());
    QCOMPARE(ReadFileBytes(LocalFile()), content);
    QCOMPARE(FolderEntries(FDir->path()), QStringList({QFileInfo(LocalFile()).fileName()}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestKillCounts)
#include "TestKillCounts.moc"
