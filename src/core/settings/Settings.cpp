#include "core/settings/Settings.h"

#include "core/Error.h"
#include "core/SecretStore.h"
#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"

#include <optional>
#include <variant>
#include <vector>

enum class TSavePass
{
    Full,
    Analysis,
    Session,
    Never
};

namespace {

template <typename T> struct TField
{
    T TSettings::*Member;
    T Default;
};

// The password: kept in the protected storage. Its entry names the plain key in which
// settings files of older versions hold it.
struct TSecretField
{
    QString TSettings::*Member;
};

// One of the five values of a window's place, read and written alike for every window; a
// key the file lacks, or holds no number in, gives what a new record holds (not stored, or
// the normal state).
struct TPlaceField
{
    TWindowBounds TSettings::*Window;
    int TWindowBounds::*Member;
    int Default;
};

struct TSetting
{
    QLatin1String Section;
    QLatin1String Key;
    TSavePass Pass;
    std::variant<TField<int>, TField<bool>, TField<QString>, TPlaceField, TSecretField> Field;
};

template <typename T> TField<T> Field(T TSettings::*member, T defaultValue)
{
    return {member, std::move(defaultValue)};
}

TPlaceField Place(TWindowBounds TSettings::*window, int TWindowBounds::*member)
{
    return {window, member, TWindowBounds().*member};
}

template <typename T> T& Value(TSettings& settings, const TField<T>& field)
{
    return settings.*field.Member;
}

int& Value(TSettings& settings, const TPlaceField& field)
{
    return (settings.*field.Window).*field.Member;
}

template <typename... TVisitors> struct TOverloaded : TVisitors...
{
    using TVisitors::operator()...;
};
// clang 14 does not deduce aggregate template arguments yet (g++ does).
template <typename... TVisitors> TOverloaded(TVisitors...) -> TOverloaded<TVisitors...>;

// Every setting, in the order in which a save writes it; a new file gets its sections and
// keys in this order.
const std::vector<TSetting>& Settings()
{
    using enum TSavePass;
    using key = QLatin1String;
    constexpr QLatin1String options("Options");
    constexpr QLatin1String globals("Globals");
    constexpr QLatin1String login("Login");
    constexpr QLatin1String custom("Customization");
    static const std::vector<TSetting> settings = {
        {options, key("MainScreen_Top"), Full, Place(&TSettings::MainScreen, &TWindowBounds::Top)},
        {options, key("MainScreen_Left"), Full,
         Place(&TSettings::MainScreen, &TWindowBounds::Left)},
        {options, key("MainScreen_Width"), Full,
         Place(&TSettings::MainScreen, &TWindowBounds::Width)},
        {options, key("MainScreen_Height"), Full,
         Place(&TSettings::MainScreen, &TWindowBounds::Height)},
        {options, key("ZoneViewSortColumn"), Full, Field(&TSettings::ZoneViewSortColumn, 0)},
        {options, key("ZoneViewSortDescending"), Full,
         Field(&TSettings::ZoneViewSortDescending, false)},
        {options, key("DataViewSortColumn"), Full, Field(&TSettings::DataViewSortColumn, 0)},
        {options, key("DataViewSortDescending"), Full,
         Field(&TSettings::DataViewSortDescending, false)},
        {options, key("InventoryScreen_Top"), Full,
         Place(&TSettings::InventoryScreen, &TWindowBounds::Top)},
        {options, key("InventoryScreen_Left"), Full,
         Place(&TSettings::InventoryScreen, &TWindowBounds::Left)},
        {options, key("InventoryScreen_Width"), Full,
         Place(&TSettings::InventoryScreen, &TWindowBounds::Width)},
        {options, key("InventoryScreen_Height"), Full,
         Place(&TSettings::InventoryScreen, &TWindowBounds::Height)},
        {options, key("InventoryScreenSortColumn"), Full,
         Field(&TSettings::InventoryScreenSortColumn, 4)},
        {options, key("InventoryScreenSortDescending"), Full,
         Field(&TSettings::InventoryScreenSortDescending, true)},
        {options, key("MainScreen_State"), Full,
         Place(&TSettings::MainScreen, &TWindowBounds::State)},
        {options, key("InventoryScreen_State"), Full,
         Place(&TSettings::InventoryScreen, &TWindowBounds::State)},
        {options, key("MainScreen_Splitter"), Full,
         Field(&TSettings::MainScreen_Splitter, QString())},
        {options, key("ZoneViewColumns"), Full, Field(&TSettings::ZoneViewColumns, QString())},
        {options, key("DataViewColumns"), Full, Field(&TSettings::DataViewColumns, QString())},
        {options, key("InventoryScreenColumns"), Full,
         Field(&TSettings::InventoryScreenColumns, QString())},
        {options, key("AnalyzeScreen_Top"), Analysis,
         Place(&TSettings::AnalyzeScreen, &TWindowBounds::Top)},
        {options, key("AnalyzeScreen_Left"), Analysis,
         Place(&TSettings::AnalyzeScreen, &TWindowBounds::Left)},
        {options, key("AnalyzeScreen_Width"), Analysis,
         Place(&TSettings::AnalyzeScreen, &TWindowBounds::Width)},
        {options, key("AnalyzeScreen_Height"), Analysis,
         Place(&TSettings::AnalyzeScreen, &TWindowBounds::Height)},
        {options, key("AnalyzeScreenSortColumn"), Analysis,
         Field(&TSettings::AnalyzeScreenSortColumn, 0)},
        {options, key("AnalyzeScreenSortDescending"), Analysis,
         Field(&TSettings::AnalyzeScreenSortDescending, false)},
        {options, key("AnalyzeScreen_State"), Analysis,
         Place(&TSettings::AnalyzeScreen, &TWindowBounds::State)},
        {options, key("AnalyzeScreenColumns"), Analysis,
         Field(&TSettings::AnalyzeScreenColumns, QString())},
        {options, key("SessionScreen_Top"), Session,
         Place(&TSettings::SessionScreen, &TWindowBounds::Top)},
        {options, key("SessionScreen_Left"), Session,
         Place(&TSettings::SessionScreen, &TWindowBounds::Left)},
        {options, key("SessionScreen_Width"), Session,
         Place(&TSettings::SessionScreen, &TWindowBounds::Width)},
        {options, key("SessionScreen_Height"), Session,
         Place(&TSettings::SessionScreen, &TWindowBounds::Height)},
        {options, key("SessionScreenSortColumn"), Session,
         Field(&TSettings::SessionScreenSortColumn, 2)},
        {options, key("SessionScreenSortDescending"), Session,
         Field(&TSettings::SessionScreenSortDescending, false)},
        {options, key("SessionScreen_State"), Session,
         Place(&TSettings::SessionScreen, &TWindowBounds::State)},
        {options, key("SessionScreenColumns"), Session,
         Field(&TSettings::SessionScreenColumns, QString())},

        {globals, key("LastStartedVersion"), Full,
         Field(&TSettings::LastStartedVersion, ProgramVersion)},
        {globals, key("LogEventCreatures"), Full, Field(&TSettings::LogEventCreatures, false)},
        {globals, key("AnalyzeCreatures"), Never,
         Field(&TSettings::AnalyzeCreatures,
               QStringLiteral("Beast,Construct,Demon,Dragonkin,Elemental,Fae,Giantkin,"
                              "Goblinoid,Goo,Humanoid,Insect,Outworlder,Undead"))},
        {globals, key("SiteBaseURL"), Never, Field(&TSettings::SiteBaseURL, DefaultSiteBaseURL)},
        {globals, key("ForumsBaseURL"), Never,
         Field(&TSettings::ForumsBaseURL, DefaultForumsBaseURL)},

        {login, key("UserName"), Full, Field(&TSettings::UserName, QString())},
        {login, key("Password"), Full, TSecretField{&TSettings::Password}},

        {custom, key("ShowMenuBar"), Never, Field(&TSettings::ShowMenuBar, true)},
        {custom, key("ShowDataBoxes"), Never, Field(&TSettings::ShowDataBoxes, true)},
        {custom, key("ShowBrowserNavBar"), Full, Field(&TSettings::ShowBrowserNavBar, true)},
        {custom, key("ButtonStyle"), Never, Field(&TSettings::ButtonStyle, 0)},
        {custom, key("HostLocalDataColumns"), Full, Field(&TSettings::HostLocalDataColumns, false)},
        {custom, key("IncludeHostData"), Full, Field(&TSettings::IncludeHostData, true)},
        {custom, key("ColorBelowMinimumKills"), Full,
         Field(&TSettings::ColorBelowMinimumKills, true)},
        {custom, key("UseAnalyzeHighest"), Full, Field(&TSettings::UseAnalyzeHighest, true)},
        {custom, key("AnalyzeHighestPercent"), Full, Field(&TSettings::AnalyzeHighestPercent, 40)},
        {custom, key("UseAnalyzeHigh"), Full, Field(&TSettings::UseAnalyzeHigh, true)},
        {custom, key("AnalyzeHighPercent"), Full, Field(&TSettings::AnalyzeHighPercent, 25)},
        {custom, key("AnalyzeMinimumKills"), Full, Field(&TSettings::AnalyzeMinimumKills, 25)},
        {custom, key("LazyZoneView"), Full, Field(&TSettings::LazyZoneview, false)},
        {custom, key("ExportPercentages"), Full, Field(&TSettings::ExportPercentages, false)},
        {custom, key("FilterAnalyzer"), Analysis, Field(&TSettings::FilterAnalyzer, false)},
        {custom, key("FilterAnalyzerIndex"), Analysis, Field(&TSettings::FilterAnalyzerIndex, 0)},
        {custom, key("FilterAnalyzerValue"), Analysis, Field(&TSettings::FilterAnalyzerValue, 25)},
        {custom, key("LimitInvCubeCharges"), Full, Field(&TSettings::LimitInvCubeCharges, false)},
        {custom, key("HideBeerRealm"), Full, Field(&TSettings::HideBeerRealm, true)},
        {custom, key("BestHuntingColumns"), Full, Field(&TSettings::BestHuntingColumns, true)},
        {custom, key("OrderByCreature"), Full, Field(&TSettings::OrderByCreature, true)},
        {custom, key("DynamicDataview"), Full, Field(&TSettings::DynamicDataview, true)},
        {custom, key("DataViewItemIndex"), Full, Field(&TSettings::DataViewItemIndex, 0)},
        {custom, key("LastDataZone"), Full, Field(&TSettings::LastDataZone, QString())},
        {custom, key("DetectSoulStatus"), Full, Field(&TSettings::DetectSoulStatus, false)},
        {custom, key("ImmortalSoulStealer"), Full, Field(&TSettings::ImmortalSoulStealer, false)},
        {custom, key("ForcedCharacterID"), Full, Field(&TSettings::ForcedCharacterID, QString())},
        {custom, key("CubeDelay"), Full, Field(&TSettings::CubeDelay, 450)},
        {custom, key("ReferrerID"), Full, Field(&TSettings::ReferrerID, DefaultReferrerID)},
        {custom, key("IdleLimitMinutes"), Full,
         Field(&TSettings::IdleLimitMinutes, DefaultIdleLimitMinutes)},
    };
    return settings;
}

int ReadEntry(const TIniFile& ini, const TSetting& setting, int defaultValue)
{
    return ini.ReadInteger(setting.Section, setting.Key, defaultValue);
}

bool ReadEntry(const TIniFile& ini, const TSetting& setting, bool defaultValue)
{
    return ini.ReadBool(setting.Section, setting.Key, defaultValue);
}

QString ReadEntry(const TIniFile& ini, const TSetting& setting, const QString& defaultValue)
{
    return ini.ReadString(setting.Section, setting.Key, defaultValue);
}

void WriteEntry(TIniFile& ini, const TSetting& setting, int value)
{
    ini.WriteInteger(setting.Section, setting.Key, value);
}

void WriteEntry(TIniFile& ini, const TSetting& setting, bool value)
{
    ini.WriteBool(setting.Section, setting.Key, value);
}

void WriteEntry(TIniFile& ini, const TSetting& setting, const QString& value)
{
    ini.WriteString(setting.Section, setting.Key, value);
}

} // namespace

// What the protected storage holds as far as this record knows. Kept is the value it holds
// or was last asked to hold (none: unknown, so the next save asks again); Confirmed says the
// storage answered that it holds Kept. A save asks the storage only when the password differs
// from Kept, so an unchanged password, or an empty one where the storage holds none, never
// reaches the keyring: writing it there would prompt a user who never typed one to make a
// keyring.
struct TPasswordStanding
{
    std::optional<QString> Kept;
    bool Confirmed = false;
    bool NotKept = false;
    std::function<void()> NotKeptHandler;
};

namespace {

// The protected storage holds the password; a settings file of an older version may hold it
// in plain text, which counts only while the storage holds none or cannot be asked.
QString ReadPassword(TSecretStore& secrets, const TIniFile& ini, const TSetting& setting,
                     TPasswordStanding& state)
{
    QString secret;
    const TSecretStore::TStatus status = secrets.Read(secret);
    state.Confirmed = status == TSecretStore::TStatus::Ok;
    if (state.Confirmed) {
        state.Kept = secret;
        return secret;
    }
    secret = ReadEntry(ini, setting, QString());
    // A storage that holds none holds what an empty password says. One that could not be
    // asked may hold a password: the stand-in from the file says nothing new and must not
    // replace it, so it counts as kept until the user changes it.
    state.Kept = status == TSecretStore::TStatus::NotFound ? QString() : secret;
    return secret;
}

void RemovePlainPassword(TIniFile& ini, const TSetting& setting)
{
    if (ini.ValueExists(setting.Section, setting.Key))
        ini.DeleteKey(setting.Section, setting.Key);
}

} // namespace

TSettings::TSettings(const QString& programFile, TSecretStore& secrets, const TFileLayout& layout)
    : FFileName(layout.FileName(programFile, QStringLiteral(".ini"))), FSecrets(secrets),
      FPasswordState(std::make_shared<TPasswordStanding>())
{}

QString TSettings::FileName() const
{
    return FFileName;
}

bool TSettings::PasswordNotKept() const
{
    return FPasswordState->NotKept;
}

void TSettings::OnPasswordNotKept(std::function<void()> handler)
{
    FPasswordState->NotKeptHandler = std::move(handler);
}

namespace {

QString AsBaseURL(const QString& value, const QString& defaultValue)
{
    const QString url = value.trimmed();
    if (url.isEmpty())
        return defaultValue;
    return url.endsWith(u'/') ? url : url + u'/';
}

} // namespace

void TSettings::ReadValues()
{
    const TIniFile ini(FFileName);
    for (const TSetting& setting : Settings()) {
        std::visit(TOverloaded{
                       [&](const auto& field) {
                           Value(*this, field) = ReadEntry(ini, setting, field.Default);
                       },
                       [&](const TSecretField& field) {
                           this->*field.Member =
                               ReadPassword(FSecrets, ini, setting, *FPasswordState);
                       },
                   },
                   setting.Field);
    }
    // Every game URL is a base URL followed by path pieces: a hand-edited base left empty
    // would make every address count as a page of the site, one without its final slash
    // would run the pieces into the host name.
    SiteBaseURL = AsBaseURL(SiteBaseURL, DefaultSiteBaseURL);
    ForumsBaseURL = AsBaseURL(ForumsBaseURL, DefaultForumsBaseURL);
}

void TSettings::WriteValues(bool OnlyWriteAnalyzer)
{
    WritePass(OnlyWriteAnalyzer ? TSavePass::Analysis : TSavePass::Full);
}

void TSettings::WriteSessionValues()
{
    WritePass(TSavePass::Session);
}

void TSettings::WritePass(TSavePass pass)
{
    // The settings name the player's account: a file the player alone may read.
    TIniFile ini(FFileName, 0600);
    TPasswordStanding& state = *FPasswordState;
    // One write of the file for the whole save: entry by entry, a full save replaced the
    // file once per setting, and a refusal part-way left half a save behind. The password
    // goes to the storage after it, so that a refused save leaves the protected storage alone
    // too, and its plain entry goes only once the storage holds it.
    const TSetting* password = nullptr;
    ini.WriteBatch([&] {
        for (const TSetting& setting : Settings()) {
            if (setting.Pass != pass)
                continue;
            std::visit(
                TOverloaded{
                    [&](const auto& field) { WriteEntry(ini, setting, Value(*this, field)); },
                    [&](const TSecretField& field) {
                        password = &setting;
                        // The storage's answer came after an earlier save had ended.
                        if (state.Confirmed && state.Kept == this->*field.Member)
                            RemovePlainPassword(ini, setting);
                    },
                },
                setting.Field);
        }
    });
    if (!password)
        return;
    const QString value = this->*std::get<TSecretField>(password->Field).Member;
    if (state.Kept == value)
        return;
    state.Kept = value;
    state.Confirmed = false;
    // The answer may come after this record is gone; the plain entry is the file's business
    // and goes all the same.
    const std::weak_ptr<TPasswordStanding> weakState = FPasswordState;
    const QString fileName = FFileName;
    const TSetting setting = *password;
    FSecrets.Write(value, [weakState, fileName, setting, value](TSecretStore::TStatus status) {
        const std::shared_ptr<TPasswordStanding> answered = weakState.lock();
        const bool current = answered && answered->Kept == value;
        if (status != TSecretStore::TStatus::Ok) {
            if (!current)
                return;
            // Unknown now: the next save asks again.
            answered->Kept.reset();
            if (!value.isEmpty() && !answered->NotKept) {
                answered->NotKept = true;
                if (answered->NotKeptHandler)
                    answered->NotKeptHandler();
            }
            return;
        }
        if (current) {
            answered->Confirmed = true;
            answered->NotKept = false;
        }
        // From the event loop no error may escape; a plain entry left behind goes at the
        // next save, which sees the storage confirmed.
        try {
            TIniFile file(fileName);
            RemovePlainPassword(file, setting);
        } catch (const TError&) {
        }
    });
}
