// The thumbnail grid and the cell painting, on real widgets (offscreen).
#include "ThumbGrid.h"
#include "ThumbPaint.h"

#include <QApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <climits>

namespace {

// Frameless so viewport coordinates start at the widget's corner and the tests' 12 px offsets need
// no frame correction; shown before filling so layout uses the real size.
struct Grid {
    TThumbGrid g;
    explicit Grid(int count, QSize size = {400, 300}) {
        g.setFrameShape(QFrame::NoFrame);
        g.resize(size);
        g.show();
        for (int i = 0; i < count; ++i) g.AppendImage();
    }
};

// One hook invocation as received: the entry index, the cell's top-left corner and the picture
// rectangle before the hook changed it.
struct HookCall {
    int idx, left, top;
    TThumbRect rect;
};

// Columns L..R-1 of row y whose colour is `c`.
int countInRow(const QImage& img, int y, int x0, int x1, QRgb c) {
    // Counts columns x0 through x1 inclusive on row y whose RGB matches c; alpha is masked off so
    // RGB32 and ARGB pixels compare equal.
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

bool anyInk(const QImage& img, const QRect& r, QRgb background = 0xffffff) {
    // The rectangle is clipped to the image, so an empty or off-image rectangle returns false.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if ((img.pixel(x, y) & 0xffffff) != background) return true;
    return false;
}

// An opaque white RGB32 canvas, the background every drawing check compares against.
QImage white(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

}  // namespace

class TestThumbGrid : public QObject {
    Q_OBJECT
private slots:
    // Default cells are 80 x 100 with 12 px borders, a pitch of 92 x 112; 400 px holds (400 − 12)
    // / 92 = 4 columns, 104 px exactly one, and 60 px none, which puts all 7 entries in one row.
    void layoutAndHitTest_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::newRow("several columns") << 400 << 30 << (400 - 12) / (12 + 80);
        QTest::newRow("exactly one column") << 12 + 80 + 12 << 5 << 1;
        QTest::newRow("too narrow: one row") << 60 << 7 << 7;
    }
    void layoutAndHitTest() {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, columns);
        Grid t(count);
        // Adds the difference between widget and viewport width so the viewport itself is exactly
        // `width` wide.
        t.g.resize(width + t.g.width() - t.g.viewport()->width(), 300);
        QCOMPARE(t.g.viewport()->width(), width);
        QCOMPARE(t.g.ColumnCount(), columns);
        // Checks the first, second and last entry; e.g. at 400 px entry 29 is row 7, column 1, at
        // (104, 796), which may be off screen, so hit tests run only for visible cells.
        for (int i : {0, 1, count - 1}) {
            const int r = i / columns, c = i % columns;
            const QRect cell = t.g.CellRect(i);
            QCOMPARE(cell, QRect(12 + c * 92, 12 + r * 112, 80, 100));
            if (!t.g.IsVisible(i)) continue;
            QCOMPARE(t.g.ImageAtPos(cell.topLeft()), i);
            QCOMPARE(t.g.ImageAtPos(cell.bottomRight()), i);
            QCOMPARE(t.g.ImageAtPos(cell.topLeft() - QPoint(1, 0)), -1);     // gap on the left
            QCOMPARE(t.g.ImageAtPos(cell.bottomLeft() + QPoint(0, 1)), -1);  // gap below
        }
        // (5, 5) lies in the top-left border and (−50, −50) outside the viewport; both miss every
        // cell.
        QCOMPARE(t.g.ImageAtPos({5, 5}), -1);
        QCOMPARE(t.g.ImageAtPos({-50, -50}), -1);
    }

    void visibilityFollowsScrollOffsets() {
        Grid t(60);  // 4 columns, 15 rows of 112 px
        QVERIFY(t.g.IsVisible(0));
        QVERIFY(!t.g.IsVisible(59));
        t.g.SetViewY(t.g.verticalScrollBar()->maximum());
        QVERIFY(t.g.IsVisible(59));
        QVERIFY(!t.g.IsVisible(0));
        // A cell one pixel inside the bottom edge counts; one touching past it not.
        t.g.SetViewY(0);
        const int h = t.g.viewport()->height();
        int firstHidden = 0;
        while (t.g.CellRect(firstHidden).top() <= h - 1) ++firstHidden;
        QVERIFY(t.g.IsVisible(firstHidden - 1));
        QVERIFY(!t.g.IsVisible(firstHidden));
        t.g.SetViewY(t.g.CellRect(firstHidden).top() - h + 1);
        QVERIFY(t.g.IsVisible(firstHidden));
        // Indices outside the list are merely not visible, unlike ImageTag, which throws.
        QVERIFY(!t.g.IsVisible(-1));
        QVERIFY(!t.g.IsVisible(60));
    }

    // Every value a settings file may hold: nothing crashes, hangs or divides
    // by zero, and memory stays bounded.
    void hostileGeometry_data() {
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::addColumn<int>("hb");
        QTest::addColumn<int>("vb");
        QTest::newRow("zero") << 0 << 0 << 0 << 0;
        QTest::newRow("negative") << -80 << -60 << -12 << -12;
        QTest::newRow("min") << INT_MIN << INT_MIN << INT_MIN << INT_MIN;
        QTest::newRow("max") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
        QTest::newRow("gap cancels width") << 12 << 32 << -12 << 0;
        QTest::newRow("huge gaps") << 80 << 100 << 100000000 << 100000000;
    }
    void hostileGeometry() {
        QFETCH(int, tw);
        QFETCH(int, th);
        QFETCH(int, hb);
        QFETCH(int, vb);
        // 2000 entries with a hook that counts calls and paints full decoration in shadow style,
        // so every extreme value passes through layout, painting and the shadow.
        Grid t(2000);
        t.g.SetThumbWidth(tw);
        t.g.SetThumbHeight(th);
        t.g.SetHorizBorder(hb);
        t.g.SetVertBorder(vb);
        QCOMPARE(t.g.ThumbWidth(), tw);  // kept as set
        int hooked = 0;
        t.g.SetBeforeImageDrawEx([&](TThumbGrid*, int idx, int left, int top, TCanvas& dest, TThumbRect& r) {
            ++hooked;
            TThumbStyle style;
            style.BorderType = tbShadow;
            PaintThumbDecoration(dest, left, top, r, "2", "p|a|b|c", "caption", idx == 0, true, style);
        });
        // A 5000 x 90 picture must come out no larger than kMaxThumbCell on either side, whatever
        // thumb size was set.
        t.g.SetImage(0, QImage(5000, 90, QImage::Format_RGB888));
        QVERIFY(t.g.Image(0).width() <= kMaxThumbCell && t.g.Image(0).height() <= kMaxThumbCell);
        t.g.EnsureVisible(0);
        const QImage shot = t.g.grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(hooked > 0);
        // At most one hook call per entry for the grab, however the extreme geometry lays cells
        // out.
        QVERIFY(hooked <= 2000);
        for (const QPoint p : {QPoint(0, 0), QPoint(399, 299), QPoint(200, 150)}) {
            const int i = t.g.ImageAtPos(p);
            // A hit test returns either −1 or a real index.
            QVERIFY(i >= -1 && i < 2000);
        }
        // Extreme scroll offsets followed by navigation keys must still leave a selected entry.
        t.g.SetViewY(INT_MAX);
        t.g.SetViewX(INT_MAX);
        QTest::keyClick(&t.g, Qt::Key_End);
        QTest::keyClick(&t.g, Qt::Key_PageUp);
        QTest::keyClick(&t.g, Qt::Key_Down);
        QVERIFY(t.g.SelectedImage() >= 0);
        t.g.grab();
    }

    void hookSeesVisibleCellsInOrderAndPicturesAreCentred() {
        // 400 x 300 holds 4 columns, and rows start at 12, 124 and 236, all below 300, so 12 cells
        // are painted.
        Grid t(40);
        std::vector<HookCall> calls;
        t.g.SetBeforeImageDrawEx(
            [&](TThumbGrid* sender, int idx, int left, int top, TCanvas&, TThumbRect& r) {
                QCOMPARE(sender, &t.g);
                calls.push_back({idx, left, top, r});
                // 100 − 38 leaves a 62 px high picture area for entry 1.
                if (idx == 1) r.Bottom -= 38;  // the hook may shrink the picture area
            });
        QImage small(10, 10, QImage::Format_RGB888);
        small.fill(Qt::red);
        QImage wide(400, 100, QImage::Format_RGB888);
        wide.fill(Qt::blue);
        t.g.SetImage(0, small);
        t.g.SetImage(1, wide);
        // 400 x 100 is scaled to the 80 px cell width with its aspect kept: 80 x 20; the 10 x 10
        // picture is stored as it is.
        QCOMPARE(t.g.Image(1).size(), QSize(80, 20));  // kept at cell size

        const QImage shot = t.g.RenderToImage();
        QVERIFY(!calls.empty());
        for (size_t k = 0; k < calls.size(); ++k) {
            QCOMPARE(calls[k].idx, int(k));
            QVERIFY(t.g.IsVisible(calls[k].idx));
            QCOMPARE(QPoint(calls[k].left, calls[k].top), t.g.CellRect(calls[k].idx).topLeft());
            // Every call receives a fresh 0, 0, 80, 100 rectangle, so entry 1's shrink does not
            // carry into later cells.
            QCOMPARE(calls[k].rect, (TThumbRect{0, 0, 80, 100}));
        }
        QCOMPARE(int(calls.size()), 12);  // 4 columns, 3 rows reach into 300 px
        // 10 x 10 red centred in the 80 x 100 cell at (12, 12), not enlarged.
        QCOMPARE(shot.pixel(12 + 35, 12 + 45) & 0xffffff, 0xff0000u);
        // (80 − 10) / 2 = 35 and (100 − 10) / 2 = 45, so red covers columns 35..44 and rows 45..54
        // of the cell.
        QCOMPARE(shot.pixel(12 + 44, 12 + 54) & 0xffffff, 0xff0000u);
        QCOMPARE(shot.pixel(12 + 34, 12 + 45) & 0xffffff, 0xffffffu);
        QCOMPARE(shot.pixel(12 + 45, 12 + 54) & 0xffffff, 0xffffffu);
        // 80 x 20 blue centred in the shrunken 80 x 62 area of cell 1 at (104, 12).
        QCOMPARE(shot.pixel(104, 12 + 21) & 0xffffff, 0x0000ffu);
        QCOMPARE(shot.pixel(104 + 79, 12 + 40) & 0xffffff, 0x0000ffu);
        QCOMPARE(shot.pixel(104, 12 + 20) & 0xffffff, 0xffffffu);
        QCOMPARE(shot.pixel(104, 12 + 41) & 0xffffff, 0xffffffu);

        calls.clear();
        // Row 2 starts at 12 + 2 × 112 = 236; one pixel further hides rows 0 (12..111) and 1
        // (124..223), so entry 8 is the first cell painted.
        t.g.SetViewY(t.g.CellRect(8).top() + 1);  // rows 0 and 1 gone
        t.g.RenderToImage();
        QCOMPARE(calls.front().idx, 8);
    }

    void mouseAndKeySelection() {
        Grid t(30);
        t.g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.g));
        const auto centre = [&](int i) { return t.g.CellRect(i).center(); };
        QCOMPARE(t.g.SelectedIndexes(), std::vector<int>{29});  // appending selects the new entry
        QSignalSpy press(&t.g, &TThumbGrid::imageMousePress);
        // A plain click selects only the clicked entry and emits one imageMousePress.
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, centre(5));
        QCOMPARE(t.g.SelectedIndexes(), std::vector<int>{5});
        QCOMPARE(press.count(), 1);
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(7));
        QCOMPARE(t.g.SelectedIndexes(), (std::vector<int>{5, 7}));
        // Ctrl-click toggles: clicking 5 again removes it and leaves 7.
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(5));
        QCOMPARE(t.g.SelectedIndexes(), std::vector<int>{7});
        // The anchor is the last Ctrl-clicked entry, even one just deselected.
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(10));
        // The range runs from anchor 5 to 10; the next Shift-click keeps that anchor, so the range
        // shrinks to 5..8.
        QCOMPARE(t.g.SelectedIndexes(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(8));
        QCOMPARE(t.g.SelectedIndexes(), (std::vector<int>{5, 6, 7, 8}));
        // Clicking the border gap clears the selection.
        QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, QPoint(4, 4));  // a gap
        QVERIFY(t.g.SelectedIndexes().empty());

        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            std::vector<int> selected;
        };
        t.g.SelectOnly(5);  // row 1, column 1 of 4
        // A page is 4 entries per whole row that fits; with a 300 px viewport that is 2 rows, so
        // PageUp from 29 lands on 21.
        const int page = 4 * (t.g.viewport()->height() / 112);
        // From 5: Right 6, Down adds a row of 4 to 10, Shift+Left selects 9..10, Up from 9 is 5;
        // at 0 and 29 further moves in that direction stay put, and Shift+Home from 29 selects all
        // 30.
        const std::vector<Key> keys = {
            {Qt::Key_Right, {}, {6}},
            {Qt::Key_Down, {}, {10}},
            {Qt::Key_Left, Qt::ShiftModifier, {9, 10}},
            {Qt::Key_Up, {}, {5}},
            {Qt::Key_Home, {}, {0}},
            {Qt::Key_Up, {}, {0}},
            {Qt::Key_Left, {}, {0}},
            {Qt::Key_End, {}, {29}},
            {Qt::Key_Right, {}, {29}},
            {Qt::Key_Down, {}, {29}},
            {Qt::Key_PageUp, {}, {29 - page}},
            {Qt::Key_PageDown, {}, {29}},
            {Qt::Key_Home, Qt::ShiftModifier, {}},
        };
        for (const Key& k : keys) {
            QTest::keyClick(&t.g, k.key, k.mods);
            // An empty expected list stands for the whole list being selected.
            if (k.selected.empty())
                QCOMPARE(int(t.g.SelectedIndexes().size()), 30);
            else
                QCOMPARE(t.g.SelectedIndexes(), k.selected);
        }
        // After Shift+Home the focus is on entry 0, which is scrolled into view.
        QVERIFY(t.g.IsVisible(0));
        QTest::keyClick(&t.g, Qt::Key_End);
        QVERIFY(t.g.IsVisible(29));  // the focused entry is scrolled into view
        t.g.DeselectNone();
        // Ctrl+A selects every entry even from an empty selection.
        QTest::keyClick(&t.g, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(int(t.g.SelectedIndexes().size()), 30);
        QSignalSpy dbl(&t.g, &TThumbGrid::imageDoubleClick);
        // A double-click on a cell emits exactly one imageDoubleClick.
        QTest::mouseDClick(t.g.viewport(), Qt::LeftButton, {}, centre(1));
        QCOMPARE(dbl.count(), 1);
    }

    void typingANameSelectsIt() {
        // Names by index: 0 alpha, 1 beta, 2 bravo, 3 bravo2, and 4 a Chinese name.
        Grid t(0);
        for (const char* name : {"alpha.dwg", "beta.dwg", "bravo.dwg", "bravo2.dwg"})
            t.g.SetImageBottomText(t.g.AppendImage(), QString::fromUtf8(name));
        t.g.SetImageBottomText(t.g.AppendImage(), QStringLiteral("总平面图.dwg"));
        t.g.setFocus();
        // Quick typing extends the search text, so "br" matches bravo (2) and skips beta.
        QTest::keyClicks(&t.g, QStringLiteral("br"));
        QCOMPARE(t.g.SelectedIndexes(), std::vector<int>{2});
        // A pause, then the same letter again and again steps through the b's.
        t.g.KeyboardSearch(QString());
        t.g.KeyboardSearch(QStringLiteral("b"));
        QCOMPARE(t.g.SelectedImage(), 3);
        t.g.KeyboardSearch(QStringLiteral("b"));
        QCOMPARE(t.g.SelectedImage(), 1);
        // An input-method commit string enters the same search, so the Chinese character selects
        // entry 4.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("总"));
        t.g.KeyboardSearch(QString());
        QApplication::sendEvent(&t.g, &typed);
        QCOMPARE(t.g.SelectedIndexes(), std::vector<int>{4});
    }

    void nestedLockDefersLayoutUntilOutermost() {
        Grid t(0);
        // Two nested locks: layout, and so the scroll range, waits until the outer one is
        // released.
        t.g.LockPaint();
        t.g.LockPaint();
        for (int i = 0; i < 100; ++i) t.g.AppendImage();
        QCOMPARE(t.g.verticalScrollBar()->maximum(), 0);
        t.g.UnlockPaint();
        QCOMPARE(t.g.verticalScrollBar()->maximum(), 0);
        // One unlock of two leaves viewport updates off; only the last unlock turns them back on
        // and lays out.
        QVERIFY(!t.g.viewport()->updatesEnabled());
        t.g.UnlockPaint();
        QVERIFY(t.g.verticalScrollBar()->maximum() > 0);
        QVERIFY(t.g.viewport()->updatesEnabled());
        t.g.UnlockPaint();  // unbalanced: ignored
        QCOMPARE(t.g.PaintLockCount(), 0);
        // Clear empties the list, drops the scroll range and leaves no selected entry (−1).
        t.g.Clear();
        QCOMPARE(t.g.ImageCount(), 0);
        QCOMPARE(t.g.verticalScrollBar()->maximum(), 0);
        QCOMPARE(t.g.SelectedImage(), -1);
    }

    void hintShowsOnlyWhenSwitchedOn() {
        Grid t(3);
        t.g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.g));
        // The CRLF in the hint is shown as a single newline.
        t.g.SetHint("a.dwg\r\n大小: 1 KB");
        t.g.SetShowHint(true);
        const QPoint p = t.g.CellRect(0).center();
        // The tool-tip event is sent straight to the viewport at cell 0's centre, as the mouse
        // resting there would produce.
        QHelpEvent ev(QEvent::ToolTip, p, t.g.viewport()->mapToGlobal(p));
        QApplication::sendEvent(t.g.viewport(), &ev);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("a.dwg\n大小: 1 KB"));
        t.g.SetShowHint(false);
        QApplication::sendEvent(t.g.viewport(), &ev);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void textsAndTagsAndBadIndex() {
        Grid t(2);
        t.g.SetImageTopText(1, "2");
        // The info text is a pipe-separated record stored and returned verbatim.
        t.g.SetImageInfoText(1, "/a|b|c|d");
        t.g.SetImageBottomText(1, "a.dwg");
        t.g.SetImageTag(1, 2);
        QCOMPARE(t.g.ImageTopText(1), QStringLiteral("2"));
        QCOMPARE(t.g.ImageInfoText(1), QStringLiteral("/a|b|c|d"));
        QCOMPARE(t.g.ImageBottomText(1), QStringLiteral("a.dwg"));
        QCOMPARE(t.g.ImageTag(1), 2);
        QCOMPARE(t.g.ImageTag(0), 0);
        // Reads and writes out of range throw std::out_of_range, including SetImage.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.g.ImageTag(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.g.SetImageTag(-1, 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, t.g.SetImage(5, QImage()));
    }

    // ---- cell painting ----

    void cellGeometry() {
        // Corner (x, y) = (50, 60), w = 80: the usual 80 x 100 cell.
        const TThumbRect cell{0, 0, 80, 100};
        // The frame reaches 3 px beyond the picture: 50 − 3 = 47, 50 + 80 + 3 = 133 and 60 + 80 +
        // 3 = 143; a folder's picture is square.
        const TThumbCellGeometry folder = ThumbCellGeometry(50, 60, cell, "1");
        QCOMPARE(folder.Frame, (TThumbRect{47, 57, 133, 143}));
        QCOMPARE(folder.Picture, (TThumbRect{50, 60, 130, 140}));  // w x w
        const TThumbCellGeometry dwg = ThumbCellGeometry(50, 60, cell, "2");
        QCOMPARE(dwg.Picture, (TThumbRect{50, 60, 130, 122}));    // w x (w - 18)
        QCOMPARE(dwg.TypeLine, (TThumbRect{47, 125, 133, 143}));  // y + w - 15 .. y + w + 3
        QCOMPARE(dwg.Caption, (TThumbRect{47, 147, 133, 165}));   // y + w + 7 .. y + w + 25
        // Kind "3" also gets a type line; kind "0" does not.
        QVERIFY(KindHasTypeLine("3"));
        QVERIFY(!KindHasTypeLine("0"));
    }

    // Each channel is second + (first − second) × alpha / 255, rounded: 128 over white at alpha
    // 128 gives 255 − 63.75 ≈ 191, at 96 gives 207, at 0 pure white and at 255 the first colour.
    void blendColor_data() {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("grey");
        QTest::newRow("128") << 128 << 191;
        QTest::newRow("96") << 96 << 207;
        QTest::newRow("64") << 64 << 223;
        QTest::newRow("32") << 32 << 239;
        QTest::newRow("0") << 0 << 255;
        QTest::newRow("255") << 255 << 128;
    }
    void blendColor() {
        QFETCH(int, alpha);
        QFETCH(int, grey);
        QCOMPARE(BlendColor(QColor(128, 128, 128), Qt::white, alpha), QColor(grey, grey, grey));
        // Red and green move in opposite directions by the same rounded amount, so they sum to
        // 255; equal blues stay 100.
        const QColor mixed = BlendColor(QColor(255, 0, 100), QColor(0, 255, 100), alpha);
        QCOMPARE(mixed.red() + mixed.green(), 255);
        QCOMPARE(mixed.blue(), 100);
    }

    // A 4 px shadow in grey 128 on white gives rings of 191, 207, 223 and 239, the blends at alpha
    // 128, 96, 64 and 32.
    void shadowGreyLevels() {
        QImage img = white(200, 200);
        const TThumbRect f{20, 20, 120, 120};
        DrawShadow(img, f, 4, QColor(128, 128, 128));
        const int levels[] = {191, 207, 223, 239};
        for (int ring = 1; ring <= 4; ++ring) {
            const QRgb g = qRgb(levels[ring - 1], levels[ring - 1], levels[ring - 1]);
            // Ring k lies on row Bottom + k − 1 and column Right + k − 1.
            const int y = f.Bottom + ring - 1;
            // The bottom run from 8 px right of the frame's left column on.
            QCOMPARE(countInRow(img, y, f.Left + 8, f.Right - 1, g), f.Right - 1 - (f.Left + 8) + 1);
            // The right run at column R + ring - 1.
            QCOMPARE(img.pixel(f.Right + ring - 1, 60), g);
        }
        QCOMPARE(img.pixel(f.Left + 3, f.Bottom), qRgb(255, 255, 255));  // left end of the shadow
        QCOMPARE(img.pixel(60, f.Bottom + 4), qRgb(255, 255, 255));      // below the fourth ring
        QCOMPARE(img.pixel(f.Right + 4, 60), qRgb(255, 255, 255));
        // The right-hand run does not reach up to the frame's top row, as the bottom one does not
        // reach its left end.
        QCOMPARE(img.pixel(f.Right + 1, f.Top + 3), qRgb(255, 255, 255));  // the top end starts lower
        QCOMPARE(img.pixel(60, 60), qRgb(255, 255, 255));                  // inside untouched

        // Depth 0 draws nothing; a frame at and beyond the edges stays in bounds.
        QImage untouched = white(50, 50);
        DrawShadow(untouched, f, 0, Qt::black);
        QCOMPARE(untouched, white(50, 50));
        // Frames partly or far outside the image, even near INT_MIN / 4, must draw only inside it
        // and not overflow.
        DrawShadow(untouched, TThumbRect{-100, -100, 48, 49}, 4, Qt::black);
        DrawShadow(untouched, TThumbRect{INT_MIN / 4, INT_MIN / 4, 10, 10}, 4, Qt::black);
    }

    void frameStylesAndSelection() {
        const TThumbRect f{10, 10, 90, 90};
        const QColor border(Qt::black), back(Qt::white);
        // Each call draws one frame on a fresh white 120 x 120 image.
        const auto draw = [&](int type, bool selected, bool focused, QColor backColor = Qt::white) {
            QImage img = white(120, 120);
            QPainter p(&img);
            DrawThumbFrame(p, f, type, selected, focused, border, backColor);
            return img;
        };
        // Opaque black as pixel() returns it; blue is the selection frame colour.
        const QRgb black = 0xff000000, blue = kSelectionFrameColor;
        // Normal: columns L..R-1, rows T..B-1.
        QImage img = draw(tbNormal, false, false);
        QCOMPARE(img.pixel(f.Left, 50), black);
        QCOMPARE(img.pixel(f.Right - 1, 50), black);
        QCOMPARE(img.pixel(f.Right, 50), 0xffffffffu);
        QCOMPARE(img.pixel(50, f.Bottom - 1), black);
        // Row 50 crosses the frame only at columns 10 and 89.
        QCOMPARE(countInRow(img, 50, 0, 119, black), 2);
        QCOMPARE(img.pixel(f.Left, f.Top), black);
        // Rounded: the corner pixel is cut, the straight sides stay.
        img = draw(tbRounded, false, false);
        QCOMPARE(img.pixel(f.Left, f.Top), 0xffffffffu);
        QCOMPARE(img.pixel(f.Left, 50), black);
        // None: drawn in the background colour, invisible on white, visible otherwise.
        QVERIFY(!anyInk(draw(tbNone, false, false), QRect(0, 0, 120, 120)));
        QCOMPARE(draw(tbNone, false, false, Qt::red).pixel(f.Left, 50), 0xffff0000u);
        // Selected: 3 px with focus, 2 without, reaching one pixel further right
        // and down; the rounded style plays no part.
        for (int type : {tbNormal, tbRounded}) {
            // With focus three blue columns lie at each side, and the right run extends to column
            // 90, one past the normal frame.
            img = draw(type, true, true);
            QCOMPARE(countInRow(img, 50, 0, f.Left + 5, blue), 3);
            QCOMPARE(countInRow(img, 50, f.Right - 5, 119, blue), 3);
            QCOMPARE(img.pixel(f.Right, 50), blue);
            QCOMPARE(img.pixel(f.Left, f.Top), blue);
            img = draw(type, true, false);
            QCOMPARE(countInRow(img, 50, 0, f.Left + 5, blue), 2);
            QCOMPARE(countInRow(img, 50, f.Right - 5, 119, blue), 2);
            QCOMPARE(img.pixel(f.Right, 50), blue);
        }
    }

    void decorationTextsAndPictureArea() {
        TThumbStyle style;
        // A fixed font keeps text widths, and so the elision checks below, independent of the
        // platform default.
        style.Font = QFont(QStringLiteral("宋体"), 9);
        const auto paint = [&](const QString& kind, const QString& info, const QString& caption,
                               TThumbRect& r) {
            QImage img = white(200, 200);
            QPainter p(&img);
            TCanvas c{&img, &p};
            PaintThumbDecoration(c, 50, 20, r, kind, info, caption, false, false, style);
            return img;
        };
        const TThumbCellGeometry g = ThumbCellGeometry(50, 20, {0, 0, 80, 100}, "2");
        // Drops the outer column on each side and the last row, so only text, not frame lines,
        // counts as ink.
        const auto inside = [](const TThumbRect& t) {
            return QRect(t.Left + 1, t.Top, t.Right - t.Left - 2, t.Bottom - t.Top - 1);
        };
        TThumbRect r{0, 0, 80, 100};
        // Kind "2" shrinks the picture area to 80 x 62 and draws the type text from the info
        // record's third field and the caption.
        QImage img = paint("2", "/a.dwg|大小: 1|类型: DWG 图纸|d", "a.dwg", r);
        QCOMPARE(r, (TThumbRect{0, 0, 80, 62}));
        QVERIFY(anyInk(img, inside(g.TypeLine)));
        QVERIFY(anyInk(img, inside(g.Caption)));
        // Empty type text: an empty type line.
        r = {0, 0, 80, 100};
        // An empty third field leaves the type line blank.
        img = paint("3", "/a.txt|||", "a.txt", r);
        QVERIFY(!anyInk(img, inside(g.TypeLine)));
        // A folder: no type line, square picture area.
        r = {0, 0, 80, 100};
        // A folder's picture area is 80 x 80 and it draws no type line.
        img = paint("1", "/f/|类型: 文件夹||", "f", r);
        QCOMPARE(r, (TThumbRect{0, 0, 80, 80}));
        QVERIFY(!anyInk(img, inside(g.TypeLine)));
        // A long caption is cut, not wrapped: its ink stays inside the frame's
        // width and on one line.
        r = {0, 0, 80, 100};
        // The name is wider than the 86 px frame (133 − 47), so staying inside it means it was
        // shortened.
        const QString longName = QStringLiteral("一个非常非常长的图纸文件名称用来测试省略号.dwg");
        img = paint("1", "/f/|||", longName, r);
        QVERIFY(anyInk(img, inside(g.Caption)));
        // Left of the frame, right of it and below the caption must stay blank.
        QVERIFY(!anyInk(img, QRect(0, g.Caption.Top, g.Frame.Left, 40)));
        QVERIFY(!anyInk(img, QRect(g.Frame.Right, g.Caption.Top, 60, 40)));
        QVERIFY(!anyInk(img, QRect(0, g.Caption.Bottom, 200, 30)));
        const QFontMetrics fm(style.Font);
        QVERIFY(fm.horizontalAdvance(longName) > 86);
    }

    void iconToBitmapFillsBehindIcon() {
        // Left half opaque red, right half transparent.
        QPixmap icon(16, 12);
        icon.fill(Qt::transparent);
        {
            QPainter p(&icon);
            p.fillRect(0, 0, 8, 12, Qt::red);
        }
        QImage bmp;
        // The transparent half comes out blue and the red half stays red in a 16 x 12 picture.
        IconToBitmap(icon, bmp, QColor(0, 0, 255));
        QCOMPARE(bmp.size(), QSize(16, 12));
        QCOMPARE(bmp.pixel(1, 1), qRgb(255, 0, 0));
        QCOMPARE(bmp.pixel(12, 6), qRgb(0, 0, 255));
    }

    void tcolorLayout() {
        // The packed value is 0x00BBGGRR: 0x00ff8040 gives red 0x40, green 0x80, blue 0xff;
        // 16777215 is 0xffffff, white; a set top bit still gives a valid colour.
        QCOMPARE(ColorFromTColor(0x00ff8040), QColor(0x40, 0x80, 0xff));
        QCOMPARE(ColorFromTColor(16777215), QColor(Qt::white));
        QVERIFY(ColorFromTColor(INT_MIN).isValid());
    }
};

// QTEST_MAIN creates a full application object, which the widgets in every test need.
QTEST_MAIN(TestThumbGrid)
#include "tst_thumbgrid.moc"
