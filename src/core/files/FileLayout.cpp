/*
 * Picks where the program's settings, data and journal live, then turns a program path and a
 * suffix into a full file name. Decide settles the kind, and the folders stored with it steer the
 * later look-ups; a portable layout leaves them empty and works from the program path alone.
 * FileName answers for reading and WritableFileName for writing. They part only over host data,
 * which is read from the shipped folder until a copy stands in the data folder.
 */
#include "core/files/FileLayout.h"

#include "core/Error.h"
#include "core/files/FileHold.h"
#include "core/files/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString SettingsSuffix = QStringLiteral(".ini");
const QString HostDataSuffix = QStringLiteral("_Data.ini");
const QString LocalDataSuffix = QStringLiteral("_DataLocal.ini");
const QString ZonesSuffix = QStringLiteral("_Zones.ini");
const QString JournalSuffix = QStringLiteral("_Journal.sqlite");

QString ProgramFolder(const QString& programFile)
{
    return QFileInfo(programFile).absolutePath();
}

// Copies through a hidden file of this program's own naming, renamed into place once whole.
void CopyShippedFile(const QString& source, const QString& target)
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(target);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw TError(failure);
    const QByteArray bytes = input.readAll();
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath()))
        throw TError(failure);
    // The copy sits in the target's own folder, so the rename stays within one file system; the
    // process id keeps two running programs from using the same name.
    QFile copy(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
               QStringLiteral(".copy-%1").arg(QCoreApplication::applicationPid()));
    // NewOnly refuses a name already taken, and Unbuffered hands the bytes straight to the system,
    // so a full disk shows in the result of write.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw TError(failure);
    // The shipped file may be read-only; the copy is the user's to write.
    const bool written = copy.write(bytes) == bytes.size() &&
                         copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    copy.close();
    TFileHold::TReplacement held(target, copy.fileName());
    // A short write skips the rename. QFile::rename does not replace an existing file, so a target
    // that has appeared meanwhile is kept and the call throws.
    if (!written || !copy.rename(target)) {
        copy.remove();
        throw TError(failure);
    }
    held.Renamed();
}

} // namespace

TFileLayout TFileLayout::PerUser(const QString& configFolder, const QString& dataFolder,
                                 const QString& shippedFolder)
{
    TFileLayout layout;
    layout.FKind = TKind::PerUser;
    // Cleaned paths let WritableFolders compare the two folders as text: "/a/b/" and "/a/b" both
    // become "/a/b".
    layout.FConfigFolder = QDir::cleanPath(configFolder);
    layout.FDataFolder = QDir::cleanPath(dataFolder);
    layout.FShippedFolder = QDir::cleanPath(shippedFolder);
    return layout;
}

TFileLayout TFileLayout::InFolder(const QString& folder, const QString& shippedFolder)
{
    TFileLayout layout = PerUser(folder, folder, shippedFolder);
    layout.FKind = TKind::Folder;
    return layout;
}

QString TFileLayout::InstallShareFolder(const QString& programFile)
{
    // cleanPath folds the ".." by text alone: "/usr/bin/../share/quillmoor-logger" becomes
    // "/usr/share/quillmoor-logger", whether or not that folder exists.
    return QDir::cleanPath(ProgramFolder(programFile) +
                           QStringLiteral("/../share/quillmoor-logger"));
}

TFileLayout TFileLayout::Decide(const QString& programFile, bool forcePortable,
                                const QString& settingsFolder)
{
    const QString shareFolder = InstallShareFolder(programFile);
    const bool installed = QFileInfo(shareFolder).isDir();
    // A given folder outranks forcePortable and the marker file. It is made absolute here so that
    // a later change of working directory cannot move the files.
    if (!settingsFolder.isEmpty())
        return InFolder(QFileInfo(settingsFolder).absoluteFilePath(),
                        installed ? shareFolder : ProgramFolder(programFile));
    if (forcePortable || QFileInfo::exists(FileNameBesideProgram(programFile, ".portable")))
        return TFileLayout();
    // An install is never portable, even where its bin folder can be written (a prefix in
    // the user's home, or root, whom no permission stops).
    if (!installed && QFileInfo(ProgramFolder(programFile)).isWritable())
        return TFileLayout();
    return PerUser(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                   installed ? shareFolder : ProgramFolder(programFile));
}

QString TFileLayout::UserFileName(const QString& folder, const QString& programFile,
                                  const QString& suffix) const
{
    return FileNameBesideProgram(folder + u'/' + QFileInfo(programFile).fileName(), suffix);
}

QString TFileLayout::FileName(const QString& programFile, const QString& suffix) const
{
    if (FKind == TKind::Portable)
        return FileNameBesideProgram(programFile, suffix);
    if (suffix == SettingsSuffix)
        return UserFileName(FConfigFolder, programFile, suffix);
    if (suffix == ZonesSuffix)
        return UserFileName(FShippedFolder, programFile, suffix);
    if (suffix == HostDataSuffix) {
        const QString copy = UserFileName(FDataFolder, programFile, suffix);
        // The disk is asked on each call, so reads move to the copy as soon as it exists. With
        // neither file there, the shipped name is returned.
        return QFileInfo::exists(copy) ? copy : UserFileName(FShippedFolder, programFile, suffix);
    }
    return UserFileName(FDataFolder, programFile, suffix);
}

QString TFileLayout::WritableFileName(const QString& programFile, const QString& suffix) const
{
    const QString current = FileName(programFile, suffix);
    if (FKind == TKind::Portable || suffix != HostDataSuffix)
        return current;
    const QString copy = UserFileName(FDataFolder, programFile, suffix);
    // Copies only while reads still go to the shipped file. Without a shipped file nothing is
    // copied, and the returned name may not exist yet.
    if (current != copy && QFileInfo::exists(current))
        CopyShippedFile(current, copy);
    return copy;
}

QStringList TFileLayout::WritableFolders(const QString& programFile) const
{
    if (FKind == TKind::Portable)
        return {ProgramFolder(programFile)};
    if (FConfigFolder == FDataFolder)
        return {FDataFolder};
    return {FConfigFolder, FDataFolder};
}

QStringList TFileLayout::WrittenFiles(const QString& programFile) const
{
    QStringList files;
    // FileName could give the shipped host data here, so outside a portable layout the name of the
    // user's copy is built directly.
    for (const QString& suffix : {SettingsSuffix, LocalDataSuffix, HostDataSuffix, JournalSuffix})
        files << (FKind != TKind::Portable && suffix == HostDataSuffix
                      ? UserFileName(FDataFolder, programFile, suffix)
                      : FileName(programFile, suffix));
    return files;
}

QString TFileLayout::Description(const QString& programFile) const
{
    const auto folderOf = [&](const QString& suffix) {
        return QFileInfo(FileName(programFile, suffix)).absolutePath();
    };
    switch (FKind) {
    case TKind::Portable:
        return QStringLiteral("Files: portable, all beside the program in %1.")
            .arg(folderOf(SettingsSuffix));
    case TKind::PerUser:
    case TKind::Folder:
        break;
    }
    // The four folders are filled in by one call, so a folder name holding "%3" is not taken for a
    // placeholder.
    return QStringLiteral("Files: %1. Settings in %2; kill data in %3; zones from %4; host data "
                          "from %5.")
        .arg(FKind == TKind::PerUser ? QStringLiteral("per user")
                                     : QStringLiteral("in the folder given by --settings-dir"),
             folderOf(SettingsSuffix), folderOf(LocalDataSuffix), folderOf(ZonesSuffix),
             folderOf(HostDataSuffix));
}
