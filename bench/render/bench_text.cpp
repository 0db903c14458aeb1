// Text rendering speed on a real drawing: the resolve step (where text is
// laid out, and set in stroke fonts), then frame times at zoom all and zoomed
// in 4x, 16x and 64x about the middle of the drawing's text.
//   bench_text FILE [WxH]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <time.h>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

using Clock = std::chrono::steady_clock;

namespace {

// Processor time used by the calling thread only, in milliseconds, so time spent waiting or in
// other threads is left out; the wall clock is read beside it for comparison.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes the vector by value so sorting leaves the caller's samples in order. For an even count it
// returns the upper of the two middle values: {3,1,4,2} sorts to {1,2,3,4} and gives v[2] = 3. At
// least one value is needed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The TEXT or MTEXT nearest to the middle of all their insertion points:
// where the zoomed frames look, so that text is on screen at every zoom.
bool textMiddle(const cad::Drawing& d, cad::render::Vec2& at, std::size_t& count) {
    std::vector<double> xs, ys;
    for (const auto& e : d.entities) {
        // Null entries and paper-space entities are skipped, so only model-space text decides
        // where the zoomed frames look.
        if (!e || e->paperSpace) continue;
        if (const auto* t = e->as<cad::Text>()) {
            xs.push_back(t->insertion.x);
            ys.push_back(t->insertion.y);
        } else if (const auto* m = e->as<cad::MText>()) {
            xs.push_back(m->insertion.x);
            ys.push_back(m->insertion.y);
        }
    }
    // The count is set before the empty check so the caller can print zero for a drawing without
    // text.
    count = xs.size();
    if (xs.empty()) return false;
    // A per-axis median rather than a mean, so a few far-off labels do not pull the point away
    // from where most text is. It may still fall where there is no text, hence the search below
    // for the nearest real insertion point.
    const cad::render::Vec2 mid{median(xs), median(ys)};
    double best = 1e300;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double d = std::hypot(xs[i] - mid.x, ys[i] - mid.y);
        // Only a strictly smaller distance replaces the best, so on a tie the first point found is
        // kept.
        if (d < best) best = d, at = {xs[i], ys[i]};
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before QGuiApplication is built. An already set platform is kept; otherwise
    // offscreen lets the benchmark run without a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: bench_text FILE [WxH]\n", stderr);
        return 1;
    }
    int w = 1280, h = 800;
    // sscanf writes only the fields it matched, so "1920" sets w to 1920 and keeps h at 800.
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &w, &h);
    const cad::LoadResult r = cad::loadDrawingFile(argv[1]);
    if (!r.drawing) {
        std::fprintf(stderr, "%s: %s\n", argv[1], r.message.c_str());
        return 1;
    }
    std::vector<double> resolveMs, resolveCpu;
    std::shared_ptr<cad::render::ResolvedDrawing> resolved;
    // Five resolves whose median is reported; the result of the last one is kept for drawing.
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        resolved = cad::render::resolveDrawing(*r.drawing);
        resolveCpu.push_back(threadCpuMs() - c0);
        resolveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::size_t texts = 0;
    cad::render::Vec2 middle;
    const bool haveText = textMiddle(*r.drawing, middle, texts);
    std::printf(
        "%s: %zu TEXT/MTEXT in model space; resolve median %.1f ms (cpu %.1f ms): %zu primitives, %zu "
        "text primitives\n",
        argv[1], texts, median(resolveMs), median(resolveCpu), resolved->prims.size(),
        resolved->texts.size());

    QImage img(w, h, QImage::Format_RGB32);
    cad::render::ViewTransform all(w, h);
    all.fit(resolved->extents, 0.03);
    for (double zoom : {1.0, 4.0, 16.0, 64.0}) {
        cad::render::ViewTransform v = all;
        if (zoom > 1) {
            // Without text there is no point to zoom about, so only the zoom-all frame is timed.
            if (!haveText) break;
            v.zoom(zoom);
            v.setCentre(middle);
        }
        std::vector<double> wall, cpu;
        cad::render::DrawStats s;
        // Seventeen frames with the first two dropped leaves 15 timed frames, whose median is the
        // 8th.
        for (int i = 0; i < 17; ++i) {
            QPainter p(&img);
            const auto t0 = Clock::now();
            const double c0 = threadCpuMs();
            // s keeps the counts from the last frame, which are the ones printed.
            s = cad::render::drawResolved(p, *resolved, v, {});
            p.end();
            if (i < 2) continue;  // warm-up: fonts, caches
            cpu.push_back(threadCpuMs() - c0);
            wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf(
            "zoom %3.0fx %dx%d: cpu median %.2f ms, wall median %.2f ms (drawn %zu, as dots/lines %zu)\n",
            zoom, w, h, median(cpu), median(wall), s.drawn, s.dots);
    }
    return 0;
}
