// plendor-render --thumbnail, as a file manager runs it: on every sample
// drawing a PNG within the size, or a clean failure that leaves no file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run of the tool: finished is true only when the process exited by itself within
// the wait, and code and err are read either way.
struct Run {
    bool finished = false;
    int code = -1;
    QByteArray err;
};
// Prepends --thumbnail to the given arguments, waits at most 60000 ms, then collects the exit code
// and everything the tool wrote to stderr.
Run thumbnail(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PLENDOR_RENDER_TOOL), QStringList{"--thumbnail"} + args);
    Run r;
    // A crash counts as unfinished just like a hang, so either one fails the QVERIFY2 in the
    // caller.
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    // A hung tool is stopped here, before its exit code and stderr are read.
    if (!r.finished) p.kill();
    r.code = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

class TestThumbnailer : public QObject {
    Q_OBJECT
private slots:
    // Walks the samples folder and its subfolders for the four drawing extensions; every run
    // writes to the same t.png, which is removed first so that an earlier run's picture cannot
    // pass as this run's output.
    void everySampleGivesAPngOrACleanFailure() {
        QTemporaryDir dir;
        QDirIterator it(QStringLiteral(PLENDOR_SAMPLES_DIR), {"*.dwg", "*.dxf", "*.dwf", "*.dwfx"},
                        QDir::Files, QDirIterator::Subdirectories);
        int made = 0, failed = 0;
        while (it.hasNext()) {
            const QString in = it.next();
            const QString out = dir.filePath("t.png");
            QFile::remove(out);
            // The size alternates with the number of thumbnails made so far: made 0 asks for 256,
            // made 1 for 96, and failures leave the choice unchanged.
            const int size = made % 2 ? 96 : 256;
            const Run r = thumbnail({"-s", QString::number(size), in, out});
            QVERIFY2(r.finished, qPrintable(in));
            if (r.code == 0) {
                const QImage img(out);
                QVERIFY2(!img.isNull(), qPrintable(in));
                // Only the larger side is bounded, so a 256 request may give 256 x 180.
                QVERIFY2(std::max(img.width(), img.height()) <= size, qPrintable(in));
                ++made;
            } else {
                // On a readable command line, 1 is the only accepted failure code; 2 is kept for
                // usage errors, as defaultSizeAndUsage expects.
                QCOMPARE(r.code, 1);
                QVERIFY2(!QFile::exists(out), qPrintable(in));
                QVERIFY2(!r.err.trimmed().isEmpty(), qPrintable(in));  // says why
                ++failed;
            }
            // Hidden files are counted too, so a temporary file the tool leaves behind fails the
            // test: exactly one file after success, none after failure.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), r.code == 0 ? 1 : 0);
        }
        qInfo("%d thumbnails, %d clean failures", made, failed);
        // The run fails unless more than 300 samples gave a thumbnail.
        QVERIFY(made > 300);
    }

    // Without -s the larger side comes out at exactly 256; with -s 48 it is exactly 48. A missing
    // output path, a zero size, a non-numeric size or an unknown option each exit with 2.
    void defaultSizeAndUsage() {
        QTemporaryDir dir;
        const QString flange = QStringLiteral(PLENDOR_SOURCE_DIR "/samples/flange.dxf");
        QCOMPARE(thumbnail({flange, dir.filePath("a.png")}).code, 0);
        const QImage a(dir.filePath("a.png"));
        QCOMPARE(std::max(a.width(), a.height()), 256);
        QCOMPARE(thumbnail({"-s", "48", flange, dir.filePath("b.png")}).code, 0);
        QCOMPARE(std::max(QImage(dir.filePath("b.png")).width(), QImage(dir.filePath("b.png")).height()), 48);
        for (const QStringList& bad :
             {QStringList{flange}, QStringList{"-s", "0", flange, dir.filePath("c.png")},
              QStringList{"-s", "x", flange, dir.filePath("c.png")},
              QStringList{"--bogus", flange, dir.filePath("c.png")}})
            QCOMPARE(thumbnail(bad).code, 2);
    }

    // A failure never touches an existing output, and an unwritable place is
    // a failure, not a half-written file.
    void failuresLeaveNoPartialFile() {
        QTemporaryDir dir;
        const QString out = dir.filePath("keep.png");
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        QFile bad(dir.filePath("bad.dxf"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a drawing");
        bad.close();
        // The output file already exists and holds "old", and the input cannot be read.
        QCOMPARE(thumbnail({dir.filePath("bad.dxf"), out}).code, 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        const Run r =
            thumbnail({PLENDOR_SOURCE_DIR "/samples/flange.dxf", dir.filePath("no/such/dir/x.png")});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.isEmpty());
        // Only keep.png and bad.dxf remain: no "no" folder was created and nothing was left behind
        // by the run that could not write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 2);
    }
};

QTEST_GUILESS_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
