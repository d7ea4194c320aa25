// Every window on a real desktop: Xvfb with the openbox window manager (with-desktop.sh),
// at the scale factor and with the desktop font that CTest hands in. Windows must fit their
// texts, keep their frames, carry the names and hints the window manager shows, and stay
// readable on light and dark palettes. Screenshots of each window go to the build folder.

#include "MemorySecretStore.h"
#include "PracticeSite.h"
#include "TestFiles.h"
#include "WorkspaceFolder.h"
#include "app/Application.h"
#include "core/Workspace.h"
#include "core/data/CountsSnapshot.h"
#include "core/data/KillCounts.h"
#include "core/data/ZoneCatalogue.h"
#include "core/files/FileLayout.h"
#include "core/files/IniFile.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "gui/analysis/DlgAnalyze.h"
#include "gui/dialogs/DlgAbout.h"
#include "gui/dialogs/DlgHotkeys.h"
#include "gui/dialogs/DlgPageSource.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "gui/main/MainWindow.h"
#include "gui/session/DlgSession.h"
#include "gui/settings/DlgPreferences.h"
#include "web/BrowserEngine.h"
#include "web/WebBrowser.h"
#include "widgets/DesignScale.h"
#include "widgets/ListView.h"
#include "widgets/ReportView.h"
#include "widgets/WindowPlace.h"

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

constexpr int WindowLimit = 20000;

QString ButtonText(QString text)
{
    // "&&" shows one ampersand; a single one marks the mnemonic and is not drawn.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QString Describe(const QWidget& widget, const QString& text)
{
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName(), text);
}

// Everything visible in the window whose text has less room than its font needs, and every
// list that shows a horizontal scroll bar.
QStringList CutTexts(QWidget& window)
{
    QStringList cut;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        QStyle* style = widget->style();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const QRect room = label->contentsRect().marginsRemoved(
                QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
            // A label that names a field draws its mnemonic's marker as an underline.
            const QString shown = label->buddy() ? ButtonText(label->text()) : label->text();
            if (metrics.horizontalAdvance(shown) > room.width() || metrics.height() > room.height())
                cut << Describe(*label, label->text());
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            const QSize hint = tool->sizeHint();
            if (tool->width() < hint.width() || tool->height() < hint.height())
                cut << Describe(*tool, tool->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = ButtonText(button->text());
            QRect room;
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                QStyleOptionButton option;
                option.initFrom(push);
                option.text = text;
                room = style->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            } else {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = text;
                room = style->subElementRect(qobject_cast<QRadioButton*>(button)
                                                 ? QStyle::SE_RadioButtonContents
                                                 : QStyle::SE_CheckBoxContents,
                                             &option, button);
            }
            if (metrics.horizontalAdvance(text) > room.width() ||
                metrics.height() > room.height() || button->height() < button->sizeHint().height())
                cut << Describe(*button, text);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i);
                if (!tabs->rect().contains(tab) ||
                    metrics.horizontalAdvance(ButtonText(tabs->tabText(i))) > tab.width())
                    cut << Describe(*tabs, tabs->tabText(i));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
            if (metrics.horizontalAdvance(combo->currentText()) > room.width())
                cut << Describe(*combo, combo->currentText());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->echoMode() == QLineEdit::Normal &&
                metrics.horizontalAdvance(edit->text()) > edit->contentsRect().width())
                cut << Describe(*edit, edit->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (metrics.horizontalAdvance(group->title()) > group->width())
                cut << Describe(*group, group->title());
        } else if (auto* list = qobject_cast<QTreeView*>(widget)) {
            if (list->horizontalScrollBar()->isVisible())
                cut << Describe(*list, QStringLiteral("horizontal scroll bar"));
            QHeaderView* header = list->header();
            const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            QAbstractItemModel* model = list->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                if (list->isColumnHidden(column))
                    continue;
                const QString caption = model->headerData(column, Qt::Horizontal).toString();
                if (header->isVisible() &&
                    header->fontMetrics().horizontalAdvance(caption) + 2 * margin >
                        header->sectionSize(column))
                    cut << Describe(*list, QStringLiteral("header ") + caption);
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, column);
                    QStyleOptionViewItem option;
                    option.initFrom(list);
                    option.font = list->font();
                    option.fontMetrics = list->fontMetrics();
                    const int needed =
                        list->itemDelegateForIndex(index)->sizeHint(option, index).width();
                    if (needed > list->columnWidth(column))
                        cut << Describe(*list, index.data().toString());
                }
            }
        }
    }
    return cut;
}

QString ScreenshotFolder()
{
    const QString folder = QStringLiteral(QUILLMOOR_SCREENSHOT_DIR "/") +
                           QString::fromLocal8Bit(qgetenv("QL_DESKTOP_VARIANT"));
    QDir().mkpath(folder);
    return folder;
}

// The frame as the window system knows it (the widget's copy can lag behind).
QRect Frame(const QWidget& window)
{
    return window.windowHandle()->frameGeometry();
}

xcb_connection_t* ProgramConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The configure notifications the window manager sends of its own, as they reach the program:
// the answer to a request that changes nothing is one of them.
class TWindowManagerAnswers : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" &&
            event->response_type == (XCB_CONFIGURE_NOTIFY | 0x80)) {
            const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
            // Events carry the number of the last request the server had taken from the
            // program when it sent them.
            FLastSequence[configure->window] = event->full_sequence;
        }
        return false;
    }

    bool SentSince(xcb_window_t window, unsigned int request) const
    {
        const auto found = FLastSequence.constFind(window);
        return found != FLastSequence.constEnd() && std::int32_t(*found - request) >= 0;
    }

private:
    QHash<xcb_window_t, unsigned int> FLastSequence;
};

TWindowManagerAnswers WindowManagerAnswers;

// Asks the window manager for a border the window already has. It answers such a request
// with a configure notification of its own (as every window manager must), and it takes
// requests in turn: once the answer is in, it has handled all the window asked before.
bool AnsweredByWindowManager(const QWidget& window)
{
    xcb_connection_t* connection = ProgramConnection();
    const auto id = xcb_window_t(window.winId());
    const std::uint32_t border = 0;
    const unsigned int request =
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border).sequence;
    xcb_flush(connection);
    if (!QTest::qWaitFor([&] { return WindowManagerAnswers.SentSince(id, request); }, WindowLimit))
        return false;
    // The widgets get what the window manager's answers before it changed.
    QCoreApplication::processEvents();
    return true;
}

// Once the layouts have had their say, the window is in its place and the window manager has
// answered every request the window has made.
[[nodiscard]] bool Settle(const QWidget& window)
{
    QCoreApplication::sendPostedEvents();
    return QTest::qWaitFor([&window] { return !TWindowPlace::Placing(window); }, WindowLimit) &&
           AnsweredByWindowManager(window);
}

bool OneColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// The window as the desktop shows it, frame and title bar included. A window with the
// browser in it gets the page through the browser's compositor, later than its widgets
// paint, so it is taken once the page shows.
void KeepScreenshot(QWidget& window, const QString& name)
{
    QVERIFY(Settle(window));
    window.repaint();
    const auto shot = [&window] {
        const QRect frame = Frame(window);
        return window.screen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage();
    };
    QImage taken = shot();
    if (const auto* browser = window.findChild<QWebEngineView*>()) {
        const qreal ratio = taken.devicePixelRatio();
        const QRectF page(QPointF(browser->mapToGlobal(QPoint(0, 0)) - Frame(window).topLeft()) *
                              ratio,
                          QSizeF(browser->size()) * ratio);
        QTRY_VERIFY_WITH_TIMEOUT(!OneColour((taken = shot()).copy(page.toAlignedRect())),
                                 WindowLimit);
    }
    QVERIFY(taken.save(ScreenshotFolder() + u'/' + name + QStringLiteral(".png")));
}

// A property of the window as the X server holds it, through xprop.
QString WindowProperty(const QWidget& window, const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QString::fromLatin1(property)});
    if (!xprop.waitForFinished(WindowLimit))
        return {};
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// Once the window manager has framed the window.
bool WaitForFrame(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window, WindowLimit))
        return false;
    return QTest::qWaitFor([&window] { return !window.windowHandle()->frameMargins().isNull(); },
                           WindowLimit);
}

// Every edge within a pixel: where a logical pixel is not a whole device pixel, a size
// chosen by hand may land one pixel off.
bool WithinAPixel(const QRect& frame, const QRect& expected)
{
    return qAbs(frame.left() - expected.left()) <= 1 && qAbs(frame.top() - expected.top()) <= 1 &&
           qAbs(frame.right() - expected.right()) <= 1 &&
           qAbs(frame.bottom() - expected.bottom()) <= 1;
}

bool FractionalScale()
{
    const qreal scale = qApp->devicePixelRatio();
    return scale != std::floor(scale);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The frame the X server holds for the window, on a connection of the caller's; empty while
// the window manager has not framed and shown it.
QRect ServerFrame(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_get_property_reply_t* extents = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, Atom(connection, "_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect frame;
    if (viewable && extents && xcb_get_property_value_length(extents) == 16 && geometry && origin) {
        // Left, right, top and bottom border.
        const auto* border = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
        frame = QRect(origin->dst_x - int(border[0]), origin->dst_y - int(border[2]),
                      geometry->width + int(border[0] + border[1]),
                      geometry->height + int(border[2] + border[3]));
    }
    std::free(extents);
    std::free(geometry);
    std::free(origin);
    return frame;
}

// Keeps the program from its events, as a busy spell right after a show does, until the
// window manager has framed and shown the window and for the time given at least. Gives the
// frame the window manager put the window in meanwhile, in the screen's device pixels; an
// empty one when it did not show the window within the window limit.
QRect BusyWhileFramed(const QWidget& window, int busyMs)
{
    QElapsedTimer busy;
    busy.start();
    // The program handles none of its events meanwhile: the window is watched on a connection
    // of its own.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const auto id = xcb_window_t(window.winId());
    // The window is on the server once the program's requests so far have been taken.
    std::free(xcb_get_input_focus_reply(ProgramConnection(),
                                        xcb_get_input_focus(ProgramConnection()), nullptr));
    const std::uint32_t events =
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &events);
    QRect frame = ServerFrame(connection, id);
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (frame.isEmpty() && busy.elapsed() < WindowLimit) {
        // Any event about the window may be the one that shows it; those that came with the
        // answers above are queued already.
        xcb_generic_event_t* event = xcb_poll_for_queued_event(connection);
        if (!event && poll(&readable, 1, int(WindowLimit - busy.elapsed())) > 0)
            event = xcb_poll_for_event(connection);
        std::free(event);
        frame = ServerFrame(connection, id);
    }
    xcb_disconnect(connection);
    if (busy.elapsed() < busyMs)
        QThread::msleep(busyMs - busy.elapsed());
    return frame;
}

// Counts the close requests that reach a window.
class TCloseCounter : public QObject
{
public:
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous())
            ++Count;
        return QObject::eventFilter(watched, event);
    }
};

// What a click on a close button or a task bar's "Close" does: the request goes to the
// window manager, which asks the window to close.
void RequestCloseThroughWindowManager(const QWidget& window)
{
    xcb_connection_t* connection = ProgramConnection();
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = Atom(connection, "_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // from the user, through a pager or task bar
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// The place that the settings file holds under the keys that begin with prefix.
QRect StoredPlace(const QString& settingsFile, const QString& prefix)
{
    const TIniFile ini(settingsFile);
    return QRect(ini.ReadInteger(QStringLiteral("Options"), prefix + QStringLiteral("Left"), 0),
                 ini.ReadInteger(QStringLiteral("Options"), prefix + QStringLiteral("Top"), 0),
                 ini.ReadInteger(QStringLiteral("Options"), prefix + QStringLiteral("Width"), 0),
                 ini.ReadInteger(QStringLiteral("Options"), prefix + QStringLiteral("Height"), 0));
}

// Runs xdotool with the arguments; true when it ended well.
bool XDoTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(WindowLimit) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

struct TProgramFolder : TWorkspaceFolder
{
    explicit TProgramFolder(const QString& siteBase = {})
    {
        QFile::copy(QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"),
                    File("_Zones.ini"));
        QFile::copy(QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Data.ini"),
                    File("_Data.ini"));
        if (!siteBase.isEmpty()) {
            WriteFileBytes(SettingsFile(), "[Globals]\nSiteBaseURL=" + siteBase.toUtf8() + "\n");
        }
    }
};

// The items an inventory page of the practice site shows, as the dialog gets them.
void SampleItems(TInvItemList& items)
{
    items.AddItem(QStringLiteral("/char/5/recycle/1/"),
                  QStringLiteral("Tarnished Ring of the Gull"), 1, 12, 1);
    items.AddItem(QStringLiteral("/char/5/recycle/2/"),
                  QStringLiteral("Great Iron Maul of the Stonegiant Pass"), 2, 15480, 13);
    items.AddItem(QStringLiteral("/char/5/recycle/3/"), QStringLiteral("Moth-eaten Cloak"), 1, 0,
                  4);
    items.AddItem(QStringLiteral("/char/5/recycle/4/"),
                  QStringLiteral("Elemental Shard of Witchlight Bog"), 3, 99999, 9);
    items.AddItem(QStringLiteral("/char/5/recycle/5/"), QStringLiteral("Bent Spoon"), 7, 3, 10);
}

// The cases about the window manager and the program alone, the same at every scale factor
// and font, run once: in a run of their own, in this order (the first one needs the
// program's first window). Every other case runs in each variant of scale factor and font.
constexpr const char* WindowManagerCases[] = {"placeKeptWhenBusyAtTheShow", "captions",
                                              "progressWindowHints"};

bool WindowManagerRun()
{
    return qgetenv("QL_DESKTOP_VARIANT") == "window-manager";
}

} // namespace

class TestDesktopWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void mainWindowFitsItsText();
    void dialogsFitTheirText_data();
    void dialogsFitTheirText();
    void captions_data();
    void captions();
    void progressWindowHints();
    void mainWindowPlaceRoundTrip();
    void keptWindowPlaceRoundTrip_data();
    void keptWindowPlaceRoundTrip();
    void inventoryPlaceRoundTrip();
    void placesAtEveryEdge_data();
    void placesAtEveryEdge();
    void placeKeptWhenBusyAtTheShow();
    void analysisDraggedByItsTitleBar();
    void keptWindowStaysAtItsFirstReopen_data();
    void keptWindowStaysAtItsFirstReopen();
    void dialogsKeepTheirFrame_data();
    void dialogsKeepTheirFrame();
    void showListCappedAt30Rows_data();
    void showListCappedAt30Rows();
    void coloursReadableOnPalette_data();
    void coloursReadableOnPalette();

private:
    std::unique_ptr<TMainWindow> MainWindow(TProgramFolder& folder);
    // The window whose place the keys keep: the main window, or the one its action opens.
    QWidget* PlacedWindow(TMainWindow& main, const QString& action);
    // Made, filled and shown as the program shows it, owned by the caller.
    std::unique_ptr<QWidget> Dialog(const QString& kind, QWidget* owner);

    QTemporaryDir FSiteDir;
    std::unique_ptr<TPracticeSite> FSite;
    std::unique_ptr<QWebEngineProfile> FProfile;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<TKillCounts> FData;
    std::unique_ptr<TZoneCatalogue> FZones;
    std::unique_ptr<TProgramFolder> FFolder;
    // Writes into the folder's files: goes before it.
    std::unique_ptr<TDataService> FService;
    TInvItemList FItems;
    QStringList FUrls;
};

void TestDesktopWindows::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "runs on an X server (with-desktop.sh)");
    FSite = std::make_unique<TPracticeSite>(
        QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"), 20240601);
    QVERIFY(FSite->Listen());
    FProfile = std::make_unique<QWebEngineProfile>();
    FFolder = std::make_unique<TProgramFolder>(FSite->BaseURL());
    FSettings = std::make_unique<TSettings>(FFolder->ProgramFile, FFolder->Secrets);
    FSettings->ReadValues();
    FData = std::make_unique<TKillCounts>(FFolder->ProgramFile);
    FZones = std::make_unique<TZoneCatalogue>(FFolder->ProgramFile);
    FService = std::make_unique<TDataService>(FFolder->ProgramFile, TFileLayout(),
                                              &QDateTime::currentMSecsSinceEpoch);
    SampleItems(FItems);
    qApp->installNativeEventFilter(&WindowManagerAnswers);
    qInfo() << "desktop font" << QApplication::font().toString() << "scale"
            << TDesignScale(QApplication::font()).XRatio()
            << TDesignScale(QApplication::font()).YRatio() << "device pixel ratio"
            << qApp->devicePixelRatio();
}

void TestDesktopWindows::init()
{
    const auto current = [](const char* name) {
        return qstrcmp(name, QTest::currentTestFunction()) == 0;
    };
    if (!WindowManagerRun() &&
        std::any_of(std::begin(WindowManagerCases), std::end(WindowManagerCases), current))
        QSKIP("The same at every scale factor and font: checked once, in the window-manager run");
}

std::unique_ptr<TMainWindow> TestDesktopWindows::MainWindow(TProgramFolder& folder)
{
    return std::make_unique<TMainWindow>(folder.NewWorkspace(), FProfile.get());
}

QWidget* TestDesktopWindows::PlacedWindow(TMainWindow& main, const QString& action)
{
    if (action.isEmpty())
        return &main;
    main.findChild<QAction*>(action)->trigger();
    return main.findChild<QDialog*>();
}

std::unique_ptr<QWidget> TestDesktopWindows::Dialog(const QString& kind, QWidget* owner)
{
    if (kind == u"preferences") {
        return std::make_unique<TDlgPreferences>(*FSettings, *FService, owner);
    }
    if (kind == u"analysis") {
        return std::make_unique<TDlgAnalyze>(
            *FSettings, *FZones, [this] { return TCountsSnapshot::Read(*FData); }, owner);
    }
    if (kind == u"session") {
        auto dialog =
            std::make_unique<TDlgSession>(*FSettings, *FService, &QDateTime::currentMSecsSinceEpoch,
                                          QDateTime::currentMSecsSinceEpoch(), owner);
        // Shown with the span read, as the player sees it.
        FService->Drain();
        return dialog;
    }
    if (kind == u"inventory") {
        auto dialog = std::make_unique<TDlgInventory>(*FSettings, FItems, FUrls, owner);
        dialog->SetCubeCurCharges(3);
        dialog->SetCubeMaxCharges(5);
        dialog->UpdateSelection();
        return dialog;
    }
    if (kind == u"progress") {
        auto dialog = std::make_unique<TDlgCubeProgress>(owner);
        dialog->SetMaxValue(1000);
        dialog->SetCurValue(999);
        return dialog;
    }
    if (kind == u"page source") {
        auto dialog = std::make_unique<TDlgPageSource>(owner);
        dialog->SetMemo(QStringLiteral("<HTML><BODY>Quillmoor</BODY></HTML>"));
        return dialog;
    }
    if (kind == u"about")
        return std::make_unique<TDlgAbout>(TFileLayout().Description("/opt/QuillmoorLogger"),
                                           owner);
    if (kind == u"hotkeys")
        return std::make_unique<TDlgHotkeys>(owner);
    return nullptr;
}

void TestDesktopWindows::mainWindowFitsItsText()
{
    TProgramFolder folder(FSite->BaseURL());
    auto window = MainWindow(folder);
    // The start page resets the zone panel when it completes: the lists are filled after.
    QSignalSpy completed(window->findChild<TWebBrowser*>(QStringLiteral("WebBrowser1")),
                         &TWebBrowser::PageCompleted);
    window->show();
    QVERIFY(WaitForFrame(*window));
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), WindowLimit);
    QVERIFY(Settle(*window));
    // The designed client size, give or take a pixel a fractional scale factor rounds away.
    const QSize designed = TDesignScale::Of(*window).Size(1183, 767);
    QVERIFY(qAbs(window->width() - designed.width()) <= 1);
    QVERIFY(qAbs(window->height() - designed.height()) <= 1);
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(WindowProperty(*window, "_NET_WM_ICON").contains(u"Icon"));

    QStringList cut = CutTexts(*window);
    // The data view with every zone the "Show:" list offers, in the default mode.
    auto* show = window->findChild<QComboBox*>(QStringLiteral("CbxShow"));
    for (int i = 0; i < show->count(); ++i) {
        show->setCurrentIndex(i);
        emit show->activated(i);
        cut += CutTexts(*window);
    }
    // The active zone list with every zone's creatures, the first one just met.
    TZoneList zones;
    FZones->GetZoneObjects(zones, true);
    for (int i = 0; i < zones.Count(); ++i) {
        TDataList rows;
        FData->GetZoneData(rows, zones.Items(i).Name);
        window->ShowZone(zones.Items(i).Name,
                         rows.Count() > 0 ? rows.Items(0).CreatureName : QString());
        cut += CutTexts(*window);
    }
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

    // As a player sees it after a kill in the Darkwood.
    TDataList rows;
    FData->GetZoneData(rows, QStringLiteral("Spider Thicket"));
    QVERIFY(rows.Count() > 0);
    window->ShowZone(QStringLiteral("Spider Thicket"), rows.Items(0).CreatureName);
    const int darkwood = show->findText(QStringLiteral("Darkwood"), Qt::MatchContains);
    QVERIFY(darkwood > 0);
    show->setCurrentIndex(darkwood);
    emit show->activated(darkwood);
    auto* active = window->findChild<TListView*>(QStringLiteral("LvActiveZoneData"));
    auto* data = window->findChild<TListView*>(QStringLiteral("LvDataView"));
    QCOMPARE(active->RowCount(), rows.Count());
    QVERIFY(data->RowCount() > 1);
    KeepScreenshot(*window, QStringLiteral("main-window"));

    // At the smallest size the window allows, nothing is squashed either.
    window->resize(window->minimumSize());
    QVERIFY(Settle(*window));
    const QStringList small = CutTexts(*window).filter(QStringLiteral("Button"));
    QVERIFY2(small.isEmpty(), qPrintable(small.join(u'\n')));
}

void TestDesktopWindows::dialogsFitTheirText_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"preferences", "analysis", "session", "inventory", "progress",
                             "page source", "about", "hotkeys"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestDesktopWindows::dialogsFitTheirText()
{
    QFETCH(QString, kind);
    QWidget owner;
    owner.resize(TDesignScale::Of(owner).Size(1183, 767));
    owner.show();
    QVERIFY(WaitForFrame(owner));
    std::unique_ptr<QWidget> dialog = Dialog(kind, &owner);
    dialog->show();
    QVERIFY(WaitForFrame(*dialog));
    QVERIFY(Settle(*dialog));
    QVERIFY(WindowProperty(*dialog, "_NET_WM_ICON").contains(u"Icon"));
    KeepScreenshot(*dialog, kind);

    QStringList cut = CutTexts(*dialog);
    if (auto* tabs = dialog->findChild<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            cut += CutTexts(*dialog);
            KeepScreenshot(*dialog, kind + u'-' + tabs->tabText(i));
        }
    }
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

void TestDesktopWindows::captions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("preferences") << "preferences"
                                 << "Preferences";
    QTest::newRow("analysis") << "analysis"
                              << "Data analysis";
    QTest::newRow("session") << "session"
                             << "Session";
    QTest::newRow("inventory") << "inventory"
                               << "Inventory";
    QTest::newRow("progress") << "progress"
                              << "Progress";
    QTest::newRow("page source") << "page source"
                                 << "Page source";
    QTest::newRow("about") << "about"
                           << "About";
    QTest::newRow("hotkeys") << "hotkeys"
                             << "Hotkeys";
    QTest::newRow("main window") << "main window"
                                 << "Quillmoor Logger";
}

// The name the window manager shows in the title bar, as the X server holds it.
void TestDesktopWindows::captions()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    TProgramFolder folder(FSite->BaseURL());
    if (kind == u"main window") {
        auto main = MainWindow(folder);
        main->show();
        QVERIFY(WaitForFrame(*main));
        QCOMPARE(main->findChild<QToolButton*>(QStringLiteral("BtnPageSource"))->text(),
                 QString("Page source..."));
        QCOMPARE(WindowProperty(*main, "_NET_WM_NAME"),
                 QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(caption));
        return;
    }
    QWidget owner;
    std::unique_ptr<QWidget> window = Dialog(kind, &owner);
    window->show();
    QVERIFY(WaitForFrame(*window));
    QCOMPARE(WindowProperty(*window, "_NET_WM_NAME"),
             QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(caption));
}

void TestDesktopWindows::progressWindowHints()
{
    QWidget owner;
    owner.show();
    QVERIFY(WaitForFrame(owner));
    TDlgCubeProgress progress(&owner);
    TCloseCounter closes;
    progress.installEventFilter(&closes);
    progress.SetMaxValue(5);
    progress.SetCurValue(1);
    progress.show();
    QVERIFY(WaitForFrame(progress));
    QVERIFY(Settle(progress));

    // The window asks for a title bar and border alone, and to be moved and closed and
    // nothing else.
    QCOMPARE(WindowProperty(progress, "_MOTIF_WM_HINTS"),
             QString("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0xa, 0x0, 0x0"));
    QVERIFY(Frame(progress).top() < progress.geometry().top());
    // What the window manager then allows. Openbox keeps closing and minimising for every
    // window with a title bar, whatever the window asks; it does drop what a window of
    // fixed size cannot do.
    const QString actions = WindowProperty(progress, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY2(actions.startsWith(u"_NET_WM_ALLOWED_ACTIONS(ATOM) ="), qPrintable(actions));
    QVERIFY2(actions.contains(u"_NET_WM_ACTION_MOVE"), qPrintable(actions));
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions));

    // Asked to close by the window manager, and by Escape: the window asks the run to stop
    // and stays until the run frees it, so the count is never hidden from a run going on.
    QSignalSpy stops(&progress, &TDlgCubeProgress::StopRequested);
    RequestCloseThroughWindowManager(progress);
    QTRY_COMPARE_WITH_TIMEOUT(closes.Count, 1, WindowLimit);
    QCOMPARE(stops.size(), 1);
    QTest::keyClick(&progress, Qt::Key_Escape);
    QCOMPARE(stops.size(), 2);
    QVERIFY(!progress.close());
    QVERIFY(progress.isVisible());
}

void TestDesktopWindows::mainWindowPlaceRoundTrip()
{
    TProgramFolder folder(FSite->BaseURL());
    QRect saved;
    for (int start = 0; start < 4; ++start) {
        auto window = MainWindow(folder);
        window->show();
        QVERIFY(WaitForFrame(*window));
        QVERIFY(Settle(*window));
        if (start > 0)
            QTRY_COMPARE_WITH_TIMEOUT(Frame(*window), saved, WindowLimit);
        if (start == 0) {
            // The user puts it somewhere else first.
            window->move(37, 41);
            window->resize(window->width() - 101, window->height() - 53);
            QVERIFY(Settle(*window));
        }
        const QRect frame = Frame(*window);
        QVERIFY(window->close());
        const TIniFile ini(folder.SettingsFile());
        saved = QRect(ini.ReadInteger("Options", "MainScreen_Left", 0),
                      ini.ReadInteger("Options", "MainScreen_Top", 0),
                      ini.ReadInteger("Options", "MainScreen_Width", 0),
                      ini.ReadInteger("Options", "MainScreen_Height", 0));
        QCOMPARE(saved, frame);
        if (start == 0)
            QCOMPARE(saved.topLeft(), QPoint(37, 41));
    }
}

void TestDesktopWindows::keptWindowPlaceRoundTrip_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("keys");
    QTest::newRow("analysis") << "ActAnalyze"
                              << "DlgAnalyze"
                              << "AnalyzeScreen_";
    QTest::newRow("session") << "ActSession"
                             << "DlgSession"
                             << "SessionScreen_";
}

// The windows the main window keeps while it lives: hidden by the close box, shown again.
void TestDesktopWindows::keptWindowPlaceRoundTrip()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(QString, keys);
    TProgramFolder folder(FSite->BaseURL());
    QRect saved;
    for (int start = 0; start < 4; ++start) {
        auto main = MainWindow(folder);
        main->show();
        QVERIFY(WaitForFrame(*main));
        for (int reopen = 0; reopen < 3; ++reopen) {
            main->findChild<QAction*>(action)->trigger();
            auto* kept = main->findChild<QWidget*>(window);
            QVERIFY(kept);
            QVERIFY(WaitForFrame(*kept));
            QVERIFY(Settle(*kept));
            if (start == 0 && reopen == 0) {
                kept->move(211, 123);
                kept->resize(kept->width() + 31, kept->height() - 27);
                QVERIFY(Settle(*kept));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(Frame(*kept), saved, WindowLimit);
            }
            saved = Frame(*kept);
            // The close box hides the window and stores its frame.
            QVERIFY(!kept->close());
            QVERIFY(!kept->isVisible());
        }
        QVERIFY(main->close());
        const TIniFile ini(folder.SettingsFile());
        QCOMPARE(QRect(ini.ReadInteger("Options", keys + "Left", 0),
                       ini.ReadInteger("Options", keys + "Top", 0),
                       ini.ReadInteger("Options", keys + "Width", 0),
                       ini.ReadInteger("Options", keys + "Height", 0)),
                 saved);
    }
}

void TestDesktopWindows::inventoryPlaceRoundTrip()
{
    QWidget owner;
    owner.resize(TDesignScale::Of(owner).Size(1183, 767));
    owner.show();
    QVERIFY(WaitForFrame(owner));
    FSettings->InventoryScreen.Top = -1;
    FSettings->InventoryScreen.Left = -1;
    FSettings->InventoryScreen.Width = -1;
    FSettings->InventoryScreen.Height = -1;
    QRect saved;
    for (int open = 0; open < 4; ++open) {
        std::unique_ptr<QWidget> dialog = Dialog(QStringLiteral("inventory"), &owner);
        auto* inventory = static_cast<TDlgInventory*>(dialog.get());
        dialog->show();
        QVERIFY(WaitForFrame(*dialog));
        QVERIFY(Settle(*dialog));
        if (open == 0) {
            dialog->move(97, 61);
            QVERIFY(Settle(*dialog));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Frame(*dialog), saved, WindowLimit);
        }
        // Ticking more rows than the cube has charges shows the warning; the window keeps
        // its size.
        const QRect before = Frame(*dialog);
        auto* list = dialog->findChild<TListView*>(QStringLiteral("LvInventory"));
        for (int row = 0; row < list->RowCount(); ++row)
            list->Row(row)->setCheckState(0, Qt::Checked);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("LblChargesLeftWarning"))->isVisible());
        QVERIFY(Settle(*dialog));
        QCOMPARE(Frame(*dialog), before);
        inventory->reject();
        saved = QRect(FSettings->InventoryScreen.Left, FSettings->InventoryScreen.Top,
                      FSettings->InventoryScreen.Width, FSettings->InventoryScreen.Height);
        QCOMPARE(saved, before);
    }
}

void TestDesktopWindows::placesAtEveryEdge_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("expected");

    // The screen is 1600 by 1000 (logical pixels) at every scale factor.
    const struct
    {
        const char* Name;
        const char* Action;
        const char* Keys;
    } windows[] = {{"main", "", "MainScreen_"},
                   {"analysis", "ActAnalyze", "AnalyzeScreen_"},
                   {"session", "ActSession", "SessionScreen_"}};
    for (const auto& window : windows) {
        const auto row = [&](const char* place, const QRect& stored, int state,
                             const QRect& expected) {
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(window.Name), QLatin1String(place))))
                << QString::fromLatin1(window.Action) << QString::fromLatin1(window.Keys) << stored
                << state << expected;
        };
        row("top left corner", QRect(0, 0, 900, 640), 0, QRect(0, 0, 900, 640));
        row("partly left of the screen", QRect(-150, 70, 900, 640), 0, QRect(-150, 70, 900, 640));
        // The title bar would be off the screen: the window comes whole onto it, its size kept.
        row("above the screen", QRect(300, -200, 900, 640), 0, QRect(300, 0, 900, 640));
        row("on a screen that is gone", QRect(2400, 100, 900, 640), 0, QRect(700, 100, 900, 640));
        row("maximised", QRect(130, 90, 900, 640), 1, QRect(130, 90, 900, 640));
    }
}

// Every edge of the screen keeps the place, in the same run and after a restart; a place
// the title bar could not be reached at comes back whole on the screen.
void TestDesktopWindows::placesAtEveryEdge()
{
    QFETCH(QString, action);
    QFETCH(QString, keys);
    QFETCH(QRect, stored);
    QFETCH(int, state);
    QFETCH(QRect, expected);

    TProgramFolder folder(FSite->BaseURL());
    QByteArray options = "[Options]\n";
    const auto entry = [&](const char* key, int value) {
        options += keys.toLatin1() + key + '=' + QByteArray::number(value) + '\n';
    };
    entry("Top", stored.top());
    entry("Left", stored.left());
    entry("Width", stored.width());
    entry("Height", stored.height());
    entry("State", state);
    QVERIFY(WriteFileBytes(folder.SettingsFile(), ReadFileBytes(folder.SettingsFile()) + options));
    const bool fractional = FractionalScale();
    for (int start = 0; start < 2; ++start) {
        auto main = MainWindow(folder);
        main->show();
        QVERIFY(WaitForFrame(*main));
        QWidget* window = PlacedWindow(*main, action);
        QVERIFY(window);
        QVERIFY(WaitForFrame(*window));
        if (state == 1) {
            QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), WindowLimit);
            QVERIFY(Settle(*window));
            QVERIFY(Frame(*window).width() > expected.width());
        } else if (start == 0 && fractional) {
            // From then on the window's own measure goes round exactly.
            QTRY_VERIFY_WITH_TIMEOUT(WithinAPixel(Frame(*window), expected), WindowLimit);
            QVERIFY(Settle(*window));
            QVERIFY(WithinAPixel(Frame(*window), expected));
            expected = Frame(*window);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Frame(*window), expected, WindowLimit);
            QVERIFY(Settle(*window));
            QCOMPARE(Frame(*window), expected);
        }
        if (window != main.get()) {
            // Hidden and shown again in the same run: the same place.
            QVERIFY(!window->close());
            QVERIFY(!window->isVisible());
            QCOMPARE(PlacedWindow(*main, action), window);
            QVERIFY(WaitForFrame(*window));
            if (state == 1)
                QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), WindowLimit);
            else
                QTRY_COMPARE_WITH_TIMEOUT(Frame(*window), expected, WindowLimit);
        }
        QVERIFY(main->close());
        QCOMPARE(StoredPlace(folder.SettingsFile(), keys), expected);
        QCOMPARE(TIniFile(folder.SettingsFile())
                     .ReadInteger(QStringLiteral("Options"), keys + QStringLiteral("State"), -1),
                 state);
    }
}

// A program that is busy for a long while right after the show (a loaded machine, a browser
// starting up) sees the frame only afterwards: the window still goes to its place.
void TestDesktopWindows::placeKeptWhenBusyAtTheShow()
{
    const QRect stored(-150, 70, 700, 500);
    QWidget window;
    TWindowPlace::Restore(window, {stored.top(), stored.left(), stored.width(), stored.height(),
                                   int(TWindowBounds::TState::Normal)});
    window.show();
    // Longer than the looks the window manager is given would last by the clock.
    const QRect framed =
        BusyWhileFramed(window, TWindowPlace::MaxPolls * TWindowPlace::FramingPollMs + 500);
    QVERIFY2(!framed.isEmpty(), "the window manager did not show the window");
    // The frame's borders were not known at the program's first show: the window manager
    // framed the window off its place, and the program has yet to put it right.
    const qreal ratio = window.devicePixelRatioF();
    const QRect framedLogical((QPointF(framed.topLeft()) / ratio).toPoint(),
                              (QSizeF(framed.size()) / ratio).toSize());
    QVERIFY2(!WithinAPixel(framedLogical, stored),
             "framed in its place before the program looked: the case needs the first window");
    QVERIFY(WaitForFrame(window));
    const auto placed = [&] {
        return FractionalScale() ? WithinAPixel(Frame(window), stored) : Frame(window) == stored;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(QDebug::toString(Frame(window))), WindowLimit);
    QVERIFY(Settle(window));
    QVERIFY2(placed(), qPrintable(QDebug::toString(Frame(window))));
}

// Moved by the window manager alone (a drag of its title bar) and closed by its close box:
// the analysis window comes back where it was left, in the same run and after a restart.
void TestDesktopWindows::analysisDraggedByItsTitleBar()
{
    TProgramFolder folder(FSite->BaseURL());
    QRect dragged;
    for (int start = 0; start < 2; ++start) {
        auto main = MainWindow(folder);
        main->show();
        QVERIFY(WaitForFrame(*main));
        QWidget* window = PlacedWindow(*main, QStringLiteral("ActAnalyze"));
        QVERIFY(window);
        QVERIFY(WaitForFrame(*window));
        QVERIFY(Settle(*window));
        if (start == 0) {
            const QRect before = Frame(*window);
            const QMargins margins = window->windowHandle()->frameMargins();
            // xdotool speaks in the screen's device pixels.
            const qreal ratio = window->devicePixelRatioF();
            const QPoint grab = before.topLeft() + QPoint(before.width() / 3, margins.top() / 2);
            const QPoint drop = grab + QPoint(173, 89);
            const auto device = [ratio](int value) {
                return QString::number(qRound(value * ratio));
            };
            QVERIFY(XDoTool({QStringLiteral("mousemove"), device(grab.x()), device(grab.y())}));
            QVERIFY(XDoTool({QStringLiteral("mousedown"), QStringLiteral("1")}));
            for (int step = 1; step <= 4; ++step) {
                const QPoint at = grab + (drop - grab) * step / 4;
                QVERIFY(XDoTool({QStringLiteral("mousemove"), device(at.x()), device(at.y())}));
                // The window manager takes each step before the next comes.
                QVERIFY(AnsweredByWindowManager(*window));
            }
            QVERIFY(XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")}));
            QTRY_VERIFY_WITH_TIMEOUT(Frame(*window).topLeft() != before.topLeft(), WindowLimit);
            QVERIFY(Settle(*window));
            dragged = Frame(*window);
            QCOMPARE(dragged.size(), before.size());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Frame(*window), dragged, WindowLimit);
        }
        RequestCloseThroughWindowManager(*window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), WindowLimit);
        QCOMPARE(StoredPlace(folder.SettingsFile(), QStringLiteral("AnalyzeScreen_")), dragged);
        QCOMPARE(PlacedWindow(*main, QStringLiteral("ActAnalyze")), window);
        QVERIFY(WaitForFrame(*window));
        QTRY_COMPARE_WITH_TIMEOUT(Frame(*window), dragged, WindowLimit);
        QVERIFY(Settle(*window));
        QCOMPARE(Frame(*window), dragged);
        QVERIFY(main->close());
    }
}

void TestDesktopWindows::keptWindowStaysAtItsFirstReopen_data()
{
    keptWindowPlaceRoundTrip_data();
}

// No place stored yet: the window opens where the program puts it and stays there when it
// is shown again.
void TestDesktopWindows::keptWindowStaysAtItsFirstReopen()
{
    QFETCH(QString, action);
    TProgramFolder folder(FSite->BaseURL());
    auto main = MainWindow(folder);
    main->show();
    QVERIFY(WaitForFrame(*main));
    QWidget* window = PlacedWindow(*main, action);
    QVERIFY(window);
    QVERIFY(WaitForFrame(*window));
    QVERIFY(Settle(*window));
    const QRect first = Frame(*window);
    for (int reopen = 0; reopen < 2; ++reopen) {
        QVERIFY(!window->close());
        QCOMPARE(PlacedWindow(*main, action), window);
        QVERIFY(WaitForFrame(*window));
        QVERIFY(Settle(*window));
        QCOMPARE(Frame(*window), first);
    }
    QVERIFY(main->close());
}

void TestDesktopWindows::dialogsKeepTheirFrame_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"preferences", "progress", "page source", "about", "hotkeys"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Windows without a stored place open centred on their owner, the same way every time, and
// keep the size they opened with.
void TestDesktopWindows::dialogsKeepTheirFrame()
{
    QFETCH(QString, kind);
    QWidget owner;
    owner.resize(TDesignScale::Of(owner).Size(1183, 767));
    owner.show();
    QVERIFY(WaitForFrame(owner));
    QRect first;
    for (int open = 0; open < 3; ++open) {
        std::unique_ptr<QWidget> dialog = Dialog(kind, &owner);
        dialog->show();
        QVERIFY(WaitForFrame(*dialog));
        QVERIFY(Settle(*dialog));
        if (open == 0)
            first = Frame(*dialog);
        // The about picture is drawn at the screen's pixel ratio, whatever the scale.
        if (kind == u"about") {
            const QPixmap picture = dialog->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
            QCOMPARE(picture.devicePixelRatio(), dialog->devicePixelRatioF());
            QCOMPARE(picture.deviceIndependentSize().toSize(),
                     dialog->findChild<QLabel*>(QStringLiteral("Image1"))->size());
        }
        QTRY_COMPARE_WITH_TIMEOUT(Frame(*dialog), first, WindowLimit);
        // Centred, give or take the rounding of a fractional scale factor.
        QVERIFY2(
            qAbs(first.center().x() - Frame(owner).center().x()) <= 2,
            qPrintable(
                QString("%1 against %2").arg(first.center().x()).arg(Frame(owner).center().x())));
    }
}

void TestDesktopWindows::showListCappedAt30Rows_data()
{
    QTest::addColumn<QString>("styleName");
    for (const QString& name : QStyleFactory::keys())
        QTest::newRow(qPrintable(name)) << name;
}

void TestDesktopWindows::showListCappedAt30Rows()
{
    QFETCH(QString, styleName);
    // Kill mode lists every zone and sub-zone: more than 30 rows.
    TProgramFolder folder(FSite->BaseURL());
    QVERIFY(WriteFileBytes(folder.SettingsFile(), ReadFileBytes(folder.SettingsFile()) +
                                                      "[Customization]\nDynamicDataview=0\n"));
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(styleName);
    auto window = MainWindow(folder);
    window->show();
    QVERIFY(WaitForFrame(*window));
    auto* show = window->findChild<QComboBox*>(QStringLiteral("CbxShow"));
    QVERIFY(show->count() > 30);
    show->setCurrentIndex(0);
    show->showPopup();
    QAbstractItemView* rows = show->view();
    QVERIFY(QTest::qWaitForWindowExposed(rows->window(), WindowLimit));
    const int rowHeight = rows->sizeHintForRow(0);
    const int shown = rows->viewport()->height() / rowHeight;
    show->hidePopup();
    QApplication::setStyle(previous);
    QCOMPARE(shown, 30);
}

void TestDesktopWindows::coloursReadableOnPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestDesktopWindows::coloursReadableOnPalette()
{
    QFETCH(bool, dark);
    const QPalette previous = QApplication::palette();
    if (dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
        palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(palette);
    } else {
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    // The shipped data has shares above both thresholds and zones below the minimum.
    std::unique_ptr<QWidget> window = Dialog(QStringLiteral("analysis"), nullptr);
    window->show();
    QVERIFY(WaitForFrame(*window));
    KeepScreenshot(*window,
                   dark ? QStringLiteral("analysis-dark") : QStringLiteral("analysis-light"));
    auto* list = window->findChild<TReportView*>(QStringLiteral("LvAnalyze"));
    QSet<QRgb> backgrounds;
    for (int row = 0; row < list->RowCount(); ++row) {
        for (int column = 0; column < list->ColumnCount(); ++column) {
            const TListView::TCellStyle style = list->CellStyle(row, column);
            backgrounds.insert(style.Background.rgb());
            const auto luminance = [](const QColor& c) {
                const auto channel = [](double v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                       0.0722 * channel(c.blueF());
            };
            const double a = luminance(style.Background);
            const double b = luminance(style.Foreground);
            const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("row %1 column %2: %3 on %4")
                                    .arg(row)
                                    .arg(column)
                                    .arg(style.Foreground.name(), style.Background.name())));
        }
    }
    // Red totals and green and blue shares were all there to be read.
    for (const QColor& shade :
         {QColor(0xF6, 0x9C, 0x9C), QColor(0xBB, 0xEE, 0xBB), QColor(0xBB, 0xBB, 0xEE)})
        QVERIFY2(backgrounds.contains(shade.rgb()), qPrintable(shade.name()));
    window.reset();
    QApplication::setPalette(previous);
}

int main(int argc, char* argv[])
{
    PrepareBrowserEngine();
    TApplication app(argc, argv);
    // The desktop's font as CTest hands it in: "family,point size".
    const QStringList font = QString::fromLocal8Bit(qgetenv("QL_DESKTOP_FONT")).split(u',');
    if (font.size() == 2)
        QApplication::setFont(QFont(font.at(0), font.at(1).toInt()));
    TestDesktopWindows test;
    QStringList arguments = QCoreApplication::arguments();
    // The window-manager run takes its cases, unless told which, in the order listed.
    if (WindowManagerRun() && arguments.size() == 1) {
        for (const char* name : WindowManagerCases)
            arguments.append(QString::fromLatin1(name));
    }
    return QTest::qExec(&test, arguments);
}

#include "TestDesktopWindows.moc"
