/*
 * Takes an export from the choice of a file to the message that it is written.
 * ExportDataInteractive asks for the name first, then builds the lines from the settings, zones
 * and counts, and hands both on. Lines are turned into bytes and pass through
 * WriteExportBytesAndReport, so both kinds of export end in the same message.
 */
#include "gui/dialogs/ExportDialog.h"

#include "core/ProgramName.h"
#include "core/views/CsvExport.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

QString AskExportFileName(QWidget* parent, const QString& title, const QString& objectName)
{
    QFileDialog dialog(parent, title, QDir::currentPath(), QStringLiteral("CSV File (*.csv)"));
    dialog.setObjectName(objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "counts" becomes "counts.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // An earlier export under the same name is replaced without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The list is checked as well, because constFirst() must not be called on an empty one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void WriteExportAndReport(QWidget* parent, const QString& fileName, const QStringList& lines)
{
    WriteExportBytesAndReport(parent, fileName, ExportFileBytes(lines), lines.size());
}

void WriteExportBytesAndReport(QWidget* parent, const QString& fileName, const QByteArray& bytes,
                               qsizetype lineCount)
{
    // The write comes first: an exception leaving it would skip the message that the export is
    // complete.
    WriteExportBytes(fileName, bytes);
    QMessageBox::information(parent, ProgramTitle(),
                             QStringLiteral("Export complete, %1 lines exported.").arg(lineCount));
}

void ExportDataInteractive(QWidget* parent, TSettings& config, TZoneCatalogue& zones,
                           const TCountsSnapshot& counts)
{
    const QString fileName = AskExportFileName(parent, QStringLiteral("Export data to file"),
                                               QStringLiteral("DlgExportData"));
    // A cancelled dialog ends the command before any line is built.
    if (fileName.isEmpty())
        return;
    QStringList lines;
    BuildExportLines(lines, config, zones, counts);
    WriteExportAndReport(parent, fileName, lines);
}
