#include "core/data/Config.h"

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
    T TConfig::*Member;
    T Default;
};

// The password: kept in the protected storage. Its entry names the plain key in which
// settings files of older versions hold it.
struct TSecretField
{
    QString TConfig::*Member;
};

struct TSetting
{
    QLatin1String Section;
    QLatin1String Key;
    TSavePass Pass;
    std::variant<TField<int>, TField<bool>, TField<QString>, TSecretField> Field;
};

template <typename T> TField<T> Field(T TConfig::*member, T defaultValue)
{
    return {member, std::move(defaultValue)};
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
        {options, key("MainScreen_Top"), Full, Field(&TConfig::MainScreen_Top, -1)},
        {options, key("MainScreen_Left"), Full, Field(&TConfig::MainScreen_Left, -1)},
        {options, key("MainScreen_Width"), Full, Field(&TConfig::MainScreen_Width, -1)},
        {options, key("MainScreen_Height"), Full, Field(&TConfig::MainScreen_Height, -1)},
        {options, key("ZoneViewSortColumn"), Full, Field(&TConfig::ZoneViewSortColumn, 0)},
        {options, key("ZoneViewSortDescending"), Full,
         Field(&TConfig::ZoneViewSortDescending, false)},
        {options, key("DataViewSortColumn"), Full, Field(&TConfig::DataViewSortColumn, 0)},
        {options, key("DataViewSortDescending"), Full,
         Field(&TConfig::DataViewSortDescending, false)},
        {options, key("InventoryScreen_Top"), Full, Field(&TConfig::InventoryScreen_Top, -1)},
        {options, key("InventoryScreen_Left"), Full, Field(&TConfig::InventoryScreen_Left, -1)},
        {options, key("InventoryScreen_Width"), Full, Field(&TConfig::InventoryScreen_Width, -1)},
        {options, key("InventoryScreen_Height"), Full, Field(&TConfig::InventoryScreen_Height, -1)},
        {options, key("InventoryScreenSortColumn"), Full,
         Field(&TConfig::InventoryScreenSortColumn, 4)},
        {options, key("InventoryScreenSortDescending"), Full,
         Field(&TConfig::InventoryScreenSortDescending, true)},
        {options, key("MainScreen_State"), Full, Field(&TConfig::MainScreen_State, 0)},
        {options, key("InventoryScreen_State"), Full, Field(&TConfig::InventoryScreen_State, 0)},
        {options, key("MainScreen_Splitter"), Full,
         Field(&TConfig::MainScreen_Splitter, QString())},
        {options, key("ZoneViewColumns"), Full, Field(&TConfig::ZoneViewColumns, QString())},
        {options, key("DataViewColumns"), Full, Field(&TConfig::DataViewColumns, QString())},
        {options, key("InventoryScreenColumns"), Full,
         Field(&TConfig::InventoryScreenColumns, QString())},
        {options, key("AnalyzeScreen_Top"), Analysis, Field(&TConfig::AnalyzeScreen_Top, -1)},
        {options, key("AnalyzeScreen_Left"), Analysis, Field(&TConfig::AnalyzeScreen_Left, -1)},
        {options, key("AnalyzeScreen_Width"), Analysis, Field(&TConfig::AnalyzeScreen_Width, -1)},
        {options, key("AnalyzeScreen_Height"), Analysis, Field(&TConfig::AnalyzeScreen_Height, -1)},
        {options, key("AnalyzeScreenSortColumn"), Analysis,
         Field(&TConfig::AnalyzeScreenSortColumn, 0)},
        {options, key("AnalyzeScreenSortDescending"), Analysis,
         Field(&TConfig::AnalyzeScreenSortDescending, false)},
        {options, key("AnalyzeScreen_State"), Analysis, Field(&TConfig::AnalyzeScreen_State, 0)},
        {options, key("AnalyzeScreenColumns"), Analysis,
         Field(&TConfig::AnalyzeScreenColumns, QString())},
        {options, key("SessionScreen_Top"), Session, Field(&TConfig::SessionScreen_Top, -1)},
        {options, key("SessionScreen_Left"), Session, Field(&TConfig::SessionScreen_Left, -1)},
        {options, key("SessionScreen_Width"), Session, Field(&TConfig::SessionScreen_Width, -1)},
        {options, key("SessionScreen_Height"), Session, Field(&TConfig::SessionScreen_Height, -1)},
        {options, key("SessionScreenSortColumn"), Session,
         Field(&TConfig::SessionScreenSortColumn, 2)},
        {options, key("SessionScreenSortDescending"), Session,
         Field(&TConfig::SessionScreenSortDescending, false)},
        {options, key("SessionScreen_State"), Session, Field(&TConfig::SessionScreen_State, 0)},
        {options, key("SessionScreenColumns"), Session,
         Field(&TConfig::SessionScreenColumns, QString())},

        {globals, key("LastStartedVersion"), Full,
         Field(&TConfig::LastStartedVersion, ProgramVersion)},
        {globals, key("LogEventCreatures"), Full, Field(&TConfig::LogEventCreatures, false)},
        {globals, key("AnalyzeCreatures"), Never,
         Field(&TConfig::AnalyzeCreatures,
               QStringLiteral("Beast,Construct,Demon,Dragonkin,Elemental,Fae,Giantkin,"
                              "Goblinoid,Goo,Humanoid,Insect,Outworlder,Undead"))},
        {globals, key("SiteBaseURL"), Never, Field(&TConfig::SiteBaseURL, DefaultSiteBaseURL)},
        {globals, key("ForumsBaseURL"), Never,
         Field(&TConfig::ForumsBaseURL, DefaultForumsBaseURL)},

        {login, key("UserName"), Full, Field(&TConfig::UserName, QString())},
        {login, key("Password"), Full, TSecretField{&TConfig::Password}},

        {custom, key("ShowMenuBar"), Never, Field(&TConfig::ShowMenuBar, true)},
        {custom, key("ShowDataBoxes"), Never, Field(&TConfig::ShowDataBoxes, true)},
        {custom, key("ShowBrowserNavBar"), Full, Field(&TConfig::ShowBrowserNavBar, true)},
        {custom, key("ButtonStyle"), Never, Field(&TConfig::ButtonStyle, 0)},
        {custom, key("HostLocalDataColumns"), Full, Field(&TConfig::HostLocalDataColumns, false)},
        {custom, key("IncludeHostData"), Full, Field(&TConfig::IncludeHostData, true)},
        {custom, key("ColorBelowMinimumKills"), Full,
         Field(&TConfig::ColorBelowMinimumKills, true)},
        {custom, key("UseAnalyzeHighest"), Full, Field(&TConfig::UseAnalyzeHighest, true)},
        {custom, key("AnalyzeHighestPercent"), Full, Field(&TConfig::AnalyzeHighestPercent, 40)},
        {custom, key("UseAnalyzeHigh"), Full, Field(&TConfig::UseAnalyzeHigh, true)},
        {custom, key("AnalyzeHighPercent"), Full, Field(&TConfig::AnalyzeHighPercent, 25)},
        {custom, key("AnalyzeMinimumKills"), Full, Field(&TConfig::AnalyzeMinimumKills, 25)},
        {custom, key("LazyZoneView"), Full, Field(&TConfig::LazyZoneview, false)},
        {custom, key("ExportPercentages"), Full, Field(&TConfig::ExportPercentages, false)},
        {custom, key("FilterAnalyzer"), Analysis, Field(&TConfig::FilterAnalyzer, false)},
        {custom, key("FilterAnalyzerIndex"), Analysis, Field(&TConfig::FilterAnalyzerIndex, 0)},
        {custom, key("FilterAnalyzerValue"), Analysis, Field(&TConfig::FilterAnalyzerValue, 25)},
        {custom, key("LimitInvCubeCharges"), Full, Field(&TConfig::LimitInvCubeCharges, false)},
        {custom, key("HideBeerRealm"), Full, Field(&TConfig::HideBeerRealm, true)},
        {custom, key("BestHuntingColumns"), Full, Field(&TConfig::BestHuntingColumns, true)},
        {custom, key("OrderByCreature"), Full, Field(&TConfig::OrderByCreature, true)},
        {custom, key("DynamicDataview"), Full, Field(&TConfig::DynamicDataview, true)},
        {custom, key("DataViewItemIndex"), Full, Field(&TConfig::DataViewItemIndex, 0)},
        {custom, key("LastDataZone"), Full, Field(&TConfig::LastDataZone, QString())},
        {custom, key("DetectSoulStatus"), Full, Field(&TConfig::DetectSoulStatus, false)},
        {custom, key("ImmortalSoulStealer"), Full, Field(&TConfig::ImmortalSoulStealer, false)},
        {custom, key("ForcedCharacterID"), Full, Field(&TConfig::ForcedCharacterID, QString())},
        {custom, key("CubeDelay"), Full, Field(&TConfig::CubeDelay, 450)},
        {custom, key("ReferrerID"), Full, Field(&TConfig::ReferrerID, DefaultReferrerID)},
        {custom, key("IdleLimitMinutes"), Full,
         Field(&TConfig::IdleLimitMinutes, DefaultIdleLimitMinutes)},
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

TConfig::TConfig(const QString& programFile, TSecretStore& secrets, const TFileLayout& layout)
    : FFileName(layout.FileName(programFile, QStringLiteral(".ini"))), FSecrets(secrets),
      FPasswordState(std::make_shared<TPasswordStanding>())
{}

QString TConfig::FileName() const
{
    return FFileName;
}

bool TConfig::PasswordNotKept() const
{
    return FPasswordState->NotKept;
}

void TConfig::OnPasswordNotKept(std::function<void()> handler)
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

void TConfig::ReadValues()
{
    const TIniFile ini(FFileName);
    for (const TSetting& setting : Settings()) {
        std::visit(TOverloaded{
                       [&](const auto& field) {
                           this->*field.Member = ReadEntry(ini, setting, field.Default);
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

void TConfig::WriteValues(bool OnlyWriteAnalyzer)
{
    WritePass(OnlyWriteAnalyzer ? TSavePass::Analysis : TSavePass::Full);
}

void TConfig::WriteSessionValues()
{
    WritePass(TSavePass::Session);
}

void TConfig::WritePass(TSavePass pass)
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
                    [&](const auto& field) { WriteEntry(ini, setting, this->*field.Member); },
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
