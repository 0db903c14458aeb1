// The shared thumbnail cache (file names, validity, failures), the thumbnail
// of one drawing, and the render pool on its own.
#include "DrawingThumbnail.h"
#include "DwgFixture.h"
#include "PathBytes.h"
#include "ThumbRenderPool.h"
#include "ThumbnailCache.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

using namespace dwgfixture;

namespace {

// Sample drawings live under the source tree; the trailing slash lets file names be appended
// directly.
const QString kSamples = QStringLiteral(PLENDOR_SOURCE_DIR "/samples/");

// Sets both access and modification time to `seconds` since the epoch, passing the path through
// EncodePath to get the bytes utime takes; the result is ignored, so a failure would only show as
// a later validity mismatch.
void setTime(const QString& path, qint64 seconds) {
    utimbuf t{seconds, seconds};
    ::utime(EncodePath(path).constData(), &t);
}

}  // namespace

// The cache directory is one temporary folder for the whole object, so entries written by one test
// stay on disk for later tests; only XDG_CACHE_HOME is reset around each test.
class TestThumbCache : public QObject {
    Q_OBJECT
private slots:
    // Pointing XDG_CACHE_HOME at the temporary folder before every test keeps all cache reads and
    // writes away from the user's real cache.
    void init() {
        QVERIFY(cache_.isValid());
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
    }

    // Unreserved marks and -_.!~*'():@&=+$, stay literal, while ;#%?[]{}|"<>^` and space become
    // %XX; non-ASCII text is escaped byte by byte as UTF-8, a name made by DecodePath is escaped
    // as the bytes it came from, and // and .. are resolved first.
    void uriEscapesThePathAsFileManagersDo_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("plain") << "/home/jens/photos/me.png"
                               << "file:///home/jens/photos/me.png";
        QTest::newRow("space") << "/tmp/a b.dxf"
                               << "file:///tmp/a%20b.dxf";
        QTest::newRow("chinese") << QStringLiteral("/图纸/总图.dwg")
                                 << "file:///%E5%9B%BE%E7%BA%B8/%E6%80%BB%E5%9B%BE.dwg";
        QTest::newRow("kept marks") << "/x/-_.!~*'():@&=+$,.dwg"
                                    << "file:///x/-_.!~*'():@&=+$,.dwg";
        QTest::newRow("escaped marks") << "/x/a;b#c%d?e[f]g{h}|\"<>^`.dwg"
                                       << "file:///x/a%3Bb%23c%25d%3Fe%5Bf%5Dg%7Bh%7D%7C%22%3C%3E%5E%60.dwg";
        QTest::newRow("gbk bytes") << DecodePath("/x/\xb2\xe2.dwg") << "file:///x/%B2%E2.dwg";
        QTest::newRow("cleaned") << "/x//y/../z.dxf"
                                 << "file:///x/z.dxf";
    }
    void uriEscapesThePathAsFileManagersDo() {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        QCOMPARE(ThumbnailUri(path), uri);
    }

    // The worked example of the standard: file:///home/jens/photos/me.png.
    void cacheFileIsTheMd5OfTheUri() {
        // Normal and large entries share one file name and differ only in folder; ThumbnailSizeFor
        // maps sizes up to 128 to Normal and 129 upward to Large.
        QCOMPARE(ThumbnailCacheFile("/home/jens/photos/me.png", TThumbnailSize::Normal),
                 cache_.path() + "/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
        QCOMPARE(ThumbnailCacheFile("/home/jens/photos/me.png", TThumbnailSize::Large),
                 cache_.path() + "/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png");
        QCOMPARE(ThumbnailSizeFor(80), TThumbnailSize::Normal);
        QCOMPARE(ThumbnailSizeFor(128), TThumbnailSize::Normal);
        QCOMPARE(ThumbnailSizeFor(129), TThumbnailSize::Large);
        // With a relative value the cache dir falls back to the home directory's .cache; cleanup
        // removes the variable again.
        qputenv("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
        QCOMPARE(ThumbnailCacheDir(), QDir::homePath() + "/.cache/thumbnails");
    }

    void entryIsValidUntilTheFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.dxf");
        QVERIFY(QFile::copy(kSamples + "flange.dxf", path));
        // A fixed time gives the saved entry a known mtime; moving it by one second later is
        // enough to make the entry stale.
        setTime(path, 1'600'000'000);
        QImage picture(300, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(SaveCachedThumbnail(path, TThumbnailSize::Large, picture));
        const QImage back = LoadCachedThumbnail(path, TThumbnailSize::Large);
        // The 300 x 100 picture is scaled so its longer side is 256: 100 × 256 / 300 = 85.3, kept
        // as 85.
        QCOMPARE(back.size(), QSize(256, 85));  // scaled into the size, aspect kept
        QCOMPARE(back.pixel(10, 10), qRgb(255, 0, 0));
        QVERIFY(LoadCachedThumbnail(path, TThumbnailSize::Normal).isNull());  // another size
        setTime(path, 1'600'000'001);
        QVERIFY(LoadCachedThumbnail(path, TThumbnailSize::Large).isNull());
        // An entry written for another file under the same name is not taken.
        QVERIFY(SaveCachedThumbnail(path, TThumbnailSize::Large, picture));
        // The copied b.dxf has the same content as a.dxf, so only what the moved entry records
        // about its source can tell them apart, and that is enough for the load to refuse it.
        QFile::rename(ThumbnailCacheFile(path, TThumbnailSize::Large),
                      ThumbnailCacheFile(dir.filePath("b.dxf"), TThumbnailSize::Large));
        QVERIFY(QFile::copy(path, dir.filePath("b.dxf")));
        QVERIFY(LoadCachedThumbnail(dir.filePath("b.dxf"), TThumbnailSize::Large).isNull());
        // Gone files and files inside the cache are not stored.
        QVERIFY(!SaveCachedThumbnail(dir.filePath("gone.dxf"), TThumbnailSize::Normal, picture));
        // The file exists and is readable, yet lying inside the cache's own thumbnails tree makes
        // the save refuse it.
        const QString inside = cache_.path() + "/thumbnails/normal/x.dxf";
        QVERIFY(QDir().mkpath(cache_.path() + "/thumbnails/normal"));
        QVERIFY(QFile::copy(path, inside));
        QVERIFY(!SaveCachedThumbnail(inside, TThumbnailSize::Normal, picture));
    }

    // Entries other programs wrote through Qt carry their keys in iTXt chunks,
    // compressed when long; they are read all the same.
    void entriesWrittenByOtherProgramsAreRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a long name so that the URI is compressed by the writer.dxf");
        QVERIFY(QFile::copy(kSamples + "flange.dxf", path));
        QImage picture(64, 32, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        // The keys are written by hand with QImage::setText, as any Qt program would; MTime is
        // whole seconds since the epoch, matching what the loader compares against.
        picture.setText("Thumb::URI", ThumbnailUri(path));
        picture.setText("Thumb::MTime", QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        QVERIFY(QDir().mkpath(cache_.path() + "/thumbnails/normal"));
        QVERIFY(picture.save(ThumbnailCacheFile(path, TThumbnailSize::Normal), "PNG"));
        // 64 x 32 already fits the normal size, so it comes back unscaled.
        QCOMPARE(LoadCachedThumbnail(path, TThumbnailSize::Normal).size(), QSize(64, 32));
    }

    void failuresAreRememberedUntilTheFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.dxf");
        // The content is never parsed here; the failure marker depends only on the file's path and
        // time.
        QVERIFY(writeFile(path, "0\nSECTION\n"));
        QVERIFY(!HasThumbnailFailure(path));
        QVERIFY(SaveThumbnailFailure(path));
        QVERIFY(HasThumbnailFailure(path));
        // Failure markers go under a separate fail folder with a program-specific prefix, beside
        // the normal and large entries.
        QVERIFY(ThumbnailFailureFile(path).startsWith(cache_.path() + "/thumbnails/fail/plendor-"));
        setTime(path, 1'500'000'000);
        QVERIFY(!HasThumbnailFailure(path));
    }

    // What the thumbnailer and the pool draw: sized within the square, the
    // aspect of the drawing kept; a preview-less DWG is drawn too.
    void drawingThumbnails() {
        const TDrawingThumbnail dxf = MakeDrawingThumbnail(kSamples + "floor-plan.dxf", 200);
        QVERIFY(!dxf.Image.isNull());
        // The longer side of the drawing's picture becomes exactly the requested 200.
        QCOMPARE(std::max(dxf.Image.width(), dxf.Image.height()), 200);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("p.dwg"), makeDwg({{2, dib8(300, 150, 7)}})));
        const TDrawingThumbnail dwg = MakeDrawingThumbnail(dir.filePath("p.dwg"), 100);
        // The 300 x 150 preview at 100 is scaled by a third to 100 x 50; at 400 it stays at its
        // own size.
        QCOMPARE(dwg.Image.size(), QSize(100, 50));  // the preview, scaled down
        QCOMPARE(MakeDrawingThumbnail(dir.filePath("p.dwg"), 400).Image.size(), QSize(300, 150));  // never up
        // A missing file and a directory both give a null image with a non-empty Error instead of
        // throwing.
        for (const QString& bad : {dir.filePath("missing.dxf"), dir.path()}) {
            const TDrawingThumbnail t = MakeDrawingThumbnail(bad, 128);
            QVERIFY(t.Image.isNull());
            QVERIFY(!t.Error.isEmpty());
        }
        // An ENTITIES section with no entities reads without error but has nothing to draw, which
        // yields this specific message.
        QVERIFY(writeFile(dir.filePath("empty.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"));
        QCOMPARE(MakeDrawingThumbnail(dir.filePath("empty.dxf"), 128).Error,
                 QStringLiteral("图形中没有可显示的内容。"));
    }

    // Pictures come back on the GUI thread; waiting requests can be withdrawn.
    void poolDrawsAndWithdraws() {
        // One worker means requests queue up; the first may already be taken by the worker, so
        // which ones can still be withdrawn is not fixed.
        TThumbRenderPool pool(1);
        QSignalSpy ready(&pool, &TThumbRenderPool::thumbnailReady);
        for (int i = 0; i < 6; ++i) pool.Request(i, kSamples + "parking-blocks.dxf", 96);
        pool.Request(9, kSamples + "missing.dxf", 96);
        // Withdraw returns the waiting requests for which the callback returned false, here odd
        // indices such as 1, 3, 5 or 9; an already taken request cannot be withdrawn.
        const QList<int> withdrawn = pool.Withdraw([](int index, const QString&) { return index % 2 == 0; });
        QVERIFY(!withdrawn.isEmpty());
        for (int i : withdrawn) QVERIFY(i % 2 == 1);
        // Every one of the 7 requests ends either in a thumbnailReady signal or in the withdrawn
        // list, never both.
        QTRY_COMPARE_WITH_TIMEOUT(ready.count() + withdrawn.size(), 7, 30000);
        for (const QList<QVariant>& r : ready) {
            const int index = r.at(0).toInt();
            QVERIFY(!withdrawn.contains(index));
            // Argument 0 is the index and argument 2 the picture; only the missing file, index 9,
            // yields a null picture.
            QCOMPARE(r.at(2).value<QImage>().isNull(), index == 9);
        }
        QCOMPARE(pool.Waiting(), 0);
    }

    // Unsetting after each test also removes the relative value set in cacheFileIsTheMd5OfTheUri
    // before any later test runs.
    void cleanup() { qunsetenv("XDG_CACHE_HOME"); }

private:
    QTemporaryDir cache_;
};

// The QTRY_ macros spin the event loop, which is what delivers the pool's results to the spy.
QTEST_MAIN(TestThumbCache)
#include "tst_thumbcache.moc"
