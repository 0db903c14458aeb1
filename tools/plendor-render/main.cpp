// plendor-render: draws a drawing into a PNG, PDF or SVG, or prints its statistics.
//   plendor-render FILE OUT [options]                  (see RenderMode.cpp)
//   plendor-render --stats FILE [--fonts DIR]
//   plendor-render --preview FILE OUT.png          (see PreviewMode.cpp)
//   plendor-render --thumbnail [-s SIZE] FILE OUT.png  (ThumbnailMode.cpp)
//   plendor-render --jobs N --out DIR ... PATH...  (BatchMode.cpp)
// Exit status 0 when the drawing loaded (and the PNG was written), else 1.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "PathBytes.h"
#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

int previewCommand(const QStringList& args);      // PreviewMode.cpp
int thumbnailCommand(const QStringList& args);    // ThumbnailMode.cpp
int batchCommand(const QStringList& args);        // BatchMode.cpp
int batchWorkerCommand(const QStringList& args);  // BatchMode.cpp
int renderCommand(const QStringList& args);       // RenderMode.cpp

namespace {

int usage() {
    std::fputs(
        "usage: plendor-render FILE OUT.png|OUT.pdf|OUT.svg [--size WxH] [--background N] [--view "
        "saved|extents]\n"
        "         [--layout model|current|NAME] [--paper A4..A0|WxHmm] [--scale 1:N|fit] [--landscape] "
        "[--mono]\n"
        "         [--window X0,Y0,X1,Y1] [--fonts DIR]\n"
        "       plendor-render --stats FILE [--fonts DIR]\n"
        "       plendor-render --preview FILE OUT.png\n"
        "       plendor-render --thumbnail [-s SIZE] FILE OUT.png\n"
        "       plendor-render --jobs N --out DIR [--format png|pdf|svg|json] [--size WxH]\n"
        "                      [--timeout SECONDS] [--report FILE] PATH...\n",
        stderr);
    return 1;
}

int stats(const QStringList& args) {
    QString fonts;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--fonts" && i + 1 < args.size())
            fonts = args[++i];
        else
            files << args[i];
    }
    if (files.size() != 1) return usage();
    const std::string path = EncodePath(files[0]).toStdString();
    cad::LoadResult r = cad::loadDrawingFile(path);
    if (r.drawing) {
        cad::render::ResolveOptions o;
        o.fontPath = fonts.toStdString();
        r.diagnostics.merge(cad::render::resolveDrawing(*r.drawing, o)->diagnostics);
    }
    std::printf("%s\n", cad::drawingStatsJson(path, r).c_str());
    return r.status == cad::LoadStatus::Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; a terminal without a display is fine.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // File names keep their bytes, also those that are not UTF-8.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << DecodePath(QByteArray(argv[i]));
    if (args.isEmpty()) return usage();
    // The batch converter is known by its output folder, wherever it stands.
    if (args.contains(QStringLiteral("--out"))) return batchCommand(args);

    // First argument picks the command; anything else is a file to render.
    const std::map<QString, std::function<int(const QStringList&)>> commands{
        {"--stats", stats},
        {"--preview", previewCommand},
        {"--thumbnail", thumbnailCommand},
        {"--batch-worker", batchWorkerCommand},
    };
    if (auto it = commands.find(args[0]); it != commands.end()) return it->second(args.mid(1));
    return renderCommand(args);
}
