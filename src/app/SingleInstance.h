#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

// One running program per folder of files, so that no two programs write the same data
// files. The first start holds a lock file in the folder and listens on a local socket named
// after the folder; a later start on the same files finds the lock held, asks the running
// program to bring its window to the front, and ends. A lock left behind by a program that
// was killed is taken over.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TSingleInstance(const QString& filesFolder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this program may now write the files: the lock was free, left behind by a
    // program that ended, or cannot be made at all (a folder that takes no lock takes none of
    // the files either). False when a running program holds them.
    bool Claim();
    // Asks the program that holds the files to come to the front; false when it cannot be
    // reached.
    bool HandOver();
    // The window that comes to the front when a later start hands over.
    void BringToFrontOnHandOver(QWidget& window);

    QString LockFileName() const;

signals:
    void HandedOver();

private:
    void Connected();

    QString FFolder;
    QLockFile FLock;
    QLocalServer* FServer = nullptr;
};
