/*
 * Shows the ranked places of one creature type in a list, with a sentence below that compares the
 * first two. The constructor does all the work: it ranks its own copy of the places, then builds
 * both the rows and the sentence from that order.
 */
#include "gui/analysis/DlgWhereToHunt.h"

#include "core/text/CharacterReferences.h"
#include "core/text/NumberFormat.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A sub zone comes first with its zone in brackets, as in "Crypt (Moor)"; a zone alone is just
// "Moor".
QString PlaceName(const THuntingPlace& place)
{
    const QString zone = DecodeCharacterReferences(place.ZoneName);
    return place.SubZoneName.isEmpty()
               ? zone
               : DecodeCharacterReferences(place.SubZoneName) + QStringLiteral(" (") + zone + u')';
}

// Expects the places already ranked, since it compares only the first two. KillsToTellApart has
// three outcomes: no value for equal shares, 0 when the kills already suffice, otherwise the
// number still needed.
QString TellApartText(const std::vector<THuntingPlace>& places)
{
    if (places.size() < 2)
        return QString();
    const std::optional<qint64> more = KillsToTellApart(places[0], places[1]);
    const QString first = PlaceName(places[0]);
    const QString second = PlaceName(places[1]);
    if (!more)
        return QStringLiteral("%1 and %2 show the same share.").arg(first, second);
    if (*more == 0)
        return QStringLiteral("%1 is surely better than %2.").arg(first, second);
    // The number goes in first and takes %1. The two names are then filled in by one call, so a
    // name that contains something like "%3" is not itself replaced.
    return QStringLiteral("About %1 more kills in each of %2 and %3 would tell them apart.")
        .arg(*more)
        .arg(first, second);
}

} // namespace

TDlgWhereToHunt::TDlgWhereToHunt(QWidget* parent, const QString& creature,
                                 std::vector<THuntingPlace> places)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgWhereToHunt"));
    const QString shown = DecodeCharacterReferences(creature);
    setWindowTitle(QStringLiteral("Where to hunt %1").arg(shown));
    const TDesignScale scale = TDesignScale::Of(*this);
    resize(scale.Size(560, 420));

    LvPlaces = new TListView(this);
    LvPlaces->setObjectName(QStringLiteral("LvPlaces"));
    LvPlaces->AddColumn(QStringLiteral("Zone"), 220);
    LvPlaces->AddColumn(QStringLiteral("Share"), 70, Qt::AlignRight);
    LvPlaces->AddColumn(QStringLiteral("95% range"), 100, Qt::AlignRight);
    LvPlaces->AddColumn(QStringLiteral("Kills"), 90, Qt::AlignRight);
    LvPlaces->SetFillColumn(0);
    // Must come before the rows and the sentence, which both rely on this order.
    places = RankHuntingPlaces(std::move(places));
    for (const THuntingPlace& place : places) {
        // The ends are fractions of 1, so 0.2 is shown as 20; FormatPercent does its own
        // multiplying.
        const TValueRange range = place.Range();
        LvPlaces->AddRow(
            PlaceName(place),
            {FormatPercent(place.Count, place.Total),
             FormatRangeNumber(range.Low * 100) + u'–' + FormatRangeNumber(range.High * 100),
             QStringLiteral("%1 of %2").arg(place.Count).arg(place.Total)});
    }

    LblTellApart = new QLabel(this);
    LblTellApart->setObjectName(QStringLiteral("LblTellApart"));
    // Decoded names may contain '<' or '&', which the label could otherwise take for markup.
    LblTellApart->setTextFormat(Qt::PlainText);
    LblTellApart->setWordWrap(true);
    // A single place leaves the label empty, as there is nothing to compare it with.
    LblTellApart->setText(places.empty()
                              ? QStringLiteral("No zone has a kill of %1 yet.").arg(shown)
                              : TellApartText(places));
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setDefault(true);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LvPlaces, 1);
    layout->addWidget(LblTellApart);
    layout->addWidget(BtnClose, 0, Qt::AlignLeft);
}
