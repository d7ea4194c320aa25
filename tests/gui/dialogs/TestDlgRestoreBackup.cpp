/*
 * Checks the restore dialog against a real data service that works on files in a temporary folder.
 * A case first writes a data file and its backup, then creates the service and the dialog, which
 * asks for the list of backups as soon as it is built. Message boxes are answered by handlers set
 * up before the click that opens them. Drain lets the service finish its work, while a held
 * service keeps the dialog in its waiting state. Backups and service read the time from FNow, so
 * the dates in the list can be foretold.
 */
#include "HeldService.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/files/FileLayout.h"
#include "core/service/DataService.h"
#include "gui/dialogs/DlgRestoreBackup.h"

#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Start of the tests' own clock, in milliseconds. Being fixed and in UTC, it keeps the backups'
// times independent of the day on which the tests run.
const qint64 Base = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
// Milliseconds before a wait gives up. A wait ends as soon as its condition holds, so the full
// minute is spent just when something fails.
constexpr int Limit = 60000;

// What a message box showed, copied while it was open, as the box itself may be gone when the case
// checks it.
struct TShown
{
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box, then notes the one after it (the report) and closes it.
void AnswerThenNote(QMessageBox::StandardButton answer, QList<TShown>& shown)
{
    // The answer is captured by value because this function returns before the box opens. The list
    // is captured by reference, so it has to outlive the click and the service's work that
    // follows.
    WhenModalOf<QMessageBox>([answer, &shown](QMessageBox* box) {
        shown.append({box->text(), box->icon()});
        // The handler for the report is set before the answer is clicked, as the click sets off
        // what leads to the report. After No there is no report, and a handler left waiting could
        // catch an unrelated box.
        if (answer == QMessageBox::Yes) {
            WhenModalOf<QMessageBox>([&shown](QMessageBox* report) {
                shown.append({report->text(), report->icon()});
                report->button(QMessageBox::Ok)->click();
            });
        }
        box->button(answer)->click();
    });
}

// Collects the cells of one row from left to right, so that a missing or an extra column fails the
// comparison as well. The row has to exist: topLevelItem gives null for an index out of range.
QStringList RowTexts(const QTreeWidget& list, int row)
{
    QStringList texts;
    for (int column = 0; column < list.columnCount(); ++column)
        texts.append(list.topLevelItem(row)->text(column));
    return texts;
}

} // namespace

class TestDlgRestoreBackup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsTheBackupsOnceTheServiceHasReadThem();
    void restore_data();
    void restore();
    void restoreUnderWayKeepsTheDialog();
    void failedRestoreLeavesTheDialogReadyForTheNext();
    void backupWithoutADataFileRemovesItAfterAsking_data();
    void backupWithoutADataFileRemovesItAfterAsking();

private:
    void AddJournalRows(int count);
    // A backup of the local data file holding text; the file then holds inUse. Empty when
    // the files could not be written.
    QString BackUp(const QByteArray& text, const QByteArray& inUse);
    TDataService& Service();
    QString Program() const { return FDir->filePath("QuillmoorLogger"); }
    QString Local() const { return FDir->filePath("QuillmoorLogger_DataLocal.ini"); }
    QString Journal() const { return TKillJournal::FileNameFor(Program()); }

    std::unique_ptr<QTemporaryDir> FDir;
    // The time that the backups and the service are told, through lambdas that read it at each
    // call. Cases move it on by hand.
    qint64 FNow = Base;
    std::unique_ptr<TDataService> FService;
};

void TestDlgRestoreBackup::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FNow = Base;
}

void TestDlgRestoreBackup::cleanup()
{
    // A case that ended early may leave an answer waiting, which would then meet the first box of
    // the next case.
    ForgetModalAnswers();
    FService.reset();
}

// Appends kills one millisecond apart, starting at FNow, and marks them as contained in the data
// file. A count of 0 opens and marks the journal without adding a row.
void TestDlgRestoreBackup::AddJournalRows(int count)
{
    TKillJournal journal(Program());
    QVERIFY(journal.OpenNote().isEmpty());
    QString note;
    for (int i = 0; i < count; ++i)
        QVERIFY(journal.Append({FNow + i, "42", "Glade", "Beast", false, i + 1}, note));
    // The data files the cases write hold these kills.
    QVERIFY(journal.MarkInDataFile());
}

QString TestDlgRestoreBackup::BackUp(const QByteArray& text, const QByteArray& inUse)
{
    TBackups backups(Program(), TFileLayout(), Journal(), [this] { return FNow; });
    if (!WriteFileBytes(Local(), text))
        return QString();
    const QString folder = backups.BackUp();
    // A second later, so that whatever is backed up from here on, such as the files in use before
    // a restore, has a later time than this backup.
    FNow += 1000;
    return WriteFileBytes(Local(), inUse) ? folder : QString();
}

// Call this once the files of the case are written. The reference holds until cleanup or another
// call, which would destroy a service that a dialog still uses.
TDataService& TestDlgRestoreBackup::Service()
{
    FService = std::make_unique<TDataService>(Program(), TFileLayout(), [this] { return FNow; });
    return *FService;
}

void TestDlgRestoreBackup::listsTheBackupsOnceTheServiceHasReadThem()
{
    {
        TBackups backups(Program(), TFileLayout(), Journal(), [this] { return FNow; });
        QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=3\n"));
        AddJournalRows(3);
        backups.BackUp();
        // One day in milliseconds, 24 * 60 * 60 * 1000. The first backup keeps the time Base, and
        // the second gets the new FNow.
        FNow += 86400000;
        QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=7\nGoo=1\n"));
        AddJournalRows(5);
        backups.BackUp();
        QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=10\nGoo=2\n"));
    }
    TDataService& service = Service();
    QSignalSpy listed(&service, &TDataService::BackupsListed);
    // Has to be in place before the dialog is built; otherwise the service could deliver the list
    // before the waiting state is checked.
    THeldService disk(service);

    // The window is there at once; the service has yet to read the backups.
    TDlgRestoreBackup dialog(service);
    QCOMPARE(dialog.LvBackups->topLevelItemCount(), 1);
    QCOMPARE(dialog.LvBackups->topLevelItem(0)->text(0), QString("Reading the backups..."));
    QVERIFY(!dialog.LvBackups->isEnabled());
    QVERIFY(!dialog.BtnRestore->isEnabled());
    QVERIFY(dialog.BtnClose->isEnabled());

    disk.Release();
    QVERIFY(listed.wait(Limit));
    QCOMPARE(dialog.LvBackups->topLevelItemCount(), 2);
    // The newest backup comes first. Its data file holds 7 + 1 = 8 kills and its journal 3 + 5 = 8
    // rows. In use are 10 + 2 = 12 kills and 8 rows, so going back means 8 - 12 = -4 and 8 - 8 =
    // 0.
    QCOMPARE(RowTexts(*dialog.LvBackups, 0),
             QStringList({QDateTime::fromMSecsSinceEpoch(FNow).toString("yyyy-MM-dd HH:mm:ss"), "8",
                          "8", "data file -4, journal 0"}));
    // The older backup holds 3 kills and 3 rows: 3 - 12 = -9 for the data file and 3 - 8 = -5 for
    // the journal.
    QCOMPARE(RowTexts(*dialog.LvBackups, 1),
             QStringList({QDateTime::fromMSecsSinceEpoch(Base).toString("yyyy-MM-dd HH:mm:ss"), "3",
                          "3", "data file -9, journal -5"}));
    QVERIFY(dialog.LvBackups->isEnabled());
    QVERIFY(dialog.BtnRestore->isEnabled());
}

void TestDlgRestoreBackup::restore_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("reportIcon");
    QTest::addColumn<bool>("restored");
    // In the icon column, NoIcon stands for no report at all, as after the answer No.
    QTest::newRow("yes") << int(QMessageBox::Yes) << false << int(QMessageBox::Information) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false << int(QMessageBox::NoIcon) << false;
    QTest::newRow("a damaged backup")
        << int(QMessageBox::Yes) << true << int(QMessageBox::Critical) << false;
}

void TestDlgRestoreBackup::restore()
{
    QFETCH(int, answer);
    QFETCH(bool, damaged);
    QFETCH(int, reportIcon);
    QFETCH(bool, restored);
    const QString folder = BackUp("[Glade]\nBeast=3\n", "[Glade]\nBeast=9\n");
    QVERIFY(!folder.isEmpty());
    // The altered copy still reads as kill data, but with Beast=4 it is no longer what was backed
    // up, and the restore has to refuse it.
    if (damaged)
        QVERIFY(WriteFileBytes(folder + "/QuillmoorLogger_DataLocal.ini", "[Glade]\nBeast=4\n"));
    TDataService& service = Service();
    TDlgRestoreBackup dialog(service);
    dialog.show();
    // The list has to be filled before row 0 can be read or the restore button pressed.
    service.Drain();
    const QString date = dialog.LvBackups->topLevelItem(0)->text(0);

    QList<TShown> shown;
    AnswerThenNote(QMessageBox::StandardButton(answer), shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    service.Drain();

    QCOMPARE(shown.size(), reportIcon == QMessageBox::NoIcon ? 1 : 2);
    QCOMPARE(shown[0].Icon, QMessageBox::Question);
    if (shown.size() > 1) {
        QCOMPARE(int(shown[1].Icon), reportIcon);
        if (restored)
            QVERIFY2(shown[1].Text.startsWith("Restored from the backup of " + date + ":\n") &&
                         shown[1].Text.contains(Local()),
                     qPrintable(shown[1].Text));
        else
            QVERIFY2(shown[1].Text.startsWith("The backup of " + date + " was not restored. "),
                     qPrintable(shown[1].Text));
    }
    QCOMPARE(ReadFileBytes(Local()),
             restored ? QByteArray("[Glade]\nBeast=3\n") : QByteArray("[Glade]\nBeast=9\n"));
    // The dialog closes after a restore that succeeded, and stays open after a No or a failure.
    QCOMPARE(dialog.isVisible(), !restored);
}

// Until the service is done the dialog waits for it: nothing to press, no way to close it.
void TestDlgRestoreBackup::restoreUnderWayKeepsTheDialog()
{
    QVERIFY(!BackUp("[Glade]\nBeast=3\n", "[Glade]\nBeast=9\n").isEmpty());
    TDataService& service = Service();
    TDlgRestoreBackup dialog(service);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    service.Drain();
    const QString date = dialog.LvBackups->topLevelItem(0)->text(0);
    QList<TShown> shown;
    // Held after the list has been read, so that the restore is what waits, not the listing.
    THeldService disk(service);
    AnswerThenNote(QMessageBox::Yes, shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);

    QCOMPARE(shown.size(), 1);
    QVERIFY(!dialog.BtnRestore->isEnabled());
    QVERIFY(!dialog.BtnClose->isEnabled());
    QVERIFY(!dialog.LvBackups->isEnabled());
    QVERIFY(dialog.LblBusy->isVisible());
    QCOMPARE(dialog.LblBusy->text(), "Restoring the backup of " + date + "...");
    // Escape and close() are the two usual ways out of a QDialog, and neither may end this one
    // while the service still works for it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());

    disk.Release();
    // The report comes by way of the event loop, which this check keeps running until the second
    // box has been noted.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, Limit);
    QCOMPARE(shown[1].Icon, QMessageBox::Information);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadFileBytes(Local()), QByteArray("[Glade]\nBeast=3\n"));
}

void TestDlgRestoreBackup::failedRestoreLeavesTheDialogReadyForTheNext()
{
    const QString folder = BackUp("[Glade]\nBeast=3\n", "[Glade]\nBeast=9\n");
    QVERIFY(!folder.isEmpty());
    const QString backedUp = folder + "/QuillmoorLogger_DataLocal.ini";
    QVERIFY(WriteFileBytes(backedUp, "[Glade]\nBeast=4\n"));
    TDataService& service = Service();
    TDlgRestoreBackup dialog(service);
    dialog.show();
    service.Drain();
    QList<TShown> shown;
    AnswerThenNote(QMessageBox::Yes, shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    service.Drain();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].Icon, QMessageBox::Critical);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.BtnClose->isEnabled());
    QVERIFY(dialog.LblBusy->isHidden());

    // The list is read again: the backup that failed stands there, and the next try may go.
    service.Drain();
    QVERIFY(dialog.LvBackups->isEnabled());
    QVERIFY(dialog.BtnRestore->isEnabled());
    // The row carries its backup's folder as user data. As the newest backup stands first, finding
    // this folder here also shows that the failed attempt left no newer backup above it.
    QCOMPARE(dialog.LvBackups->topLevelItem(0)->data(0, Qt::UserRole).toString(), folder);
    // The bytes that were backed up are put back, which makes the same backup restorable again.
    QVERIFY(WriteFileBytes(backedUp, "[Glade]\nBeast=3\n"));
    shown.clear();
    // The handlers of the first try are used up, so the second try needs its own.
    AnswerThenNote(QMessageBox::Yes, shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    service.Drain();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].Icon, QMessageBox::Information);
    QCOMPARE(ReadFileBytes(Local()), QByteArray("[Glade]\nBeast=3\n"));
    QVERIFY(!dialog.isVisible());
}

void TestDlgRestoreBackup::backupWithoutADataFileRemovesItAfterAsking_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

// A backup made before the first kill holds no data file: the question names the one in use
// that the restore removes, and the report lists it beside the files replaced.
void TestDlgRestoreBackup::backupWithoutADataFileRemovesItAfterAsking()
{
    QFETCH(int, answer);
    AddJournalRows(0);
    // No data file exists yet at this point, so the backup holds the journal and no kill data. The
    // file written below is therefore one that the backup knows nothing of.
    TBackups(Program(), TFileLayout(), Journal(), [this] { return FNow; }).BackUp();
    FNow += 1000;
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=5\n"));
    TDataService& service = Service();
    TDlgRestoreBackup dialog(service);
    dialog.show();
    service.Drain();
    const QString date = dialog.LvBackups->topLevelItem(0)->text(0);

    QList<TShown> shown;
    AnswerThenNote(QMessageBox::StandardButton(answer), shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    service.Drain();
    // Compared as a whole, so that a file missing from the list of removals, or one too many,
    // fails the case.
    QCOMPARE(shown[0].Text, "Replace the settings, the kill data and the kill journal by the "
                            "backup of " +
                                date +
                                "? The files in use are backed up first.\n\nThe backup holds no "
                                "copy of these files in use, which the restore removes:\n" +
                                Local());
    if (answer == QMessageBox::No) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(ReadFileBytes(Local()), QByteArray("[Glade]\nBeast=5\n"));
        return;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].Icon, QMessageBox::Information);
    // The journal stands among the files restored, the data file among those removed, and neither
    // appears in both lists.
    QCOMPARE(shown[1].Text, "Restored from the backup of " + date + ":\n" + Journal() +
                                "\nRemoved, as the backup holds no copy of them:\n" + Local());
    QVERIFY(!QFile::exists(Local()));
    QVERIFY(!dialog.isVisible());
}

// The Q_OBJECT class is declared in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TestDlgRestoreBackup)
#include "TestDlgRestoreBackup.moc"
