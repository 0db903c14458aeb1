// libFuzzer entry: shape file bytes through the reader, every shape's program,
// and a line of text set in the font as main and as big font.
#include <cstddef>
#include <cstdint>

#include "cad/text/ShapeFont.h"
#include "cad/text/StrokeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto font = cad::text::ShapeFont::parse({data, size}, "fuzz.shx");
    if (!font) return 0;
    // Shape numbers as the file could name them; each program runs bounded.
    for (std::uint32_t code = 0; code < 0x10000; code += code < 0x300 ? 1 : 0x61) {
        (void)font->glyph(code, false);
        (void)font->glyph(code, true);
    }
    cad::text::FontChoice choice;
    if (font->kind() == cad::text::ShapeFileKind::BigFont)
        choice.big = font;
    else
        choice.main = font;
    cad::text::CodepageEncoder gbk("GBK");
    cad::text::SetOptions o;
    o.height = 2.5;
    (void)cad::text::setText(U"Plendor 图纸 %\u00B0\u00B1\u2205", choice, gbk, o);
    o.vertical = true;
    (void)cad::text::setText(U"AB中", choice, gbk, o);
    return 0;
}
