#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class TDataService;
struct TBackupInfo;
struct TRestoreOutcome;

// Lists the backups with their kills and how far they are from the files in use, and
// restores the one chosen after asking. The data service reads and restores them on its
// thread: the window opens at once and fills its list when the service has read them.
class TDlgRestoreBackup : public QDialog
{
    Q_OBJECT

public:
    // The service is not owned and must outlive the dialog.
    explicit TDlgRestoreBackup(TDataService& service, QWidget* parent = nullptr);

    // Asks, naming the files in use the backup holds no copy of (the restore removes them),
    // then has the chosen backup restored; the report follows when the service is done.
    void BtnRestoreClick();
    // While a restore is under way the dialog does not close: its report would find no one.
    void reject() override;

    QTreeWidget* LvBackups = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;
    // Says what the service is at while the dialog waits for it.
    QLabel* LblBusy = nullptr;

private:
    // The list waits for the service's reading of the backups.
    void ListBackups();
    void FillList(const std::vector<TBackupInfo>& backups, const TBackupInfo& now);
    void RestoreFinished(const TRestoreOutcome& outcome);

    TDataService& FService;
    bool FListing = false;
    // The date of the backup being restored; empty while none is.
    QString FRestoring;
};
