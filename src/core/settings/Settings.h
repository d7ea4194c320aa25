#pragma once

#include "core/files/FileLayout.h"
#include "core/settings/WindowBounds.h"

#include <QString>

#include <functional>
#include <memory>

class TSecretStore;

inline constexpr int DefaultIdleLimitMinutes = 5;

enum class TSavePass;
struct TPasswordStanding;

// The program's version text, shown by the about window and stored at every start.
inline const QString ProgramVersion = QStringLiteral("1.0.9");
// Built-in roots of the game site and its forums; the settings file may point elsewhere.
inline const QString DefaultSiteBaseURL = QStringLiteral("https://www.quillmoor.com/");
inline const QString DefaultForumsBaseURL = QStringLiteral("https://forums.quillmoor.com/");
inline const QString DefaultReferrerID = QStringLiteral("qmlogger");

// Every setting and remembered window state, loaded from and saved to the settings file
// beside the program. The password lives in the protected storage, not in the file.
class TSettings
{
public:
    // programFile names the settings file (extension replaced by ".ini"); secrets holds
    // the password and must outlive the record.
    TSettings(const QString& programFile, TSecretStore& secrets,
              const TFileLayout& layout = TFileLayout());

    QString FileName() const;
    // True once the protected storage refused the (non-empty) password of a save: it is then
    // kept in this record only, until the program ends.
    bool PasswordNotKept() const;
    // Runs when the storage's answer to a save makes PasswordNotKept true, which may be well
    // after the save returned.
    void OnPasswordNotKept(std::function<void()> handler);

    void ReadValues();
    // true: only the analysis window's entries; false: every entry but those and the
    // session window's.
    void WriteValues(bool OnlyWriteAnalyzer);
    // Only the session window's entries: its place, size and sort order.
    void WriteSessionValues();

    // Each window's place as it was last left; the file keeps it in five keys named after
    // the member ("MainScreen_Top", _Left, _Width, _Height, _State).
    TWindowBounds MainScreen;
    int ZoneViewSortColumn = 0;
    bool ZoneViewSortDescending = false;
    int DataViewSortColumn = 0;
    bool DataViewSortDescending = false;
    TWindowBounds InventoryScreen;
    int InventoryScreenSortColumn = 0;
    bool InventoryScreenSortDescending = false;
    TWindowBounds AnalyzeScreen;
    int AnalyzeScreenSortColumn = 0;
    bool AnalyzeScreenSortDescending = false;
    TWindowBounds SessionScreen;
    int SessionScreenSortColumn = 0;
    bool SessionScreenSortDescending = false;
    // Widths kept as the windows last showed them: the main window's splitter ("browser,side
    // panel") and each list's columns ("120,48,0,50"); empty when none is kept.
    QString MainScreen_Splitter;
    QString ZoneViewColumns;
    QString DataViewColumns;
    QString InventoryScreenColumns;
    QString AnalyzeScreenColumns;
    QString SessionScreenColumns;
    QString LastStartedVersion;
    QString AnalyzeCreatures;
    QString UserName;
    QString Password;
    bool ShowMenuBar = false;
    bool ShowDataBoxes = false;
    bool ShowBrowserNavBar = false;
    int ButtonStyle = 0;
    bool HostLocalDataColumns = false;
    bool IncludeHostData = false;
    bool ColorBelowMinimumKills = false;
    bool UseAnalyzeHighest = false;
    int AnalyzeHighestPercent = 0;
    bool UseAnalyzeHigh = false;
    int AnalyzeHighPercent = 0;
    int AnalyzeMinimumKills = 0;
    bool LazyZoneview = false;
    bool ExportPercentages = false;
    bool LogEventCreatures = false;
    bool FilterAnalyzer = false;
    int FilterAnalyzerIndex = 0;
    int FilterAnalyzerValue = 0;
    bool LimitInvCubeCharges = false;
    bool HideBeerRealm = false;
    bool BestHuntingColumns = false;
    bool OrderByCreature = false;
    bool DynamicDataview = false;
    int DataViewItemIndex = 0;
    QString LastDataZone;
    bool DetectSoulStatus = false;
    bool ImmortalSoulStealer = false;
    QString ForcedCharacterID;
    int CubeDelay = 0;
    QString ReferrerID;
    // A pause between two kills longer than this is not hunting time.
    int IdleLimitMinutes = 0;
    // Only the file sets these two; they point the program at another site.
    QString SiteBaseURL;
    QString ForumsBaseURL;

private:
    void WritePass(TSavePass pass);

    QString FFileName;
    TSecretStore& FSecrets;
    // Shared with the storage's pending answers, which may come after the record is gone.
    std::shared_ptr<TPasswordStanding> FPasswordState;
};
