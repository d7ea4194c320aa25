#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/backup/Backups.h"
#include "core/counting/KillJournal.h"
#include "core/files/FileLayout.h"
#include "gui/dialogs/DlgRestoreBackup.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <stdexcept>

namespace {

const qint64 Base = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();

struct TShown
{
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box, then notes the one after it (the report) and closes it.
void AnswerThenNote(QMessageBox::StandardButton answer, QList<TShown>& shown)
{
    WhenModalOf<QMessageBox>([answer, &shown](QMessageBox* box) {
        shown.append({box->text(), box->icon()});
        if (answer == QMessageBox::Yes) {
            WhenModalOf<QMessageBox>([&shown](QMessageBox* report) {
                shown.append({report->text(), report->icon()});
                report->button(QMessageBox::Ok)->click();
            });
        }
        box->button(answer)->click();
    });
}

} // namespace

class TestDlgRestoreBackup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsBackupsWithKillsAndDifference();
    void restore_data();
    void restore();
    void restoreStoppedByAnyErrorIsReported_data();
    void restoreStoppedByAnyErrorIsReported();

private:
    void AddJournalRows(int count);
    QString Program() const { return FDir->filePath("QuillmoorLogger"); }
    QString Local() const { return FDir->filePath("QuillmoorLogger_DataLocal.ini"); }
    QString Journal() const { return TKillJournal::FileNameFor(Program()); }

    std::unique_ptr<QTemporaryDir> FDir;
    qint64 FNow = Base;
};

void TestDlgRestoreBackup::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FNow = Base;
}

void TestDlgRestoreBackup::cleanup()
{
    ForgetModalAnswers();
}

void TestDlgRestoreBackup::AddJournalRows(int count)
{
    TKillJournal journal(Program());
    QVERIFY(journal.OpenNote().isEmpty());
    QString note;
    for (int i = 0; i < count; ++i)
        QVERIFY(journal.Append({FNow + i, "42", "Glade", "Beast", false, i + 1}, note));
}

void TestDlgRestoreBackup::listsBackupsWithKillsAndDifference()
{
    TBackups backups(Program(), TFileLayout(), Journal(), [this] { return FNow; });
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=3\n"));
    AddJournalRows(3);
    backups.BackUp();
    FNow += 86400000;
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=7\nGoo=1\n"));
    AddJournalRows(5);
    backups.BackUp();
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=10\nGoo=2\n"));

    TDlgRestoreBackup dialog(nullptr, backups, [](const QString&) { return QStringList(); });
    QCOMPARE(dialog.LvBackups->topLevelItemCount(), 2);
    const QStringList expected[] = {
        {QDateTime::fromMSecsSinceEpoch(FNow).toString("yyyy-MM-dd HH:mm:ss"), "8", "8",
         "data file -4, journal 0"},
        {QDateTime::fromMSecsSinceEpoch(Base).toString("yyyy-MM-dd HH:mm:ss"), "3", "3",
         "data file -9, journal -5"},
    };
    for (int row = 0; row < 2; ++row) {
        QStringList texts;
        for (int column = 0; column < 4; ++column)
            texts.append(dialog.LvBackups->topLevelItem(row)->text(column));
        QCOMPARE(texts, expected[row]);
    }
    QVERIFY(dialog.BtnRestore->isEnabled());
}

void TestDlgRestoreBackup::restore_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("reportIcon");
    QTest::addColumn<bool>("restored");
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
    TBackups backups(Program(), TFileLayout(), Journal(), [this] { return FNow; });
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=3\n"));
    const QString folder = backups.BackUp();
    if (damaged)
        QVERIFY(WriteFileBytes(folder + "/QuillmoorLogger_DataLocal.ini", "[Glade]\nBeast=4\n"));
    FNow += 1000;
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=9\n"));

    TDlgRestoreBackup dialog(nullptr, backups,
                             [&](const QString& chosen) { return backups.Restore(chosen); });
    dialog.show();
    QList<TShown> shown;
    AnswerThenNote(QMessageBox::StandardButton(answer), shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);

    QCOMPARE(shown.size(), reportIcon == QMessageBox::NoIcon ? 1 : 2);
    QCOMPARE(shown[0].Icon, QMessageBox::Question);
    if (shown.size() > 1) {
        QCOMPARE(int(shown[1].Icon), reportIcon);
        QCOMPARE(shown[1].Text.contains(Local()), restored);
        QCOMPARE(shown[1].Text.contains("was not restored"), damaged);
    }
    QCOMPARE(ReadFileBytes(Local()),
             restored ? QByteArray("[Glade]\nBeast=3\n") : QByteArray("[Glade]\nBeast=9\n"));
    QCOMPARE(dialog.isVisible(), !restored);
}

void TestDlgRestoreBackup::restoreStoppedByAnyErrorIsReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("standard exception") << 0 << "Input/output error";
    QTest::newRow("anything else") << 1 << "An unknown error occurred.";
}

void TestDlgRestoreBackup::restoreStoppedByAnyErrorIsReported()
{
    QFETCH(int, kind);
    QFETCH(QString, problem);
    TBackups backups(Program(), TFileLayout(), Journal(), [this] { return FNow; });
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=3\n"));
    backups.BackUp();
    FNow += 1000;
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=9\n"));

    int attempts = 0;
    TDlgRestoreBackup dialog(nullptr, backups, [&](const QString& chosen) {
        if (++attempts == 1) {
            if (kind == 0)
                throw std::runtime_error(problem.toStdString());
            throw 42;
        }
        return backups.Restore(chosen);
    });
    dialog.show();
    const QString date = dialog.LvBackups->topLevelItem(0)->text(0);
    QList<TShown> shown;
    AnswerThenNote(QMessageBox::Yes, shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].Icon, QMessageBox::Critical);
    QCOMPARE(shown[1].Text, "The backup of " + date + " was not restored. " + problem);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.LvBackups->topLevelItemCount(), 1);
    QVERIFY(dialog.BtnRestore->isEnabled());
    QCOMPARE(ReadFileBytes(Local()), QByteArray("[Glade]\nBeast=9\n"));

    // The dialog goes on: the next try restores.
    shown.clear();
    AnswerThenNote(QMessageBox::Yes, shown);
    QTest::mouseClick(dialog.BtnRestore, Qt::LeftButton);
    QCOMPARE(attempts, 2);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].Icon, QMessageBox::Information);
    QCOMPARE(ReadFileBytes(Local()), QByteArray("[Glade]\nBeast=3\n"));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestDlgRestoreBackup)
#include "TestDlgRestoreBackup.moc"
