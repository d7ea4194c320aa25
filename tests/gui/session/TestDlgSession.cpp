#include "gui/session/DlgSession.h"

#include "HeldService.h"
#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/counting/KillJournal.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/views/CsvExport.h"
#include "gui/analysis/DlgWhereToHunt.h"
#include "gui/session/DlgHuntGoal.h"
#include "widgets/ListView.h"
#include "widgets/ReadableColour.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Typed qint64 so that products such as 10 * 365 * 24 * 60 * MinuteMs, about 3.2e11, are worked
// out in 64 bits and do not overflow an int.
constexpr qint64 MinuteMs = 60000;
// 2026-03-10 08:00 UTC, 09:00 in Berlin.
const qint64 Start = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();

// The heights of the kills chart's bars, one per slot.
QList<qreal> BarHeights(QChartView& view)
{
    // value(0) gives null when the chart has no series, and the cast gives null for a series of
    // another kind; both come back as an empty list.
    auto* bars = qobject_cast<QAreaSeries*>(view.chart()->series().value(0));
    if (!bars)
        return {};
    QList<qreal> heights;
    // The first bar has points 0 to 3, the second 4 to 7. The second point of a group is the bar's
    // top left corner, so the loop reads the heights at 1, 5, 9 and so on.
    const QList<QPointF> points = bars->upperSeries()->points();
    // Each bar is four points: up, across, down.
    for (qsizetype i = 1; i < points.size(); i += 4)
        heights.append(points.at(i).y());
    return heights;
}

// "~60.0 /h (7.27–217)" gives 60.
double ShownRate(const QString& text)
{
    // Takes a whole label too: "Kills per hour: ~90.0 /h (18.6–263)" is cut before " /h", loses
    // its tilde, and the last word left is 90.0. The dash shown when there is no rate converts to
    // 0.
    QString rate = text.section(QStringLiteral(" /h"), 0, 0);
    rate.remove(u'~');
    return rate.section(u' ', -1).toDouble();
}

// The row has to exist, since the result of Row is dereferenced.
QStringList RowTexts(const TListView& list, int row)
{
    return TListView::RowTexts(*list.Row(row));
}

// Every text the chart's scene shows, as the player reads it.
QStringList SceneTexts(QChartView& view)
{
    // Painting once makes the chart lay itself out, so the legend's texts have their final,
    // possibly shortened wording before the items are read.
    view.grab();
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items()) {
        // Neither of Qt's two text item classes derives from the other, so both casts are needed;
        // items without text are skipped.
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            texts.append(text->toPlainText());
        else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            texts.append(simple->text());
    }
    return texts;
}

} // namespace

class TestDlgSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheSpanWithRates();
    void pageNamesShowAsPlainText();
    void namesShowAsThePlayerReadsThem();
    void whereToHuntFromTheSpan();
    void goalShowsProgressAndTellsOnce();
    void killsComeInWithoutTakingTheFocus();
    void resetSessionKeepsTheJournal();
    void spansChooseTheRows();
    void rowRatesAddUpToTheTotal();
    void shortSessionDrawsItsBar();
    void killAheadOfTheClockIsNotedAndDrawnAtIt();
    void clockSetBackADayKeepsEveryKill();
    void killsStampedAYearAheadAfterTheClockIsMended_data();
    void killsStampedAYearAheadAfterTheClockIsMended();
    void newDayMovesTheSpans();
    void headerClickSortsAndHideSaves();
    void chartsFollowThePalette_data();
    void chartsFollowThePalette();
    void exportWritesTheSpansRows();
    void refusedExportIsShown();
    void zoneColumnTakesTheRoom();
    void emptyUntilTheJournalAnswers();
    void answerToAReplacedRequestIsDropped();
    void restoreReadsTheSpanAgain();

private:
    void Append(qint64 time, const QString& zone, const QString& creature);
    // The program starts again: the kills the journal holds so far were counted in a run
    // before this one.
    void NewRun();
    // A kill counted while the window is open, the clock at FNow.
    void Count(TDlgSession& dialog, qint64 time, const QString& zone, const QString& creature);
    // The number of kills the span's export writes, as its message tells; -1 when it failed.
    qint64 ExportedKills(TDlgSession& dialog);
    // The window made and its first read answered.
    std::unique_ptr<TDlgSession> Dialog(qint64 sessionStart = Start);
    // The span chosen and its read answered.
    void Choose(TDlgSession& dialog, TSessionSpan span);
    // Exports through the file dialog under fileName; the text of the box that follows.
    QString ExportAs(TDlgSession& dialog, const QString& fileName, QString& title);
    QString ProgramFile() const { return FDir->filePath("QuillmoorLogger"); }

    std::unique_ptr<QTemporaryDir> FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TSettings> FSettings;
    // The test's own connection to the journal the service reads, to put kills in.
    std::unique_ptr<TKillJournal> FJournal;
    std::unique_ptr<TDataService> FService;
    // The dialog's clock, in milliseconds since the epoch. Changing it alone does not refresh an
    // open window.
    qint64 FNow = 0;
};

void TestDlgSession::initTestCase()
{
    // The tests of Today and of the exported local times count on Berlin's offset, +01:00 on this
    // date. tzset makes the C library read the changed variable.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Keeps the decimal point in the compared texts, so "60.0" does not turn into "60,0" on a
    // machine with another locale.
    QLocale::setDefault(QLocale::c());
}

void TestDlgSession::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FSettings = std::make_unique<TSettings>(ProgramFile(), FSecrets);
    FSettings->ReadValues();
    FJournal = std::make_unique<TKillJournal>(ProgramFile());
    QCOMPARE(FJournal->OpenNote(), QString());
    // The service's clock dates its backups, and it reads it on its own thread: a fixed one.
    FService = std::make_unique<TDataService>(ProgramFile(), TFileLayout(), [] { return Start; });
    FService->Drain();
    QCOMPARE(FService->OpenNote(), QString());
    FNow = Start + 30 * MinuteMs;
}

void TestDlgSession::cleanup()
{
    ForgetModalAnswers();
    FService.reset();
    FJournal.reset();
    FSettings.reset();
    FDir.reset();
}

void TestDlgSession::Append(qint64 time, const QString& zone, const QString& creature)
{
    // A refused kill fails the test, but QVERIFY returns from this helper alone and the calling
    // test runs on.
    QString note;
    QVERIFY(FJournal->Append({time, "42", zone, creature, false}, note));
}

void TestDlgSession::NewRun()
{
    FService.reset();
    FService = std::make_unique<TDataService>(ProgramFile(), TFileLayout(), [] { return Start; });
    FService->Drain();
    QCOMPARE(FService->OpenNote(), QString());
}

void TestDlgSession::Count(TDlgSession& dialog, qint64 time, const QString& zone,
                           const QString& creature)
{
    const TJournalKill kill{time, "42", zone, creature, false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog.AddKill(kill);
}

qint64 TestDlgSession::ExportedKills(TDlgSession& dialog)
{
    QFile::remove(FDir->filePath("journal.csv"));
    QString title;
    const QString message = ExportAs(dialog, "journal", title);
    const QString prefix = "Export complete, ";
    if (!message.startsWith(prefix))
        return -1;
    // The lines told count the header.
    return message.mid(prefix.size()).section(u' ', 0, 0).toLongLong() - 1;
}

std::unique_ptr<TDlgSession> TestDlgSession::Dialog(qint64 sessionStart)
{
    auto dialog = std::make_unique<TDlgSession>(
        *FSettings, *FService, [this] { return FNow; }, sessionStart, nullptr);
    FService->Drain();
    return dialog;
}

void TestDlgSession::Choose(TDlgSession& dialog, TSessionSpan span)
{
    dialog.CbxSpan->setCurrentIndex(int(span));
    FService->Drain();
}

void TestDlgSession::listsTheSpanWithRates()
{
    Append(Start - MinuteMs, "Darkwood", "Beast"); // before the session
    NewRun();
    Append(Start + MinuteMs, "Darkwood", "Beast");
    Append(Start + 2 * MinuteMs, "Darkwood", "Beast");
    Append(Start + 15 * MinuteMs, "Spider Thicket", "Insect");
    auto dialog = Dialog();
    QCOMPARE(dialog->windowTitle(), QString("Session"));
    QCOMPARE(dialog->CbxSpan->currentText(), QString("Session"));
    TListView& list = *dialog->LvSession;
    QCOMPARE(list.RowCount(), 2);
    // Half an hour of session, two minutes of it hunting (the pauses of 13 and 15 minutes
    // are beyond the idle limit): most kills first, each with its range.
    QCOMPARE(RowTexts(list, 0), QStringList({"Darkwood", "Beast", "2", "~60.0 /h (7.27–217)"}));
    QCOMPARE(RowTexts(list, 1),
             QStringList({"Spider Thicket", "Insect", "1", "~30.0 /h (0.760–167)"}));
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 3"));
    QCOMPARE(dialog->LblKillsPerHour->text(), QString("Kills per hour: ~90.0 /h (18.6–263)"));
    QCOMPARE(dialog->LblRecentRate->text(), QString("Last 15 minutes: ~90.0 /h (18.6–263)"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:30:00"));
    QCOMPARE(dialog->LblHuntingTime->text(), QString("Hunting time: 0:02:00"));
    QVERIFY(dialog->LblClockNote->isHidden());

    // Kills per ten minutes as bars from the session's start, up to the current slot.
    QCOMPARE(dialog->ChartKills->chart()->title(), QString("Kills per 10 minutes"));
    QCOMPARE(BarHeights(*dialog->ChartKills), QList<qreal>({2, 1, 0, 0}));
    auto* bars = qobject_cast<QAreaSeries*>(dialog->ChartKills->chart()->series().value(0));
    QVERIFY(bars->upperSeries()->at(0).x() >= double(Start));
    QVERIFY(bars->upperSeries()->at(2).x() <= double(Start + 10 * MinuteMs));
    const auto axes = dialog->ChartKills->chart()->axes(Qt::Vertical);
    auto* counts = qobject_cast<QValueAxis*>(axes.value(0));
    QVERIFY(counts);
    QCOMPARE(counts->tickInterval(), 1.0);
    QCOMPARE(counts->max(), 2.0);

    // The shares follow the zone with the most kills until a row is picked.
    QCOMPARE(dialog->SharesZone(), QString("Darkwood"));
    auto* pie = qobject_cast<QPieSeries*>(dialog->ChartShares->chart()->series().value(0));
    QVERIFY(pie);
    QCOMPARE(pie->count(), 1);
    QCOMPARE(pie->slices().at(0)->label(), QString("Beast (100.00 %)"));
    list.setCurrentItem(list.Row(1));
    QCOMPARE(dialog->LblSharesZone->text(), QString("Spider Thicket"));
    pie = qobject_cast<QPieSeries*>(dialog->ChartShares->chart()->series().value(0));
    QCOMPARE(pie->slices().at(0)->label(), QString("Insect (100.00 %)"));
}

void TestDlgSession::pageNamesShowAsPlainText()
{
    const QString zone = "<b>Crypt</b>";
    // Tags and an encoded ampersand together tell two things apart: references have to be decoded,
    // tags must not be rendered.
    const QString creature = "<i>Ghoul</i> &amp;";
    Append(Start + MinuteMs, zone, creature);
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->LvSession->Row(0)->text(0), zone);
    // References decoded, markup left as text.
    QCOMPARE(dialog->LvSession->Row(0)->text(1), QString("<i>Ghoul</i> &"));
    QCOMPARE(dialog->LblSharesZone->text(), zone);
    // In its default format QLabel guesses from the text and would show this zone in bold type
    // without the tags.
    QCOMPARE(dialog->LblSharesZone->textFormat(), Qt::PlainText);
    // The legend may shorten the label to fit, never read its markup.
    const QStringList texts = SceneTexts(*dialog->ChartShares);
    const bool shown = std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith("<i>Ghoul</i> &");
    });
    QVERIFY2(shown, qPrintable(texts.join(" | ")));
}

void TestDlgSession::namesShowAsThePlayerReadsThem()
{
    // Two kills here and one in the other zones: this zone leads by kills, so the shares start
    // with it, while by name it comes last.
    Append(Start + MinuteMs, "Salt &amp; Pepper Caves", "Ol&#39; Grim");
    Append(Start + 2 * MinuteMs, "Salt &amp; Pepper Caves", "Ol&#39; Grim");
    Append(Start + 3 * MinuteMs, "Caf&eacute; Ruins", "Ghoul");
    Append(Start + 4 * MinuteMs, "Bog", "Goo");
    auto dialog = Dialog();
    TListView& list = *dialog->LvSession;
    // Sorted by the shown names: "Caf" before "Salt", whatever the page's spelling.
    emit list.ColumnClicked(0);
    QCOMPARE(RowTexts(list, 0).mid(0, 2), QStringList({"Bog", "Goo"}));
    QCOMPARE(RowTexts(list, 1).mid(0, 2), QStringList({"Café Ruins", "Ghoul"}));
    QCOMPARE(RowTexts(list, 2).mid(0, 2), QStringList({"Salt & Pepper Caves", "Ol' Grim"}));
    // The caption of the shares names the zone so, and the picked row finds its kills.
    QCOMPARE(dialog->LblSharesZone->text(), QString("Salt & Pepper Caves"));
    list.setCurrentItem(list.Row(1));
    // SharesZone gives the spelling stored in the journal, by which the kills are found; the
    // decoded form is for the label.
    QCOMPARE(dialog->SharesZone(), QString("Caf&eacute; Ruins"));
    QCOMPARE(dialog->LblSharesZone->text(), QString("Café Ruins"));
    auto* pie = qobject_cast<QPieSeries*>(dialog->ChartShares->chart()->series().value(0));
    QCOMPARE(pie->slices().at(0)->label(), QString("Ghoul (100.00 %)"));
    // A kill keeps the picked row picked.
    FNow = Start + 5 * MinuteMs;
    // Bog goes from one kill to two. The refresh that follows must not hand the choice over to
    // another row.
    const TJournalKill kill{FNow, "42", "Bog", "Goo", false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog->AddKill(kill);
    QCOMPARE(dialog->SharesZone(), QString("Caf&eacute; Ruins"));
}

void TestDlgSession::whereToHuntFromTheSpan()
{
    // Built before a kill is appended, so its span is empty and the button has nothing to work on.
    auto empty = Dialog();
    QVERIFY(!empty->BtnWhereToHunt->isEnabled());
    for (int i = 0; i < 3; ++i)
        Append(Start + (i + 1) * MinuteMs, "Bog", "Goo");
    // One kill a second from minute 4, a Beast at each multiple of 4. Darkwood gets 8 Beasts and
    // 22 Goo out of 30, Salt & Pepper 2 Beasts and 8 Goo out of 10.
    for (int i = 0; i < 40; ++i)
        Append(Start + 4 * MinuteMs + i * 1000, i < 30 ? "Darkwood" : "Salt &amp; Pepper",
               i % 4 ? "Goo" : "Beast");
    auto dialog = Dialog();
    QVERIFY(dialog->BtnWhereToHunt->isEnabled());
    QStringList zones;
    QString title;
    // Set up before the click, because the values it fills in are compared as soon as the click
    // returns.
    WhenModalOf<TDlgWhereToHunt>([&](TDlgWhereToHunt* where) {
        title = where->windowTitle();
        for (int i = 0; i < where->LvPlaces->RowCount(); ++i)
            zones.append(where->LvPlaces->Row(i)->text(0));
        where->BtnClose->click();
    });
    // The top row is Goo in Darkwood, with the most kills.
    QTest::mouseClick(dialog->BtnWhereToHunt, Qt::LeftButton);
    QCOMPARE(title, QString("Where to hunt Goo"));
    // Darkwood's 22 of 30 is surer than the Bog's 3 of 3.
    QCOMPARE(zones, QStringList({"Darkwood", "Salt & Pepper", "Bog"}));
}

void TestDlgSession::goalShowsProgressAndTellsOnce()
{
    // Ten beasts two minutes apart from the session's start, the clock at 0:20.
    for (int i = 1; i <= 10; ++i)
        Append(Start + 2 * i * MinuteMs, "Darkwood", "Beast");
    // Another creature in the goal's zone, which a goal for Beast must not count.
    Append(Start + 3 * MinuteMs, "Darkwood", "Goo");
    FNow = Start + 20 * MinuteMs;
    auto dialog = Dialog();
    QStringList told;
    // Gathers the notices in a list, so that a second one would show as a second entry.
    dialog->SetNotifier(
        [&told](const QString& summary, const QString& body) { told << summary + ": " + body; });
    QSignalSpy status(dialog.get(), &TDlgSession::GoalProgressChanged);
    QVERIFY(dialog->LblGoal->isHidden());

    // Asked for through the dialog: the span's creature types are offered.
    WhenModalOf<TDlgHuntGoal>([](TDlgHuntGoal* goal) {
        QVERIFY(!goal->ChkGoalNotify->isChecked());
        goal->CbxGoalCreature->setCurrentIndex(goal->CbxGoalCreature->findText("Beast"));
        goal->CbxGoalZone->setCurrentIndex(goal->CbxGoalZone->findText("Darkwood"));
        goal->EditGoalCount->setValue(12);
        goal->ChkGoalNotify->setChecked(true);
        goal->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(dialog->BtnGoal, Qt::LeftButton);
    QCOMPARE(dialog->Goal().CreatureName, QString("Beast"));
    QCOMPARE(dialog->Goal().ZoneName, QString("Darkwood"));
    // 10 beasts in 20 minutes of hunting: 2 more in about 4 minutes.
    const QString progress = "Goal: 10 of 12 Beast in Darkwood, about 4 min, 2–8";
    QCOMPARE(dialog->LblGoal->text(), progress);
    QVERIFY(!dialog->LblGoal->isHidden());
    QCOMPARE(status.last().at(0).toString(), progress);

    // Beasts 11, 12 and 13. The second of them reaches the goal; the third goes past it and must
    // neither raise the shown count nor send another notice.
    for (int i = 1; i <= 3; ++i) {
        FNow = Start + (20 + i) * MinuteMs;
        const TJournalKill kill{FNow, "42", "Darkwood", "Beast", false};
        QString note;
        QVERIFY(FJournal->Append(kill, note));
        dialog->AddKill(kill);
    }
    QCOMPARE(dialog->LblGoal->text(), QString("Goal: 12 of 12 Beast in Darkwood, reached"));
    QCOMPARE(told, QStringList({"Hunt goal reached: Goal: 12 of 12 Beast in Darkwood, reached"}));
}

void TestDlgSession::killsComeInWithoutTakingTheFocus()
{
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Another window holds the focus in its edit, as a page being played would.
    QWidget game;
    auto* page = new QLineEdit(&game);
    game.show();
    game.activateWindow();
    page->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&game));
    QTRY_COMPARE(QApplication::focusWidget(), page);

    FNow = Start + 40 * MinuteMs;
    const TJournalKill kill{Start + 39 * MinuteMs, "42", "Darkwood", "Goo", false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog->AddKill(kill);
    QCOMPARE(dialog->LvSession->RowCount(), 1);
    // One minute of hunting: the 39 minutes before the kill were idle.
    QCOMPARE(RowTexts(*dialog->LvSession, 0),
             QStringList({"Darkwood", "Goo", "1", "~60.0 /h (1.52–334)"}));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:40:00"));
    // Minute 39 lies in the fourth slot, index 3, which begins at minute 30.
    QCOMPARE(dialog->Tally().Slots().at(3), 1);
    QCOMPARE(dialog->SharesZone(), QString("Darkwood"));
    QCOMPARE(QApplication::activeWindow(), &game);
    QCOMPARE(QApplication::focusWidget(), page);
}

void TestDlgSession::resetSessionKeepsTheJournal()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    // Counted before the reset, stamped after it by a clock that ran fast.
    Append(Start + 50 * MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    Choose(*dialog, TSessionSpan::Today);
    FNow = Start + 45 * MinuteMs;
    QTest::mouseClick(dialog->BtnResetSession, Qt::LeftButton);
    FService->Drain();
    QCOMPARE(dialog->CbxSpan->currentIndex(), int(TSessionSpan::Session));
    QCOMPARE(dialog->LvSession->RowCount(), 0);
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 0"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:00:00"));
    FNow += 90 * 1000;
    const TJournalKill kill{FNow, "42", "Darkwood", "Goo", false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog->AddKill(kill);
    QCOMPARE(RowTexts(*dialog->LvSession, 0),
             QStringList({"Darkwood", "Goo", "1", "~40.0 /h (1.01–223)"}));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:01:30"));

    dialog->Refresh();
    FService->Drain();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    Choose(*dialog, TSessionSpan::AllTime);
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 3"));
    QCOMPARE(FJournal->KillsByZoneCreature(0, FNow + 1).size(), size_t(2));
}

void TestDlgSession::spansChooseTheRows()
{
    // Berlin time: 23:59 the day before, then 00:00 and 09:01 of 10 March.
    const qint64 midnight = Start - 9 * 60 * MinuteMs;
    Append(midnight - MinuteMs, "Darkwood", "Beast");
    Append(midnight, "Darkwood", "Goo");
    Append(Start - 8 * 24 * 60 * MinuteMs, "Crypt", "Ghoul");
    NewRun();
    Append(Start + MinuteMs, "Darkwood", "Insect");
    auto dialog = Dialog();
    const auto totalFor = [&](TSessionSpan span) {
        Choose(*dialog, span);
        return dialog->LblTotalKills->text();
    };
    QCOMPARE(totalFor(TSessionSpan::Today), QString("Total kills: 2"));
    QCOMPARE(totalFor(TSessionSpan::Last7Days), QString("Total kills: 3"));
    QCOMPARE(totalFor(TSessionSpan::AllTime), QString("Total kills: 4"));
    QCOMPARE(totalFor(TSessionSpan::Session), QString("Total kills: 1"));
    // Today is 9.5 hours long at 09:30 Berlin time, but no two of its kills came within the
    // idle limit: no hunting time, so no rate rather than 0.21 an hour.
    Choose(*dialog, TSessionSpan::Today);
    QCOMPARE(dialog->LblKillsPerHour->text(), QString("Kills per hour: – /h"));
    QCOMPARE(dialog->LblHuntingTime->text(), QString("Hunting time: 0:00:00"));
}

void TestDlgSession::rowRatesAddUpToTheTotal()
{
    FSettings->IdleLimitMinutes = 10;
    const char* creatures[] = {"Beast", "Goo", "Insect", "Beast", "Beast", "Goo", "Ghoul"};
    for (int i = 0; i < 7; ++i)
        Append(Start + (i + 1) * MinuteMs, i % 2 ? "Crypt" : "Darkwood", creatures[i]);
    FNow = Start + 7 * MinuteMs;
    auto dialog = Dialog();
    const auto ratesAddUp = [&dialog](const QString& when) {
        double sum = 0;
        for (int row = 0; row < dialog->LvSession->RowCount(); ++row)
            sum += ShownRate(dialog->LvSession->Row(row)->text(3));
        const double total = ShownRate(dialog->LblKillsPerHour->text());
        // Each row is rounded to a tenth.
        return total > 0 && std::abs(sum - total) <= 0.05 * dialog->LvSession->RowCount()
                   ? QString()
                   : QStringLiteral("%1: rows %2, total %3").arg(when).arg(sum).arg(total);
    };
    // Right after the last kill, within the idle limit and beyond it: the rows always share
    // the total's hunting time. Time only moves the rates on: the rows stay the rows they were.
    const QTreeWidgetItem* top = dialog->LvSession->Row(0);
    const qint64 moments[] = {0, 3 * MinuteMs + 2000, 9 * MinuteMs, 11 * MinuteMs};
    for (const qint64 later : moments) {
        FNow = Start + 7 * MinuteMs + later;
        dialog->Tick();
        QCOMPARE(dialog->LvSession->Row(0), top);
        const QString fault = ratesAddUp(QString::number(later));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QCOMPARE(dialog->LblHuntingTime->text(), QString("Hunting time: 0:07:00"));
    // A kill after the pause brings no hunting time, but its row's rate moves with its count.
    const TJournalKill kill{FNow, "42", "Darkwood", "Beast", false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog->AddKill(kill);
    QCOMPARE(dialog->LblHuntingTime->text(), QString("Hunting time: 0:07:00"));
    QCOMPARE(RowTexts(*dialog->LvSession, 0).mid(0, 3), QStringList({"Darkwood", "Beast", "3"}));
    const QString fault = ratesAddUp("after a kill");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDlgSession::shortSessionDrawsItsBar()
{
    // Three minutes of session, inside the first slot.
    for (int i = 1; i <= 3; ++i)
        Append(Start + i * MinuteMs, "Darkwood", "Beast");
    FNow = Start + 3 * MinuteMs;
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(BarHeights(*dialog->ChartKills), QList<qreal>({3}));
    auto* counts =
        qobject_cast<QValueAxis*>(dialog->ChartKills->chart()->axes(Qt::Vertical).value(0));
    QCOMPARE(counts->max(), 3.0);
    QCOMPARE(counts->labelFormat(), QString("%.0f"));
    // Of Today, the chart begins at the first kill's slot, not at midnight.
    Choose(*dialog, TSessionSpan::Today);
    QCOMPARE(BarHeights(*dialog->ChartKills).value(0), 3.0);
}

void TestDlgSession::killAheadOfTheClockIsNotedAndDrawnAtIt()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    Count(*dialog, Start + 10 * 365 * 24 * 60 * MinuteMs, "Darkwood", "Goo");
    QCOMPARE(dialog->LvSession->RowCount(), 2);
    // Counted at 0:30, in the fourth slot; the chart as long as the session.
    QCOMPARE(BarHeights(*dialog->ChartKills), QList<qreal>({1, 0, 0, 1}));
    QVERIFY(dialog->LblClockNote->isVisibleTo(dialog.get()));
    QCOMPARE(dialog->LblClockNote->text(), QString("Clock: 1 kill stamped ahead of the clock"));
}

void TestDlgSession::clockSetBackADayKeepsEveryKill()
{
    FNow = Start;
    auto dialog = Dialog();
    for (int i = 1; i <= 3; ++i) {
        FNow = Start + i * MinuteMs;
        Count(*dialog, FNow, "Darkwood", "Beast");
    }
    // Set back a day while the window is open; three more kills, stamped by it.
    const qint64 dayMs = 24 * 60 * MinuteMs;
    for (int i = 4; i <= 6; ++i) {
        FNow = Start - dayMs + i * MinuteMs;
        Count(*dialog, FNow, "Crypt", "Ghoul");
    }
    const auto expectSix = [&dialog](const char* when) {
        QVERIFY2(dialog->LblTotalKills->text() == "Total kills: 6",
                 qPrintable(QStringLiteral("%1: %2").arg(when, dialog->LblTotalKills->text())));
        QCOMPARE(dialog->LvSession->RowCount(), 2);
        qreal charted = 0;
        for (const qreal bar : BarHeights(*dialog->ChartKills))
            charted += bar;
        QCOMPARE(charted, 6.0);
    };
    expectSix("as counted");
    QCOMPARE(dialog->LblClockNote->text(),
             QString("Clock: 3 kills stamped ahead of the clock; the clock went back"));
    dialog->Tick();
    FService->Drain();
    expectSix("at the next tick");
    dialog->Refresh();
    FService->Drain();
    expectSix("read again");
    // The kills stamped a day later were counted before the first kill after the clock went
    // back: two minutes of hunting since.
    QCOMPARE(dialog->LblHuntingTime->text(), QString("Hunting time: 0:02:00"));
    QCOMPARE(ExportedKills(*dialog), 6);
    Choose(*dialog, TSessionSpan::AllTime);
    expectSix("all time");
    QCOMPARE(ExportedKills(*dialog), 6);
}

void TestDlgSession::killsStampedAYearAheadAfterTheClockIsMended_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<QString>("total");
    QTest::addColumn<qint64>("exported");
    QTest::addColumn<QString>("clock");
    QTest::newRow("session") << int(TSessionSpan::Session) << "Total kills: 3" << qint64(3)
                             << "Clock: 3 kills stamped ahead of the clock";
    QTest::newRow("today") << int(TSessionSpan::Today) << "Total kills: 3" << qint64(3)
                           << "Clock: 3 kills stamped ahead of the clock";
    QTest::newRow("last 7 days") << int(TSessionSpan::Last7Days) << "Total kills: 7" << qint64(7)
                                 << "Clock: 5 kills stamped ahead of the clock";
    QTest::newRow("all time") << int(TSessionSpan::AllTime) << "Total kills: 7" << qint64(7)
                              << "Clock: 5 kills stamped ahead of the clock";
}

void TestDlgSession::killsStampedAYearAheadAfterTheClockIsMended()
{
    QFETCH(int, span);
    const qint64 dayMs = 24 * 60 * MinuteMs;
    const qint64 yearMs = 365 * dayMs;
    // Three days ago: a kill, two while the clock was a year ahead, one once it was set right.
    Append(Start - 3 * dayMs, "Crypt", "Ghoul");
    Append(Start - 3 * dayMs + yearMs + MinuteMs, "Darkwood", "Beast");
    Append(Start - 3 * dayMs + yearMs + 2 * MinuteMs, "Darkwood", "Beast");
    Append(Start - 3 * dayMs + 10 * MinuteMs, "Darkwood", "Goo");
    // This run began with the clock a year ahead, counted three kills and had the clock set
    // right; nothing counted since.
    NewRun();
    for (int i = 1; i <= 3; ++i)
        Append(Start + yearMs + i * MinuteMs, "Bog", "Goo");
    auto dialog = Dialog(Start + yearMs);
    Choose(*dialog, TSessionSpan(span));
    QTEST(dialog->LblTotalKills->text(), "total");
    qreal charted = 0;
    for (const qreal bar : BarHeights(*dialog->ChartKills))
        charted += bar;
    QCOMPARE(charted, qreal(dialog->Tally().TotalKills()));
    QTEST(dialog->LblClockNote->text(), "clock");
    QTEST(ExportedKills(*dialog), "exported");
}

void TestDlgSession::newDayMovesTheSpans()
{
    // 23:50 Berlin time on 9 March, a kill ten minutes before.
    const qint64 midnight = Start - 9 * 60 * MinuteMs;
    FNow = midnight - 10 * MinuteMs;
    Append(midnight - 20 * MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog(midnight - 60 * MinuteMs);
    Choose(*dialog, TSessionSpan::Today);
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    FNow = midnight - MinuteMs;
    dialog->Tick();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:59:00"));
    FNow = midnight + MinuteMs;
    dialog->Tick();
    FService->Drain();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 0"));
    QCOMPARE(dialog->LvSession->RowCount(), 0);
    // The session goes on over midnight.
    Choose(*dialog, TSessionSpan::Session);
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 1:01:00"));
}

void TestDlgSession::headerClickSortsAndHideSaves()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    Append(Start + 2 * MinuteMs, "Crypt", "Ghoul");
    Append(Start + 3 * MinuteMs, "Crypt", "Ghoul");
    QSize frame;
    {
        auto dialog = Dialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->LvSession->Row(0)->text(0), QString("Crypt"));
        emit dialog->LvSession->ColumnClicked(0);
        emit dialog->LvSession->ColumnClicked(0);
        QCOMPARE(dialog->LvSession->Row(0)->text(0), QString("Darkwood"));
        dialog->resize(640, 420);
        // The settings keep the outer frame, borders included.
        frame = dialog->frameGeometry().size();
        QTest::mouseClick(dialog->BtnClose, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }
    const TIniFile ini(FSettings->FileName());
    QCOMPARE(ini.ReadSections(), QStringList({"Options"}));
    const QStringList keys = ini.ReadSection("Options");
    QCOMPARE(keys, QStringList({"SessionScreen_Top", "SessionScreen_Left", "SessionScreen_Width",
                                "SessionScreen_Height", "SessionScreenSortColumn",
                                "SessionScreenSortDescending", "SessionScreen_State",
                                "SessionScreenColumns"}));
    QCOMPARE(ini.ReadInteger("Options", "SessionScreen_Width", 0), frame.width());
    QCOMPARE(ini.ReadInteger("Options", "SessionScreen_Height", 0), frame.height());
    QCOMPARE(ini.ReadInteger("Options", "SessionScreenSortColumn", -1), 0);
    QCOMPARE(ini.ReadBool("Options", "SessionScreenSortDescending", false), true);

    // The next window takes the size and order back.
    FSettings = std::make_unique<TSettings>(ProgramFile(), FSecrets);
    FSettings->ReadValues();
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTRY_COMPARE(dialog->frameGeometry().size(), frame);
    QCOMPARE(dialog->LvSession->Row(0)->text(0), QString("Darkwood"));
}

void TestDlgSession::chartsFollowThePalette_data()
{
    // A row holds the three colours to set and the chart theme expected to follow from them.
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << QColor("#efefef") << QColor("#ffffff") << QColor("#000000")
                           << int(QChart::ChartThemeLight);
    QTest::newRow("dark") << QColor("#2a2a2a") << QColor("#1e1e1e") << QColor("#e0e0e0")
                          << int(QChart::ChartThemeDark);
}

void TestDlgSession::chartsFollowThePalette()
{
    QFETCH(QColor, window);
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(int, theme);
    Append(Start + MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    // The palette change is the whole trigger: the charts have to follow without a Tick.
    dialog->setPalette(palette);
    for (QChartView* view : {dialog->ChartKills, dialog->ChartShares}) {
        QChart& chart = *view->chart();
        QCOMPARE(int(chart.theme()), theme);
        QCOMPARE(chart.backgroundBrush().color(), base);
        QCOMPARE(chart.titleBrush().color(), text);
        // A pie has no axes, so this loop does nothing for ChartShares.
        for (QAbstractAxis* axis : chart.axes())
            QCOMPARE(axis->labelsColor(), text);
    }
    QCOMPARE(dialog->ChartShares->chart()->legend()->labelColor(), text);

    // Every bar and slice stands out from the chart's background; one kill is a pie of one
    // slice, a whole disc without a seam.
    const auto readable = [&base](const QColor& colour) {
        return QStringLiteral("%1 on %2: %3")
            .arg(colour.name(), base.name())
            .arg(TReadableColour::Contrast(colour, base));
    };
    const auto* bars = qobject_cast<QAreaSeries*>(dialog->ChartKills->chart()->series().value(0));
    QVERIFY(bars);
    for (const QColor& colour : {bars->color(), bars->borderColor()})
        QVERIFY2(TReadableColour::Contrast(colour, base) >= TReadableColour::MinimumContrast,
                 qPrintable(readable(colour)));
    const auto* pie = qobject_cast<QPieSeries*>(dialog->ChartShares->chart()->series().value(0));
    QVERIFY(pie);
    QCOMPARE(pie->slices().size(), 1);
    QPieSlice* slice = pie->slices().first();
    QVERIFY2(TReadableColour::Contrast(slice->color(), base) >= TReadableColour::MinimumContrast,
             qPrintable(readable(slice->color())));
    QCOMPARE(slice->pen().style(), Qt::NoPen);
}

void TestDlgSession::exportWritesTheSpansRows()
{
    Append(Start - MinuteMs, "Darkwood", "Beast");
    NewRun();
    Append(Start + MinuteMs, "Caf&eacute; &amp; Bar, Ruins", "Goo");
    auto dialog = Dialog();
    const QString target = FDir->filePath("journal.csv");
    QString title;
    const QString message = ExportAs(*dialog, "journal", title);
    QCOMPARE(title, QString("Export journal to file"));
    QCOMPARE(message, QString("Export complete, 2 lines exported."));
    QCOMPARE(ReadFileBytes(target),
             QByteArray("\xEF\xBB\xBFLocal time,UTC time,Character,Zone,Creature,Soul note\r\n"
                        "2026-03-10T09:01:00.000+01:00,2026-03-10T08:01:00.000Z,42,"
                        "\"Caf\xC3\xA9 & Bar, Ruins\",Goo,0\r\n"));
}

// The file cannot be written (files may not grow, as on a full disk): told, and the window
// goes on.
void TestDlgSession::refusedExportIsShown()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    QString title;
    QString message;
    {
        // Eight bytes are less than the header line needs. The block lifts the limit again before
        // the comparisons.
        const TFileSizeLimit fullDisk(8);
        message = ExportAs(*dialog, "journal", title);
    }
    QCOMPARE(message, "Unable to write to " + FDir->filePath("journal.csv"));
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
}

QString TestDlgSession::ExportAs(TDlgSession& dialog, const QString& fileName, QString& title)
{
    QDir::setCurrent(FDir->path());
    QString message;
    WhenModalOf<QFileDialog>([&](QFileDialog* fileDialog) {
        title = fileDialog->windowTitle();
        QCOMPARE(fileDialog->defaultSuffix(), QString("csv"));
        auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(fileName);
        WhenModalOf<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        static_cast<QDialog*>(fileDialog)->accept();
    });
    QTest::mouseClick(dialog.BtnExport, Qt::LeftButton);
    // The rows are read and the file written once the service answers.
    FService->Drain();
    return message;
}

void TestDlgSession::zoneColumnTakesTheRoom()
{
    const QString longZone = "The Sunken Catacombs beneath the Old Lighthouse of Greywater";
    Append(Start + MinuteMs, longZone, "Goo");
    Append(Start + 2 * MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    TListView& list = *dialog->LvSession;
    QCOMPARE(list.RowCount(), 2);
    // Measured once the window is exposed and the columns have been given their widths.
    const int creature = list.columnWidth(1);
    // No wider than the widest of the caption and the names needs.
    int needed = list.header()->sectionSizeHint(1);
    for (int row = 0; row < list.RowCount(); ++row)
        needed = std::max(needed, list.CellWidthNeeded(list.Row(row)->text(1)));
    QVERIFY2(creature <= needed, qPrintable(QString("%1 > %2").arg(creature).arg(needed)));
    // The zone column has what the creature column left: the designed 140 and more.
    const int zone = list.columnWidth(0);
    // More than half of what the creature column gave up has to reach the zone: with a creature
    // width of 100, the zone must be wider than 140 + 20 = 160.
    QVERIFY2(zone > 140 + (140 - creature) / 2, qPrintable(QString::number(zone)));
}

void TestDlgSession::emptyUntilTheJournalAnswers()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    // A disk as slow as it gets: the window is up before its read.
    THeldService held(*FService);
    TDlgSession dialog(
        *FSettings, *FService, [this] { return FNow; }, Start, nullptr);
    QCOMPARE(dialog.LvSession->RowCount(), 0);
    QCOMPARE(dialog.LblTotalKills->text(), QString("Total kills: 0"));
    QCOMPARE(dialog.LblKillsPerHour->text(), QString("Kills per hour: – /h"));
    QCOMPARE(dialog.LblSessionLength->text(), QString("Session length: 0:30:00"));
    QCOMPARE(BarHeights(*dialog.ChartKills), QList<qreal>({0, 0, 0, 0}));
    held.Release();
    FService->Drain();
    QCOMPARE(dialog.LblTotalKills->text(), QString("Total kills: 1"));
    QCOMPARE(dialog.LvSession->RowCount(), 1);
}

void TestDlgSession::answerToAReplacedRequestIsDropped()
{
    Append(Start - 2 * 24 * 60 * MinuteMs, "Crypt", "Ghoul");
    Append(Start - 60 * MinuteMs, "Darkwood", "Goo"); // today, before the session
    NewRun();
    Append(Start + MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::Today));
    // Today's read has run, and All time is asked for before its answer is taken.
    THeldService held(*FService);
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::AllTime));
    QCoreApplication::processEvents();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    held.Release();
    FService->Drain();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 3"));
}

void TestDlgSession::restoreReadsTheSpanAgain()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    Append(Start + 2 * MinuteMs, "Darkwood", "Goo");
    auto dialog = Dialog();
    Choose(*dialog, TSessionSpan::AllTime);
    QSignalSpy made(FService.get(), &TDataService::BackupMade);
    FService->BackUpNow();
    FService->Drain();
    QCOMPARE(made.size(), 1);
    Append(Start + 3 * MinuteMs, "Crypt", "Ghoul");
    dialog->Refresh();
    FService->Drain();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 3"));
    // The restored journal holds the two kills of the backup: the window reads them of
    // itself.
    FJournal.reset();
    FService->Restore(made.at(0).at(0).toString());
    FService->Drain();
    // Told of the restore, the window has asked for the span again.
    FService->Drain();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 2"));
    QCOMPARE(dialog->LvSession->RowCount(), 2);
}

// Creates the QApplication and runs the slots. The .moc include is needed because a class with
// Q_OBJECT is defined in a .cpp and not in a header.
QTEST_MAIN(TestDlgSession)
#include "TestDlgSession.moc"
