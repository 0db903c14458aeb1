// The thumbnail catalogue in the real main window: kinds, info texts, hints,
// double clicks, previews on a sample folder, and the four frame styles.
#include "../app/TestSupport.h"

#include "DwgFixture.h"
#include "DWGVIEWXLib_TLB.h"
#include "ImageLoadThread.h"
#include "RzShellList.h"
#include "ThumbGrid.h"
#include "ThumbInfo.h"

#include <QDir>
#include <QtTest>

#include "ThumbnailCache.h"

#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

using namespace dwgfixture;

namespace {

// Searches by bottom text, the entry's display name, so the tests do not depend on the grid's sort
// order; gives the first match, or -1 when no entry carries that name.
int entryNamed(const TThumbGrid* g, const QString& name) {
    for (int i = 0; i < g->ImageCount(); ++i)
        if (g->ImageBottomText(i) == name) return i;
    return -1;
}

// True while any entry's tag still equals kLoadStateRendering; the sample test waits for this to
// turn false before it judges the pictures.
bool anyRendering(const TThumbGrid* g) {
    for (int i = 0; i < g->ImageCount(); ++i)
        if (g->ImageTag(i) == kLoadStateRendering) return true;
    return false;
}

// The text chunks of a PNG file, and whether every chunk's CRC holds.
struct PngText {
    // Keyword to value for each tEXt chunk; a keyword that appears twice keeps the later value,
    // since QMap::insert replaces.
    QMap<QByteArray, QByteArray> text;
    // Stays true unless some chunk's stored CRC differs from zlib's crc32 over that chunk's type
    // and data.
    bool crcOk = true;
    // Bit depth, colour type and interlace method, taken from the IHDR chunk; they stay 0 when no
    // IHDR is met.
    quint8 depth = 0, colourType = 0, interlace = 0;
};
// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length n, a
// 4-byte type, n data bytes and a 4-byte CRC over type plus data. So the body is n+4 bytes from
// at+4, the CRC sits at at+8+n and the next chunk starts at at+12+n. For IHDR at 8 with n = 13,
// the body is 17 bytes, the CRC is at 29 and the next chunk is at 33.
PngText pngText(const QByteArray& png) {
    PngText t;
    // The walk stops once fewer than 12 bytes remain, the size of a chunk with no data.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 n = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray body = png.mid(at + 4, qsizetype(n) + 4);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + n);
        if (crc != quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))))
            t.crcOk = false;
        if (body.startsWith("IHDR")) {
            // After the 4 type bytes, IHDR data holds width (4..7), height (8..11), depth (12),
            // colour type (13), compression (14), filter (15) and interlace (16).
            t.depth = quint8(body[12]);
            t.colourType = quint8(body[13]);
            t.interlace = quint8(body[16]);
        }
        if (body.startsWith("tEXt")) {
            // tEXt data is a keyword, a NUL byte and then the text; the keyword is what comes
            // before the first NUL.
            const QByteArray kv = body.mid(4);
            t.text.insert(kv.left(kv.indexOf('\0')), kv.mid(kv.indexOf('\0') + 1));
        }
        at += 12 + qsizetype(n);
    }
    return t;
}

// A temporary folder with five rows: the folder "sub" and four files. A.DWG tests an upper-case
// extension, and n|x.dwg has the info text separator "|" in its name. QTemporaryDir removes
// everything when the Folder goes out of scope.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    Folder() {
        QDir(dir.path()).mkdir("sub");
        writeFile(path("A.DWG"), makeDwg({{2, dib8(40, 20, 7)}}));
        writeFile(path("b.dxf"), "0\nEOF\n");
        writeFile(path("c.dwf"), "(DWF V06.00)");
        writeFile(path("n|x.dwg"), makeDwg({{2, dib8(30, 30, 7)}}));
    }
};

// Answers every message box while it lives, remembering the last one.
struct BoxWatch {
    // Polls every 20 ms. A modal box runs its own event loop, so the timer still fires while the
    // code under test is blocked in the box.
    QTimer timer;
    QString title, text;
    int seen = 0;
    BoxWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Only a QMessageBox that is the active modal widget is answered. Accepting it closes
            // it and lets the blocked call return.
            if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = b->windowTitle();
                text = b->text();
                ++seen;
                b->accept();
            }
        });
        timer.start(20);
    }
};

// Starts the window the way a user does: saved folder and thumbnail view.
std::unique_ptr<WindowFixture> startInThumbnails(const QString& folder) {
    // The settings text uses CRLF line ends, with Path and ViewType under [NORMAL], and is handed
    // to WindowFixture at start.
    QByteArray ini = "[NORMAL]\r\nPath=" + folder.toUtf8() + "\r\nViewType=2\r\n";
    auto f = std::make_unique<WindowFixture>(ini);
    // Shown so that the grid becomes visible; the sample test waits on isVisible before it counts
    // previews.
    f->window->show();
    return f;
}

}  // namespace

class TestFrmCadThumbs : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once, before the first test slot.
    void initTestCase() { InstallSongSubstitutes(); }

    void entriesMirrorTheListRows() {
        Folder folder;
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.ShellListFiles->SetFolderPath(folder.dir.path());
        // QTRY_COMPARE keeps the event loop running until the listing arrives or the timeout ends.
        QTRY_COMPARE(w.ShellListFiles->RowCount(), 5);
        w.RebuildThumbs();
        TThumbGrid* g = w.ShellThumbFiles;
        QCOMPARE(g->ImageCount(), w.ShellListFiles->RowCount());
        QVERIFY(g->SelectedIndexes().empty());  // appending selected each in turn
        QCOMPARE(g->ViewX(), 0);
        QCOMPARE(g->ViewY(), 0);

        struct Expect {
            QString name, kind, path;
        };
        // The kind lives in the top text: "1" for a folder, whose path ends in "/", "2" for DWG
        // whatever the extension's case, and "3" for the other drawings here.
        const QList<Expect> expect = {
            {"sub", "1", folder.path("sub") + "/"},   {"A.DWG", "2", folder.path("A.DWG")},
            {"b.dxf", "3", folder.path("b.dxf")},     {"c.dwf", "3", folder.path("c.dwf")},
            {"n|x.dwg", "2", folder.path("n|x.dwg")},
        };
        for (const Expect& e : expect) {
            const int i = entryNamed(g, e.name);
            QVERIFY2(i >= 0, qPrintable(e.name));
            QCOMPARE(g->ImageTopText(i), e.kind);
            // Straight after a rebuild no loading has begun, so every tag is 0 and no entry has an
            // image.
            QCOMPARE(g->ImageTag(i), 0);
            QVERIFY(!g->HasImage(i));
            const QString info = g->ImageInfoText(i);
            QCOMPARE(ThumbInfoPath(info), e.path);
            QString path, c1, c2, c3;
            // SplitThumbInfo splits the info text into the path and three column pieces. Each
            // piece is empty or a space followed by the column detail, which is what the loop
            // checks against ItemDetailText.
            SplitThumbInfo(info, path, c1, c2, c3);
            const TRzShellListData* d = w.ShellListFiles->ItemDataOf(i);
            QCOMPARE(ItemDisplayName(d), e.name);  // entry i mirrors row i
            for (int col = 1; col <= 3; ++col) {
                QString text;
                w.ColumnText(d, col, text);
                const QString detail = ItemDetailText(d, col);
                // ColumnText gives "Caption: detail", or nothing when the detail is empty.
                QCOMPARE(text,
                         detail.isEmpty() ? QString() : w.ShellListFiles->ColumnCaption(col) + ": " + detail);
                QCOMPARE((QStringList{c1, c2, c3}).at(col - 1), detail.isEmpty() ? QString() : " " + detail);
            }
        }
        // A folder has no size: two separators side by side after its path.
        QVERIFY(g->ImageInfoText(entryNamed(g, "sub")).contains("/||"));

        // The namespace root: items outside the file system are kind 0.
        w.ShellListFiles->SetFolderPath(QString());
        QTRY_VERIFY(w.ShellListFiles->RowCount() > 0);
        w.RebuildThumbs();
        bool sawOutside = false;
        for (int i = 0; i < g->ImageCount(); ++i) {
            const TRzShellListData* d = w.ShellListFiles->ItemDataOf(i);
            if (ItemIsFileSystem(d)) continue;
            sawOutside = true;
            QCOMPARE(g->ImageTopText(i), QStringLiteral("0"));
            // An item with no path still keeps the field layout, so its info text starts with the
            // separator.
            if (ItemPath(d).isEmpty()) QVERIFY(g->ImageInfoText(i).startsWith('|'));
        }
        QVERIFY(sawOutside);

        // An empty folder: an empty view at its origin.
        w.ShellListFiles->SetFolderPath(folder.path("sub"));
        // The listing is asynchronous, so this waits until the list reports a current folder
        // before rebuilding.
        QTRY_COMPARE(w.ShellListFiles->CurrentFolderPath().isEmpty(), false);
        w.RebuildThumbs();
        QCOMPARE(g->ImageCount(), 0);
        QCOMPARE(g->ViewY(), 0);
        // A count of 0 shows that rebuilding an empty folder released every paint lock it took.
        QCOMPARE(g->PaintLockCount(), 0);
    }

    void hintFollowsTheMouse() {
        Folder folder;
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.ShellListFiles->SetFolderPath(folder.dir.path());
        QTRY_COMPARE(w.ShellListFiles->RowCount(), 5);
        w.RebuildThumbs();
        TThumbGrid* g = w.ShellThumbFiles;
        // The grid is resized so that cells get laid out and CellRect gives a point inside the
        // entry.
        g->resize(400, 400);
        const int dwg = entryNamed(g, "A.DWG");
        const QPoint centre = g->CellRect(dwg).center();
        // The hint is the display name followed by one CRLF line of "Caption: detail" for each
        // non-empty detail. A file has at least two such lines.
        w.ShellThumbFilesMouseMove({}, centre.x(), centre.y());
        QVERIFY(g->ShowHint());
        QString expected = "A.DWG";
        const TRzShellListData* d = w.ShellListFiles->ItemDataOf(dwg);
        for (int col = 1; col <= 3; ++col) {
            if (!ItemDetailText(d, col).isEmpty())
                expected += "\r\n" + w.ShellListFiles->ColumnCaption(col) + ": " + ItemDetailText(d, col);
        }
        QCOMPARE(g->Hint(), expected);
        QVERIFY(g->Hint().count("\r\n") >= 2);
        w.ShellThumbFilesMouseMove({}, 2, 2);  // the gap at the corner
        QVERIFY(!g->ShowHint());
        // All three details empty: the display name alone.
        g->SetImageInfoText(dwg, "/x|||");
        w.ShellThumbFilesMouseMove({}, centre.x(), centre.y());
        QCOMPARE(g->Hint(), QStringLiteral("A.DWG"));
    }

    void doubleClickByKind() {
        Folder folder;
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.ShellListFiles->SetFolderPath(folder.dir.path());
        QTRY_COMPARE(w.ShellListFiles->RowCount(), 5);
        w.RebuildThumbs();
        TThumbGrid* g = w.ShellThumbFiles;
        const QString here = w.ShellListFiles->CurrentFolderPath();

        // Beside the entries: nothing.
        {
            BoxWatch watch;
            // HitIndex is set directly in place of a real click; -1 stands for a point beside
            // every entry.
            w.HitIndex = -1;
            w.ShellThumbFilesDblClick();
            QCOMPARE(watch.seen, 0);
            QCOMPARE(w.ShellListFiles->CurrentFolderPath(), here);
        }

        // A folder removed meanwhile: the warning, and the folder stays.
        {
            const int sub = entryNamed(g, "sub");
            QVERIFY(QDir(folder.path("sub")).removeRecursively());
            // Each watch is scoped to its block, so its timer stops before the next case.
            BoxWatch watch;
            w.HitIndex = sub;
            w.ShellThumbFilesDblClick();
            QCOMPARE(watch.seen, 1);
            QCOMPARE(watch.title, QStringLiteral("警告"));
            // The removed path is quoted, followed by CRLF and the message. The current folder
            // stays where it was.
            QCOMPARE(watch.text, "\"" + folder.path("sub") + "/\"\r\n路径不存在！");
            QCOMPARE(w.ShellListFiles->CurrentFolderPath(), here);
        }

        // A drawing whose name holds "|" reaches the viewer by its full path.
        {
            BoxWatch watch;
            w.HitIndex = entryNamed(g, "n|x.dwg");
            w.ShellThumbFilesDblClick();
            QCOMPARE(w.DwgViewX1->drawingFile(), folder.path("n|x.dwg"));
        }

        // A folder that exists is entered.
        QDir(folder.dir.path()).mkdir("other");
        // The new folder shows only after the list reloads and the thumbnails are rebuilt from it.
        w.ShellListFiles->ReloadFolder();
        w.RebuildThumbs();
        w.HitIndex = entryNamed(g, "other");
        QVERIFY(w.HitIndex >= 0);
        w.ShellThumbFilesDblClick();
        QTRY_COMPARE(QDir(w.ShellListFiles->CurrentFolderPath()).canonicalPath(),
                     QDir(folder.path("other")).canonicalPath());

        // An index past the entries: swallowed.
        w.HitIndex = 10000;
        // The check is only that an index past the end neither throws nor crashes.
        w.ShellThumbFilesDblClick();
    }

    void itemOutsideFileSystemIsEnteredByCaption() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.ShellListFiles->SetFolderPath(QString());
        QTRY_VERIFY(w.ShellListFiles->RowCount() > 0);
        w.RebuildThumbs();
        TThumbGrid* g = w.ShellThumbFiles;
        int outside = -1;
        for (int i = 0; i < g->ImageCount() && outside < 0; ++i)
            if (g->ImageTopText(i) == "0" && ItemIsFolder(w.ShellListFiles->ItemDataOf(i))) outside = i;
        // Whether the root holds a virtual folder depends on the platform's shell, so the test is
        // skipped when there is none.
        if (outside < 0) QSKIP("the namespace root lists no virtual folder here");
        const ShellId target = ItemShellId(w.ShellListFiles->ItemDataOf(outside));
        w.HitIndex = outside;
        w.ShellThumbFilesDblClick();
        // Such an item has no path, so navigation is checked by shell id.
        QTRY_COMPARE(w.ShellListFiles->CurrentFolderId(), target);
    }

    // DXF drawings have no preview: the render pool draws them, the pictures
    // land in the shared cache as the freedesktop standard has them, a second
    // visit takes them from there, and a changed file is drawn again.
    void dxfEntriesGetRenderedThumbnails() {
        QTemporaryDir cache, folder;
        // Cache entries go to a temporary XDG cache so the user's real thumbnail cache is left
        // alone.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const QString samples = QStringLiteral(PLENDOR_SOURCE_DIR "/samples/");
        const QStringList names = {"chinese-notes.dxf", "flange.dxf", "floor-plan.dxf", "parking-blocks.dxf"};
        for (const QString& n : names) QVERIFY(QFile::copy(samples + n, folder.filePath(n)));
        // The group code 10 at the end has no value after it, so this file cannot be drawn.
        writeFile(folder.filePath("broken.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n");

        auto f = startInThumbnails(folder.path());
        TFrmCAD& w = *f->window;
        TThumbGrid* g = w.ShellThumbFiles;
        w.resize(1000, 700);
        // The 20 s and 30 s timeouts allow for the render pool drawing four real drawings.
        QTRY_VERIFY_WITH_TIMEOUT(w.ThumbMode == 1 && g->ImageCount() == 5, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < g->ImageCount(); ++i)
                    if (g->ImageTag(i) != 2) return false;
                return true;
            }(),
            30000);
        // Left beside the frame-style shots, to be looked at.
        QDir().mkpath(QDir::current().filePath("thumbs-shots"));
        QVERIFY(g->viewport()->grab().save(QDir::current().filePath("thumbs-shots/dxf-thumbnails.png")));
        for (const QString& n : names) {
            const int i = entryNamed(g, n);
            const QImage pic = g->Image(i);
            QVERIFY2(pic.width() > 32 || pic.height() > 32, qPrintable(n));  // a picture, not the icon
            QCOMPARE(pic.pixel(1, 1), qRgb(0, 0, 0));                        // drawn on black

            // The cache entry, as any program reading the standard expects it.
            const QString path = folder.filePath(n);
            const QString entry = ThumbnailCacheFile(path, TThumbnailSize::Normal);
            QCOMPARE(QFileInfo(entry).dir().path(), cache.path() + "/thumbnails/normal");
            QCOMPARE(
                QFileInfo(entry).fileName(),
                QString(
                    QCryptographicHash::hash(("file://" + path).toUtf8(), QCryptographicHash::Md5).toHex()) +
                    ".png");
            QFile file(entry);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(entry));
            const PngText t = pngText(file.readAll());
            QVERIFY(t.crcOk);
            QCOMPARE(t.text.value("Thumb::URI"), ("file://" + path).toUtf8());
            QCOMPARE(t.text.value("Thumb::MTime").toLongLong(),
                     QFileInfo(path).lastModified().toSecsSinceEpoch());
            QCOMPARE(t.depth, quint8(8));
            QCOMPARE(t.colourType, quint8(6));  // RGBA
            QCOMPARE(t.interlace, quint8(0));
            // Only owner read and write, 0600, as the standard asks for entries that may reveal
            // file names.
            QCOMPARE(file.permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            const QImage cached(entry);
            QVERIFY(cached.width() <= 128 && cached.height() <= 128);
            // A normal-size entry is scaled to fit 128 with its aspect kept, so exactly one side
            // or both reach 128.
            QVERIFY(cached.width() == 128 || cached.height() == 128);
        }
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(cache.path() + "/thumbnails").constData(), &st) == 0);
        // The thumbnails folders must be 0700.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(::stat(QFile::encodeName(cache.path() + "/thumbnails/normal").constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        // The broken drawing keeps its icon and is remembered as a failure.
        QVERIFY(g->Image(entryNamed(g, "broken.dxf")).width() <= 32);
        QVERIFY(HasThumbnailFailure(folder.filePath("broken.dxf")));
        // No hidden files are left behind in the cache folder.
        QVERIFY(QDir(cache.path() + "/thumbnails/normal")
                    .entryList({".*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());

        // A changed file: another drawing under the same name, a later time.
        const QString changed = folder.filePath("flange.dxf");
        const QImage before = g->Image(entryNamed(g, "flange.dxf"));
        QVERIFY(QFile::remove(changed));
        QVERIFY(QFile::copy(samples + "parking-blocks.dxf", changed));
        // The modification time is moved 100 s later, so it no longer matches the stored
        // Thumb::MTime and the cached entry counts as stale.
        const qint64 later = QFileInfo(changed).lastModified().toSecsSinceEpoch() + 100;
        utimbuf times{later, later};
        QVERIFY(::utime(QFile::encodeName(changed).constData(), &times) == 0);
        QCOMPARE(LoadCachedThumbnail(changed, TThumbnailSize::Normal), QImage());  // stale now
        w.RebuildThumbs();
        QTRY_VERIFY_WITH_TIMEOUT(g->ImageTag(entryNamed(g, "flange.dxf")) == 2 &&
                                     g->ImageTag(entryNamed(g, "parking-blocks.dxf")) == 2,
                                 30000);
        QVERIFY(g->Image(entryNamed(g, "flange.dxf")) != before);
        // After the rebuild, flange.dxf holds parking-blocks' drawing, so the two pictures must be
        // equal.
        QCOMPARE(g->Image(entryNamed(g, "flange.dxf")), g->Image(entryNamed(g, "parking-blocks.dxf")));
        QFile again(ThumbnailCacheFile(changed, TThumbnailSize::Normal));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(pngText(again.readAll()).text.value("Thumb::MTime").toLongLong(), later);
        qunsetenv("XDG_CACHE_HOME");
    }

    // Start in thumbnail view on a folder of real drawings: previews fill in,
    // and each frame style is grabbed to a PNG to be looked at.
    void previewsAndFrameStylesOnSamples() {
        const QString samples = QStringLiteral(PLENDOR_SAMPLES_DIR "/dwg/AC1015/libredwg/2000");
        if (!QFileInfo(samples).isDir()) QSKIP("sample folder missing");
        auto f = startInThumbnails(samples);
        TFrmCAD& w = *f->window;
        TThumbGrid* g = w.ShellThumbFiles;
        // The grid must hold at least 14 entries and be visible before waiting on the loader.
        QTRY_VERIFY_WITH_TIMEOUT(w.ThumbMode == 1 && g->ImageCount() >= 14 && g->isVisible(), 20000);
        w.resize(1000, 700);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.Loader->Parked() && w.LoadQueue->Count() == 0 && g->ImageTag(0) != 0 && !anyRendering(g),
            20000);
        int previews = 0;
        for (int i = 0; i < g->ImageCount(); ++i) {
            if (!g->IsVisible(i)) continue;
            QCOMPARE(g->ImageTag(i), 2);
            const QString name = g->ImageBottomText(i);
            if (g->Image(i).width() > 32)
                ++previews;
            else
                QCOMPARE(name, QStringLiteral("PolyLine2D.dwg"));  // no preview, nothing in model space
        }
        QVERIFY(previews >= 6);

        const QString outDir = QDir::current().filePath("thumbs-shots");
        QDir().mkpath(outDir);
        const char* names[] = {"none", "normal", "shadow", "rounded"};
        for (int type = 0; type <= 3; ++type) {
            w.ApplyThumbBorderType(std::uint8_t(type));
            const QImage shot = g->viewport()->grab().toImage();
            QVERIFY(shot.save(QStringLiteral("%1/thumbs-%2-%3.png").arg(outDir).arg(type).arg(names[type])));
            // The shadow's first ring is grey 191 below the first frame.
            const QRect cell = g->CellRect(1);
            // A point 20 px in from the cell's left and 17 px above the thumbnail height, where
            // only the shadow style (type 2) paints grey 191.
            const QPoint below(cell.left() + 20, cell.top() + g->ThumbHeight() - 17);
            const bool grey = QColor(shot.pixel(below)) == QColor(191, 191, 191);
            QCOMPARE(grey, type == 2);
        }
    }
};

// QTEST_MAIN creates a full QApplication because the window and message boxes need widgets. The
// moc include is required by the Q_OBJECT class defined in this file.
QTEST_MAIN(TestFrmCadThumbs)
#include "tst_frmcad_thumbs.moc"
