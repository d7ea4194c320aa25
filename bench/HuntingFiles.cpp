/*
 * Builds a repeatable set of game files in a temporary folder, all of it from the constructor. The
 * settings file comes first because the creature types are read back through it. Zone names, the
 * catalogue and the counts follow, and the data files come last so that they hold whatever the
 * journal left in the local counts. Both count vectors are indexed as zone * creature types +
 * creature. Fixed random seeds repeat the same draws on each run, while the kill times follow the
 * clock.
 */
#include "HuntingFiles.h"

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/files/FileLayout.h"
#include "core/settings/Settings.h"
#include "core/views/AnalysisLogic.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// A closed port: the start page fails at once, and nothing leaves the machine.
const QString SiteBaseUrl = QStringLiteral("http://127.0.0.1:9/");
const int CreaturesNotListed = 2;
const int MostHuntedZones = 200;
// The LL suffix makes the last product 64-bit: 63,072,000,000 ms would not fit an int.
const qint64 TwoYearsMs = 730 * 24 * 3600000LL;

const char* const Qualities[] = {"Ol&#39; Grim&#39;s",
                                 "Salt &amp; Pepper",
                                 "Caf&eacute; Noir",
                                 "Whispering",
                                 "Sunken",
                                 "Crimson",
                                 "Frostbitten",
                                 "Hollow",
                                 "Gilded",
                                 "Shattered",
                                 "Misty",
                                 "Howling",
                                 "Ashen",
                                 "Verdant",
                                 "Silent",
                                 "Forgotten",
                                 "Twisted",
                                 "Golden",
                                 "Black",
                                 "Elder"};
const char* const Places[] = {"Caves", "Marsh",  "Woods", "Keep",      "Barrows", "Mines", "Hills",
                              "Fen",   "Crypt",  "Spire", "Glade",     "Tunnels", "Ruins", "Vale",
                              "Docks", "Sewers", "Peaks", "Catacombs", "Bog",     "Cliffs"};
const char* const Realms[] = {"of Quillmoor",   "of the Deep",   "of Ravenholt",   "of Ash",
                              "of the Moors",   "of Dunmere",    "of the Wyrm",    "of Saltreach",
                              "of Kel&#39;Tor", "of the Fallen", "of Brightwater", "of Greymarch",
                              "of the North",   "of Thornwood",  "of Emberfall",   "of the Tides",
                              "of Oldcastle",   "of Mirelight",  "of the Crown",   "of Hollowmere"};
const char* const Quarters[] = {"",       " East",  " West",  " North",
                                " South", " Upper", " Lower", " Deep"};
// The length of each of the first three lists, but not of Quarters. RealisticZoneName takes its
// remainders by it, so a shorter list would be read past its end.
constexpr int WordCount = 20;

void Write(const QString& path, const QByteArray& bytes)
{
    if (!WriteFileBytes(path, bytes))
        throw std::runtime_error("cannot write the benchmark's files");
}

// The low level runs from 1 to 240 and the range spans 5 to 15 levels: zone 40 gives 1 + 280 % 240
// = 41 and 41 + 5 + 7 = 53, so "41-53".
QByteArray LevelRange(int zone)
{
    const int low = 1 + zone * 7 % 240;
    return QByteArray::number(low) + '-' + QByteArray::number(low + 5 + zone % 11);
}

} // namespace

THuntingFiles::THuntingFiles(int zones, int journalRows)
    : FProgramFile(FDir.filePath(QStringLiteral("QuillmoorLogger"))),
      FLastKillMs(QDateTime::currentMSecsSinceEpoch() - 60000)
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot make the benchmark's folder");
    Write(FileName(QStringLiteral(".ini")),
          "[Globals]\r\nSiteBaseURL=" + SiteBaseUrl.toUtf8() + "\r\n");
    {
        TMemorySecretStore secrets;
        TSettings settings(FProgramFile, secrets);
        settings.ReadValues();
        FCreatures = SplitCommaText(settings.AnalyzeCreatures);
    }
    FCreatures << QStringLiteral("Plant") << QStringLiteral("Aquatic");
    // With no zones the settings file is the only one written, whatever journalRows says. Going on
    // would have WriteJournal take a remainder by zero hunted zones.
    if (zones == 0)
        return;
    FZones.reserve(size_t(zones));
    for (int zone = 0; zone < zones; ++zone)
        FZones.push_back(RealisticZoneName(zone));

    QByteArray catalogue;
    // Every fifth zone opens a section and up to four zones after it become its entries: 7 zones
    // give sections for zones 0 and 5, the second holding zone 6 alone.
    for (int zone = 0; zone < zones; zone += 5) {
        catalogue += '[' + FZones[size_t(zone)].toUtf8() + "]\r\nLvl=" + LevelRange(zone) + "\r\n";
        for (int sub = zone + 1; sub < std::min(zone + 5, zones); ++sub)
            catalogue += FZones[size_t(sub)].toUtf8() + '=' + LevelRange(sub) + "\r\n";
    }
    Write(FileName(QStringLiteral("_Zones.ini")), catalogue);

    // Each zone has its own favourite creature types, so its best two differ from the next.
    QRandomGenerator random(20270103);
    const int creatures = int(FCreatures.size());
    FHostCounts.resize(size_t(zones * creatures));
    FLocalCounts.resize(FHostCounts.size());
    for (int zone = 0; zone < zones; ++zone) {
        for (int creature = 0; creature < creatures; ++creature) {
            // With 15 creature types the weights in a zone are 1 to 15, each once, because 13 and
            // 15 share no factor. The heaviest type is number 8 in zone 0 and number 4 in zone 1.
            // Squaring pulls the types apart: weight 15 gives a host count of 225 to 244.
            const int weight = 1 + (zone * 7 + creature * 13) % creatures;
            FHostCounts[size_t(zone * creatures + creature)] =
                weight * weight + int(random.bounded(20));
            // At least 1, so no entry is zero unless a journal replaces these counts. Host and
            // local draws alternate on one generator, so adding or moving a draw changes the
            // counts after it.
            FLocalCounts[size_t(zone * creatures + creature)] = 1 + int(random.bounded(weight * 3));
        }
    }
    if (journalRows > 0)
        WriteJournal(journalRows);
    RewriteDataFiles();
}

int THuntingFiles::HuntedZones() const
{
    // With 50 zones all 50 are hunted, with 5,000 the first 200.
    return std::min(ZoneCount(), MostHuntedZones);
}

// Reads the number as digits, the quality changing fastest: zone 8421 has the digits 1, 1, 1 and 1
// and becomes "Salt &amp; Pepper Marsh of the Deep East". Names are distinct for zones 0 to 63,999
// (20 * 20 * 20 * 8); a higher number would index past Quarters.
QString THuntingFiles::RealisticZoneName(int zone)
{
    return QString::fromUtf8(Qualities[zone % WordCount]) + ' ' +
           QString::fromUtf8(Places[zone / WordCount % WordCount]) + ' ' +
           QString::fromUtf8(Realms[zone / (WordCount * WordCount) % WordCount]) +
           QString::fromUtf8(Quarters[zone / (WordCount * WordCount * WordCount)]);
}

QString THuntingFiles::CharacterPageUrl()
{
    return SiteBaseUrl + QStringLiteral("char/1201/");
}

QString THuntingFiles::LocationPage(int zone, int creature) const
{
    // One arg call fills all three places at once, so a percent sign inside a name is not taken
    // for a placeholder.
    return QStringLiteral("<HTML><BODY><DIV class=location><A class=locName "
                          "href=\"/char/1201/\">%1</A><SPAN> (%2)</SPAN></DIV>"
                          "<H4>Level 30 %3</H4></BODY></HTML>")
        .arg(ZoneName(zone), QString::fromLatin1(LevelRange(zone)), FCreatures[creature]);
}

QByteArray THuntingFiles::HostDataBytes() const
{
    return DataBytes(FHostCounts);
}

QByteArray THuntingFiles::LocalDataBytes() const
{
    return DataBytes(FLocalCounts);
}

void THuntingFiles::RewriteDataFiles() const
{
    Write(FileName(QStringLiteral("_Data.ini")), HostDataBytes());
    Write(FileName(QStringLiteral("_DataLocal.ini")), LocalDataBytes());
}

QString THuntingFiles::BackupsFolder() const
{
    return TBackups(FProgramFile, TFileLayout(), TKillJournal::FileNameFor(FProgramFile), {})
        .Folder();
}

QString THuntingFiles::FileName(const QString& suffix) const
{
    return TFileLayout().FileName(FProgramFile, suffix);
}

QByteArray THuntingFiles::DataBytes(const std::vector<int>& counts) const
{
    QByteArray bytes;
    const int creatures = int(FCreatures.size());
    for (int zone = 0; zone < ZoneCount(); ++zone) {
        bytes += '[' + FZones[size_t(zone)].toUtf8() + "]\r\n";
        for (int creature = 0; creature < creatures; ++creature) {
            // Zeros come from a journal that never reached the entry. Its line is left out, but
            // the zone's section is still written.
            const int count = counts[size_t(zone * creatures + creature)];
            if (count > 0)
                bytes += FCreatures[creature].toUtf8() + '=' + QByteArray::number(count) + "\r\n";
        }
    }
    return bytes;
}

// Needs rows above zero, since the time step is divided by it. Replaces FLocalCounts with the
// journal's own totals.
void THuntingFiles::WriteJournal(int rows)
{
    {
        // The schema is the journal's own.
        const TKillJournal schema(FProgramFile);
    }
    const QString connection = QStringLiteral("hunting-files");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(TKillJournal::FileNameFor(FProgramFile));
        // One transaction for all rows spares a commit per insert, and a throw before the commit
        // leaves none of them in the journal.
        if (!db.open() || !db.transaction())
            throw std::runtime_error("cannot open the benchmark's journal");
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO kills (time_ms, character, zone, creature, soul_page, count_after, "
            "in_data_file) VALUES (?, '1201', ?, ?, 0, ?, 1)"));
        // Hunting in bursts: a few sessions a day in a favourite handful of zones, each
        // kill bringing its entry's local count one up.
        QRandomGenerator random(20270104);
        const int creatures = int(FCreatures.size());
        // The average gap between kills. Each advance is drawn from zero up to twice this, so
        // 100,000 rows step 630,720 ms on average and end near the last kill.
        const qint64 step = TwoYearsMs / rows;
        qint64 time = FLastKillMs - TwoYearsMs;
        std::fill(FLocalCounts.begin(), FLocalCounts.end(), 0);
        for (int row = 0; row < rows; ++row) {
            // Times never run backwards, and the cap stops a run of long gaps from passing the
            // last kill.
            time = std::min(time + qint64(random.bounded(2 * step)), FLastKillMs);
            // The window of three zones moves on by one every 5,000 rows and wraps at HuntedZones:
            // rows 0 to 4,999 fall in zones 0 to 2, and 100,000 rows get no further than zone 21.
            const int zone = (row / 5000 + int(random.bounded(3))) % HuntedZones();
            const int creature = int(random.bounded(creatures));
            int& count = FLocalCounts[size_t(zone * creatures + creature)];
            // The last row gets the exact time, as the random steps may stop short of it. The four
            // values are bound in the order of the question marks.
            insert.addBindValue(row + 1 == rows ? FLastKillMs : time);
            insert.addBindValue(FZones[size_t(zone)]);
            insert.addBindValue(FCreatures[creature]);
            // Raised before binding, so count_after includes this kill: an entry's first row says
            // 1.
            insert.addBindValue(++count);
            if (!insert.exec())
                throw std::runtime_error("cannot fill the benchmark's journal");
        }
        // The data files hold every kill, as the program marks it after each write.
        if (!QSqlQuery(db).exec(QStringLiteral(
                "UPDATE data_file SET through_kill = (SELECT IFNULL(MAX(id), 0) FROM kills)")))
            throw std::runtime_error("cannot fill the benchmark's journal");
        if (!db.commit())
            throw std::runtime_error("cannot fill the benchmark's journal");
    }
    // The database and query objects must be gone before the connection is removed, hence the
    // block above.
    QSqlDatabase::removeDatabase(connection);
}

const THuntingFiles& THuntingFiles::WithoutJournal(int zones)
{
    static std::map<int, std::unique_ptr<THuntingFiles>> made;
    // A new size gets a null entry first. If making the files throws, it stays null and the next
    // call tries again. The map keeps ownership, so returned references stay valid as other sizes
    // are added.
    std::unique_ptr<THuntingFiles>& files = made[zones];
    if (!files)
        files = std::make_unique<THuntingFiles>(zones, 0);
    return *files;
}
