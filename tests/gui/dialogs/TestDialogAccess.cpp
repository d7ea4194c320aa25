// What a screen reader and a keyboard user meet in every dialog: names on the controls, keys
// on the labels and buttons, and the buttons in the desktop's order.

#include "MemorySecretStore.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "gui/session/DlgSession.h"
#include "gui/settings/DlgPreferences.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The roles of the controls a user acts on or reads a value from.
bool IsControl(QAccessible::Role role)
{
    // A role missing from this list counts as no control, so plain texts and grouping widgets may
    // stay nameless without failing the test.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ProgressBar:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::Chart:
    case QAccessible::Graphic:
        return true;
    default:
        return false;
    }
}

// Every control below the interface that a user meets without a name, as its path of
// object names.
void CollectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0)
{
    // The depth limit ends the recursion in a very deep tree; a node more than 40 levels below the
    // root is not checked.
    if (!node || depth > 40)
        return;
    // An invisible node is left out with everything below it. Controls on a tab page that is not
    // shown are therefore missed, which is why everyControlHasAName brings each page to the front
    // before it calls this.
    if (node->state().invisible)
        return;
    // The name is trimmed first, so one made only of blanks counts as missing.
    if (IsControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        // An accessible node need not have a QObject behind it, so the object name and the class
        // name fall back to empty texts and the role number still tells what was found.
        QObject* object = node->object();
        unnamed << QStringLiteral("%1 (role %2, %3)")
                       .arg(object ? object->objectName() : QString())
                       .arg(int(node->role()))
                       .arg(object ? QString::fromLatin1(object->metaObject()->className())
                                   : QString());
    }
    // Rows and cells of a list carry their own texts; the list's name is what counts here.
    if (node->role() == QAccessible::Tree || node->role() == QAccessible::Table ||
        node->role() == QAccessible::List)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        CollectUnnamed(node->child(i), unnamed, depth + 1);
}

// Returns the lower-case character behind the first single ampersand, or a null QChar if there is
// none. "Save && E&xit" gives x: the doubled ampersand stands for a literal one and is passed
// over.
QChar Mnemonic(const QString& text)
{
    // Stopping one short of the end keeps the look at the next character in range. An empty text
    // and an ampersand at the very end both give no key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            // Together with the loop's own step this passes both ampersands. Without it the second
            // one would be read as a marker, and "A && B" would give a space as its key.
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

// The mnemonics a user can reach at once: the controls on the page shown, the rest of the
// window and the tabs.
QList<QPair<QChar, QString>> Mnemonics(QWidget& window)
{
    QList<QPair<QChar, QString>> keys;
    const auto add = [&keys](const QString& text) {
        // Texts without a key are dropped here, so callers never compare null keys with one
        // another.
        if (const QChar key = Mnemonic(text); !key.isNull())
            keys.append({key, text});
    };
    // Visibility is asked relative to the window, so the answer does not depend on the window
    // itself being on screen, while controls on tab pages behind the current one are left out.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window))
            add(button->text());
    // QLabel treats an ampersand as a shortcut only when it has a buddy to pass the focus to;
    // other labels cannot take a key away from a control.
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && label->buddy())
            add(label->text());
    // Every tab counts whichever page is current, because the tab bar stays reachable from all of
    // them.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs->tabText(i));
    return keys;
}

} // namespace

// Qt Test runs each test slot once for every row that the slot of the same name ending in _data
// adds. The settings, counts, service, zones and items are made once in initTestCase and shared by
// all rows, while Dialog builds a new window for each run, so a page switched or a control changed
// in one row does not carry over to the next.
class TestDialogAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyControlHasAName_data();
    void everyControlHasAName();
    void mnemonicsUniquePerDialog_data();
    void mnemonicsUniquePerDialog();
    void labelsAndButtonsHaveKeys_data();
    void labelsAndButtonsHaveKeys();
    void closingButtonsInButtonBox_data();
    void closingButtonsInButtonBox();
    void hintsAreDescriptions_data();
    void hintsAreDescriptions();
    void listsAnnounceTheirColumns_data();
    void listsAnnounceTheirColumns();
    void quickSelectButtonsTellWhatTheySelect_data();
    void quickSelectButtonsTellWhatTheySelect();

private:
    void AddDialogRows();
    // Builds and shows the dialog of that kind, or returns null for a kind it does not know. The
    // caller owns the result although FOwner is its parent; a QObject leaves its parent when it is
    // destroyed, so it is not deleted twice as long as it goes before FOwner.
    std::unique_ptr<QWidget> Dialog(const QString& kind);
    // Each page of a window with tabs, one after another, as the user would see them.
    QList<int> Pages(QWidget& window);

    // Members are destroyed in reverse order, so the folder is removed last, after the objects
    // that were given a path inside it, and the settings go before the secret store they were
    // built on.
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TMemorySecretStore> FSecrets;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TKillCounts> FData;
    std::unique_ptr<TDataService> FService;
    std::unique_ptr<TZoneCatalogue> FZones;
    // Parent of the dialogs under test; it is never shown itself.
    std::unique_ptr<QWidget> FOwner;
    TInvItemList FItems;
    QStringList FUrls;
};

void TestDialogAccess::initTestCase()
{
    FFolder = std::make_unique<QTemporaryDir>();
    // If this fails, the function returns at once with the later fixtures still null, and Qt Test
    // runs none of the tests.
    QVERIFY(FFolder->isValid());
    const QString program = FFolder->filePath(QStringLiteral("QuillmoorLogger"));
    FSecrets = std::make_unique<TMemorySecretStore>();
    FSettings = std::make_unique<TSettings>(program, *FSecrets);
    FSettings->ReadValues();
    FData = std::make_unique<TKillCounts>(program);
    FService = std::make_unique<TDataService>(program, TFileLayout(), [] { return qint64(1000); });
    FZones = std::make_unique<TZoneCatalogue>(program);
    FItems.AddItem(QStringLiteral("/char/5/recycle/1/"), QStringLiteral("Bent Spoon"), 1, 3, 10);
    FItems.AddItem(QStringLiteral("/char/5/recycle/2/"), QStringLiteral("Old Maul"), 2, 150, 13);
    FOwner = std::make_unique<QWidget>();
}

void TestDialogAccess::cleanupTestCase()
{
    // The owner goes first, so a dialog still attached to it would be deleted while the service it
    // was built with exists. Resetting a null pointer does nothing, so this also holds after a
    // failed set-up.
    FOwner.reset();
    FService.reset();
}

void TestDialogAccess::AddDialogRows()
{
    QTest::addColumn<QString>("kind");
    // The same text serves as row name and as argument for Dialog. A new dialog needs an entry
    // here and a branch there; with the entry alone, Dialog returns null and the tests using these
    // rows fail on their check of the window.
    for (const char* kind : {"preferences", "analysis", "session", "inventory", "progress",
                             "page source", "about", "hotkeys"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

std::unique_ptr<QWidget> TestDialogAccess::Dialog(const QString& kind)
{
    std::unique_ptr<QWidget> window;
    if (kind == u"preferences") {
        window = std::make_unique<TDlgPreferences>(*FSettings, *FService, FOwner.get());
    } else if (kind == u"analysis") {
        // The dialog receives a function instead of a finished snapshot, so the counts are read
        // from FData at the time of each call. The function holds this object's pointer and must
        // not be called after the object is gone.
        window = std::make_unique<TDlgAnalyze>(
            *FSettings, *FZones, [this] { return TCountsSnapshot::Read(*FData); }, FOwner.get());
    } else if (kind == u"session") {
        window = std::make_unique<TDlgSession>(
            *FSettings, *FService, [] { return QDateTime::currentMSecsSinceEpoch(); },
            QDateTime::currentMSecsSinceEpoch(), FOwner.get());
        // Shown with the span read, as the player sees it.
        FService->Drain();
    } else if (kind == u"inventory") {
        // The charges and the selection are set while the pointer still has the dialog's own type;
        // after the move only the QWidget interface is left.
        auto dialog = std::make_unique<TDlgInventory>(*FSettings, FItems, FUrls, FOwner.get());
        dialog->SetCubeCurCharges(3);
        dialog->SetCubeMaxCharges(5);
        dialog->UpdateSelection();
        window = std::move(dialog);
    } else if (kind == u"progress") {
        auto dialog = std::make_unique<TDlgCubeProgress>(FOwner.get());
        dialog->SetMaxValue(5);
        dialog->SetCurValue(1);
        window = std::move(dialog);
    } else if (kind == u"page source") {
        auto dialog = std::make_unique<TDlgPageSource>(FOwner.get());
        dialog->SetMemo(QStringLiteral("<HTML><BODY>Quillmoor</BODY></HTML>"));
        window = std::move(dialog);
    } else if (kind == u"about") {
        window = std::make_unique<TDlgAbout>(
            QStringLiteral("Portable: every file beside the program"), FOwner.get());
    } else if (kind == u"hotkeys") {
        window = std::make_unique<TDlgHotkeys>(FOwner.get());
    }
    // Shown only after the branches have filled the dialog, so its first appearance already has
    // the values. The test for null covers an unknown kind.
    if (window)
        window->show();
    return window;
}

// Gives the indexes only; switching to a page is left to the caller.
QList<int> TestDialogAccess::Pages(QWidget& window)
{
    auto* tabs = window.findChild<QTabWidget*>();
    // The single entry -1 stands for a window without tabs. The callers' loops then run once and,
    // as -1 is below 0, leave out the page switch. An empty list would let such dialogs pass with
    // nothing checked.
    if (!tabs)
        return {-1};
    QList<int> pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << i;
    return pages;
}

void TestDialogAccess::everyControlHasAName_data()
{
    AddDialogRows();
}

// The tree a screen reader walks, page by page: every control in it has a name.
void TestDialogAccess::everyControlHasAName()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> window = Dialog(kind);
    QVERIFY(window);
    // The nodes' invisible state depends on the window being shown, so the tree is read only after
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (int page : Pages(*window)) {
        if (page >= 0)
            window->findChild<QTabWidget*>()->setCurrentIndex(page);
        QStringList unnamed;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
        QVERIFY(root);
        // A root without children would yield no unnamed controls and pass, so an empty tree is
        // made a failure of its own.
        QVERIFY(root->childCount() > 0);
        CollectUnnamed(root, unnamed);
        // The message lists all unnamed controls of this page, but the test ends here, so later
        // pages are checked only once this one passes.
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("page %1: %2").arg(page).arg(unnamed.join(u", "))));
    }
}

void TestDialogAccess::mnemonicsUniquePerDialog_data()
{
    AddDialogRows();
}

void TestDialogAccess::mnemonicsUniquePerDialog()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> window = Dialog(kind);
    QVERIFY(window);
    for (int page : Pages(*window)) {
        if (page >= 0)
            window->findChild<QTabWidget*>()->setCurrentIndex(page);
        // Started afresh for each page, since two pages are never shown together and may use the
        // same key. Tabs and controls outside the pages are gathered again every time, so a clash
        // between them and any page is still found.
        QHash<QChar, QString> seen;
        // The keys arrive in lower case, so captions such as "&Open" and "&options" count as
        // sharing o.
        for (const auto& [key, text] : Mnemonics(*window)) {
            // The last three values go in with one call, which fills their places in a single
            // pass; a percent sign with a digit inside a caption is then not taken for another
            // place.
            QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("page %1: %2 and %3 share %4")
                                                         .arg(page)
                                                         .arg(seen.value(key), text, key)));
            seen.insert(key, text);
        }
    }
}

void TestDialogAccess::labelsAndButtonsHaveKeys_data()
{
    AddDialogRows();
}

// A label that names a field, a check box, an option and a push button other than the ones
// Enter and Escape press: each has a key.
void TestDialogAccess::labelsAndButtonsHaveKeys()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> window = Dialog(kind);
    QVERIFY(window);
    QStringList without;
    // Unlike Mnemonics, this takes children whether visible or not, so one pass covers all tab
    // pages without switching between them.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // A button without a caption, for instance one with only an icon, has no text that could
        // carry a mnemonic.
        if (button->text().isEmpty() || !Mnemonic(button->text()).isNull())
            continue;
        // The cast gives null when the parent is something other than a button box, and the button
        // then counts as one that needs a key.
        auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget());
        // Only the accept and reject roles are excused. A button that sits in the box with another
        // role still has to have its own key.
        const bool closes = box && (box->buttonRole(button) == QDialogButtonBox::AcceptRole ||
                                    box->buttonRole(button) == QDialogButtonBox::RejectRole);
        // The quick-select buttons' captions are the rarity letter and the weights.
        const bool quickSelect = button->objectName().startsWith(u"BtnSelect");
        if (!closes && !quickSelect && button->objectName() != u"qt_tabwidget_scrollbutton")
            without << button->text();
    }
    // A label without a buddy names no field and is passed over.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && Mnemonic(label->text()).isNull())
            without << label->text();
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (Mnemonic(tabs->tabText(i)).isNull())
                without << tabs->tabText(i);
    // Checked after all three loops, so one failure names every caption that lacks a key.
    QVERIFY2(without.isEmpty(), qPrintable(without.join(u", ")));
}

void TestDialogAccess::closingButtonsInButtonBox_data()
{
    // These rows name the same kinds as AddDialogRows but add the buttons to look for, so a new
    // dialog needs a row in both places.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("preferences") << "preferences" << QStringList{"BtnOK", "BtnCancel"};
    // The list is not limited to buttons that close the dialog: BtnRefresh here and BtnExport in
    // the next row must sit in the box as well.
    QTest::newRow("analysis") << "analysis" << QStringList{"BtnCancel", "BtnRefresh"};
    QTest::newRow("session") << "session" << QStringList{"BtnClose", "BtnExport"};
    QTest::newRow("inventory") << "inventory" << QStringList{"BtnOK", "BtnCancel"};
    QTest::newRow("progress") << "progress" << QStringList{"BtnStop"};
    QTest::newRow("page source") << "page source" << QStringList{"BtnOK"};
    QTest::newRow("about") << "about" << QStringList{"BtnOK"};
    QTest::newRow("hotkeys") << "hotkeys" << QStringList{"BtnOK"};
}

// The desktop's button box places them in its own order; the captions stay.
void TestDialogAccess::closingButtonsInButtonBox()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, buttons);
    std::unique_ptr<QWidget> window = Dialog(kind);
    QVERIFY(window);
    for (const QString& name : buttons) {
        auto* button = window->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        // Only the direct parent is looked at, so a button placed in a panel inside the box would
        // fail. The box makes itself the parent of the buttons added to it.
        QVERIFY2(qobject_cast<QDialogButtonBox*>(button->parentWidget()), qPrintable(name));
    }
}

void TestDialogAccess::hintsAreDescriptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    // Compared with the control's text letter for letter, so a change of wording in the dialog has
    // to be repeated in these rows.
    QTest::addColumn<QString>("description");
    QTest::newRow("lazy zone view") << "preferences"
                                    << "ChkLazyZoneview"
                                    << "Ensures the zone view is never cleared automatically.";
    QTest::newRow("beer dragon realms")
        << "preferences"
        << "ChkHideBeerRealm"
        << "The beer dragon realms were a special event only available during the year of the "
           "dragon celebration";
    QTest::newRow("cube charges")
        << "preferences"
        << "ChkLimitInvCubeCharges"
        << "If no items are selected, no more than the max number of cube charges wil be "
           "selected initially";
    QTest::newRow("stop") << "progress"
                          << "BtnStop"
                          << "Stops the run before its next link";
}

// A control's hint reaches the screen reader as its description.
void TestDialogAccess::hintsAreDescriptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(QString, description);
    std::unique_ptr<QWidget> window = Dialog(kind);
    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    // Qt keeps the returned interface and releases it itself, so the test must not delete it.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(access);
    QCOMPARE(access->text(QAccessible::Description), description);
}

void TestDialogAccess::listsAnnounceTheirColumns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("list");
    // The column titles are expected in this order, so moving or renaming a column in the dialog
    // changes the text to be entered here.
    QTest::addColumn<QString>("description");
    QTest::newRow("analysis") << "analysis"
                              << "LvAnalyze"
                              << "Columns: Zone, Sub Zone, Levels, Total kills, Best, 2nd Best";
    QTest::newRow("session") << "session"
                             << "LvSession"
                             << "Columns: Zone, Creature, Kills, Kills per hour";
    QTest::newRow("inventory") << "inventory"
                               << "LvInventory"
                               << "Columns: Name, Rarity, Weight, Value, Val / Weight";
}

void TestDialogAccess::listsAnnounceTheirColumns()
{
    QFETCH(QString, kind);
    QFETCH(QString, list);
    QFETCH(QString, description);
    std::unique_ptr<QWidget> window = Dialog(kind);
    auto* widget = window->findChild<QWidget*>(list);
    QVERIFY(widget);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(access);
    // The name is checked apart from the description, so a list that announces only its columns
    // fails.
    QVERIFY(!access->text(QAccessible::Name).isEmpty());
    QCOMPARE(access->text(QAccessible::Description), description);
}

void TestDialogAccess::quickSelectButtonsTellWhatTheySelect_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("description");
    // The row names follow the captions, while the object names find the buttons, so a changed
    // caption does not break the lookup.
    QTest::newRow("C") << "BtnSelectItemsCommon"
                       << "Select all Common items";
    QTest::newRow("9+") << "BtnSelectWeight9"
                        << "Select all items with a weight of 9 or greater";
    QTest::newRow("12+") << "BtnSelectWeight12"
                         << "Select all items with a weight of 12 or greater";
    QTest::newRow("13") << "BtnSelectWeight13"
                        << "Select all items with a weight of 13";
    QTest::newRow("Unselect all") << "BtnUnselectAll"
                                  << "Unselect all items";
}

void TestDialogAccess::quickSelectButtonsTellWhatTheySelect()
{
    QFETCH(QString, button);
    QFETCH(QString, description);
    std::unique_ptr<QWidget> window = Dialog(QStringLiteral("inventory"));
    auto* widget = window->findChild<QPushButton*>(button);
    QVERIFY(widget);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(access);
    QCOMPARE(access->text(QAccessible::Description), description);
    // The name says what is selected, not only the caption's letters.
    QVERIFY2(access->text(QAccessible::Name).size() > widget->text().size(),
             qPrintable(access->text(QAccessible::Name)));
}

// Supplies a main function that creates the QApplication the widgets need and then runs the slots.
// The moc file is included below it because the class with Q_OBJECT is declared in this source
// file.
QTEST_MAIN(TestDialogAccess)
#include "TestDialogAccess.moc"
