#pragma once

#include "core/files/FileHold.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLocalServer;
class QWidget;

// One running program per set of files, so that no two programs write the same files. The
// program locks every folder it writes (the settings folder and the data folder), each known
// by its identity on disk, so that one folder spelt two ways, or named as the settings folder
// of a program that keeps its data elsewhere, is still the same folder.
//
// Each folder is locked in the user's runtime folder, which only the user can enter, and
// beside its files as well where the folder takes a lock, so that programs of other users on
// a shared folder see it too. The files the program writes are held as well (TFileHold), which
// needs no file of its own: a folder that takes none (read-only, its files writable) is held
// by its files alone, for programs of any runtime folder. A later start on any of the folders
// finds a lock held, asks the running program through a local socket in the runtime folder to
// bring its window to the front, and ends. A lock left behind by a program that was killed is
// taken over; the kernel lets go of the files' holds when their program ends.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class TClaim
    {
        Claimed,     // this program may now write the files
        HeldByOther, // a running program holds them
        Failed       // no lock can be held: Problem() says why
    };

    // files: those in the folders that the program writes (TFileLayout::WrittenFiles).
    explicit TSingleInstance(const QStringList& filesFolders, const QStringList& files = {},
                             QObject* parent = nullptr);
    ~TSingleInstance() override;

    TClaim Claim();
    // Why a claim failed; after a claim that succeeded, empty or why later starts cannot
    // reach this program.
    QString Problem() const { return FProblem; }
    // After HeldByOther: the folder and the lock file that another program holds.
    QString HeldFolder() const { return FHeldFolder; }
    QString HeldLockFileName() const { return FHeldLockFileName; }
    // After HeldByOther through a file's hold, which no lock file of this runtime folder
    // showed: the file, and who holds it in words (see TFileHold::Holder). Empty otherwise.
    // That program cannot be asked to come to the front: HandOver fails at once.
    QString HeldFile() const { return FHeldFile; }
    QString Holder() const { return FHolder; }
    // After Claimed: every lock file this program holds.
    QStringList LockFileNames() const;

    // After HeldByOther: asks the program that holds the files to come to the front; true only
    // when it answered that it did.
    bool HandOver();
    // The window that comes to the front when a later start hands over.
    void BringToFrontOnHandOver(QWidget& window);

    // The user's own runtime folder (XDG_RUNTIME_DIR, or a folder of the user's in the
    // temporary folder when that is unset or open to others); empty, with the reason in
    // problem, when neither is a folder of this user alone.
    static QString RuntimeFolder(QString& problem);
    // The local socket of the program that holds the folder, in the runtime folder.
    static QString ServerName(const QString& runtimeFolder, const QString& filesFolder);

signals:
    void HandedOver();

private:
    struct TFolderLock
    {
        QString Folder;
        QString Key;
        std::unique_ptr<QLockFile> Private;
        std::unique_ptr<QLockFile> Beside;
    };

    void Release();
    void Listen(const QString& runtimeFolder);
    void Connected(QLocalServer* server);

    std::vector<TFolderLock> FLocks;
    const QStringList FFiles;
    TFileHold FFileHold;
    std::vector<QLocalServer*> FServers;
    QString FProblem;
    QString FHeldFolder;
    QString FHeldLockFileName;
    QString FHeldServerName;
    QString FHeldFile;
    QString FHolder;
};
