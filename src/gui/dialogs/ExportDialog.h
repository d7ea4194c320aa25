#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TSettings;
class TCountsSnapshot;
class TZoneCatalogue;

// The exports' file-save dialog (title and object name given): the chosen file, empty when
// the user cancels.
QString AskExportFileName(QWidget* parent, const QString& title, const QString& objectName);
// Writes the lines as WriteExportFile does and reports their number.
void WriteExportAndReport(QWidget* parent, const QString& fileName, const QStringList& lines);
// Writes the file's bytes as they are and reports lineCount lines.
void WriteExportBytesAndReport(QWidget* parent, const QString& fileName, const QByteArray& bytes,
                               qsizetype lineCount);

// The export command: asks for the file, writes it and reports the number of lines.
void ExportDataInteractive(QWidget* parent, TSettings& config, TZoneCatalogue& zones,
                           const TCountsSnapshot& counts);
