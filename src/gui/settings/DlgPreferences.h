#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDataService;
class TSettings;
struct TMergeOutcome;

// The one place where the user edits the settings. Modal; only OK changes the settings
// record, and OK saves it at once. Besides the settings it merges the local kill counts into
// the host data file.
class TDlgPreferences : public QDialog
{
    Q_OBJECT

public:
    // The settings and the service are not owned and must outlive the dialog; the controls
    // show the settings. The merge is the service's: it backs the files up first (a merge
    // whose backup fails is not started) and records the merge in the journal, so that the
    // counts of the kills it takes in are never applied to the local file again.
    TDlgPreferences(TSettings& config, TDataService& service, QWidget* parent);

    // Enable states, and OK only while every number it would store is in range and no merge
    // runs.
    void UpdateControlStates();
    // Copies every control into the settings record and writes the settings file.
    void BtnOKClick();
    // Asks twice, then has the service merge the local counts into the host data file, its
    // progress shown until the merge ends.
    void BtnMergeClick();
    // While a merge runs the dialog does not close: its end would find no one.
    void reject() override;

signals:
    // After a merge, also one that was refused or cancelled part-way: the counts changed.
    void Merged();

public:
    QTabWidget* TabPreferences = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Interface
    QLineEdit* EditReferrerID = nullptr;
    QCheckBox* ChkShowMenuBar = nullptr;
    QCheckBox* ChkShowDataBoxes = nullptr;
    QCheckBox* ChkShowBrowserNavBar = nullptr;
    QCheckBox* ChkHostLocalDataColumns = nullptr;
    QLabel* LblButtonStyle = nullptr;
    QComboBox* CbxButtonStyle = nullptr;
    QCheckBox* ChkLazyZoneview = nullptr;
    QCheckBox* ChkDynamicDataview = nullptr;
    QCheckBox* ChkDetectSoulStatus = nullptr;

    QCheckBox* ChkUseAnalyzerBlueNumberPercent = nullptr;
    QLineEdit* EditAnalyzerBlueNumberPercent = nullptr;
    QLabel* LblAnalyzerBlueNumberPercent = nullptr;
    QCheckBox* ChkUseAnalyzerGreenNumberPercent = nullptr;
    QLineEdit* EditAnalyzerGreenNumberPercent = nullptr;
    QLabel* LblAnalyzerGreenNumberPercent = nullptr;
    QLineEdit* EditMinimumKills = nullptr;
    QCheckBox* ChkColorBelowMinimumKills = nullptr;
    QCheckBox* ChkHideBeerRealm = nullptr;
    QCheckBox* ChkBestHuntingColumns = nullptr;
    QCheckBox* ChkOrderByCreature = nullptr;

    // Data handling
    QCheckBox* ChkIncludeHostData = nullptr;
    QPushButton* BtnMerge = nullptr;
    QRadioButton* RadioExportValues = nullptr;
    QRadioButton* RadioExportPercentages = nullptr;
    QCheckBox* ChkLogEventCreatures = nullptr;

    // Immortal
    QLineEdit* EditForcedCharacterID = nullptr;
    QCheckBox* ChkImmortalSoulStealer = nullptr;

    // Other
    QLineEdit* EditUsername = nullptr;
    QLineEdit* EditPassword = nullptr;
    // Shown while the settings say the password could not be put into protected storage.
    QLabel* LblPasswordNotKept = nullptr;
    QCheckBox* ChkLimitInvCubeCharges = nullptr;
    QLineEdit* EditCubeDelay = nullptr;
    QLineEdit* EditIdleLimit = nullptr;

    // What the user is told when the password cannot be put into protected storage.
    static QString PasswordNotKeptText();

private:
    void ShowSettings();
    void ApplyMnemonics();
    QWidget* BuildInterfaceTab();
    QWidget* BuildAnalyzerTab();
    QWidget* BuildDataHandlingTab();
    QWidget* BuildImmortalTab();
    QWidget* BuildOtherTab();
    void MergeProgress(int done, int total);
    void MergeFinished(const TMergeOutcome& outcome);

    TSettings* FSettings;
    TDataService& FService;
    bool FMerging = false;
    // Made with the first merge, kept for the next.
    QProgressDialog* FMergeProgress = nullptr;
};
