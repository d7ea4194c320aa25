/*
 * Exports the kills per zone as a semicolon-separated file with one column for each analysed
 * creature. ExportDataInteractive asks for the file name, has the lines built from settings, zones
 * and data, then writes them and reports the count. BuildExportLines writes the header and
 * BuildExportLine the rows, so the column order of the two has to change together. A failed write
 * throws TError, which skips the report.
 */
#include "views/CsvExport.h"

#include "platform/Application.h"
#include "platform/Error.h"
#include "platform/LegacyText.h"
#include "settings/Config.h"
#include "store/DataConfig.h"
#include "store/ZoneConfig.h"
#include "views/AnalysisLogic.h"
#include "views/NumberFormat.h"
#include "views/ZonePanelLogic.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

QString FormatExportValue(qint64 count, int total, const TConfig& config)
{
    return config.ExportPercentages ? FormatPercent(count, total) : QString::number(count);
}

// With percentages off, a total of 40 and two creatures, one killed 10 times and one without a
// row, zone A with levels 1-5 gives "A;;1-5;40;10;0;". The total and the creature counts follow
// the same host data setting, so percentages are taken from a matching total.
QString BuildExportLine(const QStringList& creatures, const TDataList& kills, const QString& zone,
                        const QString& subZone, const QString& levels, const TConfig& config)
{
    const int total = kills.GetTotalKills(config.IncludeHostData);
    QString line = zone + u';' + subZone + u';' + levels + u';' + QString::number(total) + u';';
    for (const QString& creature : creatures) {
        const TDataRow* row = kills.GetItemByCreature(creature);
        line += row ? FormatExportValue(KillTotal(*row, config.IncludeHostData), total, config)
                    : QStringLiteral("0");
        // Each field ends in a semicolon, the last one too, just as in the header.
        line += u';';
    }
    return line;
}

void BuildExportLines(QStringList& lines, const TConfig& config, const TZoneConfig& zones,
                      const TDataConfig& data)
{
    const QStringList creatures = SplitCommaText(config.AnalyzeCreatures);
    QString header = QStringLiteral("Zone;Sub Zone;Levels;Total kills;");
    for (const QString& creature : creatures)
        header += creature + u';';
    lines.append(header);

    TZoneList zoneList;
    zones.GetZoneObjects(zoneList, true);
    // Kept in a named variable so that it lives until the function returns; a discarded temporary
    // would be gone before the loop reads any data.
    const TDataConfig::TReadOnce once = data.ReadOnce();
    TDataList kills;
    for (int i = 0; i < zoneList.Count(); ++i) {
        const TZoneObj& zone = zoneList.Items(i);
        // One list serves all zones, so it is emptied before each is read.
        kills.Clear();
        data.GetZoneData(kills, zone.Name);
        // A sub zone's row names its parent first and itself second; other zones leave the second
        // column empty.
        if (zone.AmSubZone)
            lines.append(
                BuildExportLine(creatures, kills, zone.Parent, zone.Name, zone.LevelRange, config));
        else
            lines.append(
                BuildExportLine(creatures, kills, zone.Name, QString(), zone.LevelRange, config));
    }
}

// Every line ends in CR LF, the last one included. Characters that Windows-1252 does not hold
// cannot be kept.
QByteArray ExportFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += ToWindows1252(line) + "\r\n";
    return bytes;
}

void WriteExportFile(const QString& fileName, const QStringList& lines)
{
    const QByteArray bytes = ExportFileBytes(lines);
    // Written beside the target and renamed over it only when complete, so a refused or
    // failed write never costs the user the export that was there before. Unbuffered, so a
    // write that fails at the end (a full disk) is seen before the file is committed.
    QSaveFile file(fileName);
    // The order matters: commit runs only after the file opened and took every byte. On a failure
    // before that, QSaveFile drops its temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw TError(QStringLiteral("Unable to write to %1").arg(fileName));
}

QString AskExportFileName(QWidget* parent, const QString& title, const QString& objectName)
{
    QFileDialog dialog(parent, title, QDir::currentPath(), QStringLiteral("CSV File (*.csv)"));
    dialog.setObjectName(objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // An earlier export under the same name is replaced without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // An empty name tells the caller that the user cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The count shown is that of all lines, header included, so an export of 10 zones reports 11.
void WriteExportAndReport(QWidget* parent, const QString& fileName, const QStringList& lines)
{
    WriteExportFile(fileName, lines);
    QMessageBox::information(
        parent, TApplication::ProgramTitle(),
        QStringLiteral("Export complete, %1 lines exported.").arg(lines.size()));
}

void ExportDataInteractive(QWidget* parent, TConfig& config, TZoneConfig& zones, TDataConfig& data)
{
    // Asked before anything is built, so cancelling costs no reading of the data.
    const QString fileName = AskExportFileName(parent, QStringLiteral("Export data to file"),
                                               QStringLiteral("DlgExportData"));
    if (fileName.isEmpty())
        return;
    QStringList lines;
    BuildExportLines(lines, config, zones, data);
    WriteExportAndReport(parent, fileName, lines);
}
