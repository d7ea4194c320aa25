/*
 * Checks how TSettings reads its INI file and secret store, and what its saves write back, by
 * comparing fields, parsed entries and raw file bytes. Before each test, and each row of a
 * data-driven one, init() provides a new temporary folder and an empty in-memory store; the
 * records of one test share both, so a second record sees what the first one left behind. The
 * usual path is to write a file, construct a record, call ReadValues(), change fields, save, then
 * look at the file. WriteValues(false) is the full save and WriteValues(true) the save of the
 * analysis window; much of the checking is about which entries each of them leaves alone.
 */
#include "core/settings/Settings.h"

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/files/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

namespace {

using TEntries = QList<std::pair<QString, QString>>;

// A file that can't be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes also fails when the file is missing.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces the whole content. Bytes are written as given, without text mode, so the line ends in
// the file are exactly those of the caller.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Expects bare LF line ends: "a\nb" becomes "a\r\nb", but text that already has CR LF would end up
// with two CRs per line. The parameter is taken by value because replace() changes it in place.
QByteArray WithCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Root ignores permission bits; the immutable flag refuses writes even to root. Cleared
// again on destruction so that the temporary folder can be removed.
class TImmutableFile
{
public:
    // A read-only descriptor is enough to change the flags, and it stays open for the whole
    // lifetime because the destructor needs it again. If opening or the flag change fails, nothing
    // is thrown; callers have to ask IsSet().
    explicit TImmutableFile(const QString& path)
        : FDescriptor(open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        FSet = FDescriptor >= 0 && Change(true);
    }
    // The flag is cleared before the descriptor is closed, since Change() works through it, and
    // only if this object managed to set it.
    ~TImmutableFile()
    {
        if (FSet)
            Change(false);
        if (FDescriptor >= 0)
            close(FDescriptor);
    }
    // A copy would clear the flag and close the same descriptor a second time, so copying is ruled
    // out.
    TImmutableFile(const TImmutableFile&) = delete;
    TImmutableFile& operator=(const TImmutableFile&) = delete;

    bool IsSet() const { return FSet; }

private:
    // Reads the current flags first and changes one bit, so that the other attributes of the file
    // stay as they are. Returns false when either call fails, for example on a file system without
    // these flags.
    bool Change(bool immutable)
    {
        int flags = 0;
        if (ioctl(FDescriptor, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ioctl(FDescriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int FDescriptor;
    bool FSet = false;
};

// The keys that a full save writes, with the values the defaults give, in file order.
const TEntries DefaultOptions = {
    {"MainScreen_Top", "-1"},
    {"MainScreen_Left", "-1"},
    {"MainScreen_Width", "-1"},
    {"MainScreen_Height", "-1"},
    {"ZoneViewSortColumn", "0"},
    {"ZoneViewSortDescending", "0"},
    {"DataViewSortColumn", "0"},
    {"DataViewSortDescending", "0"},
    {"InventoryScreen_Top", "-1"},
    {"InventoryScreen_Left", "-1"},
    {"InventoryScreen_Width", "-1"},
    {"InventoryScreen_Height", "-1"},
    {"InventoryScreenSortColumn", "4"},
    {"InventoryScreenSortDescending", "1"},
    {"MainScreen_State", "0"},
    {"InventoryScreen_State", "0"},
    {"MainScreen_Splitter", ""},
    {"ZoneViewColumns", ""},
    {"DataViewColumns", ""},
    {"InventoryScreenColumns", ""},
};
// AnalyzeCreatures and the two base URLs have defaults as well, but a save doesn't write them, so
// a new file lacks them.
const TEntries DefaultGlobals = {
    {"LastStartedVersion", "1.0.9"},
    {"LogEventCreatures", "0"},
};
// The password is kept in the secret store, so a file made by a full save has no Password key
// here.
const TEntries DefaultLogin = {
    {"UserName", ""},
};
// ShowMenuBar, ShowDataBoxes and ButtonStyle are absent because neither form of WriteValues()
// writes them; the FilterAnalyzer entries are absent because they belong to the analysis save.
const TEntries DefaultCustomization = {
    {"ShowBrowserNavBar", "1"},    {"HostLocalDataColumns", "0"},
    {"IncludeHostData", "1"},      {"ColorBelowMinimumKills", "1"},
    {"UseAnalyzeHighest", "1"},    {"AnalyzeHighestPercent", "40"},
    {"UseAnalyzeHigh", "1"},       {"AnalyzeHighPercent", "25"},
    {"AnalyzeMinimumKills", "25"}, {"LazyZoneView", "0"},
    {"ExportPercentages", "0"},    {"LimitInvCubeCharges", "0"},
    {"HideBeerRealm", "1"},        {"BestHuntingColumns", "1"},
    {"OrderByCreature", "1"},      {"DynamicDataview", "1"},
    {"DataViewItemIndex", "0"},    {"LastDataZone", ""},
    {"DetectSoulStatus", "0"},     {"ImmortalSoulStealer", "0"},
    {"ForcedCharacterID", ""},     {"CubeDelay", "450"},
    {"ReferrerID", "qmlogger"},    {"IdleLimitMinutes", "5"},
};

// A settings file as a user may leave it: sections and keys in other letter case, keys and
// a section of other programs, comments, CR LF line ends, the password of an older version
// in plain text, and two entries missing.
const QByteArray HandWritten = WithCrLf(R"(; Quillmoor Logger, tuned by hand
[options]
MAINSCREEN_TOP=5
mainscreen_left=6
MainScreen_Width=800
MainScreen_Height=600
ZoneViewSortColumn=1
ZoneViewSortDescending=1
DataViewSortColumn=2
DataViewSortDescending=0
InventoryScreen_Top=10
InventoryScreen_Left=11
InventoryScreen_Width=500
InventoryScreen_Height=400
InventoryScreenSortColumn=3
InventoryScreenSortDescending=0
AnalyzeScreen_Top=20
AnalyzeScreen_Left=21
AnalyzeScreen_Width=700
AnalyzeScreen_Height=300
AnalyzeScreenSortColumn=2
AnalyzeScreenSortDescending=1
WindowTheme=dark

[GLOBALS]
lastStartedVersion=1.0.8
AnalyzeCreatures=Beast,Undead
SiteBaseURL=http://127.0.0.1:8080/
; the forums moved
ForumsBaseURL=http://127.0.0.1:8080/forums/

[Login]
UserName=hero
Password=s3cret

[Plugins]
Enabled=1

[Customization]
ShowMenuBar=0
ShowDataBoxes=0
ShowBrowserNavBar=0
ButtonStyle=2
HostLocalDataColumns=1
IncludeHostData=0
ColorBelowMinimumKills=0
UseAnalyzeHighest=0
AnalyzeHighestPercent=50
UseAnalyzeHigh=0
AnalyzeHighPercent=30
ANALYZEMINIMUMKILLS=10
lazyzoneview=0
ExportPercentages=1
FilterAnalyzer=1
FilterAnalyzerIndex=2
FilterAnalyzerValue=7
LimitInvCubeCharges=1
HideBeerRealm=0
BestHuntingColumns=0
OrderByCreature=0
DynamicDataview=0
DataViewItemIndex=3
LastDataZone=Misty Marsh
DetectSoulStatus=1
ForcedCharacterID=4711
CubeDelay=300
ReferrerID=friend
)");

// Where each window's place lives in the record, and the save that writes it; the file
// keeps it under keys named after the window.
struct TWindowEntries
{
    // Both members default to null, so looking up an unknown window in WindowPlaces gives an entry
    // that a test can recognize as missing.
    TWindowBounds TSettings::*Place = nullptr;
    void (*Save)(TSettings&) = nullptr;
};

// The main and inventory windows share the full save, while the analysis and session windows each
// have their own. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const QMap<QString, TWindowEntries> WindowPlaces = {
    {"MainScreen", {&TSettings::MainScreen, [](TSettings& s) { s.WriteValues(false); }}},
    {"InventoryScreen", {&TSettings::InventoryScreen, [](TSettings& s) { s.WriteValues(false); }}},
    {"AnalyzeScreen", {&TSettings::AnalyzeScreen, [](TSettings& s) { s.WriteValues(true); }}},
    {"SessionScreen", {&TSettings::SessionScreen, [](TSettings& s) { s.WriteSessionValues(); }}},
};
// Must stay in the order in which Values() lists the bounds, because the tests pair the two by
// index.
const QStringList PlaceKeys = {"_Top", "_Left", "_Width", "_Height", "_State"};

// Flattens the bounds into a list so that one comparison covers all five numbers.
QList<int> Values(const TWindowBounds& bounds)
{
    return {bounds.Top, bounds.Left, bounds.Width, bounds.Height, bounds.State};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a slot with the one
// of the same name plus "_data", which supplies its rows.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultsWithoutFile();
    void newFileGetsTheFullSetInOrder();
    void handWrittenFileKeepsAllButTheSavedEntries();
    void readOnlyEntriesSurviveEverySave();
    void baseURLsAlwaysEndInASlash_data();
    void baseURLsAlwaysEndInASlash();
    void analysisSaveWritesOnlyItsEntries();
    void windowPlacesKeepTheirKeys_data();
    void windowPlacesKeepTheirKeys();
    void valuesThatDoNotReadGiveTheDefault_data();
    void valuesThatDoNotReadGiveTheDefault();
    void plainPasswordMovesToProtectedStorage();
    void withoutProtectedStorageNothingGoesIntoTheFile_data();
    void withoutProtectedStorageNothingGoesIntoTheFile();
    void unreadStoredPasswordIsNotOverwritten();
    void keyringAnswersAfterTheSave();
    void refusedWriteIsReportedAndFileUnchanged();
    void saveIntoMissingFolderIsReported();
    void refusedFullSaveLeavesTheFileWhole();
    void filesBesideTheSettingsFileAreNeverTouched();

private:
    // Held by pointer so that init() can replace it; the old folder is deleted from disk at that
    // moment.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FProgram;
    // The path TSettings is expected to derive from FProgram: same folder and base name, with .ini
    // as the extension.
    QString FSettingsFile;
    // Records work on this very object, so a test can change its state between a read and a save
    // and the record will notice.
    TMemorySecretStore FSecrets;
};

// Runs before each test function and each data row. Resetting the store matters as much as the new
// folder: a secret or a write count left by an earlier test would change the results of the next.
void TestSettings::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FProgram = FDir->filePath("QuillmoorLogger.exe");
    FSettingsFile = FDir->filePath("QuillmoorLogger.ini");
    FSecrets = TMemorySecretStore();
}

// Tells three states apart: the constructed record, whose fields are still zero or empty, the
// record after ReadValues(), which has the defaults, and the disk, which stays without a file.
void TestSettings::defaultsWithoutFile()
{
    TSettings config(FProgram, FSecrets);
    QCOMPARE(config.FileName(), FSettingsFile);
    // The default is 450, so a zero here shows that defaults come from ReadValues() and not from
    // the constructor.
    QCOMPARE(config.CubeDelay, 0);
    QCOMPARE(config.IncludeHostData, false);
    QCOMPARE(config.LastStartedVersion, QString());

    config.ReadValues();
    QCOMPARE(config.MainScreen.Top, -1);
    QCOMPARE(config.MainScreen.Left, -1);
    QCOMPARE(config.MainScreen.Width, -1);
    QCOMPARE(config.MainScreen.Height, -1);
    QCOMPARE(config.InventoryScreenSortColumn, 4);
    QCOMPARE(config.InventoryScreenSortDescending, true);
    QCOMPARE(config.AnalyzeScreen.Top, -1);
    QCOMPARE(config.AnalyzeScreen.Height, -1);
    QCOMPARE(config.AnalyzeScreenSortColumn, 0);
    QCOMPARE(config.AnalyzeScreenSortDescending, false);
    QCOMPARE(config.LastStartedVersion, QString("1.0.9"));
    QCOMPARE(config.AnalyzeCreatures,
             QString("Beast,Construct,Demon,Dragonkin,Elemental,Fae,Giantkin,Goblinoid,Goo,"
                     "Humanoid,Insect,Outworlder,Undead"));
    QCOMPARE(config.UserName, QString());
    QCOMPARE(config.Password, QString());
    QCOMPARE(config.ShowMenuBar, true);
    QCOMPARE(config.ShowDataBoxes, true);
    QCOMPARE(config.ShowBrowserNavBar, true);
    QCOMPARE(config.ButtonStyle, 0);
    QCOMPARE(config.IncludeHostData, true);
    QCOMPARE(config.AnalyzeHighestPercent, 40);
    QCOMPARE(config.AnalyzeHighPercent, 25);
    QCOMPARE(config.AnalyzeMinimumKills, 25);
    QCOMPARE(config.LazyZoneview, false);
    QCOMPARE(config.LogEventCreatures, false);
    QCOMPARE(config.FilterAnalyzer, false);
    QCOMPARE(config.FilterAnalyzerIndex, 0);
    QCOMPARE(config.FilterAnalyzerValue, 25);
    QCOMPARE(config.HideBeerRealm, true);
    QCOMPARE(config.DynamicDataview, true);
    QCOMPARE(config.CubeDelay, 450);
    QCOMPARE(config.ReferrerID, DefaultReferrerID);
    // Without this check the comparison above would also pass if the constant and the field were
    // both empty.
    QVERIFY(!config.ReferrerID.isEmpty());
    QCOMPARE(config.SiteBaseURL, DefaultSiteBaseURL);
    QCOMPARE(config.ForumsBaseURL, DefaultForumsBaseURL);
    QVERIFY2(!QFile::exists(FSettingsFile), "reading must not create the file");
}

// Saves untouched defaults and compares sections and entries as ordered lists, so a key that is
// added, dropped or moved in the full save has to be changed in the Default lists above too.
void TestSettings::newFileGetsTheFullSetInOrder()
{
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    config.WriteValues(false);

    // It names the player's account: the player's alone to read.
    QCOMPARE(QFile::permissions(FSettingsFile) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const TIniFile ini(FSettingsFile);
    QCOMPARE(ini.ReadSections(), QStringList({"Options", "Globals", "Login", "Customization"}));
    QCOMPARE(ini.ReadSectionValues("Options"), DefaultOptions);
    QCOMPARE(ini.ReadSectionValues("Globals"), DefaultGlobals);
    QCOMPARE(ini.ReadSectionValues("Login"), DefaultLogin);
    QCOMPARE(ini.ReadSectionValues("Customization"), DefaultCustomization);
    // No password was ever typed: the keyring is left alone, so it never asks to be made.
    QCOMPARE(FSecrets.Secret, std::optional<QString>());
    // Writes counts requests to the store, so this also rules out that an empty password was sent.
    QCOMPARE(FSecrets.Writes, 0);

    // A second record proves that the saved text reads back to the same values, such as "1" to
    // true for the sort direction.
    TSettings again(FProgram, FSecrets);
    again.ReadValues();
    QCOMPARE(again.InventoryScreenSortDescending, true);
    QCOMPARE(again.CubeDelay, 450);
    QCOMPARE(again.ReferrerID, DefaultReferrerID);
}

// Compares the whole file byte for byte after a full save, which covers the order of lines, the
// spelling of keys, comments and line ends as well as the values.
void TestSettings::handWrittenFileKeepsAllButTheSavedEntries()
{
    WriteFile(FSettingsFile, HandWritten);
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    // Found although the file says MAINSCREEN_TOP under [options]: sections and keys are matched
    // without regard to case.
    QCOMPARE(config.MainScreen.Top, 5);
    QCOMPARE(config.MainScreen.Left, 6);
    QCOMPARE(config.LastStartedVersion, QString("1.0.8"));
    QCOMPARE(config.AnalyzeMinimumKills, 10);
    QCOMPARE(config.LazyZoneview, false);
    // The file has no LogEventCreatures entry, so this is the default; the same goes for
    // ImmortalSoulStealer below.
    QCOMPARE(config.LogEventCreatures, false);
    QCOMPARE(config.ImmortalSoulStealer, false);
    QCOMPARE(config.LastDataZone, QString("Misty Marsh"));
    // The secret store is still empty, so the plain entry of the file is used.
    QCOMPARE(config.Password, QString("s3cret"));

    // What the program changes before its saves: a moved window, a new version, a preference,
    // and values of entries that only the file sets or that belong to the other save.
    config.MainScreen.Top = 100;
    config.LastStartedVersion = ProgramVersion;
    config.LazyZoneview = true;
    config.CubeDelay = 600;
    config.AnalyzeCreatures = "Goo";
    config.ButtonStyle = 1;
    config.ShowMenuBar = true;
    config.SiteBaseURL = DefaultSiteBaseURL;
    config.AnalyzeScreen.Top = 999;
    config.FilterAnalyzerValue = 1;
    config.WriteValues(false);

    // An existing entry keeps its line and spelling and only its value changes, as in
    // MAINSCREEN_TOP from 5 to 100 and lazyzoneview from 0 to 1. Entries the file lacked are added
    // after the last entry of their section, before the blank line. AnalyzeScreen_Top stays 20
    // although the record holds 999, and ButtonStyle stays 2 although it holds 1. The Password
    // line is gone because the store has taken the password.
    const QByteArray expected = WithCrLf(R"(; Quillmoor Logger, tuned by hand
[options]
MAINSCREEN_TOP=100
mainscreen_left=6
MainScreen_Width=800
MainScreen_Height=600
ZoneViewSortColumn=1
ZoneViewSortDescending=1
DataViewSortColumn=2
DataViewSortDescending=0
InventoryScreen_Top=10
InventoryScreen_Left=11
InventoryScreen_Width=500
InventoryScreen_Height=400
InventoryScreenSortColumn=3
InventoryScreenSortDescending=0
AnalyzeScreen_Top=20
AnalyzeScreen_Left=21
AnalyzeScreen_Width=700
AnalyzeScreen_Height=300
AnalyzeScreenSortColumn=2
AnalyzeScreenSortDescending=1
WindowTheme=dark
MainScreen_State=0
InventoryScreen_State=0
MainScreen_Splitter=
ZoneViewColumns=
DataViewColumns=
InventoryScreenColumns=

[GLOBALS]
lastStartedVersion=1.0.9
AnalyzeCreatures=Beast,Undead
SiteBaseURL=http://127.0.0.1:8080/
; the forums moved
ForumsBaseURL=http://127.0.0.1:8080/forums/
LogEventCreatures=0

[Login]
UserName=hero

[Plugins]
Enabled=1

[Customization]
ShowMenuBar=0
ShowDataBoxes=0
ShowBrowserNavBar=0
ButtonStyle=2
HostLocalDataColumns=1
IncludeHostData=0
ColorBelowMinimumKills=0
UseAnalyzeHighest=0
AnalyzeHighestPercent=50
UseAnalyzeHigh=0
AnalyzeHighPercent=30
ANALYZEMINIMUMKILLS=10
lazyzoneview=1
ExportPercentages=1
FilterAnalyzer=1
FilterAnalyzerIndex=2
FilterAnalyzerValue=7
LimitInvCubeCharges=1
HideBeerRealm=0
BestHuntingColumns=0
OrderByCreature=0
DynamicDataview=0
DataViewItemIndex=3
LastDataZone=Misty Marsh
DetectSoulStatus=1
ForcedCharacterID=4711
CubeDelay=600
ReferrerID=friend
ImmortalSoulStealer=0
IdleLimitMinutes=5
)");
    QCOMPARE(QString::fromUtf8(ReadFile(FSettingsFile)), QString::fromUtf8(expected));
    QCOMPARE(FSecrets.Secret, std::optional<QString>("s3cret"));
}

// Changes entries that only the file may set and runs both saves, to show that the changed values
// of the record don't reach the file.
void TestSettings::readOnlyEntriesSurviveEverySave()
{
    const QByteArray text = "[Globals]\n"
                            "AnalyzeCreatures=Beast,Undead\n"
                            "SiteBaseURL=http://127.0.0.1:8080/\n"
                            "ForumsBaseURL=http://127.0.0.1:8080/forums/\n"
                            "[Customization]\n"
                            "ShowMenuBar=0\n"
                            "ShowDataBoxes=0\n"
                            "ButtonStyle=2\n";
    WriteFile(FSettingsFile, text);
    // Each round starts from the file the previous round left, so damage that builds up over
    // repeated saves would show as well.
    for (int round = 0; round < 3; ++round) {
        TSettings config(FProgram, FSecrets);
        config.ReadValues();
        QCOMPARE(config.AnalyzeCreatures, QString("Beast,Undead"));
        QCOMPARE(config.SiteBaseURL, QString("http://127.0.0.1:8080/"));
        QCOMPARE(config.ForumsBaseURL, QString("http://127.0.0.1:8080/forums/"));
        QCOMPARE(config.ShowMenuBar, false);
        QCOMPARE(config.ShowDataBoxes, false);
        QCOMPARE(config.ButtonStyle, 2);
        config.AnalyzeCreatures = "Goo";
        config.SiteBaseURL = DefaultSiteBaseURL;
        config.ForumsBaseURL = DefaultForumsBaseURL;
        config.ShowMenuBar = true;
        config.ShowDataBoxes = true;
        config.ButtonStyle = 1;
        config.WriteValues(false);
        config.WriteValues(true);
    }
    const TIniFile ini(FSettingsFile);
    // Only the first three entries are compared, because the full save adds its own keys behind
    // them.
    QCOMPARE(ini.ReadSectionValues("Globals").mid(0, 3),
             TEntries({{"AnalyzeCreatures", "Beast,Undead"},
                       {"SiteBaseURL", "http://127.0.0.1:8080/"},
                       {"ForumsBaseURL", "http://127.0.0.1:8080/forums/"}}));
    QCOMPARE(ini.ReadSectionValues("Customization").mid(0, 3),
             TEntries({{"ShowMenuBar", "0"}, {"ShowDataBoxes", "0"}, {"ButtonStyle", "2"}}));
    // Compares raw bytes up to [Customization]: the keys added to Globals come after the original
    // lines, and sections the file lacked must not be put in front.
    QVERIFY(ReadFile(FSettingsFile).startsWith(text.left(text.indexOf("[Customization]"))));
}

void TestSettings::baseURLsAlwaysEndInASlash_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("site");

    QTest::newRow("as written") << QByteArray("http://127.0.0.1:8080/") << "http://127.0.0.1:8080/";
    QTest::newRow("without slash")
        << QByteArray("http://127.0.0.1:8080") << "http://127.0.0.1:8080/";
    QTest::newRow("blanks around") << QByteArray("  http://h/x/  ") << "http://h/x/";
    // An empty entry counts as not set, so each URL falls back to its own default.
    QTest::newRow("empty") << QByteArray("") << DefaultSiteBaseURL;
}

// Puts the same text under both keys, since the two URLs follow the same rules and differ only in
// their defaults.
void TestSettings::baseURLsAlwaysEndInASlash()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, site);
    WriteFile(FSettingsFile,
              "[Globals]\nSiteBaseURL=" + written + "\nForumsBaseURL=" + written + "\n");
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    QCOMPARE(config.SiteBaseURL, site);
    QCOMPARE(config.ForumsBaseURL, written.isEmpty() ? DefaultForumsBaseURL : site);
}

// The counterpart of the full save: starting without a file, the analysis save must create just
// two sections, and a later full save must not overwrite what it stored.
void TestSettings::analysisSaveWritesOnlyItsEntries()
{
    {
        TSettings config(FProgram, FSecrets);
        config.ReadValues();
        config.FilterAnalyzerValue = 10;
        config.AnalyzeScreen.Top = 33;
        config.AnalyzeScreenSortDescending = true;
        // This and the password below belong to the full save. They are set so that the checks can
        // show the analysis save ignores them.
        config.CubeDelay = 999;
        config.Password = "not now";
        config.WriteValues(true);
    }
    const TIniFile ini(FSettingsFile);
    QCOMPARE(ini.ReadSections(), QStringList({"Options", "Customization"}));
    QCOMPARE(ini.ReadSectionValues("Options"), TEntries({{"AnalyzeScreen_Top", "33"},
                                                         {"AnalyzeScreen_Left", "-1"},
                                                         {"AnalyzeScreen_Width", "-1"},
                                                         {"AnalyzeScreen_Height", "-1"},
                                                         {"AnalyzeScreenSortColumn", "0"},
                                                         {"AnalyzeScreenSortDescending", "1"},
                                                         {"AnalyzeScreen_State", "0"},
                                                         {"AnalyzeScreenColumns", ""}}));
    QCOMPARE(ini.ReadSectionValues("Customization"), TEntries({{"FilterAnalyzer", "0"},
                                                               {"FilterAnalyzerIndex", "0"},
                                                               {"FilterAnalyzerValue", "10"}}));
    // The password set above was not sent to the store.
    QCOMPARE(FSecrets.Writes, 0);

    TSettings next(FProgram, FSecrets);
    next.ReadValues();
    QCOMPARE(next.FilterAnalyzerValue, 10);
    QCOMPARE(next.AnalyzeScreen.Top, 33);
    // The 999 was not written, so the next record gets the default.
    QCOMPARE(next.CubeDelay, 450);

    // The full save leaves the analysis entries as the analysis window stored them.
    next.FilterAnalyzerValue = 3;
    next.WriteValues(false);
    QCOMPARE(TIniFile(FSettingsFile).ReadString("Customization", "FilterAnalyzerValue", ""),
             QString("10"));
}

void TestSettings::windowPlacesKeepTheirKeys_data()
{
    QTest::addColumn<QString>("window");

    QTest::newRow("main window") << "MainScreen";
    QTest::newRow("inventory") << "InventoryScreen";
    QTest::newRow("analysis") << "AnalyzeScreen";
    QTest::newRow("session") << "SessionScreen";
}

// For each window, reads a place from hand-made keys, checks that the other windows don't pick it
// up, then saves a new place and reads it back through the file and through a second record.
void TestSettings::windowPlacesKeepTheirKeys()
{
    QFETCH(QString, window);
    const TWindowEntries entries = WindowPlaces.value(window);
    // value() returns null members for a name that is not in the map; using them further down
    // would crash instead of failing the test.
    QVERIFY(entries.Place && entries.Save);

    // Five values apart from each other and from the defaults, a screen left of the main
    // one among them.
    const QList<int> written = {-40, 1300, 640, 480, 2};
    QByteArray text = "[Options]\n";
    // Builds lines such as "MainScreen_Top=-40" and "MainScreen_Left=1300", pairing the key
    // suffixes and the numbers by index.
    for (int key = 0; key < PlaceKeys.size(); ++key)
        text += (window + PlaceKeys[key] + '=' + QString::number(written[key]) + '\n').toUtf8();
    WriteFile(FSettingsFile, text);
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    // The dot binds tighter than the pointer-to-member operator, so entries.Place is looked up
    // first and then applied to config.
    QCOMPARE(Values(config.*entries.Place), written);
    // The keys are this window's alone: the others have none in the file and are not stored.
    const QList<int> notStored = {-1, -1, -1, -1, 0};
    // A key built from the wrong window name would show up here as another window holding numbers
    // that were written for this one.
    for (const QString& other : WindowPlaces.keys()) {
        if (other != window)
            QCOMPARE(Values(config.*WindowPlaces.value(other).Place), notStored);
    }

    // The window's own save writes them back under the same keys.
    const QList<int> moved = {7, 8, 900, 700, 1};
    // The braces fill the bounds in the same order as Values() reads them: top, left, width,
    // height, state.
    config.*entries.Place = {moved[0], moved[1], moved[2], moved[3], moved[4]};
    entries.Save(config);
    const TIniFile ini(FSettingsFile);
    // The file is read directly by key name, because a record that saved and loaded under the same
    // wrong name would agree with itself. The fallback of -99 is not among the moved numbers, so a
    // missing key can't pass for a saved one.
    QList<int> saved;
    for (const QString& key : PlaceKeys)
        saved.append(ini.ReadInteger("Options", window + key, -99));
    QCOMPARE(saved, moved);
    TSettings next(FProgram, FSecrets);
    next.ReadValues();
    QCOMPARE(Values(next.*entries.Place), moved);
}

// Each row is one line of the Customization section, the record field it should reach and the
// value expected there. The key and the field can differ in case, as LazyZoneView and LazyZoneview
// do.
void TestSettings::valuesThatDoNotReadGiveTheDefault_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // LazyZoneView defaults to false, ShowBrowserNavBar to true, CubeDelay to 450.
    QTest::newRow("Boolean yes") << QByteArray("LazyZoneView=yes") << "LazyZoneview"
                                 << QVariant(false);
    // Booleans are read as integers, and a number other than zero means true.
    QTest::newRow("Boolean 2") << QByteArray("LazyZoneView=2") << "LazyZoneview" << QVariant(true);
    QTest::newRow("Boolean -1") << QByteArray("LazyZoneView=-1") << "LazyZoneview"
                                << QVariant(true);
    QTest::newRow("Boolean 0") << QByteArray("ShowBrowserNavBar=0") << "ShowBrowserNavBar"
                               << QVariant(false);
    // The word is not a number, so the default applies, and for this key that is false.
    QTest::newRow("Boolean true") << QByteArray("LazyZoneView=true") << "LazyZoneview"
                                  << QVariant(false);
    // Uses a key whose default is true, so falling back to the default can be told from reading
    // the empty text as false.
    QTest::newRow("Boolean empty")
        << QByteArray("ShowBrowserNavBar=") << "ShowBrowserNavBar" << QVariant(true);
    // The whole text has to be a number. Leading digits are not taken on their own, so this gives
    // 450 and not 12.
    QTest::newRow("integer 12abc") << QByteArray("CubeDelay=12abc") << "CubeDelay" << QVariant(450);
    QTest::newRow("integer 1.5") << QByteArray("CubeDelay=1.5") << "CubeDelay" << QVariant(450);
    QTest::newRow("integer empty") << QByteArray("CubeDelay=") << "CubeDelay" << QVariant(450);
    // Beyond 2147483647, the largest 32-bit int, so it counts as unreadable and is not cut down to
    // fit.
    QTest::newRow("integer too large")
        << QByteArray("CubeDelay=99999999999") << "CubeDelay" << QVariant(450);
    // A readable number is taken as it is: reading sets no lower limit, so -20 stays -20.
    QTest::newRow("integer negative")
        << QByteArray("CubeDelay=-20") << "CubeDelay" << QVariant(-20);
    QTest::newRow("integer out of range is taken as read")
        << QByteArray("CubeDelay=10") << "CubeDelay" << QVariant(10);
    QTest::newRow("key in capitals") << QByteArray("CUBEDELAY=700") << "CubeDelay" << QVariant(700);
    // Text differs from numbers here: an entry that is present but empty gives an empty string and
    // not the default referrer.
    QTest::newRow("empty text is not missing")
        << QByteArray("ReferrerID=") << "ReferrerID" << QVariant(QString());
}

void TestSettings::valuesThatDoNotReadGiveTheDefault()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // The section name is in lower case on purpose, so each row also depends on case being ignored
    // for sections.
    WriteFile(FSettingsFile, "[customization]\n" + line + "\n");
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    // Lets a data row choose a record field by name. A field used in a new row has to be added
    // here.
    const QMap<QString, QVariant> fields = {
        {"LazyZoneview", config.LazyZoneview},
        {"ShowBrowserNavBar", config.ShowBrowserNavBar},
        {"CubeDelay", config.CubeDelay},
        {"ReferrerID", config.ReferrerID},
    };
    // A misspelled name would otherwise compare an invalid QVariant and hide the real cause of the
    // failure.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

// Follows a plain password out of the file: it is read, left alone by the analysis save, moved by
// the full save, and from then on found in the store.
void TestSettings::plainPasswordMovesToProtectedStorage()
{
    WriteFile(FSettingsFile, "[Login]\nUserName=hero\nPassword=s3cret\n[Customization]\n"
                             "CubeDelay=300\n");
    {
        TSettings config(FProgram, FSecrets);
        config.ReadValues();
        QCOMPARE(config.Password, QString("s3cret"));
        config.WriteValues(true);
        QVERIFY2(TIniFile(FSettingsFile).ValueExists("Login", "Password"),
                 "the analysis save does not touch the password");
        QCOMPARE(FSecrets.Writes, 0);
        // With a store that answers at once, one full save both stores the password and removes
        // its plain entry.
        config.WriteValues(false);
    }
    QCOMPARE(FSecrets.Secret, std::optional<QString>("s3cret"));
    const TIniFile ini(FSettingsFile);
    QVERIFY(!ini.ValueExists("Login", "Password"));
    QCOMPARE(ini.ReadString("Login", "UserName", ""), QString("hero"));
    // Searches the raw bytes, because a leftover of the password outside a proper key would escape
    // the TIniFile check.
    QVERIFY(!ReadFile(FSettingsFile).contains("s3cret"));

    TSettings next(FProgram, FSecrets);
    next.ReadValues();
    QCOMPARE(next.Password, QString("s3cret"));

    // Once the storage holds one, a plain entry left by an older version is not read.
    WriteFile(FSettingsFile, "[Login]\nPassword=older\n");
    // Reads into the same record again: "older" in the file must lose against the password in the
    // store.
    next.ReadValues();
    QCOMPARE(next.Password, QString("s3cret"));
}

// The second row has no plain entry, so a Password key that appears in it can only have been added
// by the save.
void TestSettings::withoutProtectedStorageNothingGoesIntoTheFile_data()
{
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QString>("readPassword");

    QTest::newRow("plain entry of an older version")
        << QByteArray("[Login]\nUserName=hero\nPassword=s3cret\n") << "s3cret";
    QTest::newRow("no plain entry") << QByteArray("[Login]\nUserName=hero\n") << "";
}

// When the store can't be reached, a full save must still write the other settings, keep the typed
// password out of the file and leave an existing plain entry in place, as it may be the only copy
// on disk.
void TestSettings::withoutProtectedStorageNothingGoesIntoTheFile()
{
    QFETCH(QByteArray, login);
    QFETCH(QString, readPassword);

    WriteFile(FSettingsFile, login);
    // Set before ReadValues(), so the read meets the unreachable store too and falls back to the
    // plain entry.
    FSecrets.Reachable = false;
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    QCOMPARE(config.Password, readPassword);

    config.Password = "typed in the dialog";
    config.CubeDelay = 777;
    config.WriteValues(false);

    // The failed store does not cost the user the typed password; the record keeps it, and the
    // later save in this test depends on that.
    QCOMPARE(config.Password, QString("typed in the dialog"));
    const QByteArray saved = ReadFile(FSettingsFile);
    QVERIFY2(saved.startsWith(login), "the plain entry, if any, stays as it was");
    QVERIFY(!saved.contains("typed in the dialog"));
    const TIniFile ini(FSettingsFile);
    QCOMPARE(ini.ReadSection("Login"), readPassword.isEmpty()
                                           ? QStringList({"UserName"})
                                           : QStringList({"UserName", "Password"}));
    // Shows that the save went through for the rest: 777 is the changed value, and 25 below is a
    // default the file did not contain before.
    QCOMPARE(ini.ReadInteger("Customization", "CubeDelay", 0), 777);
    QCOMPARE(ini.ReadInteger("Customization", "AnalyzeMinimumKills", 0), 25);

    // The storage is back: the next save moves the password there.
    FSecrets.Reachable = true;
    config.WriteValues(false);
    QCOMPARE(FSecrets.Secret, std::optional<QString>("typed in the dialog"));
    // The plain entry may go even though its text differs from what was stored, because the newer
    // password replaces it.
    QVERIFY(!TIniFile(FSettingsFile).ValueExists("Login", "Password"));
}

// An empty password in the record can mean that the store could not be read. A save must not take
// that for a password the user has emptied, or it would wipe the stored one.
void TestSettings::unreadStoredPasswordIsNotOverwritten()
{
    FSecrets.Secret = "kept";
    FSecrets.Reachable = false;
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    QCOMPARE(config.Password, QString());

    // The store comes back between the read and the save, which is the moment when an empty
    // password could replace "kept".
    FSecrets.Reachable = true;
    config.WriteValues(false);
    QCOMPARE(FSecrets.Secret, std::optional<QString>("kept"));
    QCOMPARE(FSecrets.Writes, 0);

    // A password the user enters is stored, and from then on every save stores it.
    config.Password = "changed";
    // The field no longer has the value the read left in it, and that makes this save store it.
    config.WriteValues(false);
    QCOMPARE(FSecrets.Secret, std::optional<QString>("changed"));
    // After the user has set a password, an empty one is a real value: it is stored as an empty
    // string, which is not the same as holding no secret.
    config.Password = "";
    config.WriteValues(false);
    QCOMPARE(FSecrets.Secret, std::optional<QString>(""));
}

// A save that is refused has to end in a TError naming the file, with neither the file nor the
// store changed.
void TestSettings::refusedWriteIsReportedAndFileUnchanged()
{
    WriteFile(FSettingsFile, HandWritten);
    // Optional because only the root case needs it. It is destroyed on each way out of the
    // function, including a failed check or a skip, so the flag is gone before init() replaces the
    // folder.
    std::optional<TImmutableFile> immutable;
    if (geteuid() == 0) {
        immutable.emplace(FSettingsFile);
        if (!immutable->IsSet())
            QSKIP("running as root on a file system without the immutable flag: no way to "
                  "refuse a write to an existing file");
    } else {
        QVERIFY(QFile::setPermissions(FSettingsFile,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    config.MainScreen.Top = 100;
    config.CubeDelay = 600;
    // The comparison in the catch block runs only if the save throws; a save that returns normally
    // reaches QFAIL, which ends the test.
    try {
        config.WriteValues(false);
        QFAIL("the save reported success");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + FSettingsFile);
    }
    QCOMPARE(ReadFile(FSettingsFile), HandWritten);
    // The record holds a password from the plain entry, so an attempt to store it would have been
    // counted. The store must not be asked when the file can't be written.
    QCOMPARE(FSecrets.Writes, 0);
}

// Covers both forms of WriteValues(), since each has to report the failure by itself.
void TestSettings::saveIntoMissingFolderIsReported()
{
    // A regular file where the folder should be refuses the write for every user.
    WriteFile(FDir->filePath("folder"), "not a folder");
    // This program path has no extension; the settings file still gets .ini, as the expected
    // message shows.
    TSettings config(FDir->filePath("folder/QuillmoorLogger"), FSecrets);
    // Reading from a path that can't exist is no error: the record takes its defaults, and only
    // the saves report something.
    config.ReadValues();
    const QString expected = "Unable to write to " + FDir->filePath("folder/QuillmoorLogger.ini");
    for (const bool onlyAnalyzer : {false, true}) {
        try {
            config.WriteValues(onlyAnalyzer);
            QFAIL("the save reported success");
        } catch (const TError& error) {
            QCOMPARE(error.Message(), expected);
        }
    }
    QCOMPARE(ReadFile(FDir->filePath("folder")), QByteArray("not a folder"));
}

// Lets a save run out of room partway through its changes, to show that it writes all of them or
// none.
void TestSettings::refusedFullSaveLeavesTheFileWhole()
{
    WriteFile(FSettingsFile, HandWritten);
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    // From "5" to "100" adds two bytes, which fits into the four spare bytes allowed below.
    config.MainScreen.Top = 100;
    config.CubeDelay = 6000;
    // At 37 characters against the 11 of "Misty Marsh", this value alone adds 26 bytes and goes
    // past the limit.
    config.LastDataZone = "A zone whose name makes the file grow";
    // Declared outside the block so that it can be checked after the size limit has ended. It
    // stays empty if the save throws nothing, and then the comparison below fails.
    QString message;
    {
        // Room for the first change, not for all of them: one by one, half a save would stay.
        const TFileSizeLimit limit(rlim_t(HandWritten.size() + 4));
        try {
            config.WriteValues(false);
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    QCOMPARE(message, "Unable to write to " + FSettingsFile);
    QCOMPARE(ReadFile(FSettingsFile), HandWritten);
    QCOMPARE(FSecrets.Writes, 0);
    // The settings file is the only entry left, so a refused save leaves no temporary file behind.
    QCOMPARE(FolderEntries(FDir->path()), QStringList({"QuillmoorLogger.ini"}));
}

void TestSettings::filesBesideTheSettingsFileAreNeverTouched()
{
    WriteFile(FSettingsFile, HandWritten);
    // The returned paths are the neighbours to check; each holds a text with its own name in it,
    // so a swapped or overwritten file can be told apart.
    const QStringList copies = MakeCopiesBeside(FSettingsFile);
    TSettings config(FProgram, FSecrets);
    config.ReadValues();
    config.CubeDelay = 600;
    config.WriteValues(false);
    config.WriteValues(true);
    for (const QString& copy : copies)
        QCOMPARE(ReadFile(copy), "a copy: " + QFile::encodeName(copy));
    // One more than the copies, for the settings file itself: neither save may leave an additional
    // file in the folder.
    QCOMPARE(FolderEntries(FDir->path()).size(), copies.size() + 1);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include below it is
// required because a class with Q_OBJECT is declared in a .cpp file; its generated code needs the
// full class.
QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"

void TestSettings::keyringAnswersAfterTheSave()
{
    WriteFile(FSettingsFile, "[Login]\nUserName=hero\nPassword=s3cret\n");
    // From here on a write is only counted and stays open until AnswerWrite() gives it a result.
    FSecrets.Answers = false;
    // Lives outside the block because the callback holds a reference to it and must not outlive
    // it.
    int told = 0;
    {
        TSettings config(FProgram, FSecrets);
        config.OnPasswordNotKept([&told] { ++told; });
        config.ReadValues();
        config.WriteValues(false);
        // Counts the request, not a success: the store has not answered yet.
        QCOMPARE(FSecrets.Writes, 1);
        // Until the keyring holds it, the plain entry stays.
        QVERIFY(TIniFile(FSettingsFile).ValueExists("Login", "Password"));

        // Refused: told once, and the next save asks again.
        QVERIFY(FSecrets.AnswerWrite(TSecretStore::TStatus::Unavailable));
        // The refusal arrives after WriteValues() has returned, so it can't be thrown from the
        // save; the record keeps it as a state and passes it on through the callback.
        QVERIFY(config.PasswordNotKept());
        QCOMPARE(told, 1);
        QVERIFY(TIniFile(FSettingsFile).ValueExists("Login", "Password"));
        config.WriteValues(false);
        QCOMPARE(FSecrets.Writes, 2);
        QVERIFY(FSecrets.AnswerWrite(TSecretStore::TStatus::Unavailable));
        // The second refusal adds nothing to the count, so a user whose keyring stays closed is
        // not told again at each save.
        QCOMPARE(told, 1);

        // This third request is still open when the block ends and the record is destroyed.
        config.WriteValues(false);
        QCOMPARE(FSecrets.Writes, 3);
    }
    // The record is gone when the keyring takes the password: the plain entry goes all the
    // same.
    QVERIFY(FSecrets.AnswerWrite(TSecretStore::TStatus::Ok));
    QCOMPARE(FSecrets.Secret, std::optional<QString>("s3cret"));
    // Removing the entry therefore can't depend on the record being alive, as the answer came
    // after its end.
    QVERIFY(!TIniFile(FSettingsFile).ValueExists("Login", "Password"));
    // Only the Password line is taken out; the rest of the section stays.
    QCOMPARE(TIniFile(FSettingsFile).ReadString("Login", "UserName", ""), QString("hero"));
}
