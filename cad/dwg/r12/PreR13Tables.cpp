#include "cad/dwg/r12/PreR13Tables.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "cad/dwg/DwgBitReader.h"

namespace cad::dwg::r12 {

namespace {

// The part every record starts with: flags (as DXF group 70), name, and from
// R11 on a usage count.
struct RecordHead {
    int flags = 0;
    std::string name;
};

class TableReader {
public:
    TableReader(const std::uint8_t* data, std::size_t size, const PreR13Header& h,
                cad::dxf::TextDecoder& text, Diagnostics& diag)
        : data_(data), size_(size), h_(h), text_(text), diag_(diag) {}

    // Calls `body` for each record of table `t` that lies inside the file. A
    // record that fails its checks keeps its place with its defaults and an
    // empty cursor, so the indices behind it still resolve.
    void each(Table t, const char* what, const std::function<void(ByteCursor&, const RecordHead&)>& body) {
        const TableLoc& loc = h_.tables[static_cast<std::size_t>(t)];
        if (!loc.present || loc.count == 0) return;
        // A record holds at least its flags and its 32-byte name.
        if (loc.recordSize < 33) {
            diag_.damagedObject(what, 0, "table record size");
            return;
        }
        std::uint32_t count = loc.count;
        const std::uint64_t room = loc.address <= size_ ? (size_ - loc.address) / loc.recordSize : 0;
        if (count > room) {
            diag_.truncated(std::string(what) + "表");
            count = static_cast<std::uint32_t>(room);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = loc.address + static_cast<std::size_t>(i) * loc.recordSize;
            std::size_t end = at + loc.recordSize;
            RecordHead head;
            ByteCursor c(data_, at, end);
            try {
                if (h_.release >= Release::R11) {
                    end -= 2;
                    const std::uint16_t stored =
                        static_cast<std::uint16_t>(data_[end] | (data_[end + 1] << 8));
                    if (crc16(0xC0C1, data_ + at, end - at) != stored) throw DwgError("record checksum");
                    c = ByteCursor(data_, at, end);
                }
                head.flags = c.u8();
                head.name = text_.decode(c.fixedText(32));
                if (h_.release >= Release::R11) c.skip(2);
            } catch (const DwgError& e) {
                diag_.damagedObject(what, 0, e.what());
                head = RecordHead{};
                c = ByteCursor(data_, 0, 0);
            }
            body(c, head);
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    const PreR13Header& h_;
    cad::dxf::TextDecoder& text_;
    Diagnostics& diag_;
};

// Runs `read` and keeps what it filled before the record ran out.
template <class F>
void upTo(F read) {
    try {
        read();
    } catch (const DwgError&) {}
}

}  // namespace

PreR13Tables readPreR13Tables(const std::uint8_t* data, std::size_t size, const PreR13Header& h,
                              cad::dxf::TextDecoder& text, Diagnostics& diag) {
    PreR13Tables t;
    TableReader r(data, size, h, text, diag);
    std::vector<int> layerLinetype;

    r.each(Table::Linetype, "LTYPE", [&](ByteCursor& c, const RecordHead& head) {
        Linetype lt;
        lt.name = head.name;
        upTo([&] {
            lt.description = text.decode(c.fixedText(48));
            c.skip(1);  // alignment
            const unsigned dashes = std::min<unsigned>(c.u8(), 12);
            lt.totalLength = c.f64();
            for (unsigned k = 0; k < dashes; ++k) {
                LinetypeElement e;
                e.length = c.f64();
                lt.pattern.push_back(e.length);
                lt.elements.push_back(e);
            }
        });
        t.linetypes.push_back(std::move(lt));
    });
    r.each(Table::Layer, "LAYER", [&](ByteCursor& c, const RecordHead& head) {
        Layer l;
        l.name = head.name;
        l.frozen = head.flags & 1;
        l.locked = head.flags & 4;
        int linetype = -1;
        upTo([&] {
            const int color = c.i16();
            // A negative colour is a layer switched off.
            l.on = color >= 0;
            const int index = color < 0 ? -color : color;
            l.color = index >= 1 && index <= 255 ? index : 7;
            linetype = c.i16();
        });
        if (linetype >= 0 && static_cast<std::size_t>(linetype) < t.linetypes.size())
            l.linetype = t.linetypes[static_cast<std::size_t>(linetype)].name;
        t.layers.push_back(std::move(l));
    });
    r.each(Table::Style, "STYLE", [&](ByteCursor& c, const RecordHead& head) {
        TextStyle s;
        s.name = head.name;
        s.flags = head.flags & 5;  // 1 shape file, 4 vertical
        upTo([&] {
            s.height = c.f64();
            s.widthFactor = c.f64();
            s.oblique = c.f64();
            s.generation = c.u8();
            c.skip(8);  // last height used
            s.fontFile = text.decode(c.fixedText(64));
            if (h.release >= Release::R2_4) s.bigFontFile = text.decode(c.fixedText(64));
        });
        t.styles.push_back(std::move(s));
    });
    r.each(Table::Block, "BLOCK_RECORD", [&](ByteCursor& c, const RecordHead& head) {
        BlockEntry b;
        b.name = head.name;
        // Anonymous blocks are all stored as "*D", "*U"...: their number is
        // their place in the table, as the DXF of the same drawing shows.
        if (b.name.size() >= 2 && b.name[0] == '*' &&
            std::all_of(b.name.begin() + 1, b.name.end(),
                        [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
            b.name += std::to_string(t.blocks.size());
        b.flags = head.flags & 0x1F;
        // Later releases mark the offset as one into the block section.
        upTo([&] { b.offset = c.u32() & 0x3FFFFFFF; });
        t.blocks.push_back(std::move(b));
    });
    r.each(Table::DimStyle, "DIMSTYLE",
           [&](ByteCursor&, const RecordHead& head) { t.dimStyles.push_back(head.name); });
    r.each(Table::View, "VIEW", [&](ByteCursor&, const RecordHead&) { ++t.views; });
    r.each(Table::Ucs, "UCS", [&](ByteCursor&, const RecordHead&) { ++t.ucss; });
    r.each(Table::Vport, "VPORT", [&](ByteCursor&, const RecordHead&) { ++t.vports; });
    r.each(Table::AppId, "APPID", [&](ByteCursor&, const RecordHead&) { ++t.appIds; });
    return t;
}

}  // namespace cad::dwg::r12
