// Drawn thumbnails, run by hand: bench_render_pool [--threads N]
//  1. thumbnails per second for the DXF samples through the render pool, with
//     an empty cache (every one drawn and stored) and then a warm one (every
//     one read back), for 1 and 2 workers unless --threads says otherwise;
//  2. the time until every visible thumbnail of a folder of 40 DXF files is
//     shown in the main window's grid, started the way a user starts it
//     (saved folder, thumbnail view), with an empty and a warm cache.
#include "ImageLoadThread.h"
#include "ThumbGrid.h"
#include "ThumbRenderPool.h"
#include "UnitCAD.h"
#include "UnitFace.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

QStringList dxfSamples() {
    QStringList files;
    QDirIterator it(QStringLiteral(PLENDOR_SAMPLES_DIR), {"*.dxf"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// Seconds until the pool has answered every request.
double poolPass(int threads, const QStringList& files) {
    TThumbRenderPool pool(threads);
    int answered = 0, pictures = 0;
    QObject::connect(&pool, &TThumbRenderPool::thumbnailReady, [&](int, const QString&, const QImage& img) {
        ++answered;
        if (!img.isNull()) ++pictures;
    });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files.size(); ++i) pool.Request(i, files[i], 128);
    while (answered < files.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("  %d worker(s): %d files, %d thumbnails, %.2f s, %.1f files/s\n", threads, int(files.size()),
                pictures, s, files.size() / s);
    return s;
}

// Milliseconds from showing the window until every visible entry is done.
double gridFill(const QString& folder) {
    QTemporaryDir programDir;
    TFrmCAD::SetProgramDirOverride(programDir.path());
    QFile ini(programDir.filePath("Korvane.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[NORMAL]\r\nPath=" + folder.toUtf8() + "\r\nViewType=2\r\n");
    ini.close();
    auto face = std::make_unique<TFrmFace>();
    auto window = std::make_unique<TFrmCAD>();
    QElapsedTimer t;
    t.start();
    window->show();
    TThumbGrid* g = window->ShellThumbFiles;
    auto allShown = [&] {
        if (window->ThumbMode != 1 || g->ImageCount() == 0) return false;
        int visible = 0;
        for (int i = 0; i < g->ImageCount(); ++i) {
            if (!g->IsVisible(i)) continue;
            ++visible;
            if (g->ImageTag(i) != 2) return false;
        }
        return visible > 0;
    };
    while (!allShown() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    int visible = 0;
    for (int i = 0; i < g->ImageCount(); ++i) visible += g->IsVisible(i);
    std::printf("  %d entries, %d visible: all shown after %.0f ms\n", g->ImageCount(), visible, ms);
    window.reset();
    face.reset();
    TFrmCAD::SetProgramDirOverride(QString());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<int> threadCounts = {1, 2};
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf("--threads"); at >= 0 && at + 1 < args.size())
        threadCounts = {args[at + 1].toInt()};

    const QStringList files = dxfSamples();
    std::printf("Drawn thumbnails through the render pool (DXF samples, 128 px):\n");
    for (const int n : threadCounts) {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        std::printf(" empty cache\n");
        poolPass(n, files);
        std::printf(" warm cache\n");
        poolPass(n, files);
    }

    // 40 DXF drawings that draw, in a folder of their own.
    QTemporaryDir folder, cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    int copied = 0;
    for (const QString& f : files) {
        if (copied == 40) break;
        if (QFile(f).size() < 2000) continue;  // skip the near-empty test files
        QFile::copy(f,
                    folder.filePath(
                        QStringLiteral("%1-%2").arg(copied, 2, 10, QChar('0')).arg(QFileInfo(f).fileName())));
        ++copied;
    }
    std::printf("Folder of %d DXF files in the thumbnail view (window 1280 x 800):\n", copied);
    std::printf(" empty cache\n");
    gridFill(folder.path());
    std::printf(" warm cache\n");
    gridFill(folder.path());
    return 0;
}
