#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// The files of a game played for two years, in a temporary folder of their own: the zones
// file (main zones of five zones each), the host and local data files (every catalogued zone
// with 15 creature types: the 13 of the setting AnalyzeCreatures, so that the analysis
// window's cells fill, and two it does not list) and, when asked, a kill journal whose
// counts the local file holds, every row since the last merge, as a replay at open finds
// them. The settings file points the site at a closed port of this machine, so no window
// made on the files reaches the network. Names are as the game's pages write them, with
// blanks and character references ("Ol&#39; Grim&#39;s Barrows").
class THuntingFiles
{
public:
    // zones: 0 for no files at all. journalRows: 0 for no journal.
    THuntingFiles(int zones, int journalRows);
    // The files of that many zones without a journal, made at the first call for that size
    // and kept for the run.
    static const THuntingFiles& WithoutJournal(int zones);

    const QString& ProgramFile() const { return FProgramFile; }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    int ZoneCount() const { return int(FZones.size()); }
    // In the catalogue's order.
    const QString& ZoneName(int zone) const { return FZones[size_t(zone)]; }
    const QStringList& CreatureTypes() const { return FCreatures; }
    // The zones the journal's kills fall in, the first of the catalogue: hunters keep to a
    // few hundred zones.
    int HuntedZones() const;
    // The journal's last kill, a minute before the files were made: every span ends there.
    qint64 LastKillMs() const { return FLastKillMs; }
    // The text of the location page that announces a kill of the creature type in the zone.
    QString LocationPage(int zone, int creature) const;
    // The site's address for the character's pages, as the settings file gives the site.
    static QString CharacterPageUrl();

    // The data files' bytes for these zones (the local file as hunting left it): the merge
    // and the floors write them again.
    QByteArray HostDataBytes() const;
    QByteArray LocalDataBytes() const;
    // Writes both data files again as they were made.
    void RewriteDataFiles() const;
    // Where the backups of the files go.
    QString BackupsFolder() const;

    static QString RealisticZoneName(int zone);

private:
    QString FileName(const QString& suffix) const;
    void WriteJournal(int rows);
    QByteArray DataBytes(const std::vector<int>& counts) const;

    QTemporaryDir FDir;
    QString FProgramFile;
    std::vector<QString> FZones;
    QStringList FCreatures;
    // Per zone and creature type, zone after zone.
    std::vector<int> FHostCounts;
    std::vector<int> FLocalCounts;
    qint64 FLastKillMs = 0;
};
