/*
 * Builds the about box in one pass: a picture painted in code, the version facts, two wrapped
 * notices and the caller's description of the files, stacked in one vertical layout. The helpers
 * above the constructor paint the picture and make the text labels. Two steps depend on earlier
 * ones: the picture is painted at the size its label was given, and the dialog's height is worked
 * out only when all texts are in the layout, since wrapped text needs a width before it has a
 * height.
 */
#include "gui/dialogs/DlgAbout.h"

#include "core/settings/Settings.h"
#include "widgets/DesignScale.h"

#include <QDialogButtonBox>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The units the picture is drawn in, and also the design size of its label. The paths below repeat
// 148 and 142 as plain numbers for the right and bottom edges, so a change here must be made there
// too.
constexpr int ArtworkWidth = 148;
constexpr int ArtworkHeight = 142;

// A quill over a moor at dusk, drawn here so that the program ships no picture files. Drawn
// at the size it is shown and the screen's pixel ratio, so it stays sharp at any scale.
QPixmap DrawArtwork(const QSize& shown, qreal pixelRatio)
{
    // Counted in device pixels: a label of 148 by 142 on a screen with pixel ratio 2 gets a pixmap
    // of 296 by 284.
    QPixmap pixmap(shown * pixelRatio);
    // Set before the painter is made, so that the painter works in the label's units and the
    // scaling below needs only the label's size.
    pixmap.setDevicePixelRatio(pixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing below is in the artwork's own units.
    painter.scale(qreal(shown.width()) / ArtworkWidth, qreal(shown.height()) / ArtworkHeight);

    // The lower colour is reached at 0.7 of the height, about y = 99, near where the hills begin,
    // and stays the same from there down.
    QLinearGradient sky(0, 0, 0, ArtworkHeight);
    sky.setColorAt(0, QColor(0x3B, 0x4A, 0x7A));
    sky.setColorAt(0.7, QColor(0xE8, 0xA8, 0x6A));
    painter.fillRect(QRectF(0, 0, ArtworkWidth, ArtworkHeight), sky);

    // No outline for the sun and the hills; the feather sets its own pen further down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF4, 0xE0, 0x9C));
    painter.drawEllipse(QPointF(104, 58), 14, 14);

    // The shapes are painted from back to front, each covering the one before. Both hills run
    // along a curve from left to right, then down to the bottom corners to close the area.
    QPainterPath farHills(QPointF(0, 104));
    farHills.cubicTo(40, 84, 80, 110, 148, 92);
    farHills.lineTo(148, 142);
    farHills.lineTo(0, 142);
    painter.setBrush(QColor(0x5E, 0x6E, 0x4A));
    painter.drawPath(farHills);

    QPainterPath nearHills(QPointF(0, 122));
    nearHills.cubicTo(50, 108, 96, 132, 148, 116);
    nearHills.lineTo(148, 142);
    nearHills.lineTo(0, 142);
    painter.setBrush(QColor(0x3C, 0x4A, 0x30));
    painter.drawPath(nearHills);

    // Two curves between the same end points, out along one side and back along the other, enclose
    // the blade.
    QPainterPath feather(QPointF(34, 126));
    feather.cubicTo(50, 80, 84, 30, 124, 12);
    feather.cubicTo(110, 46, 80, 92, 34, 126);
    painter.setBrush(QColor(0xFA, 0xF7, 0xF0));
    painter.setPen(QPen(QColor(0x80, 0x78, 0x6A), 1));
    painter.drawPath(feather);
    painter.setPen(QPen(QColor(0x50, 0x48, 0x40), 1.5));
    // Painted last so that the shaft lies over the blade; it starts below the blade's lower end,
    // at (30, 134) against (34, 126).
    painter.drawLine(QPointF(30, 134), QPointF(118, 20));
    return pixmap;
}

// Word wrap makes the label's height depend on its width, which the sizing at the end of the
// constructor allows for.
QLabel* WrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TDlgAbout::TDlgAbout(const QString& filesDescription, QWidget* parent) : QDialog(parent)
{
    setObjectName("DlgAbout");
    setWindowTitle("About");
    const TDesignScale scale = TDesignScale::Of(*this);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAccessibleName("Quillmoor Logger artwork");
    // Fixed before the picture is drawn, because DrawArtwork takes its size from the label.
    Image1->setFixedSize(scale.Size(ArtworkWidth, ArtworkHeight));
    Image1->setPixmap(DrawArtwork(Image1->size(), devicePixelRatioF()));

    auto* title = new QLabel("Quillmoor Logger", this);
    title->setObjectName("LblTitle");
    QFont titleFont = title->font();
    // In pixels and scaled like the rest of the design, so the title keeps its proportion to the
    // picture.
    titleFont.setPixelSize(scale.Y(19));
    titleFont.setBold(true);
    title->setFont(titleFont);

    LblVersionNum = new QLabel("......", this);
    LblVersionNum->setObjectName("LblVersionNum");
    LblVersionNum->setText(ProgramVersion);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel("Version", this), 0, 0);
    facts->addWidget(LblVersionNum, 0, 1);
    facts->addWidget(new QLabel("Created by", this), 1, 0);
    facts->addWidget(new QLabel("The Quillmoor Logger team", this), 1, 1);
    facts->addWidget(new QLabel("Contact", this), 2, 0);
    facts->addWidget(new QLabel("The Quillmoor forums", this), 2, 1);
    facts->setColumnStretch(1, 1);

    auto* beside = new QVBoxLayout;
    beside->addWidget(title);
    beside->addSpacing(8);
    beside->addLayout(facts);
    beside->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(beside, 1);

    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Heading("Disclaimer", this));
    layout->addWidget(WrappedText(
        "I am not responsible for any damage this application might do to your computer or "
        "social life. Use at your own risk. App is provided as-is with no guarantee for "
        "additional support or other. If it does break down, let me know so I can fix the bug "
        "in a later release.",
        this));
    layout->addWidget(Heading("Artwork and icons", this));
    layout->addWidget(WrappedText(
        "Quillmoor, its name and the artwork of its pages belong to the makers of the game; "
        "this program only shows them in its browser. The picture and icons of this program "
        "were drawn for it.",
        this));
    // The paths are the player's own: shown as plain text, selectable to copy.
    LblFiles = WrappedText(filesDescription, this);
    LblFiles->setObjectName("LblFiles");
    // Without this the label would guess the format, and a path that looks like markup could be
    // shown altered.
    LblFiles->setTextFormat(Qt::PlainText);
    LblFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont filesFont = LblFiles->font();
    // A font of 10 points becomes 8.5.
    filesFont.setPointSizeF(filesFont.pointSizeF() * 0.85);
    LblFiles->setFont(filesFont);
    layout->addWidget(LblFiles);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    // Only the width can change; the height is what the design asks or the wrapped texts
    // need at the designed width, whichever is more.
    const int width = std::max(scale.X(429), minimumSizeHint().width());
    // With a scale of 1 and a smaller minimum hint the width is 429; if the texts then need 450 in
    // height, the dialog gets 450 instead of 395.
    resize(width, std::max(scale.Y(395), layout->totalHeightForWidth(width)));
    // Takes the height just set, so it has to follow the resize.
    setFixedHeight(height());
}
