// make-shx-fixtures OUTDIR: writes the test fonts as compiled shape files, for
// looking at drawings drawn through the shape file path (plendor-render
// --fonts OUTDIR). Besides the box font, big font and unifont of the tests,
// it compiles the Hershey stand-ins into shape files under the names drawings
// use most (txt.shx, simplex.shx, romans.shx, romand.shx), and names the test
// big font gbcbig.shx. Nothing it writes is a real CAD font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/text/HersheyFont.h"
#include "cad/text/TextFonts.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"

namespace {

// A stroke font as a shape description: each stroke a pen-up move and a run
// of displacements (code 9), then a move to the advance.
std::string shpFromStrokeFont(const cad::text::StrokeFont& f, const std::string& name) {
    std::string out = "*0,4," + name + "\n" + std::to_string(int(f.above())) + "," +
                      std::to_string(int(f.below())) + ",0,0\n";
    auto shape = [&](int number, char32_t ch) {
        const cad::text::Glyph* g = f.glyphFor(ch);
        if (!g) return;
        std::vector<long> v;
        long x = 0, y = 0;
        auto move = [&](long tx, long ty) {
            while (tx != x || ty != y) {  // displacements are bytes: step
                const long dx = std::max(-127L, std::min(127L, tx - x));
                const long dy = std::max(-127L, std::min(127L, ty - y));
                v.insert(v.end(), {8, dx, dy});
                x += dx;
                y += dy;
            }
        };
        for (const auto& st : g->strokes) {
            v.push_back(2);
            move(std::lround(st[0].x), std::lround(st[0].y));
            v.insert(v.end(), {1, 9});
            for (std::size_t k = 1; k < st.size(); ++k) {
                const long dx = std::lround(st[k].x) - x, dy = std::lround(st[k].y) - y;
                if (dx == 0 && dy == 0) continue;
                v.insert(v.end(), {dx, dy});
                x += dx;
                y += dy;
            }
            v.insert(v.end(), {0, 0});
        }
        v.push_back(2);
        move(std::lround(g->advance.x), 0);
        v.push_back(0);
        out += "*" + std::to_string(number) + "," + std::to_string(v.size()) + ",c" + std::to_string(number) +
               "\n";
        for (std::size_t k = 0; k < v.size(); ++k) out += (k ? "," : "") + std::to_string(v[k]);
        out += "\n";
    };
    for (char32_t c = 32; c < 127; ++c) shape(int(c), c);
    shape(127, 0x00B0);  // %%d, %%p, %%c where plain fonts keep them
    shape(128, 0x00B1);
    shape(129, 0x2205);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-shx-fixtures OUTDIR\n", stderr);
        return 1;
    }
    const std::string dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        shxtest::writeFile(dir + "/boxes.shx", shxtest::compileShp(shxtest::boxFontShp()));
        shxtest::writeFile(dir + "/testbig.shx", shxtest::compileShp(shxtest::bigFontShp()));
        shxtest::writeFile(dir + "/gbcbig.shx", shxtest::compileShp(shxtest::bigFontShp()));
        shxtest::writeFile(dir + "/testuni.shx", shxtest::compileShp(shxtest::unifontShp()));
        struct Named {
            const char* file;
            const char* standIn;
        } named[] = {{"txt.shx", "txt"},
                     {"simplex.shx", "simplex"},
                     {"romans.shx", "romans"},
                     {"romand.shx", "romand"}};
        for (const Named& n : named) {
            const auto f = cad::text::loadStandIn(n.standIn);
            if (!f) {
                std::fprintf(stderr, "no Hershey fonts in %s: %s left out\n", cad::text::kHersheyFolder,
                             n.file);
                continue;
            }
            shxtest::writeFile(dir + "/" + n.file, shxtest::compileShp(shpFromStrokeFont(*f, n.standIn)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
