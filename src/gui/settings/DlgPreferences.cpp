/*
 * Builds the tabbed preferences dialog, fills it from the settings record and writes it back when
 * OK is pressed. The constructor builds the tabs, connects their controls, and then loads the
 * values. Edits stay in the widgets until BtnOKClick copies them over, so Cancel leaves the record
 * as it was. UpdateControlStates decides from the current input whether OK can be pressed. The
 * merge of local data into the host file runs through the data service and reports back by
 * signals; the FMerging flag keeps the dialog open and OK disabled until the end is reported.
 */
#include "gui/settings/DlgPreferences.h"

#include "core/ProgramName.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "widgets/DesignScale.h"
#include "widgets/Mnemonic.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/ReadableColour.h"
#include "widgets/UserAction.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Returns the control it was given, so that creating, naming and storing a widget fit in one
// expression. The name matters beyond styling: ApplyMnemonics finds its widgets by it.
template <typename TControl> TControl* Named(TControl* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

// Word wrap lets the long explanations break over several lines; without it each would force the
// dialog to the width of its whole text.
QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// An edit's number as OK checks it: a text that is no decimal integer counts as -1.
int EditNumber(const QLineEdit* edit)
{
    // toInt gives 0 for a text it can't read, so the flag is needed to tell a typed 0 from an
    // empty field. "0" gives 0; "", "abc" and a number too large for an int give -1, which fails
    // each range check made in this dialog.
    bool isNumber = false;
    const int value = edit->text().toInt(&isNumber, 10);
    return isNumber ? value : -1;
}

// A row of widgets standing side by side, closed by a stretch.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    // The layout starts without a parent; the caller must add it to another layout or set it on a
    // widget, which then owns it and places the widgets.
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    // The stretch takes the spare width, so the widgets keep together at the left instead of
    // spreading over the row.
    row->addStretch();
    return row;
}

} // namespace

// The record and the service are kept by pointer and reference, not copied, so both must outlive
// the dialog. The order of the steps matters: tabs and buttons first, since the connections and
// UpdateControlStates use their widgets, then the stored values, and the sizes last, when all the
// texts are in place.
TDlgPreferences::TDlgPreferences(TSettings& config, TDataService& service, QWidget* parent)
    : QDialog(parent), FSettings(&config), FService(service)
{
    setObjectName(QStringLiteral("DlgPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));

    TabPreferences = Named(new QTabWidget(this), "TabPreferences");
    // The order of these calls is the order of the tab keys in ApplyMnemonics; a tab added or
    // moved here needs its letter moved there too.
    TabPreferences->addTab(BuildInterfaceTab(), QStringLiteral("Interface"));
    TabPreferences->addTab(BuildAnalyzerTab(), QStringLiteral("Analyzer"));
    TabPreferences->addTab(BuildDataHandlingTab(), QStringLiteral("Data handling"));
    TabPreferences->addTab(BuildImmortalTab(), QStringLiteral("Immortal"));
    TabPreferences->addTab(BuildOtherTab(), QStringLiteral("Other"));
    TabPreferences->setCurrentIndex(0);
    // Every tab stays in sight: the row of tabs counts in the window's minimum width.
    TabPreferences->setUsesScrollButtons(false);
    TabPreferences->setElideMode(Qt::ElideNone);

    BtnOK = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOK");
    BtnOK->setDefault(true);
    BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabPreferences, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(BtnCancel, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    ConnectUserAction(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    // This calls the overridden reject, which does nothing while a merge is running.
    connect(BtnCancel, &QPushButton::clicked, this, &TDlgPreferences::reject);
    ConnectUserAction(BtnMerge, &QPushButton::clicked, this, [this] { BtnMergeClick(); });
    // Both merge signals are connected once for the dialog's lifetime, not for each merge. The
    // handlers check FMerging, so reports that come while this dialog has no merge under way are
    // ignored.
    ConnectUserAction(&FService, &TDataService::MergeProgress, this,
                      [this](int done, int total) { MergeProgress(done, total); });
    ConnectUserAction(&FService, &TDataService::MergeFinished, this,
                      [this](const TMergeOutcome& outcome) { MergeFinished(outcome); });
    // Each change of text checks the input again, so OK turns on or off while the user types and
    // no error message is needed for a bad number.
    for (QLineEdit* edit : {EditReferrerID, EditAnalyzerBlueNumberPercent,
                            EditAnalyzerGreenNumberPercent, EditMinimumKills, EditForcedCharacterID,
                            EditUsername, EditPassword, EditCubeDelay, EditIdleLimit})
        ConnectUserAction(edit, &QLineEdit::textChanged, this, [this] { UpdateControlStates(); });
    for (QCheckBox* check : {ChkUseAnalyzerBlueNumberPercent, ChkUseAnalyzerGreenNumberPercent,
                             ChkColorBelowMinimumKills, ChkBestHuntingColumns})
        ConnectUserAction(check, &QCheckBox::toggled, this, [this] { UpdateControlStates(); });

    // Settings that only the file sets: shown, never edited here.
    ChkShowMenuBar->setEnabled(false);
    // A disabled control still holds the value ShowSettings gave it, so BtnOKClick writes these
    // settings back as they were loaded.
    ChkShowDataBoxes->setEnabled(false);
    LblButtonStyle->setEnabled(false);
    CbxButtonStyle->setEnabled(false);
    // Must come after BtnOK and the tabs exist: filling the fields already sets off
    // UpdateControlStates through the connections above.
    ShowSettings();
    ApplyMnemonics();

    const TDesignScale scale = TDesignScale::Of(*this);
    // The design width is only a lower bound. Where larger fonts make the row of tabs or the texts
    // wider than that, the layout's own minimum wins, so nothing is cut off.
    setMinimumWidth(std::max(scale.X(372), minimumSizeHint().width()));
    resize(scale.Size(415, 333).expandedTo(minimumSizeHint()));
}

// Gives each listed control its Alt key by rewriting its text. The list names widgets by object
// name, not by member name, and the two differ for the analyzer's thresholds. A letter may come
// back on another tab, as h does on three of them, because the controls of a hidden tab don't
// react to their keys.
void TDlgPreferences::ApplyMnemonics()
{
    // Unique on each tab, together with the tabs' own keys; OK and Cancel have Enter and
    // Escape.
    const QList<QPair<const char*, char16_t>> keys = {
        {"LblReferrerID", u'r'},
        {"ChkShowMenuBar", u'b'},
        {"ChkShowDataBoxes", u'x'},
        {"ChkShowBrowserNavBar", u'n'},
        {"ChkHostLocalDataColumns", u'h'},
        {"LblButtonStyle", u'o'},
        {"ChkLazyZoneview", u'l'},
        {"ChkDynamicDataview", u'y'},
        {"ChkDetectSoulStatus", u'w'},
        {"ChkUseAnalyzerGreenNumberPercent", u'b'},
        {"ChkUseAnalyzerDarkGreenNumberPercent", u'g'},
        {"LblMinimumKills", u'n'},
        {"ChkColorBelowMinimumKills", u'r'},
        {"ChkHideBeerRealm", u'h'},
        {"ChkBestHuntingColumns", u'c'},
        {"ChkOrderByCreature", u'o'},
        {"ChkIncludeHostData", u'h'},
        {"BtnMerge", u'l'},
        {"RadioExportValues", u'v'},
        {"RadioExportPercentages", u'p'},
        {"ChkLogEventCreatures", u'e'},
        {"LblForcedCharacterID", u'f'},
        {"ChkImmortalSoulStealer", u's'},
        {"LblUsername", u'u'},
        {"LblPassword", u'p'},
        {"ChkLimitInvCubeCharges", u'c'},
        {"LblCubeDelay", u'e'},
        {"LblIdleLimit", u'l'},
    };
    for (const auto& [name, key] : keys) {
        // A name that matches no widget gives null, both casts then give null as well, and the
        // entry is skipped without a message. Renaming a widget therefore silently loses its key.
        QWidget* control = findChild<QWidget*>(QLatin1String(name));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(WithMnemonic(button->text(), key));
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(WithMnemonic(label->text(), key));
    }
    // One letter for each tab in the order they were added. Immortal takes m because Interface
    // already has i. The loop stops at the shorter of the two, so a sixth tab would simply stay
    // without a key.
    const char16_t tabKeys[] = {u'i', u'a', u'd', u'm', u't'};
    for (int i = 0; i < TabPreferences->count() && i < int(std::size(tabKeys)); ++i)
        TabPreferences->setTabText(i, WithMnemonic(TabPreferences->tabText(i), tabKeys[i]));
}

// The tab is made without a parent, as addTab takes it over. The controls are its children, and
// adding the rows to its layout sets their place.
QWidget* TDlgPreferences::BuildInterfaceTab()
{
    auto* tab = new QWidget;
    EditReferrerID = Named(new QLineEdit(tab), "EditReferrerID");
    auto* lblReferrerID = Named(new QLabel(QStringLiteral("Referral ID"), tab), "LblReferrerID");
    // A label's key moves the focus to its buddy, so without this line the letter set on the label
    // in ApplyMnemonics would do nothing.
    lblReferrerID->setBuddy(EditReferrerID);
    ChkShowMenuBar = Named(new QCheckBox(QStringLiteral("Show menu bar"), tab), "ChkShowMenuBar");
    ChkShowDataBoxes =
        Named(new QCheckBox(QStringLiteral("Show data boxes"), tab), "ChkShowDataBoxes");
    ChkShowBrowserNavBar = Named(new QCheckBox(QStringLiteral("Show browser navigation bar"), tab),
                                 "ChkShowBrowserNavBar");
    // The doubled ampersand shows as a single one; one alone would be taken as the mark of a
    // shortcut key.
    ChkHostLocalDataColumns =
        Named(new QCheckBox(QStringLiteral("Show Host && Local data columns"), tab),
              "ChkHostLocalDataColumns");
    // Left empty here; ShowSettings adds the entries before it selects one.
    CbxButtonStyle = Named(new QComboBox(tab), "CbxButtonStyle");
    LblButtonStyle = Named(new QLabel(QStringLiteral("Show buttons as"), tab), "LblButtonStyle");
    LblButtonStyle->setBuddy(CbxButtonStyle);
    ChkLazyZoneview =
        Named(new QCheckBox(QStringLiteral("Lazy zone view"), tab), "ChkLazyZoneview");
    ChkLazyZoneview->setToolTip(
        QStringLiteral("Ensures the zone view is never cleared automatically."));
    ChkDynamicDataview =
        Named(new QCheckBox(QStringLiteral("Dynamic data view - best hunting columns"), tab),
              "ChkDynamicDataview");
    ChkDetectSoulStatus = Named(new QCheckBox(QStringLiteral("Warn on bursting stolen souls"), tab),
                                "ChkDetectSoulStatus");

    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(Row({lblReferrerID, EditReferrerID}));
    layout->addLayout(Row({ChkShowMenuBar, ChkShowDataBoxes}));
    layout->addWidget(ChkShowBrowserNavBar);
    layout->addWidget(ChkHostLocalDataColumns);
    layout->addLayout(Row({LblButtonStyle, CbxButtonStyle}));
    layout->addWidget(ChkLazyZoneview);
    layout->addWidget(ChkDynamicDataview);
    layout->addWidget(ChkDetectSoulStatus);
    layout->addStretch();
    return tab;
}

QWidget* TDlgPreferences::BuildAnalyzerTab()
{
    auto* tab = new QWidget;
    // The object names on this tab don't follow the member names: the blue threshold carries the
    // Green names and the green one the DarkGreen names. ApplyMnemonics looks for the object
    // names, so its entry for ChkUseAnalyzerGreenNumberPercent with b belongs to this blue box.
    ChkUseAnalyzerBlueNumberPercent =
        Named(new QCheckBox(QStringLiteral("Blue background above:"), tab),
              "ChkUseAnalyzerGreenNumberPercent");
    EditAnalyzerBlueNumberPercent = Named(new QLineEdit(tab), "EditAnalyzerGreenNumberPercent");
    LblAnalyzerBlueNumberPercent =
        Named(new QLabel(QStringLiteral("%"), tab), "LblAnalyzerGreenNumberPercent");
    // Found by ApplyMnemonics under DarkGreen, where it gets g for the word Green in its text.
    ChkUseAnalyzerGreenNumberPercent =
        Named(new QCheckBox(QStringLiteral("Green background above:"), tab),
              "ChkUseAnalyzerDarkGreenNumberPercent");
    EditAnalyzerGreenNumberPercent =
        Named(new QLineEdit(tab), "EditAnalyzerDarkGreenNumberPercent");
    LblAnalyzerGreenNumberPercent =
        Named(new QLabel(QStringLiteral("%"), tab), "LblAnalyzerDarkGreenNumberPercent");
    EditMinimumKills = Named(new QLineEdit(tab), "EditMinimumKills");
    auto* lblMinimumKills =
        Named(new QLabel(QStringLiteral("Minimum total to include zone average"), tab),
              "LblMinimumKills");
    lblMinimumKills->setBuddy(EditMinimumKills);
    // The percentage fields stand behind their check boxes, which name them.
    EditAnalyzerBlueNumberPercent->setAccessibleName(
        QStringLiteral("Blue background above, percent"));
    EditAnalyzerGreenNumberPercent->setAccessibleName(
        QStringLiteral("Green background above, percent"));
    auto* lblKills = Named(new QLabel(QStringLiteral("kills"), tab), "LblMinimumKillsUnit");
    ChkColorBelowMinimumKills =
        Named(new QCheckBox(QStringLiteral("Red background below minimum kills"), tab),
              "ChkColorBelowMinimumKills");
    ChkHideBeerRealm =
        Named(new QCheckBox(QStringLiteral("Hide beer dragon realms"), tab), "ChkHideBeerRealm");
    ChkHideBeerRealm->setToolTip(
        QStringLiteral("The beer dragon realms were a special event only available during the "
                       "year of the dragon celebration"));
    ChkBestHuntingColumns =
        Named(new QCheckBox(QStringLiteral("Show only best hunting columns"), tab),
              "ChkBestHuntingColumns");
    ChkOrderByCreature =
        Named(new QCheckBox(QStringLiteral("Order by creature type"), tab), "ChkOrderByCreature");
    for (QLineEdit* edit :
         {EditAnalyzerBlueNumberPercent, EditAnalyzerGreenNumberPercent, EditMinimumKills})
        edit->setMaximumWidth(TDesignScale::Of(*tab).X(60));

    // The three numbers and their units stand in columns of their own.
    auto* numbers = new QGridLayout;
    // Each line is one grid row of caption, field and unit. The third row has a plain label in
    // place of a check box, since the minimum is in force at all times and its number is always
    // checked.
    QWidget* const rows[][3] = {{ChkUseAnalyzerBlueNumberPercent, EditAnalyzerBlueNumberPercent,
                                 LblAnalyzerBlueNumberPercent},
                                {ChkUseAnalyzerGreenNumberPercent, EditAnalyzerGreenNumberPercent,
                                 LblAnalyzerGreenNumberPercent},
                                {lblMinimumKills, EditMinimumKills, lblKills}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            numbers->addWidget(rows[row][column], row, column);
    // The empty fourth column takes the spare width, so the fields and units stay close to their
    // captions when the dialog is widened.
    numbers->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(numbers);
    layout->addWidget(ChkColorBelowMinimumKills);
    layout->addWidget(ChkHideBeerRealm);
    layout->addWidget(ChkBestHuntingColumns);
    // Set in from the left because it depends on the box above it: UpdateControlStates enables it
    // only while best hunting columns is checked.
    auto* indented = Row({ChkOrderByCreature});
    indented->setContentsMargins(TDesignScale::Of(*tab).X(20), 0, 0, 0);
    layout->addLayout(indented);
    layout->addStretch();
    return tab;
}

QWidget* TDlgPreferences::BuildDataHandlingTab()
{
    auto* tab = new QWidget;
    auto* lblSource = WrappedLabel(
        QStringLiteral("This controls where the application receives it's data from. By default "
                       "the resulting total of both the developer and your local storage are "
                       "used. But, if you prefer to only use the data YOU discovered then you can "
                       "disable this option."),
        tab);
    ChkIncludeHostData = Named(new QCheckBox(QStringLiteral("Include host data in totals"), tab),
                               "ChkIncludeHostData");
    BtnMerge = Named(new QPushButton(QStringLiteral("Merge local to Host"), tab), "BtnMerge");
    // Push buttons in a dialog react to Enter when they have the focus unless this is turned off.
    // With it off, Enter goes to OK, and a merge needs a click, Space or its own key.
    BtnMerge->setAutoDefault(false);
    // Their own parent makes the two options one exclusive group.
    auto* exportOptions = new QWidget(tab);
    auto* lblExport =
        Named(new QLabel(QStringLiteral("CSV Export:"), exportOptions), "LblCsvExport");
    RadioExportValues =
        Named(new QRadioButton(QStringLiteral("Values"), exportOptions), "RadioExportValues");
    RadioExportPercentages = Named(new QRadioButton(QStringLiteral("Percentages"), exportOptions),
                                   "RadioExportPercentages");
    auto* optionsRow = Row({lblExport, RadioExportValues, RadioExportPercentages});
    // A layout set on a widget gets the style's margins by default; without this the options would
    // stand further in than the other rows of the tab.
    optionsRow->setContentsMargins(0, 0, 0, 0);
    exportOptions->setLayout(optionsRow);
    auto* lblEvents = WrappedLabel(
        QStringLiteral("Events such as festivus can cause creatures to spawn in areas they "
                       "normally do not. It is recommended to disable logging for these "
                       "creatures."),
        tab);
    ChkLogEventCreatures = Named(new QCheckBox(QStringLiteral("Log event related monsters"), tab),
                                 "ChkLogEventCreatures");

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(lblSource);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(ChkIncludeHostData);
    hostRow->addStretch();
    hostRow->addWidget(BtnMerge);
    layout->addLayout(hostRow);
    layout->addWidget(exportOptions);
    layout->addWidget(lblEvents);
    layout->addWidget(ChkLogEventCreatures);
    layout->addStretch();
    return tab;
}

// The character ID is taken as plain text and stored as typed; it plays no part in whether OK is
// enabled, so it may stay empty.
QWidget* TDlgPreferences::BuildImmortalTab()
{
    auto* tab = new QWidget;
    auto* lblImmortal = WrappedLabel(
        QStringLiteral("Enabling immortal powers will add extra checks. In use the power "
                       "shortcuts, QMX will need to know the character ID. If you visit the "
                       "immortal powers page once, it will detect and remember it for later use."),
        tab);
    EditForcedCharacterID = Named(new QLineEdit(tab), "EditForcedCharacterID");
    auto* lblForced =
        Named(new QLabel(QStringLiteral("Force character ID"), tab), "LblForcedCharacterID");
    lblForced->setBuddy(EditForcedCharacterID);
    ChkImmortalSoulStealer = Named(new QCheckBox(QStringLiteral("Show Soul Stealer buttons"), tab),
                                   "ChkImmortalSoulStealer");
    auto* lblNotYet = Named(new QLabel(QStringLiteral("Not yet implemented"), tab),
                            "LblSoulStealerNotYetImplemented");

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(lblImmortal);
    layout->addLayout(Row({lblForced, EditForcedCharacterID}));
    layout->addLayout(Row({ChkImmortalSoulStealer, lblNotYet}));
    layout->addStretch();
    return tab;
}

QWidget* TDlgPreferences::BuildOtherTab()
{
    auto* tab = new QWidget;
    auto* preLogin = Named(new QGroupBox(QStringLiteral("Pre-Login"), tab), "GrpPreLogin");
    auto* lblPreLogin = WrappedLabel(
        QStringLiteral("When the game's start page opens, the user name and password entered "
                       "here are filled into its login form."),
        preLogin);
    EditUsername = Named(new QLineEdit(preLogin), "EditUsername");
    auto* lblUsername = Named(new QLabel(QStringLiteral("Username"), preLogin), "LblUsername");
    lblUsername->setBuddy(EditUsername);
    EditPassword = Named(new QLineEdit(preLogin), "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* lblPassword = Named(new QLabel(QStringLiteral("Password"), preLogin), "LblPassword");
    lblPassword->setBuddy(EditPassword);
    auto* preLoginLayout = new QGridLayout(preLogin);
    preLoginLayout->addWidget(lblPreLogin, 0, 0, 1, 2);
    preLoginLayout->addWidget(lblUsername, 1, 0);
    preLoginLayout->addWidget(EditUsername, 1, 1);
    preLoginLayout->addWidget(lblPassword, 2, 0);
    preLoginLayout->addWidget(EditPassword, 2, 1);
    // Sits in the grid right under the password field. It starts hidden, and ShowSettings shows it
    // when the settings report that the password is not kept.
    LblPasswordNotKept = Named(new QLabel(PasswordNotKeptText(), preLogin), "LblPasswordNotKept");
    LblPasswordNotKept->setWordWrap(true);
    TReadableColour::ShowAsWarning(*LblPasswordNotKept);
    LblPasswordNotKept->setVisible(false);
    preLoginLayout->addWidget(LblPasswordNotKept, 3, 1);

    auto* inventory =
        Named(new QGroupBox(QStringLiteral("Inventory Dialog"), tab), "GrpInventoryDialog");
    ChkLimitInvCubeCharges =
        Named(new QCheckBox(QStringLiteral("Limit auto-select to max cube charges"), inventory),
              "ChkLimitInvCubeCharges");
    ChkLimitInvCubeCharges->setToolTip(
        QStringLiteral("If no items are selected, no more than the max number of cube charges "
                       "wil be selected initially"));
    EditCubeDelay = Named(new QLineEdit(inventory), "EditCubeDelay");
    EditCubeDelay->setMaximumWidth(TDesignScale::Of(*inventory).X(60));
    auto* lblCubeDelay =
        Named(new QLabel(QStringLiteral("Cube refresh delay (ms)"), inventory), "LblCubeDelay");
    lblCubeDelay->setBuddy(EditCubeDelay);
    // Only a text for the user. The limits that count are the numbers in UpdateControlStates, so a
    // changed range has to be changed in both places.
    auto* lblRange = Named(new QLabel(QStringLiteral("200-5000"), inventory), "LblCubeDelayRange");
    auto* inventoryLayout = new QVBoxLayout(inventory);
    inventoryLayout->addWidget(ChkLimitInvCubeCharges);
    inventoryLayout->addLayout(Row({lblCubeDelay, EditCubeDelay, lblRange}));

    auto* session = Named(new QGroupBox(QStringLiteral("Session Window"), tab), "GrpSession");
    EditIdleLimit = Named(new QLineEdit(session), "EditIdleLimit");
    EditIdleLimit->setMaximumWidth(TDesignScale::Of(*session).X(60));
    EditIdleLimit->setToolTip(
        QStringLiteral("A pause between two kills longer than this is not hunting time"));
    auto* lblIdleLimit =
        Named(new QLabel(QStringLiteral("Idle limit (minutes)"), session), "LblIdleLimit");
    lblIdleLimit->setBuddy(EditIdleLimit);
    // As with the cube delay, the limits themselves stand in UpdateControlStates and must agree
    // with this text.
    auto* lblIdleRange = Named(new QLabel(QStringLiteral("1-120"), session), "LblIdleLimitRange");
    auto* sessionLayout = new QVBoxLayout(session);
    sessionLayout->addLayout(Row({lblIdleLimit, EditIdleLimit, lblIdleRange}));

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(preLogin);
    layout->addWidget(inventory);
    layout->addWidget(session);
    layout->addStretch();
    return tab;
}

QString TDlgPreferences::PasswordNotKeptText()
{
    return QStringLiteral("No protected storage could be reached: the password will not be "
                          "kept after the program ends.");
}

// Copies the record into the widgets. Many of these calls set off UpdateControlStates while later
// fields still hold their earlier contents; what it finds then is passing, and the call at the end
// settles the state.
void TDlgPreferences::ShowSettings()
{
    // Emptied first, so that running this again would not add the three entries a second time.
    CbxButtonStyle->clear();
    // The setting stores the position in this list: 0 is icon and text, 1 icon only, 2 text only.
    // Putting the entries in another order would change the meaning of values already stored.
    CbxButtonStyle->addItems({QStringLiteral("Icon and Text"), QStringLiteral("Icon only"),
                              QStringLiteral("Text only")});
    CbxButtonStyle->setCurrentIndex(FSettings->ButtonStyle);

    EditReferrerID->setText(FSettings->ReferrerID);
    ChkShowMenuBar->setChecked(FSettings->ShowMenuBar);
    ChkShowDataBoxes->setChecked(FSettings->ShowDataBoxes);
    ChkShowBrowserNavBar->setChecked(FSettings->ShowBrowserNavBar);
    ChkHostLocalDataColumns->setChecked(FSettings->HostLocalDataColumns);
    ChkLazyZoneview->setChecked(FSettings->LazyZoneview);
    ChkDynamicDataview->setChecked(FSettings->DynamicDataview);
    ChkDetectSoulStatus->setChecked(FSettings->DetectSoulStatus);

    ChkUseAnalyzerBlueNumberPercent->setChecked(FSettings->UseAnalyzeHigh);
    EditAnalyzerBlueNumberPercent->setText(QString::number(FSettings->AnalyzeHighPercent));
    ChkUseAnalyzerGreenNumberPercent->setChecked(FSettings->UseAnalyzeHighest);
    EditAnalyzerGreenNumberPercent->setText(QString::number(FSettings->AnalyzeHighestPercent));
    EditMinimumKills->setText(QString::number(FSettings->AnalyzeMinimumKills));
    ChkColorBelowMinimumKills->setChecked(FSettings->ColorBelowMinimumKills);
    ChkHideBeerRealm->setChecked(FSettings->HideBeerRealm);
    ChkBestHuntingColumns->setChecked(FSettings->BestHuntingColumns);
    ChkOrderByCreature->setChecked(FSettings->OrderByCreature);

    ChkIncludeHostData->setChecked(FSettings->IncludeHostData);
    // Both buttons need their line. In an exclusive group, unchecking a button doesn't check the
    // other one, so with ExportPercentages false it is the next line that selects Values.
    RadioExportPercentages->setChecked(FSettings->ExportPercentages);
    RadioExportValues->setChecked(!FSettings->ExportPercentages);
    ChkLogEventCreatures->setChecked(FSettings->LogEventCreatures);

    EditForcedCharacterID->setText(FSettings->ForcedCharacterID);
    ChkImmortalSoulStealer->setChecked(FSettings->ImmortalSoulStealer);

    EditUsername->setText(FSettings->UserName);
    EditPassword->setText(FSettings->Password);
    LblPasswordNotKept->setVisible(FSettings->PasswordNotKept());
    ChkLimitInvCubeCharges->setChecked(FSettings->LimitInvCubeCharges);
    EditCubeDelay->setText(QString::number(FSettings->CubeDelay));
    EditIdleLimit->setText(QString::number(FSettings->IdleLimitMinutes));
    // Needed although the connections call it too: a field set to what it already holds sends no
    // signal, so a state could otherwise be left from before the last value was in.
    UpdateControlStates();
}

// Works out every enabled state from the widgets and FMerging alone, so it can be called at any
// time and as often as needed. Whoever changes FMerging must call it afterwards for OK to follow.
void TDlgPreferences::UpdateControlStates()
{
    const bool blue = ChkUseAnalyzerBlueNumberPercent->isChecked();
    const bool green = ChkUseAnalyzerGreenNumberPercent->isChecked();
    // A switched-off threshold's field can't be edited but keeps its text, which comes back into
    // use when the box is checked again.
    EditAnalyzerBlueNumberPercent->setEnabled(blue);
    LblAnalyzerBlueNumberPercent->setEnabled(blue);
    EditAnalyzerGreenNumberPercent->setEnabled(green);
    LblAnalyzerGreenNumberPercent->setEnabled(green);
    // Disabling the box leaves its check mark as it is, and OK stores that mark either way.
    ChkOrderByCreature->setEnabled(ChkBestHuntingColumns->isChecked());

    const int cubeDelay = EditNumber(EditCubeDelay);
    const int idleLimit = EditNumber(EditIdleLimit);
    // A threshold's number counts only while its box is checked: "abc" under an unchecked blue box
    // doesn't hold OK back, but under a checked one EditNumber gives -1 and OK goes off. The other
    // numbers must always pass. A cube delay of 200 or 5000 is accepted and 199 is not; an idle
    // limit of 120 is accepted and 121 is not.
    BtnOK->setEnabled(!FMerging && (!blue || EditNumber(EditAnalyzerBlueNumberPercent) >= 0) &&
                      (!green || EditNumber(EditAnalyzerGreenNumberPercent) >= 0) &&
                      EditNumber(EditMinimumKills) >= 0 && cubeDelay >= 200 && cubeDelay <= 5000 &&
                      idleLimit >= 1 && idleLimit <= 120);
}

// Copies every widget into the record, then saves and closes. The check of BtnOK's state stands
// for all the range checks, so no number is tested again below and EditNumber can't give -1 for a
// field that is stored.
void TDlgPreferences::BtnOKClick()
{
    // Only numbers that passed the checks may reach the record.
    if (!FSettings || !BtnOK->isEnabled())
        return;
    TSettings& config = *FSettings;
    config.ShowMenuBar = ChkShowMenuBar->isChecked();
    config.ShowDataBoxes = ChkShowDataBoxes->isChecked();
    config.ShowBrowserNavBar = ChkShowBrowserNavBar->isChecked();
    config.ButtonStyle = CbxButtonStyle->currentIndex();
    config.HostLocalDataColumns = ChkHostLocalDataColumns->isChecked();
    config.IncludeHostData = ChkIncludeHostData->isChecked();
    config.ColorBelowMinimumKills = ChkColorBelowMinimumKills->isChecked();
    config.LazyZoneview = ChkLazyZoneview->isChecked();
    config.ExportPercentages = RadioExportPercentages->isChecked();
    config.LogEventCreatures = ChkLogEventCreatures->isChecked();
    config.UserName = EditUsername->text();
    config.Password = EditPassword->text();
    config.AnalyzeMinimumKills = EditNumber(EditMinimumKills);
    // The two switches must be stored before the thresholds, because the conditions below read
    // them from the record as just set.
    config.UseAnalyzeHighest = ChkUseAnalyzerGreenNumberPercent->isChecked();
    config.UseAnalyzeHigh = ChkUseAnalyzerBlueNumberPercent->isChecked();
    // What was typed into a switched-off threshold is dropped; the old value stays.
    if (config.UseAnalyzeHighest)
        config.AnalyzeHighestPercent = EditNumber(EditAnalyzerGreenNumberPercent);
    // With the blue box off and 75 typed over a stored 50, the record keeps 50, and the dialog
    // shows 50 the next time it is filled.
    if (config.UseAnalyzeHigh)
        config.AnalyzeHighPercent = EditNumber(EditAnalyzerBlueNumberPercent);
    config.LimitInvCubeCharges = ChkLimitInvCubeCharges->isChecked();
    config.HideBeerRealm = ChkHideBeerRealm->isChecked();
    config.BestHuntingColumns = ChkBestHuntingColumns->isChecked();
    config.OrderByCreature = ChkOrderByCreature->isChecked();
    config.DynamicDataview = ChkDynamicDataview->isChecked();
    config.DetectSoulStatus = ChkDetectSoulStatus->isChecked();
    config.ImmortalSoulStealer = ChkImmortalSoulStealer->isChecked();
    config.ForcedCharacterID = EditForcedCharacterID->text();
    config.CubeDelay = EditNumber(EditCubeDelay);
    config.IdleLimitMinutes = EditNumber(EditIdleLimit);
    config.ReferrerID = EditReferrerID->text();

    // The record holds the new values whether or not the file takes them; a refused save
    // still closes the dialog with OK, and its error goes on to the caller.
    try {
        config.WriteValues(false);
    } catch (...) {
        // Has to come before the rethrow, as the accept at the end is not reached on this path and
        // the dialog would stay open.
        accept();
        throw;
    }
    accept();
}

// Asks twice, readies the progress window and the locked state, and then starts the merge. It
// doesn't wait for the result; that comes through MergeProgress and MergeFinished.
void TDlgPreferences::BtnMergeClick()
{
    if (FMerging)
        return;
    const QString title = QStringLiteral("Warning");
    // Whatever closes the question other than OK, Escape included, ends the attempt before any
    // state has changed.
    if (QMessageBox::warning(
            this, title,
            QStringLiteral("Merging your local data into the host file will delete your local "
                           "findings. Doing this means your changes might be lost if the "
                           "application is updated at a later time. Are you sure you wish to "
                           "continue?"),
            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (QMessageBox::warning(this, title,
                             QStringLiteral("This action can not be reverted. Really sure?"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Made at the first merge and used again for later ones. Its connection to CancelMerge is made
    // in this block for that reason: made at each merge, it would add up and send several cancels
    // for one click.
    if (!FMergeProgress) {
        FMergeProgress = new QProgressDialog(QStringLiteral("Merging local data into the host "
                                                            "file..."),
                                             QStringLiteral("Cancel"), 0, 0, this);
        FMergeProgress->setObjectName(QStringLiteral("DlgMergeProgress"));
        FMergeProgress->setWindowTitle(QStringLiteral("Merge local to Host"));
        FMergeProgress->setWindowModality(Qt::WindowModal);
        // Only the merge's end closes it, or Cancel.
        FMergeProgress->setAutoReset(false);
        connect(FMergeProgress, &QProgressDialog::canceled, &FService, &TDataService::CancelMerge);
    }
    // A range of 0 to 0 shows a bar that moves without a measure, until the first progress report
    // brings a total. On a later merge it also removes the total left from the one before.
    FMergeProgress->setRange(0, 0);
    FMergeProgress->setLabelText(QStringLiteral("Merging local data into the host file..."));
    // Until the merge has ended (after Cancel too: the entry under way is finished first)
    // the dialog stays open for its outcome.
    FMerging = true;
    BtnCancel->setEnabled(false);
    BtnMerge->setEnabled(false);
    // Must follow the setting of FMerging, which it reads to turn OK off.
    UpdateControlStates();
    FMergeProgress->show();
    // Started last, so that even a report that comes at once finds FMerging set and the progress
    // window ready.
    FService.Merge();
}

// FMerging is tested first for a second reason: the progress window is created before the flag is
// first set, so a set flag means the pointer can be used. A total of 0 is skipped, which leaves
// the bar without a measure.
void TDlgPreferences::MergeProgress(int done, int total)
{
    // A value set after Cancel would show the window again.
    if (!FMerging || total == 0 || FMergeProgress->wasCanceled())
        return;
    // The maximum goes before the value, which is measured against it: 3 of 40 needs the 40 in
    // place, not the 0 set at the start.
    FMergeProgress->setMaximum(total);
    FMergeProgress->setLabelText(QStringLiteral("%1 of %2 entries merged").arg(done).arg(total));
    // Kept last, because setValue on a modal progress dialog handles waiting events. A click on
    // Cancel or the end of the merge can be dealt with inside this call, and nothing after it
    // relies on the earlier state.
    FMergeProgress->setValue(done);
}

// Unlocks the dialog whichever way the merge ended, then tells the outcome. A merge that never
// started changed no counts, so it ends with its warning and without the Merged signal; one that
// failed or was cancelled on the way still sends it.
void TDlgPreferences::MergeFinished(const TMergeOutcome& outcome)
{
    // Reads and clears the flag in one step: an end that belongs to no merge of this dialog is
    // ignored, and progress reports that arrive late are dropped by MergeProgress.
    if (!std::exchange(FMerging, false))
        return;
    // Closes the window and stops its own timer, which would show it again.
    FMergeProgress->reset();
    // All three buttons are released before a message is shown, so none of the ways out below can
    // leave the dialog locked. OK comes back through UpdateControlStates, and only if the fields
    // pass their checks.
    BtnCancel->setEnabled(true);
    BtnMerge->setEnabled(true);
    UpdateControlStates();
    if (outcome.NotStarted) {
        ShowPlainMessage(this, QMessageBox::Warning, QStringLiteral("Warning"),
                         QStringLiteral("The merge was not started: the files could not be "
                                        "backed up first. %1")
                             .arg(outcome.Failure));
        return;
    }
    // An empty text means there is nothing to tell, so a merge that went well ends without a
    // message.
    if (!outcome.Failure.isEmpty())
        ShowPlainMessage(this, QMessageBox::Critical, ProgramTitle(), outcome.Failure);
    // The windows behind show the merged counts, also those of a merge cut short.
    emit Merged();
}

// Escape and the window's close button come here as well as Cancel, so disabling BtnCancel alone
// would not keep the dialog open during a merge. While this does nothing the dialog stays visible,
// and QDialog then refuses the close.
void TDlgPreferences::reject()
{
    if (!FMerging)
        QDialog::reject();
}
