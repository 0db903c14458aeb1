// The sections of our own in Korvane.ini: the recent drawings and the window state.
#include "IniFile.h"
#include "SettingsValues.h"
#include "ToolSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace settings;

class TestToolSettings : public QObject {
    Q_OBJECT
private slots:
    void recentListKeepsTenNewestWithoutRepeats() {
        RecentDrawings r;
        // Adds paths 0 to 11; the list is expected to keep the ten newest, newest first, so 0 and
        // 1 drop off and 2 ends up last.
        for (int i = 0; i < 12; ++i) r.add("/plans/" + std::to_string(i) + ".dwg");
        QCOMPARE(r.paths().size(), std::size_t(10));
        QCOMPARE(r.paths().front(), std::string("/plans/11.dwg"));
        QCOMPARE(r.paths().back(), std::string("/plans/2.dwg"));
        r.add("/plans/5.dwg");  // opened again: moves to the top, not listed twice
        QCOMPARE(r.paths().front(), std::string("/plans/5.dwg"));
        QCOMPARE(std::count(r.paths().begin(), r.paths().end(), "/plans/5.dwg"), 1);
        // An empty path and one holding a newline are expected to be ignored, which leaves 5.dwg
        // on top.
        r.add("");
        r.add("/bad\nname.dwg");
        QCOMPARE(r.paths().front(), std::string("/plans/5.dwg"));
        // Renaming is expected to keep the entry at the top and to accept non-ASCII UTF-8 paths.
        r.rename("/plans/5.dwg", "/plans/五.dwg");
        QCOMPARE(r.paths().front(), std::string("/plans/五.dwg"));
        r.rename("/plans/五.dwg", "/plans/11.dwg");  // onto an entry already there: one is left
        QCOMPARE(std::count(r.paths().begin(), r.paths().end(), "/plans/11.dwg"), 1);
    }

    void recentListSurvivesTheFileBesideOtherSections() {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/Korvane.ini").toStdString();
        {
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Writes other sections with CRLF endings first, so the checks at the end show that
            // rewriting the recent list leaves their keys intact.
            f.write("[OPTIONS]\r\nThumbW=120\r\n[MINE]\r\nKeep=1\r\n");
        }
        IniFile ini(path);
        RecentDrawings r;
        r.add("/a/一.dwg");
        r.add("/a/two.dxf");
        r.write(ini);
        RecentDrawings back;
        back.read(ini);
        // Read back newest first, because two.dxf was added last.
        QCOMPARE(back.paths(), (std::vector<std::string>{"/a/two.dxf", "/a/一.dwg"}));
        // A shorter list leaves no stale entry behind.
        RecentDrawings one;
        one.add("/a/three.dwg");
        one.write(ini);
        back.read(ini);
        QCOMPARE(back.paths(), (std::vector<std::string>{"/a/three.dwg"}));
        QCOMPARE(ini.ReadInteger("OPTIONS", "ThumbW", 0), 120);
        QCOMPARE(ini.ReadInteger("MINE", "Keep", 0), 1);
        // ReadSettingsValues must still see the OPTIONS value after the recent list was rewritten
        // twice.
        QCOMPARE(ReadSettingsValues(ini).ThumbW, 120);
    }

    // Each row gives the body of the WINDOW section, whether its bounds should be accepted, and
    // the splitter position expected after reading.
    void windowStateRoundTripsAndRejectsNonsense_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hasBounds");
        QTest::addColumn<int>("splitter");
        QTest::newRow("stored") << QByteArray("Left=10\nTop=20\nWidth=900\nHeight=600\nSplitterLeft=400\n")
                                << true << 400;
        // A width of 50 rejects the bounds, but the splitter value still reads back.
        QTest::newRow("too small") << QByteArray("Width=50\nHeight=600\nSplitterLeft=300\n") << false << 300;
        // A Left of 99999 rejects the bounds, and with no SplitterLeft key the splitter reads 0.
        QTest::newRow("far off") << QByteArray("Left=99999\nWidth=900\nHeight=600\n") << false << 0;
        // A negative splitter reads as 0.
        QTest::newRow("negative splitter") << QByteArray("SplitterLeft=-4\n") << false << 0;
        QTest::newRow("missing") << QByteArray() << false << 0;
    }
    void windowStateRoundTripsAndRejectsNonsense() {
        QFETCH(QByteArray, text);
        QFETCH(bool, hasBounds);
        QFETCH(int, splitter);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Korvane.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The row's text goes under a [WINDOW] header; the empty row leaves the section with no
        // keys.
        f.write("[WINDOW]\n" + text);
        f.close();
        IniFile ini(path.toStdString());
        const WindowState s = ReadWindowState(ini);
        QCOMPARE(s.hasBounds(), hasBounds);
        QCOMPARE(s.SplitterLeft, splitter);
        if (hasBounds) {
            // Only rows with accepted bounds check that a written state reads back; the checks
            // below assume the initializer order Left, Top, Width, Height, SplitterLeft.
            WriteWindowState(ini, {5, 6, 800, 500, 250});
            const WindowState back = ReadWindowState(ini);
            QCOMPARE(back.Left, 5);
            QCOMPARE(back.Height, 500);
            QCOMPARE(back.SplitterLeft, 250);
        }
    }
};

QTEST_MAIN(TestToolSettings)
#include "tst_tool_settings.moc"
