#pragma once

#include <QString>
#include <QStringList>

// Where the program's files live. Each file is named by the suffix that replaces the program
// file's extension (".ini" the settings, "_Data.ini" the host data, "_DataLocal.ini" the
// local data, "_Zones.ini" the zones, "_Journal.sqlite" the journal).
//
// Portable: every file beside the program file. Per user: the settings in the user's config
// folder, the local data, the journal and everything else the program writes in the user's
// data folder; the shipped zones and host data are read from the install's share folder, and
// the host data is copied to the user's data folder before it is first written, so that a
// newer shipped file is seen until then and an upgrade never overwrites merged counts.
// In a folder of the user's choosing: as per user, with that one folder for both.
//
// The program decides the layout once at start and hands it to every store it makes; a store
// made without one, as in the tests of the stores, is portable.
class TFileLayout
{
public:
    enum class TKind
    {
        Portable,
        PerUser,
        Folder
    };

    TFileLayout() = default;
    static TFileLayout PerUser(const QString& configFolder, const QString& dataFolder,
                               const QString& shippedFolder);
    static TFileLayout InFolder(const QString& folder, const QString& shippedFolder);

    // From the command line (forcePortable for --portable, settingsFolder for --settings-dir,
    // empty when not given) and the program's folder: portable when the program is told so or
    // a "<program>.portable" file stands beside it; per user when the program runs from an
    // install (its share folder beside bin/) or its folder cannot be written; else portable.
    static TFileLayout Decide(const QString& programFile, bool forcePortable,
                              const QString& settingsFolder);
    // "<prefix>/share/quillmoor-logger" for a program in "<prefix>/bin".
    static QString InstallShareFolder(const QString& programFile);

    TKind Kind() const { return FKind; }
    // The file that holds what the suffix names, where it is read from.
    QString FileName(const QString& programFile, const QString& suffix) const;
    // The file to write to. A shipped file that is still read from the install is copied to
    // the user's folder first (atomically: a cut copy never stands in for the shipped one);
    // a copy that cannot be made raises "Unable to write to <path>".
    QString WritableFileName(const QString& programFile, const QString& suffix) const;
    // The folders the program writes its files to: made at start, and held by one running
    // program at a time.
    QStringList WritableFolders(const QString& programFile) const;
    // The files in those folders that the program writes, made yet or not: the settings, the
    // local data, the host data (the user's copy, where the shipped file is copied) and the
    // journal. One running program holds them (TFileHold).
    QStringList WrittenFiles(const QString& programFile) const;
    // For the about window and the help text: which layout is in use and where the files are.
    QString Description(const QString& programFile) const;

private:
    QString UserFileName(const QString& folder, const QString& programFile,
                         const QString& suffix) const;

    TKind FKind = TKind::Portable;
    QString FConfigFolder;
    QString FDataFolder;
    QString FShippedFolder;
};
