#include "core/counting/JournalReplay.h"

#include "core/Error.h"
#include "core/counting/KillJournal.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/text/AsciiText.h"

#include <QCoreApplication>
#include <QHash>

#include <utility>

std::optional<std::vector<TEntryCount>> KillsTheDataFileLacks(const TKillJournal& journal,
                                                              const TKillCounts& data)
{
    const std::optional<std::vector<TWaitingKills>> waiting = journal.KillsNotInDataFile();
    if (!waiting)
        return std::nullopt;
    // Names that differ only as the file's look-ups ignore are one entry of the file.
    std::vector<TWaitingKills> entries;
    QHash<std::pair<QString, QString>, size_t> index;
    for (const TWaitingKills& kills : *waiting) {
        const std::pair<QString, QString> key = {
            LowerAsciiText(TIniFile::LookupName(kills.ZoneName)),
            LowerAsciiText(TIniFile::LookupName(kills.CreatureName))};
        const auto found = index.constFind(key);
        if (found == index.constEnd()) {
            index.insert(key, entries.size());
            entries.push_back(kills);
            continue;
        }
        TWaitingKills& entry = entries[*found];
        entry.Kills += kills.Kills;
        if (kills.LastKill > entry.LastKill) {
            entry.LastKill = kills.LastKill;
            entry.LastCountAfter = kills.LastCountAfter;
        }
    }
    std::vector<TEntryCount> lacking;
    for (const TWaitingKills& entry : entries) {
        // A write takes every kill waiting at once: an entry at the count the last of them
        // brings it to holds them all. Any other count is the file's without them, or one
        // the player set, which gains them.
        if (data.LocalValue(entry.ZoneName, entry.CreatureName) == entry.LastCountAfter)
            continue;
        lacking.push_back({entry.ZoneName, entry.CreatureName, entry.Kills});
    }
    return lacking;
}

QString WaitingKillsNote(qint64 kills)
{
    return QCoreApplication::translate("TKillRecorder",
                                       "Kills waiting in the kill journal to be written: %1; the "
                                       "counts shown lack them until the data file takes them.")
        .arg(kills);
}

TJournalReplay ReapplyJournalToData(TKillJournal& journal, TKillCounts& data)
{
    TJournalReplay result;
    qint64 lacking = 0;
    try {
        // Before the kills: the local entries a cut merge was about to set to 0 must be 0,
        // and the kills that wait are added to what it left.
        result.MergeFinished = data.FinishCutMerge();
        const auto kills = KillsTheDataFileLacks(journal, data);
        if (!kills) {
            if (journal.IsOpen())
                result.Problem = QStringLiteral("The kill journal %1 could not be read; kills "
                                                "it holds that the data file lacks are not "
                                                "counted again.")
                                     .arg(journal.FileName());
            return result;
        }
        for (const TEntryCount& entry : *kills)
            lacking += entry.Count;
        // One write of the data file, however many kills wait.
        result.Reapplied = data.AddKills(*kills);
        // Those it judged in the file are marked too.
        journal.MarkInDataFile();
    } catch (const TError& error) {
        result.Problem = lacking > 0
                             ? error.Message() + QStringLiteral(". ") + WaitingKillsNote(lacking)
                             : error.Message();
        return result;
    }
    if (result.Reapplied > 0)
        result.Added = QCoreApplication::translate("TDataService",
                                                   "Kills the data file %1 lacked, added from the "
                                                   "kill journal: %2.")
                           .arg(data.LocalFileName())
                           .arg(result.Reapplied);
    return result;
}
