// Clicks, drags, hover and keys on the selections panel's view.

#include "SelectionsTestSupport.h"

#include "platform/layers/TextLayer.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

using namespace SelectionsTest;

namespace {

// The widget point at the middle of a layer of the panel.
QPoint middleOf(const VKSelectionsView& view, const Layer& layer)
{
    const QRectF inRoot = layer.convertRectTo(layer.bounds(), view.rootLayer().get());
    return view.toWidgetPoint(inRoot.center()).toPoint();
}

// The event goes through sendEvent, so the view has handled it by the time this returns and a test
// can check the window's record at once. No release follows a press.
void press(QWidget& widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A move changes no button, so the event's own button is NoButton; a button held during the move
// is passed in buttons, which is what makes the move a drag.
void move(QWidget& widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Puts a palette on a real file's extended attribute, since the result's dictionary holds no
// colours. The swatch test reads its 5 as the first swatch and its 30 as the second, and the third
// slot stays empty.
QString paletteFile(const QString& name)
{
    const QString path = VoskTest::homeFolder() + QStringLiteral("/selectionsview/") + name;
    QDir().mkpath(QFileInfo(path).path());
    VoskTest::writeFile(path);
    EXPECT_FALSE(Xelvar::setString(QStringLiteral("xs.5.30.t123b"), kNembicPalette, path).has_value());
    return path;
}

} // namespace

using SelectionsView = SelectionsFixture;

// One click on each kind of swatch. Colour 5 has a palette item in the window, so the click hands
// over that item and leaves the search alone. Colour 30 has none, so it replaces xxxColorsxxx in
// the template and the state becomes col=30 with the rest kept.
TEST_F(SelectionsView, SwatchClickAppliesTheCloudItemOrSearchesForTheColour)
{
    auto item = result(paletteFile(QStringLiteral("swatches.jpg")));
    window.colourTemplate = QStringLiteral("col=xxxColorsxxx&uti=tree_public.image&");
    load({item});
    struct Case {
        const char* name;
        bool listed;
        int swatch;
        int expectedCloudClicks;
        QString expectedState;
    };
    for (const Case& c : {Case{"listed", true, 0, 1, {}},
                          Case{"not listed", false, 1, 0, QStringLiteral("col=30&uti=tree_public.image&")},
                          Case{"empty slot", false, 2, 0, {}}}) {
        window.paletteItems.clear();
        if (c.listed)
            window.paletteItems.insert(5, {{QStringLiteral("url"), QStringLiteral("col=5&")}});
        window.clickedPaletteItems.clear();
        window.calls.clear();
        window.fullscreen = true;
        // Selecting nothing first makes the next call a real change of selection, so each case
        // starts from a newly filled panel.
        select({});
        select({item});
        view().rootLayer()->layoutIfNeeded();
        // The empty slot's swatch is hidden: the click lands on the column or the image beneath it.
        Layer& swatch = *panel->paletteLayers()[size_t(c.swatch)];
        // The swatch is shown only while its middle is measured; its own state is put back before
        // the press, so the click meets the panel as the user would.
        const bool hidden = swatch.isHidden();
        swatch.setHidden(false);
        const QPoint at = middleOf(view(), swatch);
        swatch.setHidden(hidden);
        // The controller lives through all three cases, so the empty slot is compared with the
        // col=30 search left by the second case, not with an empty state.
        const QString stateBefore = search.searchStateURL();
        press(view(), at);

        EXPECT_EQ(window.clickedPaletteItems.size(), c.expectedCloudClicks) << c.name;
        EXPECT_EQ(search.searchStateURL(), c.expectedState.isEmpty() ? stateBefore : c.expectedState) << c.name;
        EXPECT_EQ(window.fullscreen, c.swatch == 2) << c.name << ": a colour click leaves full screen";
        EXPECT_EQ(window.calls.last(), QStringLiteral("focusResults")) << c.name;
        // The press is remembered as a possible drag start even when it lands on a swatch.
        EXPECT_EQ(view().dragStartPoint(), QPointF(at)) << c.name;
    }
}

TEST_F(SelectionsView, TextClicksOpenTheTagEditorOrTheOrigin)
{
    const QString path = VoskTest::homeFolder() + QStringLiteral("/selectionsview/download.jpg");
    QDir().mkpath(QFileInfo(path).path());
    VoskTest::writeFile(path);
    // The origin has to be on the file before the file is selected, as the result itself carries
    // none. A return of 0 means it was written.
    ASSERT_EQ(ExtendedAttributes::set(path, QStringLiteral("xdg.origin.url"), "https://example.org/cat.jpg"), 0);
    auto item = result(path);
    load({item});
    select({item});
    view().rootLayer()->layoutIfNeeded();
    window.fullscreen = true;
    press(view(), middleOf(view(), *view().rootLayer()->sublayerNamed(QStringLiteral("tagsLayer"))));
    // The whole list is compared, so the order counts: the selections tab comes forward, then the
    // editor opens, and the focus goes back to the results last.
    EXPECT_EQ(window.calls, (QStringList{"selections", "editTags", "focusResults"}));
    EXPECT_TRUE(window.fullscreen) << "the tag editor opens over the full-screen panel";

    const auto* origin = panel->textLayerNamed(QStringLiteral("whereFroms"));
    EXPECT_EQ(origin->string(), QStringLiteral("https://example.org/cat.jpg"));
    // The press below needs a visible layer to hit, so the test stops here if the label is hidden.
    ASSERT_FALSE(origin->isHidden());
    window.calls.clear();
    press(view(), middleOf(view(), *origin));
    // Unlike the tag editor, opening the origin leaves full screen, and does so before the page is
    // opened.
    EXPECT_EQ(window.calls, (QStringList{"exitFullscreen", "open " + path, "focusResults"}));
}

// The same press and move run twice on one selection. In full screen no drag starts; in the window
// exactly one does. The press gives the results the focus either way.
TEST_F(SelectionsView, DragsTakeTheSelectionOutExceptInFullScreen)
{
    const auto items = QList<SelectedResultPtr>{result(QStringLiteral("/p/d1.jpg")), result(QStringLiteral("/p/d2.jpg"))};
    load(items);
    select(items);
    const QPoint onImage = middleOf(view(), *panel->imageLayers().at(0));
    for (bool fullscreen : {true, false}) {
        window.fullscreen = fullscreen;
        window.drags = 0;
        press(view(), onImage);
        // Ten pixels with the left button held are enough to count as a drag.
        move(view(), onImage + QPoint(10, 0), Qt::LeftButton);
        EXPECT_EQ(window.drags, fullscreen ? 0 : 1) << "full screen " << fullscreen;
        EXPECT_EQ(window.calls.last(), QStringLiteral("focusResults"));
    }
}

TEST_F(SelectionsView, HoverShowsThePathAndKeepsItOverTheBackground)
{
    const auto items = QList<SelectedResultPtr>{result(QStringLiteral("/p/h1.jpg")), result(QStringLiteral("/p/h2.jpg"))};
    load(items);
    select(items);
    view().rootLayer()->layoutIfNeeded();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), view().mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&view(), &enter);
    // Entering the view starts the timer that looks for the hovered result. The test calls
    // updateHoveredDoc itself after each move, so it never waits for a tick.
    EXPECT_TRUE(view().isHoverTimerRunning());

    const QPoint onFirst = middleOf(view(), *panel->imageLayers().at(0)) - QPoint(40, 0);
    move(view(), onFirst);
    view().updateHoveredDoc();
    EXPECT_EQ(window.pathStatus, QStringLiteral("/p/h1.jpg"));
    EXPECT_EQ(view().hoveredDoc(), items[0]);
    EXPECT_FALSE(panel->paletteHolder()->isHidden()) << "the swatch column shows the hovered result's colours";

    move(view(), middleOf(view(), *panel->imageLayers().at(1)) + QPoint(40, 0));
    view().updateHoveredDoc();
    EXPECT_EQ(window.pathStatus, QStringLiteral("/p/h2.jpg"));

    // This point is near the top right corner of the 600 x 400 panel, clear of both images.
    move(view(), QPoint(580, 20));
    view().updateHoveredDoc();
    EXPECT_EQ(window.pathStatus, QStringLiteral("/p/h2.jpg")) << "the background keeps the last path";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_FALSE(view().isMouseInside());
    // Leaving forgets the hovered result, whereas moving onto the background only keeps its path
    // on show.
    EXPECT_EQ(view().hoveredDoc(), nullptr);
}

TEST_F(SelectionsView, MenusAndKeysGoToTheResults)
{
    auto item = result(QStringLiteral("/p/m.jpg"));
    load({item});
    select({item});
    view().rootLayer()->layoutIfNeeded();
    // The window makes a new menu for each request and the caller owns it, hence the unique_ptr.
    // The point is the middle of the panel.
    std::unique_ptr<QMenu> menu(view().menuForEvent(QPointF(300, 200)));
    EXPECT_NE(menu, nullptr) << "the large image has not arrived, but its layer is hit";
    // The first menu request is wiped from the record, so the check below proves that the window
    // is not even asked when no result is hit.
    window.calls.clear();
    select({});
    EXPECT_EQ(view().menuForEvent(QPointF(300, 200)), nullptr) << "no result there";
    EXPECT_FALSE(window.calls.contains(QStringLiteral("menu /p/m.jpg")));

    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&view(), &key);
    EXPECT_EQ(window.calls.last(), QStringLiteral("key"));
}
