/*
 * Tests the helpers from CADFunctions.h: sorting paths into the three drawing types by suffix,
 * mapping background indices to colours, converting integer colour references to and from QColor,
 * adding and removing trailing separators, and opening files through the desktop. The opening test
 * swaps in two global hooks that record calls instead of launching anything. It restores them at
 * the end so that later tests see the usual behaviour.
 */
#include "CADFunctions.h"

#include <QtTest>

class TestCadFunctions : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a path and the expected answer from each of the three checks. The match
    // ignores case and looks only at the last suffix of the final path component, so
    // "plan.dwg.bak" and a folder named "plans.dwg" are not drawings.
    void drawingExtensions_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dwg");
        QTest::addColumn<bool>("dxf");
        QTest::addColumn<bool>("dwf");
        QTest::newRow("upper DWG") << "/d/PLAN.DWG" << true << false << false;
        QTest::newRow("mixed Dxf") << "/d/part.Dxf" << false << true << false;
        QTest::newRow("dwf") << "/d/sheet.dwf" << false << false << true;
        QTest::newRow("backup") << "/d/plan.dwg.bak" << false << false << false;
        QTest::newRow("folder named .dwg") << "/d/plans.dwg/sheet" << false << false << false;
        QTest::newRow("no extension") << "/d/README" << false << false << false;
        // A trailing dot gives an empty suffix, which matches no type.
        QTest::newRow("dot only") << "/d/x." << false << false << false;
        QTest::newRow("colon is ordinary") << "/d/a:b.dwg" << true << false << false;
    }
    void drawingExtensions() {
        QFETCH(QString, path);
        QFETCH(bool, dwg);
        QFETCH(bool, dxf);
        QFETCH(bool, dwf);
        QCOMPARE(IsDwgFile(path), dwg);
        QCOMPARE(IsDxfFile(path), dxf);
        QCOMPARE(IsDwfFile(path), dwf);
    }

    void backgroundColours() {
        const QList<QColor> expected = {QColor(0, 0, 0),      QColor(255, 0, 0),     QColor(255, 255, 0),
                                        QColor(0, 128, 0),    QColor(0, 255, 255),   QColor(0, 0, 255),
                                        QColor(255, 0, 255),  QColor(255, 255, 255), QColor(128, 128, 128),
                                        QColor(192, 192, 192)};
        // Indices 0 to 9 map, in order, to the ten colours listed.
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(BackgroundColorOf(i), expected.at(i));
        // Any index outside 0..9, negative or large, falls back to black, the same colour as index
        // 0.
        for (int bad : {-1, 10, 255, -100000}) QCOMPARE(BackgroundColorOf(bad), QColor(0, 0, 0));
    }

    void colourReferences() {
        // The low byte is red, so 0x0000FF is pure red and 0xFF0000 is pure blue.
        QCOMPARE(ColorRefToQColor(0x0000FF), QColor(255, 0, 0));
        QCOMPARE(ColorRefToQColor(0xFF0000), QColor(0, 0, 255));
        QCOMPARE(QColorToColorRef(QColor(1, 2, 3)), 0x030201);
        // With the top bit set, the value names a palette colour rather than RGB bytes, so only
        // validity is checked.
        QVERIFY(ColorRefToQColor(qint32(0x8000000F)).isValid());  // button face, from the palette
        QCOMPARE(SystemColorCount(), 25);
    }

    void trailingSeparators() {
        // An empty path stays empty rather than becoming a bare separator.
        QCOMPARE(AddTrailingSeparator(QString()), QString());
        QCOMPARE(AddTrailingSeparator("/a"), QString("/a/"));
        QCOMPARE(AddTrailingSeparator("/a/"), QString("/a/"));
        // Every trailing separator is dropped, but a lone root separator is kept.
        QCOMPARE(DropTrailingSeparator("/a//"), QString("/a"));
        QCOMPARE(DropTrailingSeparator("/"), QString("/"));
    }

    void openWithShellFallsBackOnlyForHtm() {
        QStringList opened, chosen;
        // The opener reports failure for every path, which forces the fallback branch. The
        // previous opener is kept so it can be restored below.
        const DesktopOpener previous = SetDesktopOpener([&](const QString& a) {
            opened << a;
            return false;  // nothing associated
        });
        SetOpenWithChooser([&](const QString& p) { chosen << p; });
        // A path that is only whitespace never reaches the opener.
        OpenWithShell("   ");
        QVERIFY(opened.isEmpty());
        OpenWithShell("/x/guide.HTM");
        OpenWithShell("/x/file.unknown");
        QCOMPARE(opened, QStringList({"/x/guide.HTM", "/x/file.unknown"}));
        // Both paths reached the opener, but only the one ending in HTM, matched regardless of
        // case, went on to the chooser.
        QCOMPARE(chosen, QStringList({"/x/guide.HTM"}));
        SetDesktopOpener(previous);
        // An empty chooser clears the hook.
        SetOpenWithChooser({});
    }
};

QTEST_MAIN(TestCadFunctions)
#include "tst_cadfunctions.moc"
