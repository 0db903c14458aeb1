// The viewer's tools driven as a user would: coordinates and units, the
// measure tool with snapping, finding text, and export.

#include <QApplication>
#include <QInputMethodEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <functional>

#include "DWGVIEWXLib_TLB.h"
#include "DrawingExport.h"
#include "DrawingUnits.h"
#include "ExportDialog.h"
#include "FindTextDialog.h"
#include "MeasureSession.h"
#include "MeasureTool.h"
#include "TextMatch.h"
#include "PlanFixture.h"

using cad::render::SnapKind;
using cad::render::Vec2;

namespace {

// Each test gets its own temporary directory holding the plan fixture written as plan.dxf, opened
// in a shown 600 by 400 viewer. dir is declared first, so it is destroyed after the view and the
// path string.
struct ViewFixture {
    QTemporaryDir dir;
    TDwgViewX view;
    QString path;

    ViewFixture() {
        path = dir.filePath(QStringLiteral("plan.dxf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(planDxf());
        // Closed before setDrawingFile so the bytes are flushed when the view reads the path.
        f.close();
        view.resize(600, 400);
        view.show();
        view.setDrawingFile(path);
    }
    // Reads the view's transform at call time, so after a zoom the same world point gives a new
    // pixel; each coordinate is rounded to the nearest whole pixel for QTest's mouse calls.
    QPoint screen(Vec2 world) const {
        const Vec2 s = view.viewTransform().worldToScreen(world);
        return {int(std::lround(s.x)), int(std::lround(s.y))};
    }
};

// A modal dialog's exec blocks the test, so the reaction must be armed before the click that opens
// the dialog. The timer polls every 20 ms and handles only the first modal widget it sees: it
// stops and schedules its own deletion before calling act.
void whenModalShows(std::function<void(QWidget*)> act) {
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start(20);
}

}  // namespace

class TestViewerTools : public QObject {
    Q_OBJECT
private slots:
    // Unitless and unknown codes both expect empty names, which the test below reads as
    // coordinates printed with no unit suffix.
    void unitsAndNumbers_data() {
        QTest::addColumn<int>("insUnits");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("area");
        QTest::newRow("unitless") << 0 << ""
                                  << "";
        QTest::newRow("millimetres") << 4 << "毫米"
                                     << "平方毫米";
        QTest::newRow("metres") << 6 << "米"
                                << "平方米";
        QTest::newRow("inches") << 1 << "英寸"
                                << "平方英寸";
        QTest::newRow("survey feet") << 21 << "美国测量英尺"
                                     << "平方美国测量英尺";
        QTest::newRow("unknown code") << 99 << ""
                                      << "";
    }
    void unitsAndNumbers() {
        QFETCH(int, insUnits);
        QFETCH(QString, unit);
        QFETCH(QString, area);
        QCOMPARE(UnitName(insUnits), unit);
        QCOMPARE(AreaUnitName(insUnits), area);
        // With two decimals, 1250.5 becomes 1250.50 and -0.001 becomes 0.00 without a minus sign;
        // two spaces separate X from Y, and a non-empty unit follows after one space.
        const QString text = CoordinateText(1250.5, -0.001, insUnits, 2);
        QCOMPARE(text, unit.isEmpty() ? QStringLiteral("X 1250.50  Y 0.00") : "X 1250.50  Y 0.00 " + unit);
    }

    // Scales 0.05 and 1 both give no decimals, 40 gives two, and 1e9 stops at six. FormatNumber
    // drops the sign of a value that rounds to zero, so -0.0004 at three decimals prints as 0.000
    // while -1.5 keeps its minus.
    void decimalsFollowTheZoom() {
        QCOMPARE(DecimalsForScale(0.05), 0);  // a pixel is 20 units
        QCOMPARE(DecimalsForScale(1), 0);
        QCOMPARE(DecimalsForScale(40), 2);
        QCOMPARE(DecimalsForScale(1e9), 6);
        QCOMPARE(FormatNumber(-0.0004, 3), QStringLiteral("0.000"));
        QCOMPARE(FormatNumber(-1.5, 1), QStringLiteral("-1.5"));
    }

    // D1 is not a whole word inside D10, but it is at the end of "Door D1" and as the second
    // occurrence in "D10 D1", so the search must keep looking past a partial first match. A CJK
    // character counts as a word by itself, full-width letters and digits match a half-width
    // query, and an empty query matches nothing.
    void textMatching_data() {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("found");
        QTest::newRow("chinese part") << "一层平面图"
                                      << "平面" << false << false << true;
        QTest::newRow("case ignored") << "Door D1"
                                      << "door" << false << false << true;
        QTest::newRow("case asked for") << "Door D1"
                                        << "door" << true << false << false;
        QTest::newRow("whole word refuses D10") << "D10"
                                                << "D1" << false << true << false;
        QTest::newRow("whole word at the end") << "Door D1"
                                               << "d1" << false << true << true;
        QTest::newRow("chinese is a word of its own") << "防火门"
                                                      << "门" << false << true << true;
        QTest::newRow("full width found by half width") << "门 Ｍ１０２１"
                                                        << "m1021" << false << true << true;
        QTest::newRow("later occurrence is whole") << "D10 D1"
                                                   << "D1" << false << true << true;
        QTest::newRow("empty query") << "anything"
                                     << "" << false << false << false;
    }
    void textMatching() {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(bool, found);
        // The braced query is, in order, the text, match case and whole word.
        QCOMPARE(TextMatches(haystack, {needle, matchCase, wholeWord}), found);
    }

    // Distance: after one pick the figures are measured to the cursor, so (0,0) to (3,4) gives 5;
    // a second pick at (0,10) completes it with angle 90 and dy 10, and a third pick keeps only
    // itself. Area: close is refused with two corners; the triangle (0,0), (10,0), (10,10) has
    // area 10 * 10 / 2 = 50 and perimeter 10 + 10 + √200. Undo after closing reopens the area but
    // keeps all three corners.
    void measureSessionFigures() {
        MeasureSession d(MeasureSession::Mode::Distance);
        d.pick({0, 0});
        QVERIFY(!d.complete());
        QCOMPARE(d.figures(Vec2{3, 4}).distance, 5.0);  // live, with the cursor
        d.pick({0, 10});
        QVERIFY(d.complete());
        QCOMPARE(d.figures().angle, 90.0);
        QCOMPARE(d.figures().dy, 10.0);
        d.pick({1, 1});  // a third pick starts anew
        QCOMPARE(d.points().size(), std::size_t(1));

        MeasureSession a(MeasureSession::Mode::Area);
        a.pick({0, 0});
        a.pick({10, 0});
        QVERIFY(!a.close());  // two corners enclose nothing
        a.pick({10, 10});
        QVERIFY(a.close());
        QCOMPARE(a.figures().area, 50.0);
        QVERIFY(qAbs(a.figures().perimeter - (20 + std::sqrt(200.0))) < 1e-9);
        a.undo();  // opens the area again
        QVERIFY(!a.complete());
        QCOMPARE(a.points().size(), std::size_t(3));
    }

    // Clicks land a few pixels beside the line's ends at (0,0) and (100,0); QTRY waits until the
    // hover reports an End snap. The stored points must then equal the exact end coordinates, and
    // the figures text uses three decimals and the drawing's unit.
    void measureDistanceWithSnapsAndCopy() {
        ViewFixture f;
        TMeasureTool tool(&f.view);
        QVERIFY(tool.start(MeasureSession::Mode::Distance));
        QVERIFY(tool.panel()->isVisible());
        // Slightly beside the line's ends: the picks snap onto them.
        QTest::mouseMove(&f.view, f.screen({0, 0}) + QPoint(3, -2));
        QTRY_COMPARE(tool.hover().kind, SnapKind::End);
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.screen({0, 0}) + QPoint(3, -2));
        QTest::mouseMove(&f.view, f.screen({100, 0}) + QPoint(-2, 3));
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.screen({100, 0}) + QPoint(-2, 3));
        QVERIFY(tool.session().complete());
        QCOMPARE(tool.session().points().front().x, 0.0);
        QCOMPARE(tool.session().points().back().x, 100.0);
        QVERIFY2(tool.figuresText().startsWith(QStringLiteral("距离 = 100.000 毫米\n角度 = 0.000°")),
                 qPrintable(tool.figuresText()));
        SaveShot(&f.view, QStringLiteral("measure-distance"));

        // Cleared first so the comparison proves that the panel click did the copying.
        QApplication::clipboard()->clear();
        QTest::mouseClick(tool.panel(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), tool.figuresText());
        QCOMPARE(tool.panel()->helpLabel()->text(), QStringLiteral("已复制到剪贴板"));

        QSignalSpy ended(&tool, &TMeasureTool::ended);
        // Escape must emit ended exactly once, hide the panel and leave the tool inactive.
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!tool.panel()->isVisible());
        QVERIFY(!tool.active());
    }

    // One click on the room's edge at (240,0) takes the whole outline: 5000 square millimetres,
    // also given as 0.005 square metres, with perimeter 300. Calling start again begins a fresh
    // session each time.
    void measureAreaOfAnOutlineAndOfPickedCorners() {
        ViewFixture f;
        TMeasureTool tool(&f.view);
        QVERIFY(tool.start(MeasureSession::Mode::Area));
        // A click on the room's edge, away from its corners, takes the room.
        const QPoint onEdge = f.screen({240, 0});
        QTest::mouseMove(&f.view, onEdge);
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, onEdge);
        QVERIFY(tool.session().complete());
        QVERIFY2(tool.figuresText().startsWith(
                     QStringLiteral("面积 = 5000.000 平方毫米 (0.005 平方米)\n周长 = 300.000 毫米")),
                 qPrintable(tool.figuresText()));
        // The circle's area is exact, not that of its chords.
        tool.start(MeasureSession::Mode::Area);
        const QPoint onCircle = f.screen({400, 50});
        QTest::mouseMove(&f.view, onCircle);
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, onCircle);
        QVERIFY(tool.session().outline() && tool.session().outline()->circle);
        // 625 is the radius squared for a radius of 25; a 1e-6 tolerance holds only for the true
        // circle, not for a polygon of chords.
        QVERIFY(qAbs(tool.session().figures().area - M_PI * 625) < 1e-6);

        // Corners picked one by one, closed with Enter.
        tool.start(MeasureSession::Mode::Area);
        // The shoelace sum for (0,0), (100,0), (200,50) is 100 * 50 - 200 * 0 = 5000, and half of
        // it is the 2500 expected after Return closes the corners.
        for (Vec2 corner : {Vec2{0, 0}, Vec2{100, 0}, Vec2{200, 50}}) {
            QTest::mouseMove(&f.view, f.screen(corner));
            QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.screen(corner));
        }
        QTest::keyClick(&f.view, Qt::Key_Return);
        QVERIFY(tool.session().complete());
        QCOMPARE(tool.session().figures().area, 2500.0);
    }

    // A view with no drawing file: start returns false and the tool stays inactive.
    void measureNeedsADrawing() {
        TDwgViewX empty;
        TMeasureTool tool(&empty);
        QVERIFY(!tool.start(MeasureSession::Mode::Distance));
        QVERIFY(!tool.active());
    }

    // Input-method text arrives as one commit event, not as key presses, so it is sent straight to
    // the edit. The hit list fills without Return (QTRY waits for it), with the text in column 0
    // and its kind in column 1.
    void findTextListsHitsAndZoomsToTheChosenOne() {
        ViewFixture f;
        TFindTextDialog dlg(&f.view);
        dlg.show();
        // Chinese arrives from the input method as committed text.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("平面"));
        QApplication::sendEvent(dlg.EditFind, &typed);
        QTRY_COMPARE(dlg.ListHits->topLevelItemCount(), 1);
        QCOMPARE(dlg.ListHits->topLevelItem(0)->text(0), QStringLiteral("一层平面图"));
        QCOMPARE(dlg.ListHits->topLevelItem(0)->text(1), QStringLiteral("文字"));
        QCOMPARE(dlg.LabelCount->text(), QStringLiteral("找到 1 处"));

        dlg.EditFind->setText(QStringLiteral("d1"));
        // "d1" finds "Door D1" and "D10"; whole word drops D10, and match case then drops "Door
        // D1" for its capital D. Ticking each box searches again without Return.
        QTest::keyClick(dlg.EditFind, Qt::Key_Return);
        QCOMPARE(dlg.hitCount(), 2);  // "Door D1" and "D10"
        dlg.CheckWholeWord->setChecked(true);
        QCOMPARE(dlg.hitCount(), 1);
        dlg.CheckCase->setChecked(true);
        QCOMPARE(dlg.hitCount(), 0);
        QCOMPARE(dlg.LabelCount->text(), QStringLiteral("没有找到“d1”"));

        dlg.CheckCase->setChecked(false);
        dlg.CheckWholeWord->setChecked(false);
        // The half-width query finds the full-width text. Choosing the hit marks its box and must
        // zoom in more than twofold, with the box centre still inside the visible world area.
        dlg.EditFind->setText(QStringLiteral("M1021"));
        QTest::keyClick(dlg.EditFind, Qt::Key_Return);
        QCOMPARE(dlg.hitCount(), 1);
        const double before = f.view.viewTransform().scale();
        dlg.ListHits->setCurrentItem(dlg.ListHits->topLevelItem(0));
        QVERIFY(dlg.markedBox().has_value());
        QVERIFY(f.view.viewTransform().scale() > before * 2);
        const cad::render::Box2 shown = f.view.viewTransform().visibleWorld();
        QVERIFY(shown.contains(dlg.markedBox()->centre()));
        SaveShot(&dlg, QStringLiteral("find-text"));
        SaveShot(&f.view, QStringLiteral("find-text-view"));

        // A new drawing drops the old hits and the frame.
        f.view.setDrawingFile(f.path);
        dlg.DrawingChanged();
        QCOMPARE(dlg.hitCount(), 1);  // searched again in the new drawing
        QVERIFY(!dlg.markedBox().has_value());
        dlg.hide();
    }

    void exportWritesPngOfViewOrWholeDrawing() {
        ViewFixture f;
        ExportSource source;
        source.drawing = f.view.resolvedDrawing();
        source.view = f.view.viewTransform();
        source.background = cad::render::rgb(0, 0, 0);
        QCOMPARE(ExportFormats().front()->suffix(), QStringLiteral("png"));
        // The current view's default is twice the 600 by 400 widget; the whole drawing gets width
        // 3000 and a height that follows the plan's proportions.
        QCOMPARE(DefaultExportSize(source, ExportArea::CurrentView), QSize(1200, 800));
        const QSize whole = DefaultExportSize(source, ExportArea::WholeDrawing);
        QCOMPARE(whole.width(), 3000);
        QVERIFY(whole.height() < 1000);  // the plan is wide and low

        const QString out = f.dir.filePath(QStringLiteral("plan.png"));
        QString error;
        // The third option asks for a white background even though the source's is black. Ink is
        // counted as pixels whose colour, alpha masked off, is not white; more than 300 means the
        // plan's lines were drawn.
        QVERIFY(ExportFormats().front()->write(out, source, {ExportArea::WholeDrawing, QSize(600, 200), true},
                                               &error));
        QImage png(out);
        QCOMPARE(png.size(), QSize(600, 200));
        QCOMPARE(png.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // paper white asked for
        int ink = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x) ink += (png.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        QVERIFY(ink > 300);
        // Too large a picture is refused with a reason; nothing is written.
        QVERIFY(!ExportFormats().front()->write(f.dir.filePath(QStringLiteral("big.png")), source,
                                                {ExportArea::WholeDrawing, QSize(20000, 10), false}, &error));
        QVERIFY(error.contains(QStringLiteral("图像太大")));
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("big.png"))));
        // The current view, enlarged, shows what the screen shows.
        const cad::render::ViewTransform v =
            ExportViewFor(source, {ExportArea::CurrentView, QSize(1200, 800), false});
        QCOMPARE(v.centre(), source.view.centre());
        QCOMPARE(v.scale(), source.view.scale() * 2);
    }

    // PDF and SVG come from the same draw step: the SVG drawn back shows the
    // plan's ink, the PDF is one page of the export's proportions.
    void exportWritesPdfAndSvg() {
        ViewFixture f;
        ExportSource source;
        source.drawing = f.view.resolvedDrawing();
        source.view = f.view.viewTransform();
        const ExportOptions options{ExportArea::WholeDrawing, QSize(600, 200), true};
        QStringList suffixes;
        // The order is pinned so that indexes 1 and 2 below are PDF and SVG.
        for (const ExportFormat* format : ExportFormats()) suffixes << format->suffix();
        QCOMPARE(suffixes, QStringList({"png", "pdf", "svg"}));
        QString error;

        const QString svgPath = f.dir.filePath(QStringLiteral("plan.svg"));
        QVERIFY2(ExportFormats()[2]->write(svgPath, source, options, &error), qPrintable(error));
        QSvgRenderer svg(svgPath);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(0, 0, 600, 200));
        // Rendered back onto white so that non-white pixels count only the SVG's own ink.
        QImage back(600, 200, QImage::Format_RGB32);
        back.fill(Qt::white);
        {
            QPainter p(&back);
            svg.render(&p);
        }
        int ink = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) ink += (back.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        QVERIFY2(ink > 300, qPrintable(QString::number(ink)));

        const QString pdfPath = f.dir.filePath(QStringLiteral("plan.pdf"));
        QVERIFY2(ExportFormats()[1]->write(pdfPath, source, options, &error), qPrintable(error));
        QFile pdf(pdfPath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // Each ending is counted separately; "/Type /Pages" matches neither, since "s" follows
        // "Page".
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), qsizetype(1));
        // 600 x 200 pixels at 300 dpi: 144 x 48 points.
        QVERIFY2(bytes.contains("/MediaBox [0 0 144.000000 48.000000]"),
                 bytes.mid(bytes.indexOf("/MediaBox"), 40).constData());
        // A size past the limit writes nothing.
        QVERIFY(!ExportFormats()[1]->write(f.dir.filePath(QStringLiteral("big.pdf")), source,
                                           {ExportArea::WholeDrawing, QSize(20000, 10), false}, &error));
        // Besides the returned false, no file is left behind.
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("big.pdf"))));
    }

    void exportDialogWritesTheFileAndAsksBeforeReplacing() {
        ViewFixture f;
        ExportSource source;
        source.drawing = f.view.resolvedDrawing();
        source.view = f.view.viewTransform();
        // The output path defaults to the drawing's directory and name with a png suffix, and the
        // width starts at the current view's 1200.
        TExportDialog dlg(source, f.path);
        QCOMPARE(dlg.EditPath->text(), f.dir.filePath(QStringLiteral("plan.png")));
        QCOMPARE(dlg.SpinWidth->value(), 1200);
        dlg.RadioWhole->setChecked(true);
        QCOMPARE(dlg.SpinWidth->value(), 3000);
        dlg.SpinWidth->setValue(900);  // the height follows the drawing's proportions
        // The height expected is the default whole-drawing height scaled by 900 / 3000; one pixel
        // either way allows for rounding.
        const int height = DefaultExportSize(source, ExportArea::WholeDrawing).height() * 900 / 3000;
        QVERIFY2(std::abs(dlg.SpinHeight->value() - height) <= 1, qPrintable(QString::number(height)));
        QSignalSpy done(&dlg, &TExportDialog::exported);
        dlg.show();
        SaveShot(&dlg, QStringLiteral("export-dialog"));
        QTest::mouseClick(dlg.BtnExport, Qt::LeftButton);
        // QTRY spins the event loop until exported is emitted once; the PNG written must then be
        // 900 pixels wide.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(QImage(dlg.EditPath->text()).width(), 900);

        // Exporting again over it asks; No keeps the file as it was.
        const QDateTime written = QFileInfo(dlg.EditPath->text()).lastModified();
        TExportDialog again(source, f.path);
        again.show();
        QString question;
        // Armed before the click; question is captured by reference and filled once the message
        // box appears, which QTRY_VERIFY waits for.
        whenModalShows([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        QTest::mouseClick(again.BtnExport, Qt::LeftButton);
        QTRY_VERIFY(!question.isEmpty());
        QVERIFY(question.contains(QStringLiteral("plan.png")));
        // Answering No must leave the dialog idle and the file's modification time unchanged.
        QVERIFY(!again.busy());
        QCOMPARE(QFileInfo(dlg.EditPath->text()).lastModified(), written);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot; each _data
// slot feeds rows to the slot of the same name.
QTEST_MAIN(TestViewerTools)
#include "tst_viewer_tools.moc"
