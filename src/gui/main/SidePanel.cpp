/*
 * Builds the side panel from top to bottom in its constructor and keeps pointers to the few
 * widgets that change later. The buttons come from tables that pair an action with a name and a
 * caption, while the lists and the combo start without rows or items for other code to fill. After
 * that the two warning methods switch labels that were created hidden, and WidthFor measures zone
 * names with the data view's own metrics. Qt's parent links own the widgets, so nothing here
 * deletes them.
 */
#include "gui/main/SidePanel.h"

#include "core/data/ZoneCatalogue.h"
#include "core/site/LocationPage.h"
#include "core/views/ZonePanelLogic.h"
#include "gui/main/ActionButtons.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/ReadableColour.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFrame* Separator(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* Label(const QString& caption, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Some of them show names from pages and files, which must never be taken for markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

TListView* ZoneListView(const QString& name, const QString& accessibleName, QWidget* parent)
{
    auto* list = new TListView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->AddColumn(QStringLiteral("Name"), 110);
    list->AddColumn(QStringLiteral("Host"), 48, Qt::AlignRight);
    list->AddColumn(QStringLiteral("Local"), 48, Qt::AlignRight);
    list->AddColumn(QStringLiteral("Total"), 50, Qt::AlignRight);
    // The panel is narrow: the names take what the counts leave.
    list->SetFillColumn(0);
    return list;
}

} // namespace

TSidePanel::TSidePanel(const TActions& actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel2"));
    const TDesignScale scale = TDesignScale::Of(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    layout->addWidget(Label(QStringLiteral("Quicklinks:"), QStringLiteral("LblQuicklinks"), this));
    // Action is a pointer to a member of TActions, not to an action: the tables can be static and
    // shared, and each panel looks its buttons up in the actions it was given.
    struct TButtonSpec
    {
        QAction* TActions::*Action;
        const char* Name;
        const char* Caption;
    };
    static const TButtonSpec quickLinks[] = {
        {&TActions::ReturnToTavern, "BtnTavern", "Tavern"},
        {&TActions::GoCharList, "BtnChars", "Chars"},
        {&TActions::Advantages, "BtnAdvantages", "Advantages"},
        {&TActions::Charsheet, "BtnCharacter", "Character"},
        {&TActions::IncreaseDifficulty, "BtnInc", "Inc"},
        {&TActions::RecentHappenings, "BtnRecent", "Recent"},
        {&TActions::ReturnToLocation, "BtnReturn", "Return"},
        {&TActions::DecreaseDifficulty, "BtnDec", "Dec"},
        {&TActions::Rankings, "BtnRankings", "Rankings"},
        {&TActions::Inventory, "BtnInventory", "Inventory"},
        {&TActions::InventoryList, "BtnList", "List"},
        {&TActions::CompetitionGroups, "BtnCompetition", "Competition"},
    };
    static const TButtonSpec siteLinks[] = {
        {&TActions::GoForums, "BtnForums", "Forums"},
        {&TActions::GoAccountSettings, "BtnAccount", "Account"},
        {&TActions::GoFaq, "BtnFaq", "FAQ"},
    };
    const auto addGrid = [this, &actions, layout](const auto& buttons) {
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        int index = 0;
        for (const TButtonSpec& spec : buttons) {
            // Three buttons to a row, in table order: index 4 (Inc) lands in row 1, column 1. The
            // twelve quick links fill four rows and the three site links one, so adding or moving
            // an entry shifts the buttons after it.
            grid->addWidget(CaptionButton(actions.*spec.Action, QString::fromUtf8(spec.Name),
                                          QString::fromUtf8(spec.Caption), this),
                            index / 3, index % 3);
            ++index;
        }
        layout->addLayout(grid);
    };
    addGrid(quickLinks);
    layout->addWidget(Separator(this, QStringLiteral("Bevel1")));
    addGrid(siteLinks);
    layout->addWidget(Separator(this, QStringLiteral("Bevel2")));

    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(Label(QStringLiteral("Zone:"), QStringLiteral("LblZone"), this));
    LblCurZoneTitle = Label(QStringLiteral("..."), QStringLiteral("LblCurZoneTitle"), this);
    // The stretch gives the title the spare width of the row and keeps the soul warning at its
    // right end.
    zoneRow->addWidget(LblCurZoneTitle, 1);
    LblSoulWarning = Label(QStringLiteral("Souls!"), QStringLiteral("LblSoulWarning"), this);
    TReadableColour::ShowAsWarning(*LblSoulWarning);
    // A hidden widget takes no room in a layout, so the title has the rest of the row until the
    // warning is shown.
    LblSoulWarning->setVisible(false);
    zoneRow->addWidget(LblSoulWarning);
    layout->addLayout(zoneRow);
    LblKillWarning = Label(QString(), QStringLiteral("LblKillWarning"), this);
    // Wrapped, a long message grows downwards; on one line its full length would become the least
    // width of the panel.
    LblKillWarning->setWordWrap(true);
    TReadableColour::ShowAsWarning(*LblKillWarning);
    LblKillWarning->setVisible(false);
    layout->addWidget(LblKillWarning);

    LvActiveZoneData =
        ZoneListView(QStringLiteral("LvActiveZoneData"), QStringLiteral("Active zone"), this);
    // The height of this list is fixed, so the data view, added last with a stretch, is the one
    // that takes up changes in the panel's height.
    LvActiveZoneData->setFixedHeight(scale.Y(252));
    layout->addWidget(LvActiveZoneData);

    auto* showRow = new QHBoxLayout;
    QLabel* show = Label(QStringLiteral("Show:"), QStringLiteral("LblShow"), this);
    showRow->addWidget(show);
    CbxShow = new QComboBox(this);
    CbxShow->setObjectName(QStringLiteral("CbxShow"));
    // A screen reader reads the combo with its label.
    show->setBuddy(CbxShow);
    CbxShow->setMaxVisibleItems(30);
    // Styles that open a combo's list as a menu at the current item ignore the row limit;
    // a list that drops down honours it in every style.
    CbxShow->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // The combo's size no longer follows its longest item, so a long zone name cannot widen the
    // panel. The opened list has a minimum width of its own, set below, where such a name has more
    // room.
    CbxShow->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbxShow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CbxShow->view()->setMinimumWidth(scale.X(215));
    showRow->addWidget(CbxShow, 1);
    showRow->addWidget(IconButton(actions.RefreshDataView, QStringLiteral("BtnRefreshDataView"),
                                  QStringLiteral("Refresh data view"), this));
    // Beside "Show:" the analysis shows only its icon.
    showRow->addWidget(IconButton(actions.Analyze, QStringLiteral("BtnAnalyze"),
                                  QStringLiteral("Data analysis"), this));
    layout->addLayout(showRow);

    LvDataView = ZoneListView(QStringLiteral("LvDataView"), QStringLiteral("Data view"), this);
    layout->addWidget(LvDataView, 1);
}

// The splitter owns the area and the area owns the panel. The pointer returned is only borrowed
// and is valid as long as they are.
TSidePanel* TSidePanel::InScrollArea(const TActions& actions, QSplitter& splitter)
{
    auto* area = new QScrollArea(&splitter);
    area->setObjectName(QStringLiteral("ScrSidePanel"));
    area->setFrameShape(QFrame::NoFrame);
    // The panel follows the size of the area and scrolls only once the area is lower than the
    // panel's minimum height. Without this it would keep its own size when the splitter is moved.
    area->setWidgetResizable(true);
    // What does not fit in width is cut off rather than scrolled to, so the area has to be given
    // enough width; WidthFor works out how much.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new TSidePanel(actions, area);
    area->setWidget(panel);
    splitter.addWidget(area);
    return panel;
}

void TSidePanel::ShowKillWarning(const QString& text)
{
    LblKillWarning->setText(text);
    LblKillWarning->setVisible(!text.isEmpty());
}

void TSidePanel::FollowSoulWarning(TSoulWarning warning)
{
    switch (warning) {
    case TSoulWarning::Show:
        LblSoulWarning->setVisible(true);
        // The focus moves at every Show, even when the label is already visible.
        LvActiveZoneData->setFocus();
        break;
    case TSoulWarning::Hide:
        LblSoulWarning->setVisible(false);
        break;
    case TSoulWarning::Leave:
        break;
    }
}

// Takes the widest name, adds the two hunting columns and the chrome, and never goes below the
// designed 262. At a scale of 1 with a chrome of 26, a name 150 wide gives 150 + 136 + 26 = 312,
// while one 90 wide gives 252 and so 262.
int TSidePanel::WidthFor(const TZoneList& zones) const
{
    const TDesignScale scale = TDesignScale::Of(*this);
    QStringList zoneLabels, subZoneLabels;
    for (int i = 0; i < zones.Count(); ++i) {
        const TZoneObj& zone = zones.Items(i);
        // Sub-zones are measured by the label the best-hunting view gives them, not by their bare
        // name.
        if (zone.AmSubZone)
            subZoneLabels.append(SubZoneLabel(zone));
        else
            zoneLabels.append(zone.Name);
    }
    const int nameWidth = std::max(LvDataView->WidestCellWidthNeeded(zoneLabels, true),
                                   LvDataView->WidestCellWidthNeeded(subZoneLabels));
    const QMargins margins = layout()->contentsMargins();
    // The scroll bar is counted even while it is not shown, so that its appearing does not take
    // width from the columns.
    const int chrome = margins.left() + margins.right() + 2 * LvDataView->frameWidth() +
                       LvDataView->verticalScrollBar()->sizeHint().width();
    // The 68 must stay equal to the widths TZonePanels::ApplyColumnLayout gives the "Best" and
    // "2nd Best" columns, or the names no longer fit as computed.
    return std::max(scale.X(262), nameWidth + 2 * scale.X(68) + chrome);
}
