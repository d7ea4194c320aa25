#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSettings;
class TCountsSnapshot;
class TDataList;
class TZoneCatalogue;

// The hunting data of every catalogued zone as semicolon-separated lines: zone, sub-zone,
// level range, total kills, then one field per creature type of AnalyzeCreatures, each field
// followed by ";". Unlike the analysis window, no zone is left out and no minimum applies.

// A kill count as the export writes it: the integer, or with ExportPercentages its share of
// the zone total as "0.00".
QString FormatExportValue(qint64 count, int total, const TSettings& config);
// One zone's line; a creature type without a row of exactly that name gives "0".
QString BuildExportLine(const QStringList& creatures, const TDataList& kills, const QString& zone,
                        const QString& subZone, const QString& levels, const TSettings& config);
// Appends the header line and one line per catalogued zone, in catalogue order.
void BuildExportLines(QStringList& lines, const TSettings& config, const TZoneCatalogue& zones,
                      const TCountsSnapshot& counts);
// The file's bytes: each line in Windows-1252, ended by CR LF.
QByteArray ExportFileBytes(const QStringList& lines);
// Replaces the file at once with the lines; a refused write raises "Unable to write to
// <path>" and leaves any earlier file as it was.
void WriteExportFile(const QString& fileName, const QStringList& lines);
// The same with the file's bytes as they are.
void WriteExportBytes(const QString& fileName, const QByteArray& bytes);
