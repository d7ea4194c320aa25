#include "gui/dialogs/DlgRestoreBackup.h"

#include "core/backup/Backups.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/UserAction.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Title = QStringLiteral("Restore from backup");

QString KillsText(const std::optional<qint64>& kills)
{
    return kills ? QString::number(*kills) : QStringLiteral("none");
}

QString DifferenceText(const std::optional<qint64>& then, const std::optional<qint64>& now)
{
    const qint64 difference = then.value_or(0) - now.value_or(0);
    return difference > 0 ? QStringLiteral("+%1").arg(difference) : QString::number(difference);
}

QString DateText(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TDlgRestoreBackup::TDlgRestoreBackup(QWidget* parent, const TBackups& backups, TRestore restore)
    : QDialog(parent), FBackups(backups), FRestore(std::move(restore))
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
    auto* buttons = new QDialogButtonBox(this);
    BtnRestore = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::ActionRole);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnClose = buttons->addButton(QDialogButtonBox::Close);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    layout->addWidget(buttons);
    ConnectUserAction(BtnRestore, &QPushButton::clicked, this, [this] { BtnRestoreClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectUserAction(LvBackups, &QTreeWidget::itemSelectionChanged, this,
                      [this] { BtnRestore->setEnabled(LvBackups->currentItem() != nullptr); });
    resize(640, 360);
    FillList();
}

void TDlgRestoreBackup::FillList()
{
    LvBackups->clear();
    const TBackupInfo now = FBackups.Current();
    for (const TBackupInfo& backup : FBackups.List()) {
        auto* item = new QTreeWidgetItem(LvBackups);
        item->setText(0, DateText(backup.TimeMs));
        item->setText(1, KillsText(backup.DataKills));
        item->setText(2, KillsText(backup.JournalKills));
        item->setText(3, QStringLiteral("data file %1, journal %2")
                             .arg(DifferenceText(backup.DataKills, now.DataKills),
                                  DifferenceText(backup.JournalKills, now.JournalKills)));
        item->setData(0, Qt::UserRole, backup.Folder);
    }
    if (LvBackups->topLevelItemCount() > 0)
        LvBackups->setCurrentItem(LvBackups->topLevelItem(0));
    BtnRestore->setEnabled(LvBackups->currentItem() != nullptr);
}

void TDlgRestoreBackup::BtnRestoreClick()
{
    const QTreeWidgetItem* item = LvBackups->currentItem();
    if (!item)
        return;
    const QString date = item->text(0);
    const QString folder = item->data(0, Qt::UserRole).toString();
    if (ShowPlainMessage(this, QMessageBox::Question, Title,
                         QStringLiteral("Replace the settings, the kill data and the kill journal "
                                        "by the backup of %1? The files in use are backed up "
                                        "first.")
                             .arg(date),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Whatever stopped the restore, the report names the backup, and the list shows the
    // backups as they are now.
    RunUserAction(
        [this, &date](const QString& problem) {
            ShowPlainMessage(
                this, QMessageBox::Critical, Title,
                QStringLiteral("The backup of %1 was not restored. %2").arg(date, problem));
            FillList();
        },
        [this, &date, &folder] {
            const QStringList restored = FRestore(folder);
            ShowPlainMessage(this, QMessageBox::Information, Title,
                             QStringLiteral("Restored from the backup of %1:\n%2")
                                 .arg(date, restored.join(u'\n')));
            accept();
        });
}
