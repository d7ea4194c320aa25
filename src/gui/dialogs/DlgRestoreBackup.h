#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class QTreeWidget;
class TBackups;

// Lists the backups with their kills and how far they are from the files in use, and
// restores the one chosen after asking.
class TDlgRestoreBackup : public QDialog
{
    Q_OBJECT

public:
    // Replaces the files in use by those of the backup in that folder and returns the files
    // restored; raises TError when it restored nothing or could not finish.
    using TRestore = std::function<QStringList(const QString& folder)>;

    // The backups are not owned and must outlive the dialog.
    TDlgRestoreBackup(QWidget* parent, const TBackups& backups, TRestore restore);

    // Asks, restores the chosen backup and reports what it restored or that it failed.
    void BtnRestoreClick();

    QTreeWidget* LvBackups = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;

private:
    void FillList();

    const TBackups& FBackups;
    TRestore FRestore;
};
