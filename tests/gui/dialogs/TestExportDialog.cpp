/*
 * Drives the interactive export from its file dialog to the closing message, with real files in a
 * folder of the case's own. The export call returns after its windows have closed, so the answers
 * are set up beforehand: the one for the file dialog first, and from inside it the one for the
 * message. TExportFiles supplies the settings, the zones and the kill data, made in init and
 * removed in cleanup.
 */
#include "ExportFiles.h"
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/settings/Settings.h"
#include "gui/dialogs/ExportDialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// QObject has to stand first among the bases, as moc requires.
class TestExportDialog : public QObject, private TExportFiles
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void interactiveExport();
    void interactiveCancelWritesNothing();
};

void TestExportDialog::init()
{
    QVERIFY(MakeFiles());
}

void TestExportDialog::cleanup()
{
    ForgetModalAnswers();
    RemoveFiles();
}

void TestExportDialog::interactiveExport()
{
    // The file dialog is expected to open in the current folder.
    QDir::setCurrent(FDir->path());
    const QString target = Path("export.csv");
    QVERIFY(WriteFileBytes(target, "an earlier export\r\n"));
    FSettings->ExportPercentages = true;

    QString title;
    QString filter;
    QString folder;
    QString message;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filter = dialog->nameFilters().join('|');
        folder = dialog->directory().absolutePath();
        QCOMPARE(dialog->defaultSuffix(), QString("csv"));
        // Typed without extension: the default suffix is added; the earlier file is
        // replaced without a question.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The name belongs to the line edit inside Qt's own file dialog; a native dialog would
        // have no such child.
        QVERIFY(name);
        name->setText("export");
        WhenModal([&](QWidget* box) {
            auto* messageBox = qobject_cast<QMessageBox*>(box);
            QVERIFY(messageBox);
            message = messageBox->text();
            // The file is complete before the message shows.
            QCOMPARE(ReadFileBytes(target).count("\r\n"), 5);
            messageBox->accept();
        });
        // QFileDialog declares accept() as protected. Called through QDialog it is public, and
        // being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    ExportDataInteractive(nullptr, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));

    QCOMPARE(title, QString("Export data to file"));
    QCOMPARE(filter, QString("CSV File (*.csv)"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(FDir->path()).canonicalFilePath());
    // The count includes the header: 5 lines are the header and 4 zone rows.
    QCOMPARE(message, QString("Export complete, 5 lines exported."));
    // Percentages are switched on, so of 40 kills 75.00 stands for 30 Beast and 25.00 for 10
    // Undead.
    QVERIFY(ReadFileBytes(target).contains("Forest;Glade;3-4;40;75.00;25.00;\r\n"));

    // An empty catalogue: the header alone.
    QVERIFY(ReplaceZones(""));
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("export.csv");
        WhenModal([&](QWidget* box) {
            QVERIFY(qobject_cast<QMessageBox*>(box));
            message = qobject_cast<QMessageBox*>(box)->text();
            // The close box dismisses the message as well.
            box->close();
        });
        static_cast<QDialog*>(dialog)->accept();
    });
    ExportDataInteractive(nullptr, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    QCOMPARE(message, QString("Export complete, 1 lines exported."));
    // The whole file is compared, which shows that nothing of the longer export before it remains.
    QCOMPARE(ReadFileBytes(target),
             QByteArray("Zone;Sub Zone;Levels;Total kills;Beast;Undead;\r\n"));
}

void TestExportDialog::interactiveCancelWritesNothing()
{
    QDir::setCurrent(FDir->path());
    const QStringList before = FolderEntries(FDir->path());
    // Without this flag the case would also pass if no dialog had opened.
    bool asked = false;
    WhenModal([&](QWidget* modal) {
        asked = qobject_cast<QFileDialog*>(modal) != nullptr;
        modal->findChild<QLineEdit*>("fileNameEdit")->setText("never");
        qobject_cast<QDialog*>(modal)->reject();
    });
    ExportDataInteractive(nullptr, *FSettings, *FZones, *TCountsSnapshot::Read(*FData));
    QVERIFY(asked);
    QCOMPARE(FolderEntries(FDir->path()), before);
}

QTEST_MAIN(TestExportDialog)
#include "TestExportDialog.moc"
