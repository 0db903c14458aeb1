// plendor-render: draws a drawing into a PNG, PDF or SVG, or prints its statistics.
//   plendor-render FILE OUT [options]          (see RenderMode.cpp)
//   plendor-render --stats FILE
//   plendor-render --preview FILE OUT.png   (see PreviewMode.cpp)
// Exit status 0 when the drawing loaded (and the PNG was written), else 1.

#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

int previewCommand(const QStringList& args);  // PreviewMode.cpp
int renderCommand(const QStringList& args);   // RenderMode.cpp

namespace {

int usage() {
    std::fputs(
        "usage: plendor-render FILE OUT.png|OUT.pdf|OUT.svg [options]\n"
        "       plendor-render --stats FILE\n"
        "       plendor-render --preview FILE OUT.png\n",
        stderr);
    return 1;
}

int stats(const QStringList& args) {
    if (args.size() != 1) return usage();
    const std::string path = args[0].toStdString();
    cad::LoadResult r = cad::loadDrawingFile(path);
    // What the drawing step leaves out belongs to the report too.
    if (r.drawing) {
        const auto resolved = cad::render::resolveDrawing(*r.drawing);
        for (const auto& [type, n] : resolved->notDrawn) r.diagnostics.notDrawn(type, n);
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
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();

    // First argument picks the command; anything else is a file to render.
    const std::map<QString, std::function<int(const QStringList&)>> commands{
        {"--stats", stats},
        {"--preview", previewCommand},
    };
    if (auto it = commands.find(args[0]); it != commands.end()) return it->second(args.mid(1));
    return renderCommand(args);
}
