#pragma once

// The files both export tests read: the data export's lines and the window that asks for
// the file and reports the outcome.

#include "MemorySecretStore.h"
#include "TestFiles.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <memory>

// Glade (a sub-zone of Forest) holds Beast 30 and Undead 10, host and local together; the
// beer dragon realms hold fewer kills than any minimum.
inline const QByteArray ExportZones = "[Forest]\nLvl=1-5\nGlade=3-4\n"
                                      "[Beer Dragon Realms]\nLvl=12-15\n"
                                      "[Caves]\n";

class TExportFiles
{
protected:
    // Fresh files in a folder of their own, the stores open on them; false when they could
    // not be made.
    bool MakeFiles()
    {
        QLocale::setDefault(QLocale::c());
        FDir = std::make_unique<QTemporaryDir>();
        if (!FDir->isValid() || !WriteFileBytes(Path("QuillmoorLogger_Zones.ini"), ExportZones) ||
            !WriteFileBytes(Path("QuillmoorLogger_Data.ini"), "[Glade]\nBeast=20\nUndead=4\n"
                                                              "[Beer Dragon Realms]\nFae=1\n"
                                                              "[Caves]\nbeast=2\nGoo=1\n") ||
            !WriteFileBytes(Path("QuillmoorLogger_DataLocal.ini"), "[Glade]\nBeast=10\nUndead=6\n"))
            return false;
        Open();
        FSettings->AnalyzeCreatures = "Beast,Undead";
        FOldCurrent = QDir::currentPath();
        return true;
    }

    void Open()
    {
        const QString program = Path("QuillmoorLogger");
        FSettings = std::make_unique<TSettings>(program, FSecrets);
        FSettings->ReadValues();
        FZones = std::make_unique<TZoneCatalogue>(program);
        FData = std::make_unique<TKillCounts>(program);
    }

    void RemoveFiles()
    {
        QDir::setCurrent(FOldCurrent);
        QLocale::setDefault(QLocale::c());
        FData.reset();
        FZones.reset();
        FSettings.reset();
        FDir.reset();
    }

    // Another zones file, and a catalogue made on it (a catalogue reads its file when it is
    // made); false when the file could not be written.
    bool ReplaceZones(const QByteArray& zones)
    {
        if (!WriteFileBytes(Path("QuillmoorLogger_Zones.ini"), zones))
            return false;
        FZones = std::make_unique<TZoneCatalogue>(Path("QuillmoorLogger"));
        return true;
    }

    QString Path(const QString& name) const { return FDir->filePath(name); }

    std::unique_ptr<QTemporaryDir> FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TZoneCatalogue> FZones;
    std::unique_ptr<TKillCounts> FData;
    QString FOldCurrent;
};
