/*
 * Turns counted kills into the lines of a semicolon-separated table and puts them on disk.
 * BuildExportLines writes the header and then one line for each zone through BuildExportLine,
 * which leaves the form of each count to FormatExportValue. ExportFileBytes encodes the finished
 * lines, and WriteExportBytes is the one place that touches the file. Nothing is kept between
 * calls: the list of lines carries everything from step to step.
 */
#include "core/views/CsvExport.h"

#include "core/Error.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "core/text/LegacyText.h"
#include "core/text/NumberFormat.h"
#include "core/views/AnalysisLogic.h"
#include "core/views/ZonePanelLogic.h"

#include <QSaveFile>

QString FormatExportValue(qint64 count, int total, const TSettings& config)
{
    // With 3 of 12 kills this gives "25.00" or "3".
    return config.ExportPercentages ? FormatPercent(count, total) : QString::number(count);
}

QString BuildExportLine(const QStringList& creatures, const TDataList& kills, const QString& zone,
                        const QString& subZone, const QString& levels, const TSettings& config)
{
    // The same IncludeHostData choice goes into the total and into each count below, so a share
    // never compares counts of two kinds.
    const int total = kills.GetTotalKills(config.IncludeHostData);
    QString line = zone + u';' + subZone + u';' + levels + u';' + QString::number(total) + u';';
    for (const QString& creature : creatures) {
        const TDataRow* row = kills.GetItemByCreature(creature);
        line += row ? FormatExportValue(KillTotal(*row, config.IncludeHostData), total, config)
                    : QStringLiteral("0");
        line += u';';
    }
    return line;
}

void BuildExportLines(QStringList& lines, const TSettings& config, const TZoneCatalogue& zones,
                      const TCountsSnapshot& counts)
{
    const QStringList creatures = SplitCommaText(config.AnalyzeCreatures);
    QString header = QStringLiteral("Zone;Sub Zone;Levels;Total kills;");
    for (const QString& creature : creatures)
        header += creature + u';';
    lines.append(header);

    TZoneList zoneList;
    zones.GetZoneObjects(zoneList, true);
    // Stands in for a zone that has no counts, so it still gets its line, with "0" for each
    // creature type. It must outlive the loop, which only refers to it.
    const TDataList none;
    for (int i = 0; i < zoneList.Count(); ++i) {
        const TZoneObj& zone = zoneList.Items(i);
        const TDataList* found = counts.Zone(zone.Name);
        const TDataList& kills = found ? *found : none;
        // A main zone leaves the second field empty rather than out, which keeps the later fields
        // under their captions.
        if (zone.AmSubZone)
            lines.append(
                BuildExportLine(creatures, kills, zone.Parent, zone.Name, zone.LevelRange, config));
        else
            lines.append(
                BuildExportLine(creatures, kills, zone.Name, QString(), zone.LevelRange, config));
    }
}

QByteArray ExportFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += ToWindows1252(line) + "\r\n";
    return bytes;
}

void WriteExportFile(const QString& fileName, const QStringList& lines)
{
    WriteExportBytes(fileName, ExportFileBytes(lines));
}

void WriteExportBytes(const QString& fileName, const QByteArray& bytes)
{
    // Written beside the target and renamed over it only when complete, so a refused or
    // failed write never costs the user the export that was there before. Unbuffered, so a
    // write that fails at the end (a full disk) is seen before the file is committed.
    QSaveFile file(fileName);
    // The order matters: commit is reached only after a full write. When a step fails, the throw
    // destroys the QSaveFile uncommitted, which discards its temporary file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw TError(QStringLiteral("Unable to write to %1").arg(fileName));
}
