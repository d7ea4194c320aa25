#include "gui/session/DlgSession.h"

#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "core/data/Config.h"
#include "core/files/IniFile.h"
#include "core/hunting/CsvExport.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/ReadableColour.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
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
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr qint64 MinuteMs = 60000;
// 2026-03-10 08:00 UTC, 09:00 in Berlin.
const qint64 Start = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();

QStringList RowTexts(const TListView& list, int row)
{
    return TListView::RowTexts(*list.Row(row));
}

// Every text the chart's scene shows, as the player reads it.
QStringList SceneTexts(QChartView& view)
{
    view.grab();
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items()) {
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
    void killsComeInWithoutTakingTheFocus();
    void resetSessionKeepsTheJournal();
    void spansChooseTheRows();
    void newDayMovesTheSpans();
    void headerClickSortsAndHideSaves();
    void chartsFollowThePalette_data();
    void chartsFollowThePalette();
    void exportWritesTheSpansRows();
    void zoneColumnTakesTheRoom();

private:
    void Append(qint64 time, const QString& zone, const QString& creature);
    std::unique_ptr<TDlgSession> Dialog();
    QString ProgramFile() const { return FDir->filePath("QuillmoorLogger"); }

    std::unique_ptr<QTemporaryDir> FDir;
    TMemorySecretStore FSecrets;
    std::unique_ptr<TConfig> FConfig;
    std::unique_ptr<TKillJournal> FJournal;
    qint64 FNow = 0;
};

void TestDlgSession::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale::c());
}

void TestDlgSession::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FConfig = std::make_unique<TConfig>(ProgramFile(), FSecrets);
    FConfig->ReadValues();
    FJournal = std::make_unique<TKillJournal>(ProgramFile());
    QCOMPARE(FJournal->Initialize(), QString());
    FNow = Start + 30 * MinuteMs;
}

void TestDlgSession::cleanup()
{
    FJournal.reset();
    FConfig.reset();
    FDir.reset();
}

void TestDlgSession::Append(qint64 time, const QString& zone, const QString& creature)
{
    QString note;
    QVERIFY(FJournal->Append({time, "42", zone, creature, false}, note));
}

std::unique_ptr<TDlgSession> TestDlgSession::Dialog()
{
    auto dialog = std::make_unique<TDlgSession>(nullptr);
    dialog->SetConfig(FConfig.get());
    dialog->SetClock([this] { return FNow; });
    dialog->SetSessionStart(Start);
    dialog->SetJournal(FJournal.get());
    return dialog;
}

void TestDlgSession::listsTheSpanWithRates()
{
    Append(Start - MinuteMs, "Darkwood", "Beast"); // before the session
    Append(Start + MinuteMs, "Darkwood", "Beast");
    Append(Start + 2 * MinuteMs, "Darkwood", "Beast");
    Append(Start + 15 * MinuteMs, "Spider Thicket", "Insect");
    auto dialog = Dialog();
    QCOMPARE(dialog->windowTitle(), QString("Session"));
    QCOMPARE(dialog->CbxSpan->currentText(), QString("Session"));
    TListView& list = *dialog->LvSession;
    QCOMPARE(list.RowCount(), 2);
    // Half an hour of session: most kills first.
    QCOMPARE(RowTexts(list, 0), QStringList({"Darkwood", "Beast", "2", "4.00"}));
    QCOMPARE(RowTexts(list, 1), QStringList({"Spider Thicket", "Insect", "1", "2.00"}));
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 3"));
    QCOMPARE(dialog->LblKillsPerHour->text(), QString("Kills per hour: 6.00"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:30:00"));

    // Kills per ten minutes from the session's start, up to the current slot.
    auto* series = qobject_cast<QLineSeries*>(dialog->ChartKills->chart()->series().value(0));
    QVERIFY(series);
    QList<qreal> values;
    for (const QPointF& point : series->points())
        values.append(point.y());
    QCOMPARE(values, QList<qreal>({2, 1, 0, 0}));
    QCOMPARE(qint64(series->at(0).x()), Start);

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
    const QString creature = "<i>Ghoul</i> &amp;";
    Append(Start + MinuteMs, zone, creature);
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->LvSession->Row(0)->text(0), zone);
    QCOMPARE(dialog->LvSession->Row(0)->text(1), creature);
    QCOMPARE(dialog->LblSharesZone->text(), zone);
    QCOMPARE(dialog->LblSharesZone->textFormat(), Qt::PlainText);
    // The legend may shorten the label to fit, never read its markup.
    const QStringList texts = SceneTexts(*dialog->ChartShares);
    const bool shown = std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith("<i>Ghoul</i> &");
    });
    QVERIFY2(shown, qPrintable(texts.join(" | ")));
}

void TestDlgSession::killsComeInWithoutTakingTheFocus()
{
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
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
    QCOMPARE(RowTexts(*dialog->LvSession, 0), QStringList({"Darkwood", "Goo", "1", "1.50"}));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:40:00"));
    QCOMPARE(dialog->Tally().Slots().at(3), 1);
    QCOMPARE(dialog->SharesZone(), QString("Darkwood"));
    QCOMPARE(QApplication::activeWindow(), &game);
    QCOMPARE(QApplication::focusWidget(), page);
}

void TestDlgSession::resetSessionKeepsTheJournal()
{
    Append(Start + MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::Today));
    FNow = Start + 45 * MinuteMs;
    QTest::mouseClick(dialog->BtnResetSession, Qt::LeftButton);
    QCOMPARE(dialog->CbxSpan->currentIndex(), int(TSessionSpan::Session));
    QCOMPARE(dialog->LvSession->RowCount(), 0);
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 0"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:00:00"));
    FNow += 90 * 1000;
    const TJournalKill kill{FNow, "42", "Darkwood", "Goo", false};
    QString note;
    QVERIFY(FJournal->Append(kill, note));
    dialog->AddKill(kill);
    QCOMPARE(RowTexts(*dialog->LvSession, 0), QStringList({"Darkwood", "Goo", "1", "40.00"}));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:01:30"));

    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::AllTime));
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 2"));
    QCOMPARE(FJournal->KillsByZoneCreature(0, FNow + 1).size(), size_t(2));
}

void TestDlgSession::spansChooseTheRows()
{
    // Berlin time: 23:59 the day before, then 00:00 and 09:01 of 10 March.
    const qint64 midnight = Start - 9 * 60 * MinuteMs;
    Append(midnight - MinuteMs, "Darkwood", "Beast");
    Append(midnight, "Darkwood", "Goo");
    Append(Start + MinuteMs, "Darkwood", "Insect");
    Append(Start - 8 * 24 * 60 * MinuteMs, "Crypt", "Ghoul");
    auto dialog = Dialog();
    const auto totalFor = [&](TSessionSpan span) {
        dialog->CbxSpan->setCurrentIndex(int(span));
        return dialog->LblTotalKills->text();
    };
    QCOMPARE(totalFor(TSessionSpan::Today), QString("Total kills: 2"));
    QCOMPARE(totalFor(TSessionSpan::Last7Days), QString("Total kills: 3"));
    QCOMPARE(totalFor(TSessionSpan::AllTime), QString("Total kills: 4"));
    QCOMPARE(totalFor(TSessionSpan::Session), QString("Total kills: 1"));
    // Today is 9.5 hours long at 09:30 Berlin time.
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::Today));
    QCOMPARE(dialog->LblKillsPerHour->text(), QString("Kills per hour: 0.21"));
}

void TestDlgSession::newDayMovesTheSpans()
{
    // 23:50 Berlin time on 9 March, a kill ten minutes before.
    const qint64 midnight = Start - 9 * 60 * MinuteMs;
    FNow = midnight - 10 * MinuteMs;
    Append(midnight - 20 * MinuteMs, "Darkwood", "Beast");
    auto dialog = Dialog();
    dialog->SetSessionStart(midnight - 60 * MinuteMs);
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::Today));
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    FNow = midnight - MinuteMs;
    dialog->Tick();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 1"));
    QCOMPARE(dialog->LblSessionLength->text(), QString("Session length: 0:59:00"));
    FNow = midnight + MinuteMs;
    dialog->Tick();
    QCOMPARE(dialog->LblTotalKills->text(), QString("Total kills: 0"));
    QCOMPARE(dialog->LvSession->RowCount(), 0);
    // The session goes on over midnight.
    dialog->CbxSpan->setCurrentIndex(int(TSessionSpan::Session));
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
    const TIniFile ini(FConfig->FileName());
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
    FConfig = std::make_unique<TConfig>(ProgramFile(), FSecrets);
    FConfig->ReadValues();
    auto dialog = Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTRY_COMPARE(dialog->frameGeometry().size(), frame);
    QCOMPARE(dialog->LvSession->Row(0)->text(0), QString("Darkwood"));
}

void TestDlgSession::chartsFollowThePalette_data()
{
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
    dialog->setPalette(palette);
    for (QChartView* view : {dialog->ChartKills, dialog->ChartShares}) {
        QChart& chart = *view->chart();
        QCOMPARE(int(chart.theme()), theme);
        QCOMPARE(chart.backgroundBrush().color(), base);
        QCOMPARE(chart.titleBrush().color(), text);
        for (QAbstractAxis* axis : chart.axes())
            QCOMPARE(axis->labelsColor(), text);
    }
    QCOMPARE(dialog->ChartShares->chart()->legend()->labelColor(), text);

    // Every line and slice stands out from the chart's background; one kill is a pie of one
    // slice, a whole disc without a seam.
    const auto readable = [&base](const QColor& colour) {
        return QStringLiteral("%1 on %2: %3")
            .arg(colour.name(), base.name())
            .arg(TReadableColour::Contrast(colour, base));
    };
    const auto* line = qobject_cast<QLineSeries*>(dialog->ChartKills->chart()->series().value(0));
    QVERIFY(line);
    QVERIFY2(TReadableColour::Contrast(line->color(), base) >= TReadableColour::MinimumContrast,
             qPrintable(readable(line->color())));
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
    Append(Start + MinuteMs, "Café", "Goo");
    auto dialog = Dialog();
    const QString target = FDir->filePath("journal.csv");
    QDir::setCurrent(FDir->path());
    QString title;
    QString message;
    WhenModalOf<QFileDialog>([&](QFileDialog* fileDialog) {
        title = fileDialog->windowTitle();
        QCOMPARE(fileDialog->defaultSuffix(), QString("csv"));
        auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText("journal");
        WhenModalOf<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        static_cast<QDialog*>(fileDialog)->accept();
    });
    QTest::mouseClick(dialog->BtnExport, Qt::LeftButton);
    QCOMPARE(title, QString("Export journal to file"));
    QCOMPARE(message, QString("Export complete, 2 lines exported."));
    QCOMPARE(ReadFileBytes(target), QByteArray("Local time;UTC time;Character;Zone;Creature;Soul "
                                               "note;\r\n2026-03-10 09:01:00;"
                                               "2026-03-10T08:01:00.000Z;42;Caf\xe9;Goo;0;\r\n"));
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
    const int creature = list.columnWidth(1);
    // No wider than the widest of the caption and the names needs.
    int needed = list.header()->sectionSizeHint(1);
    for (int row = 0; row < list.RowCount(); ++row)
        needed = std::max(needed, list.CellWidthNeeded(list.Row(row)->text(1)));
    QVERIFY2(creature <= needed, qPrintable(QString("%1 > %2").arg(creature).arg(needed)));
    // The zone column has what the creature column left: the designed 140 and more.
    const int zone = list.columnWidth(0);
    QVERIFY2(zone > 140 + (140 - creature) / 2, qPrintable(QString::number(zone)));
}

QTEST_MAIN(TestDlgSession)
#include "TestDlgSession.moc"
