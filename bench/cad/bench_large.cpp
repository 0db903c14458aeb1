// A large generated drawing from file to first frame: load, resolve and the
// first full view, with the peak memory of each step per entity.
//   bench_cad_large [--threads N] [entities ...]   (default 1000000 and 5000000;
//                                                  threads of the resolve, 0 = one per core)
// The DXF mixes lines, arcs, circles, polylines, texts and inserts of a small
// block in equal shares. There is no DWG writer here, so only DXF is timed.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"
#include "cad/render/ViewTransform.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of all threads: on a shared machine wall time says little.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

// Value in kB of one /proc/self/status field. The key includes its colon, and the number after it
// is parsed. Returns 0 if the key is absent.
long statusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts a new peak: the kernel resets VmHWM to the current RSS.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// count entities cycle through six types, one sixth each. A table of seven layers and a block
// CHAIR (two lines and a circle) come first, so the inserts have a block to reference.
void generate(const fs::path& path, long count) {
    std::ofstream f(path, std::ios::binary);
    f << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_936\n0\nENDSEC\n";
    f << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (const char* l : {"0", "WALLS", "DOORS", "COLUMNS", "FURNITURE", "TEXT", "SYMBOLS"})
        f << "0\nLAYER\n2\n" << l << "\n70\n0\n62\n7\n6\nCONTINUOUS\n";
    f << "0\nENDTAB\n0\nENDSEC\n";
    f << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nCHAIR\n70\n0\n10\n0\n20\n0\n30\n0\n"
         "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n0\nLINE\n8\n0\n10\n1\n20\n0\n11\n1\n21\n1\n"
         "0\nCIRCLE\n8\n0\n10\n0.5\n20\n0.5\n40\n0.3\n0\nENDBLK\n0\nENDSEC\n";
    f << "0\nSECTION\n2\nENTITIES\n";
    const long side = 1000;
    char buf[512];
    for (long i = 0; i < count; ++i) {
        // Six consecutive entities share one cell. i/6 picks the cell, with 1000 cells per row, 10
        // units apart; i = 6005 falls in cell 1000, at (0, 10).
        const double x = double(i / 6 % side) * 10, y = double(i / 6 / side) * 10;
        // Each entity gets its own handle, one above the previous.
        const unsigned h = unsigned(i + 0x100);
        switch (i % 6) {
            case 0:
                std::snprintf(
                    buf, sizeof buf,
                    "0\nLINE\n5\n%X\n8\nWALLS\n10\n%.3f\n20\n%.3f\n30\n0\n11\n%.3f\n21\n%.3f\n31\n0\n", h, x,
                    y, x + 7.5, y + 2.25);
                break;
            case 1:
                std::snprintf(buf, sizeof buf,
                              "0\nARC\n5\n%X\n8\nDOORS\n10\n%.3f\n20\n%.3f\n30\n0\n40\n0.9\n50\n0\n51\n90\n",
                              h, x, y);
                break;
            case 2:
                std::snprintf(buf, sizeof buf,
                              "0\nCIRCLE\n5\n%X\n8\nCOLUMNS\n62\n1\n10\n%.3f\n20\n%.3f\n30\n0\n40\n1.25\n", h,
                              x + 2, y + 2);
                break;
            case 3:
                std::snprintf(
                    buf, sizeof buf,
                    "0\nLWPOLYLINE\n5\n%X\n8\nFURNITURE\n90\n4\n70\n1\n10\n%.3f\n20\n%.3f\n10\n%.3f\n20\n%."
                    "3f\n42\n0.414214\n10\n%.3f\n20\n%.3f\n10\n%.3f\n20\n%.3f\n",
                    h, x, y, x + 5, y, x + 5, y + 5, x, y + 5);
                break;
            case 4:
                std::snprintf(buf, sizeof buf,
                              "0\nTEXT\n5\n%X\n8\nTEXT\n10\n%.3f\n20\n%.3f\n30\n0\n40\n2.5\n1\nROOM %ld\n", h,
                              x + 1, y + 1, i);
                break;
            default:
                std::snprintf(buf, sizeof buf,
                              "0\nINSERT\n5\n%X\n8\nSYMBOLS\n2\nCHAIR\n10\n%.3f\n20\n%.3f\n30\n0\n", h, x + 6,
                              y + 6);
                break;
        }
        f << buf;
    }
    f << "0\nENDSEC\n0\nEOF\n";
}

// Set by --threads and passed straight to ResolveOptions; 0 means one thread per core.
int resolveThreads = 0;

void run(long count) {
    const fs::path path =
        fs::temp_directory_path() / ("plendor_bench_" + std::to_string(::getpid()) + ".dxf");
    generate(path, count);
    const double mb = double(fs::file_size(path)) / 1e6;
    const double n = double(count);

    // RSS before loading; every per-entity figure is measured above this baseline.
    const long base = statusKb("VmRSS:");
    // The peak is reset before each step, so VmHWM read afterwards covers that step alone.
    resetPeak();
    auto t0 = Clock::now();
    double c0 = cpuMs();
    cad::LoadResult r = cad::loadDrawingFile(path.string());
    const double loadMs = msSince(t0), loadCpu = cpuMs() - c0;
    const long loadPeak = statusKb("VmHWM:");
    const long loaded = statusKb("VmRSS:");
    // The file is removed before the failure check, so no failed load leaves it behind.
    fs::remove(path);
    // Without a drawing, the resolve and frame steps are skipped.
    if (!r.drawing) {
        std::printf("%ld entities: load failed: %s\n", count, r.message.c_str());
        return;
    }

    resetPeak();
    t0 = Clock::now();
    c0 = cpuMs();
    cad::render::ResolveOptions options;
    options.threads = resolveThreads;
    const auto resolved = cad::render::resolveDrawing(*r.drawing, options);
    const double resolveMs = msSince(t0), resolveCpu = cpuMs() - c0;
    const long resolvePeak = statusKb("VmHWM:");
    const long afterResolve = statusKb("VmRSS:");

    QImage img(1600, 1000, QImage::Format_RGB32);
    cad::render::ViewTransform view(img.width(), img.height());
    // Fits the drawing's extents into the 1600 x 1000 image with a 0.03 margin.
    view.fit(resolved->extents, 0.03);
    t0 = Clock::now();
    {
        QPainter p(&img);
        cad::render::drawResolved(p, *resolved, view, {});
    }
    const double frameMs = msSince(t0);

    // Bytes per entity above the baseline; 500,000 kB over base for 1,000,000 entities gives 512
    // bytes.
    auto perEntity = [&](long kb) { return double(kb - base) * 1024.0 / n; };
    const cad::render::ResolvedDrawing& rd = *resolved;
    // Uses capacity, not size, so reserved but unused slots count as held memory.
    auto arrayBytes = [&](const auto& v) { return double(v.capacity() * sizeof(v[0])) / n; };
    std::printf(
        "%ld entities (%.0f MB DXF): load %.0f ms, resolve %.0f ms, first frame %.0f ms, "
        "open to first frame %.0f ms\n"
        "  bytes/entity: load peak %.0f, loaded %.0f, resolve peak %.0f, after resolve %.0f\n"
        "  processor time: load %.0f ms, resolve %.0f ms\n"
        "  resolved per entity: %.2f primitives, %.2f points; bytes in primitives %.0f, points %.0f, "
        "rings %.0f, texts %.0f, grid %.0f%s\n",
        count, mb, loadMs, resolveMs, frameMs, loadMs + resolveMs + frameMs, perEntity(loadPeak),
        perEntity(loaded), perEntity(resolvePeak), perEntity(afterResolve), loadCpu, resolveCpu,
        double(rd.prims.size()) / n, double(rd.points.size()) / n, arrayBytes(rd.prims),
        arrayBytes(rd.points), arrayBytes(rd.rings), arrayBytes(rd.texts),
        arrayBytes(rd.grid.items) + arrayBytes(rd.grid.cellBounds),
        rd.truncated ? "; stopped at the point limit" : "");
    // Flushes so each count's lines appear before the next, possibly long, run starts.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    int first = 1;
    // --threads is recognised only as the first argument, followed by its value.
    if (argc > 2 && std::string(argv[1]) == "--threads") {
        resolveThreads = std::atoi(argv[2]);
        first = 3;
    }
    if (argc > first) {
        // The remaining arguments are entity counts; atol gives 0 for text that is not a number.
        for (int i = first; i < argc; ++i) run(std::atol(argv[i]));
    } else {
        run(1'000'000);
        run(5'000'000);
    }
    return 0;
}
