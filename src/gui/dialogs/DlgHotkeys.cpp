/*
 * Builds a fixed-width window that lists keys and their meanings in a two-column grid, and keeps
 * its height between two limits. The constructor creates the labels, fixes the width, and only
 * then measures the height that the wrapped texts need at that width. It stores that height and
 * both outer limits, which showEvent later turns into client limits once the frame can be
 * measured.
 */
#include "gui/dialogs/DlgHotkeys.h"

#include "widgets/DesignScale.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Limits of the window's outer height, frame included.
constexpr int MinOuterHeight = 345;
constexpr int MaxOuterHeight = 394;

// Each pair becomes one grid row, in this order. The size is part of the type, so a new key needs
// a higher number, and a number set too high would leave rows with null texts.
const std::array<std::pair<const char*, const char*>, 13> GameHotkeys = {{
    {"A :", "Advantages page"},
    {"B :", "Buy more credits / Replenish credits page"},
    {"C :", "Character sheet page"},
    {"E :", "Explore current zone (if able)"},
    {"G :", "Competition groups"},
    {"H :", "Recent happenings page"},
    {"I :", "Inventory page"},
    {"L :", "Return to location"},
    {"P :", "Public page"},
    {"R :", "Rankings board"},
    {"T :", "Travel - to tavern, or from tavern to previous location (only works if the link is "
            "visible)"},
    {"+ :", "Increase difficulty (must be in location view)"},
    {"- :", "Decrease difficulty (must be in location view)"},
}};

// The program's own key that works while the game's page has the focus.
const std::pair<const char*, const char*> SessionHotkey = {"F8 :", "Session statistics"};

} // namespace

TDlgHotkeys::TDlgHotkeys(QWidget* parent) : QDialog(parent)
{
    setObjectName("DlgHotkeys");
    setWindowTitle("Hotkeys");

    auto* intro = new QLabel("Quillmoor has a number of hotkeys you can use while in-game. Simply "
                             "press the keys listed below if the link is visible. You may have "
                             "to enable them in your account settings first.",
                             this);
    intro->setObjectName("LblIntro");
    intro->setWordWrap(true);

    auto* keys = new QGridLayout;
    keys->setVerticalSpacing(2);
    for (int i = 0; i < int(GameHotkeys.size()); ++i) {
        auto* key = new QLabel(GameHotkeys[size_t(i)].first, this);
        key->setObjectName(QString("LblKey%1").arg(i));
        key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* description = new QLabel(GameHotkeys[size_t(i)].second, this);
        description->setObjectName(QString("LblDescription%1").arg(i));
        description->setWordWrap(true);
        keys->addWidget(key, i, 0);
        keys->addWidget(description, i, 1);
    }
    auto* sessionKey = new QLabel(SessionHotkey.first, this);
    sessionKey->setObjectName("LblProgramKey0");
    auto* sessionDescription = new QLabel(SessionHotkey.second, this);
    sessionDescription->setObjectName("LblProgramDescription0");
    // The index is one past the last game key: 13 entries fill rows 0 to 12, so this pair lands in
    // row 13.
    keys->addWidget(sessionKey, int(GameHotkeys.size()), 0);
    keys->addWidget(sessionDescription, int(GameHotkeys.size()), 1);
    keys->setColumnStretch(1, 1);

    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(keys);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    const TDesignScale scale = TDesignScale::Of(*this);
    // The width has to be settled before the height is measured, since word-wrapped labels grow
    // taller as they get narrower.
    const int width = std::max(scale.X(336), minimumSizeHint().width());
    setFixedWidth(width);
    // The texts must fit at the lowest height the window allows.
    FContentHeight = layout->totalHeightForWidth(width);
    FMinOuterHeight = std::max(scale.Y(MinOuterHeight), FContentHeight);
    // The upper limit never drops below the lower one. With unscaled numbers, a content height of
    // 400 raises the minimum from 345 to 400 and the maximum from 394 to 400.
    FMaxOuterHeight = std::max(scale.Y(MaxOuterHeight), FMinOuterHeight);
    setMinimumHeight(FMinOuterHeight);
    setMaximumHeight(FMaxOuterHeight);
    resize(width, std::max(scale.Y(358), FMinOuterHeight));
}

void TDlgHotkeys::showEvent(QShowEvent* event)
{
    // The limits are for the outer height; the frame is only known once the window shows.
    const int frame = std::max(0, frameGeometry().height() - geometry().height());
    // Starts from the stored outer limits, not the current ones, so showing again does not
    // subtract the frame twice. With limits 345 and 394, a frame of 30 and content of 330, the
    // client height may run from 330 to 364.
    setMinimumHeight(std::max(FMinOuterHeight - frame, FContentHeight));
    setMaximumHeight(std::max(FMaxOuterHeight - frame, FContentHeight));
    QDialog::showEvent(event);
}
