// The info text of thumbnail entries: building, splitting, path, hint.
#include "ThumbInfo.h"

#include <QTest>

class TestThumbInfo : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs an info string with the four parts it must split into. A detail part keeps
    // the text after its caption's colon, including the leading space. Separators that are absent
    // leave the later parts empty.
    void split_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QStringList>("parts");  // path, c1, c2, c3
        QTest::newRow("full") << "/d/a.dwg|大小: 12 KB|类型: DWG 图纸|修改日期: 2024-01-02"
                              << QStringList{"/d/a.dwg", " 12 KB", " DWG 图纸", " 2024-01-02"};
        QTest::newRow("folder, empty size")
            << "/d/sub/||类型: 文件夹|修改日期: x" << QStringList{"/d/sub/", "", " 文件夹", " x"};
        QTest::newRow("outside file system") << "|||" << QStringList{"", "", "", ""};
        QTest::newRow("no separator") << "/only/path" << QStringList{"/only/path", "", "", ""};
        QTest::newRow("one separator") << "/p|大小: 1" << QStringList{"/p", " 1", "", ""};
        // Splitting stops after the third separator, so the rest of the text stays in c3, "|"
        // included: "c: x|y" loses its caption and gives " x|y".
        QTest::newRow("fourth separator stays in c3")
            << "/p|a|b|c: x|y" << QStringList{"/p", "a", "b", " x|y"};
        // Only the first colon ends the caption, so "t: 12:30" gives " 12:30" rather than being
        // cut at the time's colon.
        QTest::newRow("colon kept after first") << "/p|t: 12:30||" << QStringList{"/p", " 12:30", "", ""};
    }
    // For every row, ThumbInfoPath must agree with the path that SplitThumbInfo returns.
    void split() {
        QFETCH(QString, info);
        QFETCH(QStringList, parts);
        QString path, c1, c2, c3;
        SplitThumbInfo(info, path, c1, c2, c3);
        QCOMPARE((QStringList{path, c1, c2, c3}), parts);
        QCOMPARE(ThumbInfoPath(info), parts[0]);
    }

    // These paths contain the separator itself, a lone separator, and text that looks like a
    // percent escape. Each must come back unchanged through MakeThumbInfo, and the details after
    // it must still land in the right parts.
    void pathWithSeparatorSurvives() {
        for (const QString& path : {QStringLiteral("/d/a|b.dwg"), QStringLiteral("/d/100%|x%7C.dwg"),
                                    QStringLiteral("|"), QStringLiteral("/plain.dwg")}) {
            const QString info = MakeThumbInfo(path, "大小: 1 KB", "类型: t", "");
            QCOMPARE(ThumbInfoPath(info), path);
            QString p, c1, c2, c3;
            SplitThumbInfo(info, p, c1, c2, c3);
            QCOMPARE(p, path);
            QCOMPARE(c1, QStringLiteral(" 1 KB"));
            QCOMPARE(c2, QStringLiteral(" t"));
            // The hint never shows the path, and the empty fourth detail adds no line.
            QCOMPARE(ThumbInfoToHint(info), QStringLiteral("\r\n大小: 1 KB\r\n类型: t"));
        }
    }

    // Empty details add no line, so all-empty details give an empty hint. With no separator at
    // all, the whole text becomes the single hint line, although split reads the same text as a
    // path.
    void hint_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("hint");
        QTest::newRow("three details") << "/p|大小: 1|类型: t|修改日期: d"
                                       << "\r\n大小: 1\r\n类型: t\r\n修改日期: d";
        QTest::newRow("empty details") << "/p|||"
                                       << "";
        QTest::newRow("middle empty") << "/p|大小: 1||修改日期: d"
                                      << "\r\n大小: 1\r\n修改日期: d";
        QTest::newRow("no separator") << "/p"
                                      << "\r\n/p";
    }
    void hint() {
        QFETCH(QString, info);
        QFETCH(QString, hint);
        QCOMPARE(ThumbInfoToHint(info), hint);
    }

    // StripCaption drops everything up to and including the first colon and keeps the space after
    // it. Text without a colon stays as it is.
    void stripCaption() {
        QString s = "类型: DWG";
        StripCaption(s);
        QCOMPARE(s, QStringLiteral(" DWG"));
        s = "no colon";
        StripCaption(s);
        QCOMPARE(s, QStringLiteral("no colon"));
    }
};

// Runs without creating a GUI application.
QTEST_GUILESS_MAIN(TestThumbInfo)
#include "tst_thumbinfo.moc"
