/*
 * Drives the preferences dialog the way a user would, with clicks and keys, and checks what then
 * stands in the settings object, in the settings file, in the password store and in the two
 * kill-count files. Each test works in its own temporary folder: settings are read first, the data
 * service is made on first use from the files written by then, and the dialog is built on both.
 * Message boxes are answered by handlers armed before the click that opens them. Merges run in the
 * service while the test goes on, so tests drain the service, or hold and release it, before they
 * look at files.
 */
#include "HeldService.h"
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/Error.h"
#include "core/counting/JournalReplay.h"
#include "core/counting/KillJournal.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "gui/settings/DlgPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Both questions are compared word for word with what the dialog shows, so a changed wording there
// has to be changed here too.
const QString FirstQuestion =
    "Merging your local data into the host file will delete your local findings. Doing this "
    "means your changes might be lost if the application is updated at a later time. Are you "
    "sure you wish to continue?";
const QString SecondQuestion = "This action can not be reverted. Really sure?";

// A caption as the user reads it: the mnemonic's marker gone, a shown ampersand kept as "&&".
QString Caption(const QString& text)
{
    // Only the first lone ampersand goes: "&Other" becomes "Other", while "Host && Local" passes
    // through with both characters kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        // The second character of a pair is skipped as well, or the next round would take it for a
        // marker of its own.
        if (i + 1 < text.size() && text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return QString(text).remove(i, 1);
    }
    return text;
}

// Answers the next message box and notes its text.
void AnswerMessageBox(QMessageBox::StandardButton answer, QStringList& texts,
                      std::function<void()> then = {})
{
    // The handler keeps a reference to texts, so the list must outlive the box. Arm it before the
    // action that opens the box.
    WhenModalOf<QMessageBox>([answer, &texts, then](QMessageBox* box) {
        texts.append(box->text());
        // The extra entry makes a wrong icon fail the callers' checks on the number or content of
        // the texts, without an assertion inside the handler.
        if (box->icon() != QMessageBox::Warning)
            texts.append("<not a warning>");
        // Runs while this box is still open. A following box may open as soon as the click below
        // closes this one, so its answer has to be armed before the click.
        if (then)
            then();
        box->button(answer)->click();
    });
}

} // namespace

// The fixture's state is rebuilt around each test function and each data row, so no test sees
// another's files, password or service. A slot ending in _data fills the table for the slot of the
// same name without the ending.
class TestDlgPreferences : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, once per data row.
    void init();
    // Qt Test calls this after each test function or row, also when a check in it has failed and
    // returned early.
    void cleanup();

    void showsTheSettings();
    void okEnabled_data();
    void okEnabled();
    void okStoresAndWrites();
    void cancelEscapeAndCloseBoxChangeNothing_data();
    void cancelEscapeAndCloseBoxChangeNothing();
    void merge_data();
    void merge();
    void mergeFailingPartWayLosesNoCount();
    void mergeIsBackedUpFirst_data();
    void mergeIsBackedUpFirst();
    void mergeIsJournaledAndShownAtOnce();
    void mergeShowsProgressAndCancelStopsAfterAnEntry();
    void mergeUnderWayKeepsTheDialog();
    void killDuringTheMergeWaitsForIt();
    void refusedSaveStillClosesWithOk();
    void refusedSaveFromTheButtonIsShown();
    void passwordNotKeptIsTold_data();
    void passwordNotKeptIsTold();
    void analyzerNumbersStandInColumns();
    void okNeverWaitsForTheKeyring_data();
    void okNeverWaitsForTheKeyring();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // Opens the settings file anew on each call, so it shows what has reached the disk and not
    // what the settings object holds. The default tells a key that is absent from one stored with
    // an empty value.
    QString Entry(const QString& section, const QString& key) const
    {
        return TIniFile(FSettings->FileName()).ReadString(section, key, "<missing>");
    }
    QString Host() const { return Path("QuillmoorLogger_Data.ini"); }
    QString Local() const { return Path("QuillmoorLogger_DataLocal.ini"); }
    // Made at its first use, on the files the test has written by then, with the seams set.
    TDataService& Service();
    std::unique_ptr<TDlgPreferences> NewDialog();
    // Asks for the merge through the button, answers both questions with OK, and returns
    // once the service has merged and the dialog has heard of it.
    void Merge(TDlgPreferences& dialog, QStringList& texts);

    // Holds the files of one test; removed with them when the pointer is reset.
    std::unique_ptr<QTemporaryDir> FDir;
    // Stands in for the protected password storage. Tests change its flags and read its counters
    // while the settings built on it are in use, so it has to outlive FSettings and is declared
    // before it.
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    // Hooks handed to the service when it is made. A test that needs one sets it before the first
    // call of Service() or NewDialog().
    TDataService::TSeams FSeams;
    // Empty until Service() is called, and again after a test resets it to play the end of the
    // program.
    std::unique_ptr<TDataService> FService;
};

void TestDlgPreferences::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Assigned, not remade, so that flags such as Reachable and counters such as Writes start
    // afresh for each test.
    FSecrets = TMemorySecretStore();
    FSettings = std::make_unique<TSettings>(Path("QuillmoorLogger"), FSecrets);
    // No settings file exists yet at this point, so this leaves the defaults that later tests
    // count on, such as a cube delay of 450 and an idle limit of 5.
    FSettings->ReadValues();
    // Drops hooks left by the test before, whose lambdas may refer to locals that are gone.
    FSeams = {};
}

void TestDlgPreferences::cleanup()
{
    // An answer armed by a test that stopped early must not be given to a box of the next test.
    ForgetModalAnswers();
    // The service goes first, while the files it works on still exist; the folder goes last.
    FService.reset();
    FSettings.reset();
    FDir.reset();
}

TDataService& TestDlgPreferences::Service()
{
    // After FService.reset() the next call makes a new service on the same files.
    if (!FService)
        FService = std::make_unique<TDataService>(
            Path("QuillmoorLogger"), TFileLayout(), [] { return qint64(1000); }, FSeams);
    return *FService;
}

std::unique_ptr<TDlgPreferences> TestDlgPreferences::NewDialog()
{
    // Service() is evaluated here, so building a dialog also makes the service if there is none
    // yet. Data files, journal entries and hooks must therefore be in place before this call.
    return std::make_unique<TDlgPreferences>(*FSettings, Service(), nullptr);
}

void TestDlgPreferences::Merge(TDlgPreferences& dialog, QStringList& texts)
{
    // The second answer is armed from within the first, since the second question opens only once
    // the first has been answered with OK.
    AnswerMessageBox(QMessageBox::Ok, texts, [&] { AnswerMessageBox(QMessageBox::Ok, texts); });
    QTest::mouseClick(dialog.BtnMerge, Qt::LeftButton);
    Service().Drain();
}

void TestDlgPreferences::showsTheSettings()
{
    // The file leaves out some keys on purpose, such as ShowDataBoxes, UseAnalyzeHighest and
    // AnalyzeMinimumKills, so the checks below cover both values read and defaults.
    QVERIFY(WriteFileBytes(FSettings->FileName(),
                           "[Customization]\nButtonStyle=1\n"
                           "ShowMenuBar=0\nUseAnalyzeHigh=0\n"
                           "AnalyzeHighPercent=33\nAnalyzeHighestPercent=44\n"
                           "ExportPercentages=1\nCubeDelay=777\n"
                           "[Login]\nUserName=player\n"));
    // init() has read the settings before this file was there, so they are read again.
    FSettings->ReadValues();
    // Set in memory only: the password is not part of the settings file.
    FSettings->Password = "secret";
    auto dialog = NewDialog();

    QCOMPARE(dialog->windowTitle(), QString("Preferences"));
    QCOMPARE(dialog->TabPreferences->count(), 5);
    const QStringList tabs = {"Interface", "Analyzer", "Data handling", "Immortal", "Other"};
    // Compared without mnemonics, so a moved shortcut letter does not break the test.
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(Caption(dialog->TabPreferences->tabText(i)), tabs.at(i));
    QCOMPARE(dialog->TabPreferences->currentIndex(), 0);

    // Settings that only the file sets are shown, disabled.
    QCOMPARE(dialog->CbxButtonStyle->count(), 3);
    QCOMPARE(dialog->CbxButtonStyle->currentText(), QString("Icon only"));
    QVERIFY(!dialog->CbxButtonStyle->isEnabled());
    // The label is greyed together with its box; it is looked up by object name.
    QVERIFY(!dialog->findChild<QLabel*>("LblButtonStyle")->isEnabled());
    QVERIFY(!dialog->ChkShowMenuBar->isChecked());
    QVERIFY(!dialog->ChkShowMenuBar->isEnabled());
    // Not in the file above, so the tick shown is the default.
    QVERIFY(dialog->ChkShowDataBoxes->isChecked());
    QVERIFY(!dialog->ChkShowDataBoxes->isEnabled());
    QCOMPARE(Caption(dialog->ChkHostLocalDataColumns->text()),
             QString("Show Host && Local data columns"));

    // The blue row is UseAnalyzeHigh, the green row UseAnalyzeHighest.
    QCOMPARE(Caption(dialog->ChkUseAnalyzerBlueNumberPercent->text()),
             QString("Blue background above:"));
    // UseAnalyzeHigh=0 unticks the row and greys its edit and unit label, yet the stored 33 stays
    // readable in it.
    QVERIFY(!dialog->ChkUseAnalyzerBlueNumberPercent->isChecked());
    QCOMPARE(dialog->EditAnalyzerBlueNumberPercent->text(), QString("33"));
    QVERIFY(!dialog->EditAnalyzerBlueNumberPercent->isEnabled());
    QVERIFY(!dialog->LblAnalyzerBlueNumberPercent->isEnabled());
    QCOMPARE(Caption(dialog->ChkUseAnalyzerGreenNumberPercent->text()),
             QString("Green background above:"));
    // UseAnalyzeHighest is missing from the file and is on by default, so this row is live and
    // shows the 44.
    QVERIFY(dialog->ChkUseAnalyzerGreenNumberPercent->isChecked());
    QCOMPARE(dialog->EditAnalyzerGreenNumberPercent->text(), QString("44"));
    QVERIFY(dialog->EditAnalyzerGreenNumberPercent->isEnabled());
    QCOMPARE(dialog->EditMinimumKills->text(), QString("25"));
    QCOMPARE(dialog->ChkHideBeerRealm->toolTip(),
             QString("The beer dragon realms were a special event only available during the "
                     "year of the dragon celebration"));

    QVERIFY(dialog->RadioExportPercentages->isChecked());
    QVERIFY(!dialog->RadioExportValues->isChecked());
    QCOMPARE(Caption(dialog->BtnMerge->text()), QString("Merge local to Host"));
    QCOMPARE(dialog->EditReferrerID->text(), DefaultReferrerID);
    QCOMPARE(dialog->EditUsername->text(), QString("player"));
    QCOMPARE(dialog->EditPassword->text(), QString("secret"));
    // The password is in the field but drawn masked.
    QCOMPARE(dialog->EditPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->EditCubeDelay->text(), QString("777"));
    QCOMPARE(dialog->ChkLimitInvCubeCharges->toolTip(),
             QString("If no items are selected, no more than the max number of cube charges wil "
                     "be selected initially"));
    QVERIFY(dialog->BtnOK->isEnabled());
    // As the default button, OK is what Enter presses from an edit; okEnabled relies on this.
    QVERIFY(dialog->BtnOK->isDefault());
}

void TestDlgPreferences::okEnabled_data()
{
    // The edit column holds an object name for findChild. The ticked column matters only to the
    // two percentage edits and is ignored in the other rows.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("enabled");

    // The cube delay is accepted from 200 to 5000, both ends included: 199 and 5001 switch OK off,
    // 200 and 5000 leave it on. Empty text and letters count as out of range.
    QTest::newRow("cube delay 199") << "EditCubeDelay"
                                    << "199" << true << false;
    QTest::newRow("cube delay 200") << "EditCubeDelay"
                                    << "200" << true << true;
    QTest::newRow("cube delay 5000") << "EditCubeDelay"
                                     << "5000" << true << true;
    QTest::newRow("cube delay 5001") << "EditCubeDelay"
                                     << "5001" << true << false;
    QTest::newRow("cube delay empty") << "EditCubeDelay"
                                      << "" << true << false;
    QTest::newRow("cube delay letters") << "EditCubeDelay"
                                        << "abc" << true << false;
    // The idle limit is accepted from 1 to 120, both ends included.
    QTest::newRow("idle limit 0") << "EditIdleLimit"
                                  << "0" << true << false;
    QTest::newRow("idle limit 1") << "EditIdleLimit"
                                  << "1" << true << true;
    QTest::newRow("idle limit 120") << "EditIdleLimit"
                                    << "120" << true << true;
    QTest::newRow("idle limit 121") << "EditIdleLimit"
                                    << "121" << true << false;
    // Zero is allowed here and negative numbers are not; 100000 passes as well.
    QTest::newRow("minimum kills 0") << "EditMinimumKills"
                                     << "0" << true << true;
    QTest::newRow("minimum kills -1") << "EditMinimumKills"
                                      << "-1" << true << false;
    QTest::newRow("minimum kills large") << "EditMinimumKills"
                                         << "100000" << true << true;
    QTest::newRow("minimum kills letters") << "EditMinimumKills"
                                           << "x" << true << false;
    // Text that is no number holds OK back only while the row's box is ticked, because an unticked
    // row's number is not used.
    QTest::newRow("blue letters, ticked") << "EditAnalyzerGreenNumberPercent"
                                          << "abc" << true << false;
    QTest::newRow("blue letters, not ticked") << "EditAnalyzerGreenNumberPercent"
                                              << "abc" << false << true;
    // A percentage above 100 is accepted; the rows below show that the lower bound is 0.
    QTest::newRow("blue above 100") << "EditAnalyzerGreenNumberPercent"
                                    << "150" << true << true;
    QTest::newRow("green -1, ticked") << "EditAnalyzerDarkGreenNumberPercent"
                                      << "-1" << true << false;
    QTest::newRow("green -1, not ticked") << "EditAnalyzerDarkGreenNumberPercent"
                                          << "-1" << false << true;
    QTest::newRow("green 0") << "EditAnalyzerDarkGreenNumberPercent"
                             << "0" << true << true;
}

void TestDlgPreferences::okEnabled()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(bool, ticked);
    QFETCH(bool, enabled);
    auto dialog = NewDialog();
    // With the defaults OK is on, so a disabled button further down comes from the text typed in
    // this row.
    QVERIFY(dialog->BtnOK->isEnabled());
    auto* line = dialog->findChild<QLineEdit*>(edit);
    // findChild gives null for an unknown name; this stops the row before the pointer is used.
    QVERIFY(line);
    if (edit == "EditAnalyzerGreenNumberPercent")
        dialog->ChkUseAnalyzerBlueNumberPercent->setChecked(ticked);
    if (edit == "EditAnalyzerDarkGreenNumberPercent")
        dialog->ChkUseAnalyzerGreenNumberPercent->setChecked(ticked);
    // Typed key by key into an emptied edit, as a user would. For the row with empty text no key
    // follows, and clearing alone has to switch OK off.
    line->clear();
    QTest::keyClicks(line, text);
    QCOMPARE(dialog->BtnOK->isEnabled(), enabled);

    // Enter presses OK only while it is enabled.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Sent to an edit that none of the rows changes, so Enter itself is tested and not the edit
    // under test.
    QTest::keyClick(dialog->EditReferrerID, Qt::Key_Return);
    // A dialog that was never accepted has the result Rejected, so this holds for the disabled
    // rows too.
    QCOMPARE(dialog->result() == QDialog::Accepted, enabled);
    // Nothing before this writes the settings file, so its existence shows that OK went through.
    QCOMPARE(QFile::exists(FSettings->FileName()), enabled);
}

void TestDlgPreferences::okStoresAndWrites()
{
    // A known value to look for afterwards: the "abc" typed into the switched-off row must neither
    // block OK nor replace this 25.
    FSettings->AnalyzeHighPercent = 25;
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    dialog->EditReferrerID->clear();
    dialog->ChkShowBrowserNavBar->setChecked(false);
    dialog->ChkHostLocalDataColumns->setChecked(true);
    dialog->ChkLazyZoneview->setChecked(true);
    // Blue switched off: what is typed into its edit is dropped.
    QTest::mouseClick(dialog->ChkUseAnalyzerBlueNumberPercent, Qt::LeftButton);
    QVERIFY(!dialog->EditAnalyzerBlueNumberPercent->isEnabled());
    dialog->EditAnalyzerBlueNumberPercent->setText("abc");
    // The green row stays on, so its 55 is stored, in contrast to the blue row's text.
    dialog->EditAnalyzerGreenNumberPercent->setText("55");
    dialog->EditMinimumKills->setText("0");
    dialog->ChkColorBelowMinimumKills->setChecked(false);
    dialog->ChkHideBeerRealm->setChecked(false);
    // Best columns off: the order box is disabled but keeps its tick.
    QTest::mouseClick(dialog->ChkBestHuntingColumns, Qt::LeftButton);
    QVERIFY(!dialog->ChkOrderByCreature->isEnabled());
    QVERIFY(dialog->ChkOrderByCreature->isChecked());
    dialog->ChkIncludeHostData->setChecked(false);
    dialog->RadioExportPercentages->setChecked(true);
    dialog->ChkLogEventCreatures->setChecked(true);
    dialog->EditForcedCharacterID->setText("c42");
    dialog->ChkImmortalSoulStealer->setChecked(true);
    dialog->EditUsername->setText("hero");
    QTest::keyClicks(dialog->EditPassword, "pa55");
    dialog->ChkLimitInvCubeCharges->setChecked(true);
    dialog->EditCubeDelay->setText("1200");
    // Checks the default before it is replaced, so the 12 found later can only come from the edit.
    QCOMPARE(dialog->EditIdleLimit->text(), QString("5"));
    dialog->EditIdleLimit->setText("12");
    QVERIFY(dialog->BtnOK->isEnabled());
    QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(FSettings->ReferrerID, QString());
    QVERIFY(!FSettings->ShowBrowserNavBar);
    QVERIFY(FSettings->HostLocalDataColumns);
    QVERIFY(FSettings->LazyZoneview);
    QVERIFY(!FSettings->UseAnalyzeHigh);
    // The row was switched off, so the number from before the dialog is kept.
    QCOMPARE(FSettings->AnalyzeHighPercent, 25);
    QVERIFY(FSettings->UseAnalyzeHighest);
    QCOMPARE(FSettings->AnalyzeHighestPercent, 55);
    QCOMPARE(FSettings->AnalyzeMinimumKills, 0);
    QVERIFY(!FSettings->ColorBelowMinimumKills);
    QVERIFY(!FSettings->HideBeerRealm);
    QVERIFY(!FSettings->BestHuntingColumns);
    // The box was disabled but still ticked, and its tick is stored: switching the best columns on
    // again brings the order back.
    QVERIFY(FSettings->OrderByCreature);
    QVERIFY(!FSettings->IncludeHostData);
    QVERIFY(FSettings->ExportPercentages);
    QVERIFY(FSettings->LogEventCreatures);
    QCOMPARE(FSettings->ForcedCharacterID, QString("c42"));
    QVERIFY(FSettings->ImmortalSoulStealer);
    QCOMPARE(FSettings->UserName, QString("hero"));
    QCOMPARE(FSettings->Password, QString("pa55"));
    QVERIFY(FSettings->LimitInvCubeCharges);
    QCOMPARE(FSettings->CubeDelay, 1200);
    QCOMPARE(FSettings->IdleLimitMinutes, 12);
    // Shown by the dialog but not editable there, so OK leaves it as it was.
    QCOMPARE(FSettings->ButtonStyle, 0);

    // Saved at once: the full set, the password in the protected storage.
    QCOMPARE(Entry("Customization", "ReferrerID"), QString());
    // From here on the values are read from disk, to show that OK itself saves and nobody has to
    // call WriteValues afterwards.
    QCOMPARE(Entry("Customization", "CubeDelay"), QString("1200"));
    QCOMPARE(Entry("Customization", "UseAnalyzeHigh"), QString("0"));
    QCOMPARE(Entry("Customization", "AnalyzeHighPercent"), QString("25"));
    QCOMPARE(Entry("Customization", "AnalyzeHighestPercent"), QString("55"));
    QCOMPARE(Entry("Customization", "OrderByCreature"), QString("1"));
    QCOMPARE(Entry("Customization", "BestHuntingColumns"), QString("0"));
    QCOMPARE(Entry("Globals", "LogEventCreatures"), QString("1"));
    QCOMPARE(Entry("Login", "UserName"), QString("hero"));
    // The password must not reach the settings file, not even as an empty key; "<missing>" proves
    // that the key is absent.
    QCOMPARE(Entry("Login", "Password"), QString("<missing>"));
    QCOMPARE(FSecrets.Secret, std::optional<QString>("pa55"));
    // This key and ButtonStyle are not among those the save writes here, so a file that lacked
    // them still lacks them.
    QCOMPARE(Entry("Customization", "FilterAnalyzerValue"), QString("<missing>"));
    QCOMPARE(Entry("Customization", "ButtonStyle"), QString("<missing>"));
}

void TestDlgPreferences::cancelEscapeAndCloseBoxChangeNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestDlgPreferences::cancelEscapeAndCloseBoxChangeNothing()
{
    QFETCH(QString, how);
    // No settings file exists at this point, and the checks at the end depend on that.
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Three valid edits, one for each kind of control and place a careless Cancel could leak into:
    // a number, a tick and the login.
    dialog->EditCubeDelay->setText("999");
    dialog->ChkHideBeerRealm->setChecked(false);
    dialog->EditUsername->setText("someone");
    if (how == "cancel")
        QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(dialog->EditUsername, Qt::Key_Escape);
    else
        dialog->close();
    // Rejected is also the result of a dialog still open, so the visibility check below is what
    // shows that it closed.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    // The default again: the 999 stayed in the edit.
    QCOMPARE(FSettings->CubeDelay, 450);
    QVERIFY(FSettings->HideBeerRealm);
    QCOMPARE(FSettings->UserName, QString());
    QVERIFY(!QFile::exists(FSettings->FileName()));
    // The password store was not asked to write either.
    QCOMPARE(FSecrets.Writes, 0);
}

void TestDlgPreferences::merge_data()
{
    // One answer per question, in order. A list of one entry means that the second question must
    // not be asked.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("merged");
    QTest::newRow("Cancel at the first question") << QList<int>{QMessageBox::Cancel} << false;
    QTest::newRow("Cancel at the second question")
        << QList<int>{QMessageBox::Ok, QMessageBox::Cancel} << false;
    QTest::newRow("OK twice") << QList<int>{QMessageBox::Ok, QMessageBox::Ok} << true;
}

void TestDlgPreferences::merge()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, merged);
    // Beast stands in both files and is added, 20 + 10 = 30. Goo is only in the local file and
    // comes over as 3.
    const QByteArray host = "[Glade]\nBeast=20\n";
    const QByteArray local = "[Glade]\nBeast=10\nGoo=3\n";
    QVERIFY(WriteFileBytes(Host(), host));
    QVERIFY(WriteFileBytes(Local(), local));
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->TabPreferences->setCurrentIndex(2);
    // An unsaved edit, used at the end to show that merging does not store the dialog's other
    // fields.
    dialog->EditCubeDelay->setText("999");
    QSignalSpy mergeAnswered(&Service(), &TDataService::MergeFinished);

    QStringList texts;
    // Arms an answer for the second question only if the row has one.
    const auto second = [&] {
        if (answers.size() > 1)
            AnswerMessageBox(QMessageBox::StandardButton(answers.at(1)), texts);
    };
    AnswerMessageBox(QMessageBox::StandardButton(answers.at(0)), texts, second);
    QTest::mouseClick(dialog->BtnMerge, Qt::LeftButton);
    // Waits for a merge if one was asked for; after a Cancel none was, and the spy stays empty.
    Service().Drain();
    QCOMPARE(mergeAnswered.size(), merged ? 1 : 0);

    QStringList expectedTexts = {FirstQuestion};
    if (answers.size() > 1)
        expectedTexts.append(SecondQuestion);
    // The exact list also proves that both boxes carry the warning icon, since a wrong one adds an
    // entry.
    QCOMPARE(texts, expectedTexts);
    // Nothing is reported and the dialog stays open.
    QVERIFY(dialog->isVisible());
    if (merged) {
        QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Beast", -1), 30);
        QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Goo", -1), 3);
        // The default of -1 tells a missing entry from a zero: merged entries stay in the local
        // file with the count 0.
        QCOMPARE(TIniFile(Local()).ReadInteger("Glade", "Beast", -1), 0);
        QCOMPARE(TIniFile(Local()).ReadInteger("Glade", "Goo", -1), 0);
    } else {
        // Byte for byte, so a rewrite with the same counts but another layout would fail as well.
        QCOMPARE(ReadFileBytes(Host()), host);
        QCOMPARE(ReadFileBytes(Local()), local);
    }

    // Cancel afterwards keeps the merge and changes no setting.
    QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
    QCOMPARE(FSettings->CubeDelay, 450);
    QVERIFY(!QFile::exists(FSettings->FileName()));
    if (merged)
        QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Beast", -1), 30);
}

void TestDlgPreferences::mergeFailingPartWayLosesNoCount()
{
    // The first entry merges; the host file may not grow by the second zone (as on a full
    // disk), so the merge stops there. The limit, set once the backup before the merge is
    // made, still lets the merge be recorded in the journal and its own record be made.
    const QByteArray padding = "; " + QByteArray(256 * 1024, '-') + "\n";
    QVERIFY(WriteFileBytes(Host(), padding + "[Glade]\nBeast=20\n"));
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=10\n[Caves]\nGoo=3\n"));
    // Outlives the dialog and the merge; emplace sets the limit, reset lifts it.
    std::optional<TFileSizeLimit> limit;
    FSeams.JobStarting = [&](TDataService::TJobKind kind) {
        // The padding is followed by 17 bytes, "[Glade]" and "Beast=20" with their line ends.
        // Beast=30 is just as long and fits into the allowed 27. The Caves section with Goo=3
        // needs at least 14 more, which makes 31, and is refused.
        if (kind == TDataService::TJobKind::Merge)
            limit.emplace(rlim_t(padding.size() + 27));
    };
    auto dialog = NewDialog();
    QSignalSpy merged(dialog.get(), &TDlgPreferences::Merged);
    QStringList texts;
    // Made before the merge, so the error box is noted and closed as soon as it appears. The two
    // questions are taken by the answers armed in Merge and are not in Shown.
    TMessageBoxCloser closer;
    Merge(*dialog, texts);
    // Lifted before the results are checked, so nothing after this runs under the limit.
    limit.reset();
    QCOMPARE(texts.size(), 2);
    // Reported as a refused write is, and the windows still show what was merged.
    QCOMPARE(closer.Shown.size(), 1);
    QCOMPARE(closer.Shown[0].Text, "Unable to write to " + Host());
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
    // Merged is sent after a partial merge too, since the host file has changed all the same.
    QCOMPARE(merged.size(), 1);
    const TIniFile host(Host());
    const TIniFile local(Local());
    // Every kill is counted once: in the host file or still in the local one.
    QCOMPARE(host.ReadInteger("Glade", "Beast", 0) + local.ReadInteger("Glade", "Beast", 0), 30);
    QCOMPARE(host.ReadInteger("Caves", "Goo", 0) + local.ReadInteger("Caves", "Goo", 0), 3);
    // Beast was written before the limit was hit; Goo, checked below, was not and keeps its 3 in
    // the local file.
    QCOMPARE(host.ReadInteger("Glade", "Beast", 0), 30);
    QCOMPARE(local.ReadInteger("Caves", "Goo", 0), 3);
}

void TestDlgPreferences::mergeIsBackedUpFirst_data()
{
    QTest::addColumn<bool>("backupWorks");
    QTest::newRow("backed up") << true;
    QTest::newRow("the backup refused") << false;
}

void TestDlgPreferences::mergeIsBackedUpFirst()
{
    QFETCH(bool, backupWorks);
    const QByteArray host = "[Glade]\nBeast=20\n";
    const QByteArray local = "[Glade]\nBeast=10\n";
    QVERIFY(WriteFileBytes(Host(), host));
    QVERIFY(WriteFileBytes(Local(), local));
    // No folder can be made where the backups go.
    const QString backups = Path("Backups");
    // A regular file under the folder's name makes creating the folder fail whatever rights the
    // test runs with.
    if (!backupWorks)
        QVERIFY(WriteFileBytes(backups, "not a folder"));
    auto dialog = NewDialog();
    QSignalSpy merged(dialog.get(), &TDlgPreferences::Merged);
    QStringList texts;
    // Three levels deep: two questions, then the box that tells of the refused backup. The third
    // answer is armed only where that box is expected.
    AnswerMessageBox(QMessageBox::Ok, texts, [&] {
        AnswerMessageBox(QMessageBox::Ok, texts, [&] {
            if (!backupWorks)
                AnswerMessageBox(QMessageBox::Ok, texts);
        });
    });
    QTest::mouseClick(dialog->BtnMerge, Qt::LeftButton);
    Service().Drain();

    // Two questions, and one more text for the refusal; a refusal without the warning icon would
    // make it four.
    QCOMPARE(texts.size(), backupWorks ? 2 : 3);
    QCOMPARE(merged.size(), backupWorks ? 1 : 0);
    if (backupWorks) {
        QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Beast", -1), 30);
        // Each backup has a folder of its own below Backups, and one merge makes just one.
        const QStringList made = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        // The copies hold the counts from before the merge, 20 and 10, which shows that the backup
        // was made first.
        QCOMPARE(ReadFileBytes(backups + "/" + made[0] + "/QuillmoorLogger_Data.ini"), host);
        QCOMPARE(ReadFileBytes(backups + "/" + made[0] + "/QuillmoorLogger_DataLocal.ini"), local);
    } else {
        QCOMPARE(texts.last(), "The merge was not started: the files could not be backed up "
                               "first. Unable to write to " +
                                   backups);
        // No backup, no merge: neither file has been touched.
        QCOMPARE(ReadFileBytes(Host()), host);
        QCOMPARE(ReadFileBytes(Local()), local);
    }
    // The dialog is usable again in both cases, also after a merge that never started.
    QVERIFY(dialog->BtnOK->isEnabled());
    QVERIFY(dialog->BtnCancel->isEnabled());
}

void TestDlgPreferences::mergeIsJournaledAndShownAtOnce()
{
    // Ten kills counted, the last one journaled with the count it brought its entry to.
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=10\n"));
    {
        // Kept in a block so that this journal is closed before the service, made with the dialog,
        // works with the same files.
        TKillJournal journal(Path("QuillmoorLogger"));
        QCOMPARE(journal.OpenNote(), QString());
        QString note;
        // The 10 is the count the entry had reached with this kill, matching the local file above.
        // It is not a number of kills to add.
        QVERIFY(journal.Append({1, "42", "Glade", "Beast", false, 10, true}, note));
    }
    auto dialog = NewDialog();
    QSignalSpy merged(dialog.get(), &TDlgPreferences::Merged);
    QStringList texts;
    Merge(*dialog, texts);
    QCOMPARE(merged.count(), 1);
    // There was no host file, so 0 + 10 = 10.
    QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Beast", -1), 10);
    // The next start puts none of the merged kills back into the local file.
    dialog.reset();
    // The service has to be gone before the journal and the counts are opened again, as at a real
    // restart.
    FService.reset();
    TKillJournal journal(Path("QuillmoorLogger"));
    TKillCounts data(Path("QuillmoorLogger"));
    // The journal still tells of a count of 10 while the local file now says 0. A replay that knew
    // nothing of the merge could put the 10 back, and the next merge would count those kills
    // twice.
    QCOMPARE(ReapplyJournalToData(journal, data).Reapplied, 0);
    QCOMPARE(TIniFile(Local()).ReadInteger("Glade", "Beast", -1), 0);
}

void TestDlgPreferences::mergeShowsProgressAndCancelStopsAfterAnEntry()
{
    // Enough entries that stopping after three is clearly a stop part way; each counts 2 kills.
    const int total = 300;
    const int doneAtCancel = 3;
    QByteArray local = "[Glade]\n";
    for (int creature = 0; creature < total; ++creature)
        local += "Creature" + QByteArray::number(creature) + "=2\n";
    QVERIFY(WriteFileBytes(Host(), "[Glade]\n"));
    QVERIFY(WriteFileBytes(Local(), local));
    // The merge waits at one of its steps until Cancel has been pressed.
    std::promise<void> atStep;
    std::promise<void> cancelled;
    // Shared so that the hook below can hold its own copy.
    std::shared_future<void> goOn = cancelled.get_future().share();
    bool letGo = false;
    // A failed check returns from the middle of the test. Without this guard the merge would then
    // wait for good and the service could not end. It is declared after the promises, so it runs
    // while they still exist, and it ends the service before they go.
    const auto release = qScopeGuard([&] {
        // A promise can be set only once, a second set_value throws. The flag makes either the
        // test or the guard do it, never both.
        if (!std::exchange(letGo, true))
            cancelled.set_value();
        FService.reset();
    });
    // Runs in the service. Only one step stops here, since setting atStep twice would throw as
    // well.
    FSeams.MergeStep = [&atStep, goOn](int done, int) {
        if (done != doneAtCancel)
            return;
        atStep.set_value();
        goOn.wait();
    };
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QSignalSpy merged(dialog.get(), &TDlgPreferences::Merged);

    QStringList texts;
    AnswerMessageBox(QMessageBox::Ok, texts, [&] { AnswerMessageBox(QMessageBox::Ok, texts); });
    QTest::mouseClick(dialog->BtnMerge, Qt::LeftButton);
    // Both questions were answered before mouseClick returned, so the progress window can be
    // looked for at once.
    QCOMPARE(texts.size(), 2);
    auto* progress = dialog->findChild<QProgressDialog*>("DlgMergeProgress");
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->windowModality(), Qt::WindowModal);
    QCOMPARE(progress->windowTitle(), QString("Merge local to Host"));
    // Waits with a limit, so that a merge which never starts fails the test and does not hang it.
    QCOMPARE(atStep.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // The merge's start is told with the entries in all.
    QTRY_COMPARE_WITH_TIMEOUT(progress->maximum(), total, 60000);
    // Only the end of the text is checked; the number of entries done that it begins with depends
    // on which notifications have arrived.
    QVERIFY2(progress->labelText().endsWith(" of 300 entries merged"),
             qPrintable(progress->labelText()));
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QString("Cancel"));
    // Cancel is pressed while the merge is held inside step 3, so the request is certain to be
    // there before a fourth entry can begin.
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Up until the merge has stopped the dialog cannot close.
    QVERIFY(!dialog->BtnOK->isEnabled());
    QVERIFY(!dialog->BtnCancel->isEnabled());
    // Set before the promise, so the guard at the end leaves the promise alone.
    letGo = true;
    cancelled.set_value();
    Service().Drain();
    QVERIFY(!progress->isVisible());
    // A cancelled merge still reports itself, as what was done until then has changed the files.
    QCOMPARE(merged.size(), 1);

    // The entries done when Cancel came are merged, every later one untouched.
    const TIniFile host(Host());
    const TIniFile localIni(Local());
    // Exactly the three merged entries; no later one was added, not even with a zero.
    QCOMPARE(host.ReadSection("Glade").size(), doneAtCancel);
    for (int creature = 0; creature < total; ++creature) {
        const QString name = "Creature" + QString::number(creature);
        // Hides the spy of the same name inside the loop. Creature0 to Creature2 are merged and
        // read 2 in the host file and 0 in the local one; from Creature3 on it is 0 and 2.
        const bool merged = creature < doneAtCancel;
        QCOMPARE(host.ReadInteger("Glade", name, 0), merged ? 2 : 0);
        QCOMPARE(localIni.ReadInteger("Glade", name, -1), merged ? 0 : 2);
    }
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->BtnOK->isEnabled());
}

// The merge's end must find the dialog: neither OK, Cancel nor Escape closes it meanwhile.
void TestDlgPreferences::mergeUnderWayKeepsTheDialog()
{
    QVERIFY(WriteFileBytes(Local(), "[Glade]\nBeast=10\n"));
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QSignalSpy merged(dialog.get(), &TDlgPreferences::Merged);
    QStringList texts;
    // Holds the service back until Release, so the merge cannot end while the buttons are checked.
    THeldService disk(Service());
    AnswerMessageBox(QMessageBox::Ok, texts, [&] { AnswerMessageBox(QMessageBox::Ok, texts); });
    QTest::mouseClick(dialog->BtnMerge, Qt::LeftButton);
    QVERIFY(!dialog->BtnOK->isEnabled());
    QVERIFY(!dialog->BtnCancel->isEnabled());
    QVERIFY(!dialog->BtnMerge->isEnabled());
    // The way Escape takes; close() below is the way of the close box. Both have to be turned down
    // while the merge is pending.
    dialog->reject();
    dialog->close();
    QVERIFY(dialog->isVisible());

    disk.Release();
    // Waits in the event loop, through which the dialog learns of the end; false after a minute
    // without the signal.
    QVERIFY(merged.wait(60000));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->BtnOK->isEnabled());
    QVERIFY(dialog->BtnCancel->isEnabled());
    QVERIFY(dialog->BtnMerge->isEnabled());
    // No host file was there before, so it now holds the local file's 10.
    QCOMPARE(TIniFile(Host()).ReadInteger("Glade", "Beast", -1), 10);
}

// A kill met while the merge runs is counted after it, into the emptied local file: between
// the merge's read and write of the local file it would be lost or merged twice.
void TestDlgPreferences::killDuringTheMergeWaitsForIt()
{
    const int total = 50;
    QByteArray local = "[Glade]\n";
    for (int creature = 0; creature < total; ++creature)
        local += "Creature" + QByteArray::number(creature) + "=2\n";
    QVERIFY(WriteFileBytes(Host(), "[Glade]\n"));
    QVERIFY(WriteFileBytes(Local(), local));
    // Taken after both files are written, as this call makes the service.
    TDataService& service = Service();
    auto dialog = NewDialog();
    QSignalSpy recorded(&service, &TDataService::KillRecorded);

    QStringList texts;
    // With the service held, merge and kill are both waiting when it is let go, so their order
    // does not depend on timing.
    THeldService disk(service);
    AnswerMessageBox(QMessageBox::Ok, texts, [&] { AnswerMessageBox(QMessageBox::Ok, texts); });
    QTest::mouseClick(dialog->BtnMerge, Qt::LeftButton);
    // Asked for after the merge and for an entry that the merge also moves, the case where a
    // mix-up would show.
    service.AddKill({1000, "42", "Glade", "Creature0", false});
    disk.Release();
    service.Drain();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(recorded.size(), 1);

    // Every entry merged, and the kill counted after the merge, in the local file.
    const TIniFile host(Host());
    const TIniFile localIni(Local());
    for (int creature = 0; creature < total; ++creature) {
        const QString name = "Creature" + QString::number(creature);
        QCOMPARE(host.ReadInteger("Glade", name, 0), 2);
        // Creature0 had 2 kills; the merge moves them and leaves 0, then the waiting kill makes it
        // 1. Counted before the merge, it would show as 3 in the host file and 0 here.
        QCOMPARE(localIni.ReadInteger("Glade", name, -1), creature == 0 ? 1 : 0);
    }
}

void TestDlgPreferences::refusedSaveStillClosesWithOk()
{
    // A regular file where the settings file's folder should be refuses the save for anyone.
    QVERIFY(WriteFileBytes(Path("folder"), "not a folder"));
    // Settings of its own, since those of the fixture point to a folder that can be written.
    TSettings config(Path("folder/QuillmoorLogger"), FSecrets);
    config.ReadValues();
    TDlgPreferences dialog(config, Service(), nullptr);
    dialog.EditCubeDelay->setText("3000");
    // Called directly and not through a click, so that the exception reaches this test; the next
    // test covers the click.
    try {
        dialog.BtnOKClick();
        QFAIL("the refused save reported success");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), "Unable to write to " + Path("folder/QuillmoorLogger.ini"));
    }
    // The dialog is accepted and the new value is in force for this run, although it could not be
    // saved.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(config.CubeDelay, 3000);
    QCOMPARE(ReadFileBytes(Path("folder")), QByteArray("not a folder"));
}

// Pressed by the user, the refusal ends at the button: shown, and the dialog closed with OK.
void TestDlgPreferences::refusedSaveFromTheButtonIsShown()
{
    QVERIFY(WriteFileBytes(Path("folder"), "not a folder"));
    TSettings config(Path("folder/QuillmoorLogger"), FSecrets);
    config.ReadValues();
    TDlgPreferences dialog(config, Service(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // In place before the click, as the error box would otherwise stay open and hold up the test.
    TMessageBoxCloser closer;
    QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
    // Polled, so the box may also appear after the click has returned.
    QTRY_COMPARE_WITH_TIMEOUT(closer.Shown.size(), 1, 10000);
    QCOMPARE(closer.Shown[0].Text, "Unable to write to " + Path("folder/QuillmoorLogger.ini"));
    QCOMPARE(closer.Shown[0].Icon, QMessageBox::Critical);
    // Plain text, so that characters in a path are shown as they are and not read as markup.
    QCOMPARE(closer.Shown[0].Format, Qt::PlainText);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestDlgPreferences::passwordNotKeptIsTold_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("told");
    // The note is due only if there is a password and the storage cannot take it; with nothing
    // typed there is nothing to lose.
    QTest::newRow("no protected storage") << false << "s3cret" << true;
    QTest::newRow("no storage, no password to keep") << false << "" << false;
    QTest::newRow("storage reached") << true << "s3cret" << false;
}

// Without protected storage the password lives only until the program ends; the dialog says
// so beside the password field, without a box in the way.
void TestDlgPreferences::passwordNotKeptIsTold()
{
    QFETCH(bool, reachable);
    QFETCH(QString, password);
    QFETCH(bool, told);
    FSecrets.Reachable = reachable;
    auto dialog = NewDialog();
    // The dialog is never shown in this test, so isVisible() would be false for every label;
    // isHidden() tells whether the label itself was hidden.
    QVERIFY(dialog->LblPasswordNotKept->isHidden());
    dialog->EditPassword->setText(password);
    dialog->BtnOKClick();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(FSettings->PasswordNotKept(), told);
    // Kept in memory for the running program, whether the storage took it or not.
    QCOMPARE(FSettings->Password, password);

    // The failed write is known only after OK, so the note is found in the next dialog that opens.
    auto again = NewDialog();
    QCOMPARE(!again->LblPasswordNotKept->isHidden(), told);
    QCOMPARE(again->LblPasswordNotKept->text(), TDlgPreferences::PasswordNotKeptText());
    QVERIFY(again->LblPasswordNotKept->text().contains("will not be kept"));

    // Once the storage takes it, the note goes.
    FSecrets.Reachable = true;
    // OK saves once more with the same password, and this time the storage is there to take it.
    again->BtnOKClick();
    QVERIFY(!FSettings->PasswordNotKept());
    QVERIFY(NewDialog()->LblPasswordNotKept->isHidden());
}

// Makes the main function that runs the slots. The moc output has to be included here because the
// Q_OBJECT class is declared in a .cpp file; slots may be defined below it, as the class already
// declares them.
QTEST_MAIN(TestDlgPreferences)
#include "TestDlgPreferences.moc"

void TestDlgPreferences::okNeverWaitsForTheKeyring_data()
{
    // The writes column is the number of times the storage is asked to write: once if the typed
    // password differs from the stored one, otherwise not at all.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("writes");

    // An empty stored value stands for a keyring that holds none.
    QTest::newRow("never typed") << ""
                                 << "" << 0;
    QTest::newRow("unchanged") << "s3cret"
                               << "s3cret" << 0;
    QTest::newRow("typed") << ""
                           << "n3w" << 1;
    QTest::newRow("changed") << "s3cret"
                             << "n3w" << 1;
    QTest::newRow("cleared") << "s3cret"
                             << "" << 1;
}

void TestDlgPreferences::okNeverWaitsForTheKeyring()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, writes);

    // Left unset for an empty value, so the store holds no password at all and not an empty one.
    if (!stored.isEmpty())
        FSecrets.Secret = stored;
    // Writes stay pending from here on, until AnswerWrite is called near the end.
    FSecrets.Answers = false;
    // The settings made by init() read the store before it held this password, so they are made
    // and read anew.
    FSettings = std::make_unique<TSettings>(Path("QuillmoorLogger"), FSecrets);
    FSettings->ReadValues();
    auto dialog = NewDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->EditPassword->setText(typed);
    dialog->EditCubeDelay->setText("777");
    // The keyring never answers: OK returns all the same, the settings saved.
    QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(Entry("Customization", "CubeDelay"), QString("777"));
    QCOMPARE(FSecrets.Writes, writes);
    // A write still waiting for its answer is not a failed one, so no note is due yet.
    QVERIFY(!FSettings->PasswordNotKept());
    // A pending write must not make the password fall back into the settings file. The empty case
    // is left out because every byte array contains the empty one.
    if (!typed.isEmpty())
        QVERIFY(!ReadFileBytes(FSettings->FileName()).contains(typed.toUtf8()));

    // A second save of the same password does not ask again while the first is pending.
    FSettings->WriteValues(false);
    // The count is the same as before the second save.
    QCOMPARE(FSecrets.Writes, writes);
    // Answers the pending write and tells whether there was one, which has to agree with the
    // writes expected.
    QCOMPARE(FSecrets.AnswerWrite(TSecretStore::TStatus::Ok), writes > 0);
    const std::optional<QString> none;
    // A written password ends up in the store: with "s3cret" changed to "n3w" it holds "n3w".
    // Without a write it keeps what it had, or still nothing.
    QCOMPARE(FSecrets.Secret,
             writes > 0 ? std::optional(typed) : (stored.isEmpty() ? none : std::optional(stored)));
}

void TestDlgPreferences::analyzerNumbersStandInColumns()
{
    auto dialog = NewDialog();
    // Positions mean something only after the layout has run, so the dialog is shown and its page
    // brought to the front first.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* tabs = dialog->findChild<QTabWidget*>();
    QVERIFY(tabs);
    tabs->setCurrentIndex(1);
    QWidget* tab = tabs->currentWidget();
    // Left edge in the page's own coordinates, so widgets with different parents can be compared.
    // mapTo needs the page to be an ancestor of the widget.
    const auto left = [tab](const QWidget* widget) { return widget->mapTo(tab, QPoint()).x(); };
    QCOMPARE(left(dialog->EditAnalyzerGreenNumberPercent),
             left(dialog->EditAnalyzerBlueNumberPercent));
    QCOMPARE(left(dialog->EditMinimumKills), left(dialog->EditAnalyzerBlueNumberPercent));
    QCOMPARE(left(dialog->LblAnalyzerGreenNumberPercent),
             left(dialog->LblAnalyzerBlueNumberPercent));
    // The unit label of the minimum kills row lines up with those of the percentage rows; it is
    // looked up by object name.
    QCOMPARE(left(tab->findChild<QLabel*>("LblMinimumKillsUnit")),
             left(dialog->LblAnalyzerBlueNumberPercent));
}
