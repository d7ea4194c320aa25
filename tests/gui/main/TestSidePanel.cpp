/*
 * Checks the side panel through its public accessors, its object names and the accessibility tree.
 * A fixture makes one recognisable action for each field of TActions, binds them and only then
 * builds the panel, so a button that carries the wrong action shows up by name. The tests look at
 * captions, warnings, widths, focus and the scroll area around the panel. Each test builds a
 * fixture of its own, so nothing carries over. The focus test needs a real active window; the
 * others work on a panel that is not shown.
 */
#include "gui/main/SidePanel.h"

#include "core/data/ZoneCatalogue.h"
#include "core/site/LocationPage.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <array>
#include <memory>

namespace {

// One action per field of the panel's actions, each named after its field.
struct TPanelFixture
{
    TPanelFixture()
    {
        // Runs parallel to the names below: position i in both belongs to the same field, so
        // ReturnToLocation at index 6 gets the action called Location. A field added to one list
        // has to be added to the other at the same place, and the array sizes of 17 have to
        // follow.
        const std::array<QAction * TSidePanel::TActions::*, 17> fields = {
            &TSidePanel::TActions::ReturnToTavern,
            &TSidePanel::TActions::GoCharList,
            &TSidePanel::TActions::Advantages,
            &TSidePanel::TActions::Charsheet,
            &TSidePanel::TActions::IncreaseDifficulty,
            &TSidePanel::TActions::RecentHappenings,
            &TSidePanel::TActions::ReturnToLocation,
            &TSidePanel::TActions::DecreaseDifficulty,
            &TSidePanel::TActions::Rankings,
            &TSidePanel::TActions::Inventory,
            &TSidePanel::TActions::InventoryList,
            &TSidePanel::TActions::CompetitionGroups,
            &TSidePanel::TActions::GoForums,
            &TSidePanel::TActions::GoAccountSettings,
            &TSidePanel::TActions::GoFaq,
            &TSidePanel::TActions::RefreshDataView,
            &TSidePanel::TActions::Analyze};
        const char* const names[] = {
            "Tavern",   "CharList", "Advantages", "Charsheet",   "Inc",    "Recent",
            "Location", "Dec",      "Rankings",   "Inventory",   "List",   "Competition",
            "Forums",   "Account",  "Faq",        "RefreshData", "Analyze"};
        for (size_t i = 0; i < fields.size(); ++i) {
            auto& action = Actions[i];
            // The mnemonic mark and the differing names let a test tell the panel's own caption
            // from one copied from the action: BtnChars has to read Chars, not &CharList.
            action = std::make_unique<QAction>(QString("&") + names[i]);
            action->setObjectName(names[i]);
            action->setToolTip(QString(names[i]) + " hint");
            Bound.*fields[i] = action.get();
        }
        Panel = std::make_unique<TSidePanel>(Bound, nullptr);
    }

    // Declared before the panel so that they outlive it: members are destroyed in reverse order,
    // and the buttons refer to these actions.
    std::array<std::unique_ptr<QAction>, 17> Actions;
    TSidePanel::TActions Bound{};
    std::unique_ptr<TSidePanel> Panel;
};

} // namespace

class TestSidePanel : public QObject
{
    Q_OBJECT

private slots:
    void buttonsAreBoundToTheirActions_data();
    void buttonsAreBoundToTheirActions();
    void killWarningStaysUntilReplaced();
    void widthFitsTheLongestZone();
    void controlsAreNamed();
    void soulWarningFollowsThePage_data();
    void soulWarningFollowsThePage();
    void scrollsInItsOwnArea();
};

void TestSidePanel::buttonsAreBoundToTheirActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    // The button's own caption; empty for an icon-only button.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("accessibleName");

    const auto row = [](const char* button, const char* action, const char* caption,
                        const char* accessibleName = "") {
        QTest::newRow(button) << QString(button) << QString(action) << QString(caption)
                              << QString(accessibleName);
    };
    row("BtnTavern", "Tavern", "Tavern");
    row("BtnChars", "CharList", "Chars");
    row("BtnAdvantages", "Advantages", "Advantages");
    row("BtnCharacter", "Charsheet", "Character");
    row("BtnInc", "Inc", "Inc");
    row("BtnRecent", "Recent", "Recent");
    row("BtnReturn", "Location", "Return");
    row("BtnDec", "Dec", "Dec");
    row("BtnRankings", "Rankings", "Rankings");
    row("BtnInventory", "Inventory", "Inventory");
    row("BtnList", "List", "List");
    row("BtnCompetition", "Competition", "Competition");
    row("BtnForums", "Forums", "Forums");
    row("BtnAccount", "Account", "Account");
    row("BtnFaq", "Faq", "FAQ");
    row("BtnRefreshDataView", "RefreshData", "", "Refresh data view");
    row("BtnAnalyze", "Analyze", "", "Data analysis");
}

void TestSidePanel::buttonsAreBoundToTheirActions()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QString, accessibleName);
    TPanelFixture fixture;
    auto* shown = fixture.Panel->findChild<QToolButton*>(button);
    QVERIFY(shown);
    QVERIFY(shown->defaultAction());
    QCOMPARE(shown->defaultAction()->objectName(), action);
    QCOMPARE(shown->toolTip(), action + " hint");
    // A change of the action (as every page load brings) keeps the button's caption.
    shown->defaultAction()->setEnabled(false);
    // The button follows its action's state. QToolButton takes over the text of its default action
    // again when that action changes, which is why the caption is compared only after this step.
    QVERIFY(!shown->isEnabled());
    if (caption.isEmpty()) {
        QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonIconOnly);
    } else {
        QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonTextOnly);
        QCOMPARE(shown->text(), caption);
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(node);
    // An icon-only button has no text to be read out, so its row gives the name that assistive
    // tools must get; for the others the caption serves as the name.
    QCOMPARE(node->text(QAccessible::Name), accessibleName.isEmpty() ? caption : accessibleName);
}

void TestSidePanel::killWarningStaysUntilReplaced()
{
    TPanelFixture fixture;
    QLabel& warning = fixture.Panel->KillWarning();
    // isHidden looks at the label's own flag. isVisible would be false here in any case, since the
    // panel around it is never shown.
    QVERIFY(warning.isHidden());
    fixture.Panel->ShowKillWarning("The kill of <b>Beast</b> was not saved");
    QVERIFY(!warning.isHidden());
    QCOMPARE(warning.text(), QString("The kill of <b>Beast</b> was not saved"));
    // Plain text keeps markup in a creature's name as it came: the tags are displayed, not
    // applied.
    QCOMPARE(warning.textFormat(), Qt::PlainText);
    fixture.Panel->ShowKillWarning(QString());
    QVERIFY(warning.isHidden());
    QVERIFY(warning.text().isEmpty());
}

void TestSidePanel::widthFitsTheLongestZone()
{
    TPanelFixture fixture;
    const int designed = TDesignScale::Of(*fixture.Panel).X(262);
    TZoneList zones;
    zones.Add({"Forest", "1-5", "", false});
    QCOMPARE(fixture.Panel->WidthFor(zones), designed);
    // Eighty wide letters exceed the designed width, whereas a short name such as Forest does not
    // narrow the panel below it.
    zones.Add({QString(80, u'W'), "3-4", "Forest", true});
    QVERIFY(fixture.Panel->WidthFor(zones) > designed);
}

void TestSidePanel::controlsAreNamed()
{
    TPanelFixture fixture;
    QCOMPARE(fixture.Panel->objectName(), QString("Panel2"));
    QCOMPARE(fixture.Panel->ZoneTitle().text(), QString("..."));
    QCOMPARE(fixture.Panel->SoulWarning().text(), QString("Souls!"));
    QVERIFY(fixture.Panel->SoulWarning().isHidden());
    QCOMPARE(fixture.Panel->ShowCombo().maxVisibleItems(), 30);
    for (TListView* list : {&fixture.Panel->ActiveZoneList(), &fixture.Panel->DataView()}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
        QVERIFY(node);
        QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(list->objectName()));
    }
}

// Lets QVariant carry the type, which addColumn and QFETCH rely on; it has to stand at global
// scope before their first use.
Q_DECLARE_METATYPE(TSoulWarning)

void TestSidePanel::soulWarningFollowsThePage_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<TSoulWarning>("warning");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("shown") << false << TSoulWarning::Show << true;
    QTest::newRow("hidden") << true << TSoulWarning::Hide << false;
    QTest::newRow("left shown") << true << TSoulWarning::Leave << true;
    QTest::newRow("left hidden") << false << TSoulWarning::Leave << false;
}

void TestSidePanel::soulWarningFollowsThePage()
{
    QFETCH(bool, shownBefore);
    QFETCH(TSoulWarning, warning);
    QFETCH(bool, shownAfter);
    TPanelFixture fixture;
    // isVisible and hasFocus can only become true on a shown panel in an active window. The combo
    // then gets the focus first, so that a later focus on the list comes from FollowSoulWarning.
    fixture.Panel->show();
    fixture.Panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture.Panel.get()));
    fixture.Panel->SoulWarning().setVisible(shownBefore);
    fixture.Panel->ShowCombo().setFocus();
    QTRY_VERIFY(fixture.Panel->ShowCombo().hasFocus());

    fixture.Panel->FollowSoulWarning(warning);
    // Leave changes neither side: in the row "left shown" the warning is visible, yet the list
    // does not get the focus.
    QCOMPARE(fixture.Panel->SoulWarning().isVisible(), shownAfter);
    // A warning that comes takes the keys to the list of the zone's creatures.
    QCOMPARE(fixture.Panel->ActiveZoneList().hasFocus(), warning == TSoulWarning::Show);
}

void TestSidePanel::scrollsInItsOwnArea()
{
    TPanelFixture fixture;
    QSplitter splitter;
    auto* first = new QWidget(&splitter);
    // The widget is already in the splitter through its parent, so this only places it and the
    // count stays at one; InScrollArea has to add the second.
    splitter.addWidget(first);
    TSidePanel* panel = TSidePanel::InScrollArea(fixture.Bound, splitter);
    QCOMPARE(splitter.count(), 2);
    auto* area = qobject_cast<QScrollArea*>(splitter.widget(1));
    QVERIFY(area);
    QCOMPARE(area->objectName(), QString("ScrSidePanel"));
    QCOMPARE(area->widget(), panel);
    QVERIFY(area->widgetResizable());
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(area->frameShape(), QFrame::NoFrame);
}

QTEST_MAIN(TestSidePanel)
#include "TestSidePanel.moc"
