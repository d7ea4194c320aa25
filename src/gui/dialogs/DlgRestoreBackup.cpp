/*
 * Lists the backups with their kill counts and restores the chosen one through the data service.
 * Both jobs are answered by signals: ListBackups sets FListing and FillList takes the answer,
 * while BtnRestoreClick sets FRestoring and RestoreFinished clears it. While FRestoring holds a
 * date the dialog cannot be dismissed or a second restore started. Success closes the dialog; a
 * failure lists the backups afresh.
 */
#include "gui/dialogs/DlgRestoreBackup.h"

#include "core/backup/Backups.h"
#include "core/service/DataService.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/UserAction.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

const QString Title = QStringLiteral("Restore from backup");
// Where each backup's row keeps the files in use it holds no copy of.
constexpr int NotHeldRole = Qt::UserRole + 1;

// A missing count reads "none", which keeps it apart from a count of 0.
QString KillsText(const std::optional<qint64>& kills)
{
    return kills ? QString::number(*kills) : QStringLiteral("none");
}

// A missing count is taken as 0 here. With 120 then and 150 now the text is "-30", with 150 then
// and none now "+150", and with equal counts "0".
QString DifferenceText(const std::optional<qint64>& then, const std::optional<qint64>& now)
{
    const qint64 difference = then.value_or(0) - now.value_or(0);
    return difference > 0 ? QStringLiteral("+%1").arg(difference) : QString::number(difference);
}

// Shown in the computer's local time.
QString DateText(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TDlgRestoreBackup::TDlgRestoreBackup(TDataService& service, QWidget* parent)
    : QDialog(parent), FService(service)
{
    setObjectName(QStringLiteral("DlgRestoreBackup"));
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    LvBackups = new QTreeWidget(this);
    LvBackups->setObjectName(QStringLiteral("LvBackups"));
    LvBackups->setRootIsDecorated(false);
    LvBackups->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Kills in data file"),
                                QStringLiteral("Kills in journal"),
                                QStringLiteral("Difference to now")});
    LvBackups->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(LvBackups);
    LblBusy = new QLabel(this);
    LblBusy->setObjectName(QStringLiteral("LblBusy"));
    LblBusy->setTextFormat(Qt::PlainText);
    LblBusy->hide();
    layout->addWidget(LblBusy);
    auto* buttons = new QDialogButtonBox(this);
    BtnRestore = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::ActionRole);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnClose = buttons->addButton(QDialogButtonBox::Close);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    layout->addWidget(buttons);
    ConnectUserAction(BtnRestore, &QPushButton::clicked, this, [this] { BtnRestoreClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Filling and clearing the list also change the selection, so the button is checked against a
    // running restore as well as the current row.
    ConnectUserAction(LvBackups, &QTreeWidget::itemSelectionChanged, this, [this] {
        BtnRestore->setEnabled(FRestoring.isEmpty() && LvBackups->currentItem() != nullptr);
    });
    // Only the first answer after this window's own request fills the list; a listing that comes
    // unasked finds FListing false and is dropped.
    ConnectUserAction(&FService, &TDataService::BackupsListed, this,
                      [this](const std::vector<TBackupInfo>& backups, const TBackupInfo& now) {
                          if (std::exchange(FListing, false))
                              FillList(backups, now);
                      });
    ConnectUserAction(&FService, &TDataService::RestoreFinished, this,
                      [this](const TRestoreOutcome& outcome) { RestoreFinished(outcome); });
    resize(640, 360);
    ListBackups();
}

void TDlgRestoreBackup::ListBackups()
{
    LvBackups->clear();
    auto* placeholder = new QTreeWidgetItem(LvBackups, {QStringLiteral("Reading the backups...")});
    // Without flags the placeholder cannot be selected, so it is not mistaken for a backup.
    placeholder->setFlags(Qt::NoItemFlags);
    LvBackups->setEnabled(false);
    BtnRestore->setEnabled(false);
    // Set before the call, so that an answer arriving during it is still accepted.
    FListing = true;
    FService.ListBackups();
}

void TDlgRestoreBackup::FillList(const std::vector<TBackupInfo>& backups, const TBackupInfo& now)
{
    LvBackups->clear();
    for (const TBackupInfo& backup : backups) {
        auto* item = new QTreeWidgetItem(LvBackups);
        item->setText(0, DateText(backup.TimeMs));
        item->setText(1, KillsText(backup.DataKills));
        item->setText(2, KillsText(backup.JournalKills));
        item->setText(3, QStringLiteral("data file %1, journal %2")
                             .arg(DifferenceText(backup.DataKills, now.DataKills),
                                  DifferenceText(backup.JournalKills, now.JournalKills)));
        // The folder is what the restore is asked for; the shown texts serve only the reader.
        item->setData(0, Qt::UserRole, backup.Folder);
        item->setData(0, NotHeldRole, backup.NotHeld);
    }
    LvBackups->setEnabled(true);
    if (LvBackups->topLevelItemCount() > 0)
        LvBackups->setCurrentItem(LvBackups->topLevelItem(0));
    // With no backups there is no current item and Restore stays disabled.
    BtnRestore->setEnabled(LvBackups->currentItem() != nullptr);
}

void TDlgRestoreBackup::BtnRestoreClick()
{
    const QTreeWidgetItem* item = LvBackups->currentItem();
    if (!item || !FRestoring.isEmpty())
        return;
    const QString date = item->text(0);
    // The same list goes into the question and on to the service, so the user agrees to the very
    // files that are named for removal.
    const QStringList notHeld = item->data(0, NotHeldRole).toStringList();
    QString question = QStringLiteral("Replace the settings, the kill data and the kill journal "
                                      "by the backup of %1? The files in use are backed up first.")
                           .arg(date);
    if (!notHeld.isEmpty())
        question += QStringLiteral("\n\nThe backup holds no copy of these files in use, which the "
                                   "restore removes:\n%1")
                        .arg(notHeld.join(u'\n'));
    // No is the default button, so a hasty Enter replaces nothing. The row stays valid while the
    // question is open, as FListing is false by then and no listing can rebuild the list.
    if (ShowPlainMessage(this, QMessageBox::Question, Title, question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Doubles as the busy flag and as the date for the final report. It is set before the service
    // is called, so that RestoreFinished recognises the answer.
    FRestoring = date;
    LvBackups->setEnabled(false);
    BtnRestore->setEnabled(false);
    BtnClose->setEnabled(false);
    LblBusy->setText(QStringLiteral("Restoring the backup of %1...").arg(date));
    LblBusy->show();
    setCursor(Qt::BusyCursor);
    FService.Restore(item->data(0, Qt::UserRole).toString(), notHeld);
}

void TDlgRestoreBackup::RestoreFinished(const TRestoreOutcome& outcome)
{
    // An outcome that this window did not ask for is ignored.
    if (FRestoring.isEmpty())
        return;
    // Cleared before any message or accept, so the dialog can be dismissed again from here on.
    const QString date = std::exchange(FRestoring, QString());
    LblBusy->hide();
    unsetCursor();
    BtnClose->setEnabled(true);
    // An empty failure text means success.
    if (outcome.Failure.isEmpty()) {
        QString report = QStringLiteral("Restored from the backup of %1:\n%2")
                             .arg(date, outcome.Restored.join(u'\n'));
        if (!outcome.Removed.isEmpty())
            report += QStringLiteral("\nRemoved, as the backup holds no copy of them:\n%1")
                          .arg(outcome.Removed.join(u'\n'));
        ShowPlainMessage(this, QMessageBox::Information, Title, report);
        accept();
        return;
    }
    // The report names the backup, and the list shows the backups as they are now.
    ShowPlainMessage(
        this, QMessageBox::Critical, Title,
        QStringLiteral("The backup of %1 was not restored. %2").arg(date, outcome.Failure));
    // Also brings the list and the Restore button back to life, which BtnRestoreClick disabled,
    // once the answer arrives.
    ListBackups();
}

// QDialog sends Escape and the title bar's close button through here as well, so neither can
// dismiss the dialog during a restore.
void TDlgRestoreBackup::reject()
{
    if (FRestoring.isEmpty())
        QDialog::reject();
}
