// plendor-render: draws a drawing into a PNG, or prints its statistics.
//   plendor-render FILE OUT.png [--size WxH] [--background N] [--window X0,Y0,X1,Y1] [--fonts DIR]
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

namespace {

int usage() {
    std::fputs(
        "usage: plendor-render FILE OUT.png [--size WxH] [--background N] [--window X0,Y0,X1,Y1] [--fonts "
        "DIR]\n"
        "       plendor-render --stats FILE [--fonts DIR]\n"
        "       plendor-render --preview FILE OUT.png\n"
        "       plendor-render --thumbnail [-s SIZE] FILE OUT.png\n"
        "       plendor-render --jobs N --out DIR [--format png|json] [--size WxH]\n"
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

int render(const QStringList& args) {
    QStringList positional;
    QSize size(1024, 768);
    int background = 0;
    QString fonts;
    cad::render::Box2 window;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--size" && i + 1 < args.size()) {
            const auto m = QRegularExpression("^(\\d{1,5})x(\\d{1,5})$").match(args[++i]);
            if (!m.hasMatch()) return usage();
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384)
                return usage();
        } else if (a == "--background" && i + 1 < args.size()) {
            bool ok = false;
            background = args[++i].toInt(&ok);
            if (!ok) return usage();
        } else if (a == "--fonts" && i + 1 < args.size()) {
            fonts = args[++i];
        } else if (a == "--window" && i + 1 < args.size()) {
            // A part of the drawing, in drawing units, instead of all of it.
            const QStringList v = args[++i].split(',');
            bool ok = v.size() == 4;
            double n[4] = {};
            for (int k = 0; ok && k < 4; ++k) n[k] = v[k].toDouble(&ok);
            if (!ok) return usage();
            window = cad::render::Box2::of({n[0], n[1]}, {n[2], n[3]});
        } else if (a.startsWith("--")) {
            return usage();
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) return usage();
    const cad::LoadResult r = cad::loadDrawingFile(EncodePath(positional[0]).toStdString());
    if (r.status != cad::LoadStatus::Ok || !r.drawing) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(positional[0]), r.message.c_str());
        return 1;
    }
    cad::render::ResolveOptions o;
    o.fontPath = fonts.toStdString();
    const auto resolved = cad::render::resolveDrawing(*r.drawing, o);
    QImage img;
    if (window.empty()) {
        img = cad::render::renderToImage(*resolved, size, cad::render::backgroundColour(background));
    } else {
        img = QImage(size, QImage::Format_RGB32);
        cad::render::ViewTransform view(img.width(), img.height());
        view.fit(window, 0);
        QPainter p(&img);
        cad::render::DrawOptions d;
        d.background = cad::render::backgroundColour(background);
        cad::render::drawResolved(p, *resolved, view, d);
    }
    if (!img.save(positional[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(positional[1]));
        return 1;
    }
    return 0;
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
    return render(args);
}
