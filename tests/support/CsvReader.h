#pragma once

// Reads a CSV file as a spreadsheet would, through Python's csv module: the rows and their
// fields, or nothing when no Python can be run.

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

inline std::optional<QList<QStringList>> ReadCsvByPython(const QString& path)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return std::nullopt;
    // utf-8-sig takes the byte order mark off; newline="" lets the reader see CR LF itself.
    const QString script =
        QStringLiteral("import csv, json, sys\n"
                       "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                       "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QList<QStringList>{{QString::fromUtf8(process.readAllStandardError())}};
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        rows.append(row.toVariant().toStringList());
    return rows;
}
