#pragma once

#include "MemorySecretStore.h"
#include "core/Workspace.h"
#include "core/files/FileLayout.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A program's folder of its own for the window tests: the program file path, the protected
// storage, and a workspace for each window made on it.
struct TWorkspaceFolder
{
    QString File(const QString& suffix) const { return ProgramFile + suffix; }
    QString SettingsFile() const { return File(".ini"); }
    // A workspace for each window made on the folder, as each start of the program makes one;
    // they live as long as the folder, so every window outlives none of them.
    TWorkspace& NewWorkspace()
    {
        Workspaces.push_back(
            std::make_unique<TWorkspace>(ProgramFile, TFileLayout(), Secrets, Clock));
        return *Workspaces.back();
    }

    QTemporaryDir Dir;
    QString ProgramFile = Dir.filePath(QStringLiteral("QuillmoorLogger"));
    TMemorySecretStore Secrets;
    TWorkspace::TClock Clock;
    std::vector<std::unique_ptr<TWorkspace>> Workspaces;
};
