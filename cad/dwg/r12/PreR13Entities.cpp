/*
 * Reads the entity records of pre-R13 drawings into a Drawing, from release 1.x through R12.
 * Release 1.x records are read back to back from the entity section; later records carry a size
 * and are read from the entity, extras and block sections in turn, following JUMP records between
 * sections. Each record gets a head (flags, layer, option bits and optional colour, linetype,
 * elevation, thickness and handle), and then decodeBody fills in the typed entity. The Reader
 * keeps state across records. An open block gathers entities until ENDBLK, an open polyline or
 * insert gathers VERTEX or ATTRIB records until SEQEND or another entity, and discard_ makes
 * erased records be read past without being kept. A record budget caps the walk.
 */
#include "cad/dwg/r12/PreR13Entities.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "cad/dwg/DwgBitReader.h"

namespace cad::dwg::r12 {

namespace {

enum Type : unsigned {
    kLine = 1,
    kPoint = 2,
    kCircle = 3,
    kShape = 4,
    kRepeat = 5,
    kEndRepeat = 6,
    kText = 7,
    kArc = 8,
    kTrace = 9,
    kLoad = 10,
    kSolid = 11,
    kBlock = 12,
    kEndBlock = 13,
    kInsert = 14,
    kAttDef = 15,
    kAttrib = 16,
    kSeqEnd = 17,
    kJump = 18,
    kPolyline = 19,
    kVertex = 20,
    kLine3d = 21,
    kFace3d = 22,
    kDimension = 23,
    kViewport = 24,
};

// Maps a type code to its name for diagnostics; code 0 and codes past VIEWPORT give an empty name.
const char* typeName(unsigned t) {
    static const char* const kNames[] = {
        "",      "LINE",     "POINT",  "CIRCLE", "SHAPE",  "REPEAT",    "ENDREP",  "TEXT",   "ARC",
        "TRACE", "LOAD",     "SOLID",  "BLOCK",  "ENDBLK", "INSERT",    "ATTDEF",  "ATTRIB", "SEQEND",
        "JUMP",  "POLYLINE", "VERTEX", "3DLINE", "3DFACE", "DIMENSION", "VIEWPORT"};
    return t < sizeof kNames / sizeof kNames[0] ? kNames[t] : "";
}

// Flags of the record head (R2.0 on).
constexpr unsigned kHasColor = 1, kHasLinetype = 2, kHasElevation = 4, kHasThickness = 8, kHasHandle = 0x20,
                   kHasExtra = 0x40, kFollows = 0x80;
// Bits of the extra byte.
constexpr unsigned kExtraData = 2, kExtraViewport = 4;

// Internal markers; readHead maps the per-release file encodings of BYLAYER and BYBLOCK onto them.
constexpr int kLinetypeByLayer = -1, kLinetypeByBlock = -2;

// What every record carries before its own fields.
struct Head {
    unsigned type = 0;
    unsigned flags = 0;
    // Type-specific option bits: the same bit selects different optional fields in each entity
    // type.
    unsigned opts = 0;
    int layer = 0;
    int color = kColorByLayer;
    int linetype = kLinetypeByLayer;
    double elevation = 0;
    double thickness = 0;
    std::uint64_t handle = 0;
    // Set whenever the head has an extra byte, whatever that byte's bits are.
    bool paper = false;
    bool opt(unsigned bit) const { return (opts & bit) != 0; }
};

class Reader {
public:
    Reader(const std::uint8_t* data, const PreR13Header& h, const PreR13Tables& t,
           cad::dxf::TextDecoder& text, Drawing& d, Diagnostics& diag, const ReadContext* context)
        : data_(data), h_(h), t_(t), text_(text), d_(d), diag_(diag), context_(context) {
        // The budget is twice the number of 4-byte slices in all three sections plus 16, capped by
        // kMaxEntities. For example, 400 bytes give 2 * 100 + 16 = 216 records.
        const std::size_t bytes = std::size_t{h.entities.size} + h.blocks.size + h.extras.size;
        recordBudget_ = std::min<std::size_t>(limits::kMaxEntities, 2 * (bytes / 4) + 16);
        // Blocks are indexed by offset within the block section and by upper-cased name; emplace
        // keeps the first index when two blocks share a key.
        for (std::size_t i = 0; i < t.blocks.size(); ++i) {
            blockByOffset_.emplace(t.blocks[i].offset, i);
            blockByName_.emplace(upperAscii(t.blocks[i].name), i);
        }
    }

    void run() {
        // Release 1.x has no sizes or sections to jump between. Later releases read the entity
        // section first, because a JUMP in it may already have walked the extras.
        if (h_.release < Release::R2_0) {
            readUnframed();
        } else {
            readFramed(h_.entities.start, false);
            // The extras are read on their own only if no JUMP landed in them, so their records
            // are not read twice.
            if (!extrasVisited_ && h_.extras.size > 0) readFramed(h_.extras.start, false);
            if (h_.blocks.size > 0) readFramed(h_.blocks.start, true);
        }
        closeOpenSequence();
        // A block still open at the end is reported as truncated but still kept.
        if (block_) {
            diag_.truncated("块定义");
            finishBlock();
        }
    }

private:
    bool r10() const { return h_.release >= Release::R10; }

    // ---- walking the sections ------------------------------------------------

    // The section holding `at`, or false.
    bool sectionOf(std::size_t at, std::size_t& end) const {
        // The end is exclusive, and empty sections are ignored. The first section that contains
        // the offset wins.
        for (const SectionLoc* s : {&h_.entities, &h_.extras, &h_.blocks})
            if (s->size > 0 && at >= s->start && at < std::size_t{s->start} + s->size) {
                end = std::size_t{s->start} + s->size;
                return true;
            }
        return false;
    }

    void readFramed(std::size_t at, bool blockSection) {
        std::size_t end = 0;
        if (!sectionOf(at, end)) return;
        // beginBlock reads this flag to decide whether a block can be found by its offset.
        inBlockSection_ = blockSection;
        // Each jump target is accepted once per walk; landing on a target again stops the walk, so
        // JUMP loops end.
        std::set<std::size_t> jumpedTo;
        const bool r11 = h_.release >= Release::R11;
        while (at < end) {
            if (!countRecord()) return;
            // Four bytes are the least needed to read the type byte and the 16-bit size.
            if (end - at < 4) {
                diag_.truncated("实体段");
                return;
            }
            // The little-endian size at bytes 2 and 3 covers the whole record. For example, bytes
            // 0x20 0x00 give a 32-byte record.
            const std::size_t size = data_[at + 2] | (data_[at + 3] << 8);
            const unsigned rawType = data_[at];
            const unsigned type = rawType & 0x7F;
            // Eight bytes is the smallest record accepted, which also guarantees that a JUMP's
            // four offset bytes lie inside the record.
            if (size < 8 || size > end - at) {
                // Without a usable size the records behind cannot be found.
                diag_.damagedObject(typeName(type), 0, "record size");
                return;
            }
            // The JUMP offset is the low 24 bits. A high byte of 0x80 makes it relative to the
            // extras section, 0x40 relative to the block section, and anything else leaves it
            // absolute. For example, 0x80000010 lands at extras.start + 16.
            if (type == kJump) {
                const std::uint32_t raw = data_[at + 4] | (data_[at + 5] << 8) | (data_[at + 6] << 16) |
                                          (static_cast<std::uint32_t>(data_[at + 7]) << 24);
                std::size_t target = raw & 0x00FFFFFF;
                if ((raw >> 24) == 0x80) target += h_.extras.start;
                if ((raw >> 24) == 0x40) target += h_.blocks.start;
                if (target >= h_.extras.start && target - h_.extras.start < h_.extras.size)
                    extrasVisited_ = true;
                // sectionOf also resets end to the target section's end, so the walk then runs to
                // the end of whichever section it landed in.
                if (!jumpedTo.insert(target).second || !sectionOf(target, end)) {
                    diag_.damagedObject("JUMP", 0, "jump target");
                    return;
                }
                at = target;
                continue;
            }
            std::size_t body = at + size;
            // From R11 the last two bytes of a record hold a CRC-16, seeded 0xC0C1, over the bytes
            // before them. A mismatch drops only that record, because the size still locates the
            // next one.
            if (r11) {
                body -= 2;
                const std::uint16_t stored = static_cast<std::uint16_t>(data_[body] | (data_[body + 1] << 8));
                if (crc16(0xC0C1, data_ + at, body - at) != stored) {
                    diag_.damagedObject(typeName(type), 0, "checksum");
                    at += size;
                    continue;
                }
            }
            // Records moved into a block or erased stay behind with the top bit set.
            if (!(rawType & 0x80)) {
                // The cursor starts after the type byte and stops before the checksum.
                ByteCursor c(data_, at + 1, body);
                record(type, c, at);
            }
            at += size;
        }
    }

    // Releases 1.x: records follow each other without sizes, so one that
    // cannot be read ends the walk.
    void readUnframed() {
        ByteCursor c(data_, h_.entities.start, std::size_t{h_.entities.start} + h_.entities.size);
        // The walk stops when fewer than four bytes remain or when the header's entity count is
        // reached; a count of 0 sets no limit.
        for (std::uint32_t n = 0; c.left() >= 4 && (h_.entityCount == 0 || n < h_.entityCount); ++n) {
            if (!countRecord()) return;
            const std::int16_t raw = c.i16();
            if (raw == 0) break;  // the zero type pads the end
            const unsigned type = static_cast<unsigned>(raw < 0 ? -raw : raw);
            // at points back at the record's type word, which is used as the block-table offset
            // key.
            const std::size_t at = c.pos() - 2;
            // Release 1.x has no types above INSERT. Since a record's length is unknown, an
            // unexpected type ends the walk.
            if (type > kInsert) {
                diag_.damagedObject("", 0, "unknown entity type");
                return;
            }
            // A negative type marks a record erased or copied into a block:
            // it is read past and left out.
            discard_ = raw < 0;
            const bool ok = recordOrStop(type, c, at);
            discard_ = false;
            if (!ok) return;
        }
    }

    // Without sizes, a record that fails to decode leaves the cursor at an unknown place, so any
    // DwgError ends the 1.x walk.
    bool recordOrStop(unsigned type, ByteCursor& c, std::size_t at) {
        try {
            record(type, c, at);
            return true;
        } catch (const DwgError&) {
            diag_.truncated("实体段");
            return false;
        }
    }

    // Jumps may send the walk over records again; real files visit each
    // record once, so twice the sections' records is plenty and keeps a
    // forged web of jumps from taking quadratic time.
    bool countRecord() {
        // Every 4096 records, this checks for cancellation and reports progress. Half the budget
        // is taken as the expected record count.
        if (context_ && (records_ & 0xFFF) == 0) {
            if (context_->cancelled()) return false;
            context_->report(double(records_) / double(recordBudget_ / 2 + 1));
        }
        if (++records_ <= recordBudget_) return true;
        diag_.warn(WarningCode::LimitHit, "实体过多，其余未读取");
        return false;
    }

    // ---- one record ---------------------------------------------------------

    void record(unsigned type, ByteCursor& c, std::size_t at) {
        // In framed releases, errors are caught per record, because readFramed finds the next
        // record by size. In 1.x they propagate to recordOrStop.
        Head head;
        head.type = type;
        if (h_.release < Release::R2_0) {
            // Errors here end the unframed walk (see readUnframed).
            head.layer = c.i16();
            decodeBody(head, c, at);
            return;
        }
        try {
            readHead(head, c);
            decodeBody(head, c, at);
        } catch (const DwgError& e) {
            diag_.damagedObject(typeName(type), head.handle, e.what());
        }
    }

    void readHead(Head& head, ByteCursor& c) {
        head.flags = c.u8();
        // The stored size is not needed here, because readFramed has already taken it from the raw
        // bytes.
        c.skip(2);  // size
        head.layer = c.i16();
        head.opts = c.u16();
        unsigned extra = 0;
        if (head.flags & kHasExtra) {
            extra = c.u8();
            head.paper = true;
        }
        // Extended entity data is read past by its 16-bit length.
        if (extra & kExtraData) c.skip(c.u16());  // extended entity data
        if (head.flags & kHasColor) head.color = c.u8();
        if (head.flags & kHasLinetype) {
            int lt;
            // R11 stores a 16-bit linetype index with two encodings each for BYLAYER and BYBLOCK;
            // earlier releases store one byte, using 0xFF and 0xFE.
            if (h_.release >= Release::R11) {
                lt = c.i16();
                if (lt == -1 || lt == 0x7FFF) lt = kLinetypeByLayer;
                if (lt == -2 || lt == 0x7FFE) lt = kLinetypeByBlock;
            } else {
                lt = c.u8();
                if (lt == 0xFF) lt = kLinetypeByLayer;
                if (lt == 0xFE) lt = kLinetypeByBlock;
            }
            head.linetype = lt;
        }
        // From R10 these four types keep z inside their points. For them the elevation flag means
        // the points are 2D at z 0, and no elevation value is stored.
        const bool pointsCarryZ = r10() && (head.type == kLine || head.type == kPoint ||
                                            head.type == kFace3d || head.type == kLine3d);
        if ((head.flags & kHasElevation) && !pointsCarryZ) head.elevation = c.f64();
        if (head.flags & kHasThickness) head.thickness = c.f64();
        if (head.flags & kHasHandle) {
            const unsigned n = c.u8();
            // More than eight bytes cannot fit the 64-bit handle. Bytes are taken high first, so
            // 01 02 gives 0x0102.
            if (n > 8) throw DwgError("handle too long");
            for (unsigned i = 0; i < n; ++i) head.handle = (head.handle << 8) | c.u8();
        }
        if (extra & kExtraViewport) c.skip(2);
    }

    // ---- names from indices ---------------------------------------------------

    std::string layerName(int i) {
        // In 1.x a layer is just its number. A Layer named by that number is created on first use
        // and then reused.
        if (h_.release < Release::R2_0) {
            // 1.x layers are numbers with a colour each.
            if (i < 0) i = 0;
            const std::string name = std::to_string(i);
            if (numberedLayers_.insert(i).second) {
                Layer l;
                l.name = name;
                if (static_cast<std::size_t>(i) < h_.layerColors.size()) {
                    // Sixteen colours then: 9..15 are the bright forms of 1..7.
                    // The same drawing saved by 2.10 has white (7) where 1.4
                    // says 15.
                    const int col = h_.layerColors[static_cast<std::size_t>(i)];
                    if (col >= 1 && col <= 7) l.color = col;
                    // Colours 1 to 7 are used as they are, and 9 to 15 are folded onto 1 to 7; for
                    // example 12 becomes 4. Any other value leaves the Layer's default colour.
                    if (col >= 9 && col <= 15) l.color = col - 8;
                }
                d_.layers.push_back(l);
            }
            return name;
        }
        if (i >= 0 && static_cast<std::size_t>(i) < t_.layers.size())
            return t_.layers[static_cast<std::size_t>(i)].name;
        // A bad index is reported, and the entity is placed on layer 0.
        diag_.warn(WarningCode::MissingReference, "实体引用了不存在的图层，改放在 0 层");
        return "0";
    }

    std::string linetypeName(int i) {
        if (i == kLinetypeByLayer) return "BYLAYER";
        if (i == kLinetypeByBlock) return "BYBLOCK";
        if (i >= 0 && static_cast<std::size_t>(i) < t_.linetypes.size())
            return t_.linetypes[static_cast<std::size_t>(i)].name;
        // Any other unknown index falls back to BYLAYER without a warning.
        return "BYLAYER";
    }

    std::string blockName(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < t_.blocks.size())
            return t_.blocks[static_cast<std::size_t>(i)].name;
        diag_.warn(WarningCode::MissingReference, "插入了不存在的块");
        // A missing block yields an empty name, which the INSERT or DIMENSION keeps.
        return {};
    }

    std::string styleName(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < t_.styles.size())
            return t_.styles[static_cast<std::size_t>(i)].name;
        // Bad style indices fall back to STANDARD without a warning.
        return "STANDARD";
    }

    std::string dimStyleName(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < t_.dimStyles.size())
            return t_.dimStyles[static_cast<std::size_t>(i)];
        return "STANDARD";
    }

    // Both add and the attribute path in decodeBody use this to copy the head's layer, colour,
    // linetype, thickness, handle and paper flag onto an entity.
    void common(Entity& e, const Head& head) {
        e.layer = layerName(head.layer);
        e.color = head.color;
        e.linetype = linetypeName(head.linetype);
        e.thickness = head.thickness;
        e.handle = head.handle;
        e.paperSpace = head.paper;
    }

    // ---- the fields of each type ----------------------------------------------

    Vec3 pointOrFlat(ByteCursor& c, bool full, double z) { return full ? c.point3() : c.point2(z); }

    void decodeBody(const Head& head, ByteCursor& c, std::size_t at) {
        // z is 0 whenever readHead skipped the elevation for types that keep z in their points.
        const double z = head.elevation;
        switch (head.type) {
            case kLine:
            case kLine3d: {
                auto e = std::make_unique<Line>();
                // Before R10, only 3DLINE can have 3D points, chosen by option bits 1 and 2; LINE
                // points always sit at the elevation.
                if (!r10()) {
                    e->start = pointOrFlat(c, head.type == kLine3d && head.opt(1), z);
                    e->end = pointOrFlat(c, head.type == kLine3d && head.opt(2), z);
                } else {
                    // From R10 the elevation flag marks flat points at z 0. Otherwise each point
                    // is read with its own z.
                    const bool flat = head.flags & kHasElevation;
                    e->start = pointOrFlat(c, !flat, 0);
                    e->end = pointOrFlat(c, !flat, 0);
                    if (head.opt(1)) e->extrusion = c.point3();
                }
                add(std::move(e), head);
                break;
            }
            case kPoint: {
                auto e = std::make_unique<Point>();
                e->position = c.point2(z);
                // From R10 a POINT without the elevation flag stores its z right after x and y.
                if (r10() && !(head.flags & kHasElevation)) e->position.z = c.f64();
                if (h_.release >= Release::R2_0) {
                    if (head.opt(1)) e->extrusion = c.point3();
                    if (head.opt(2)) e->angle = c.f64();
                }
                add(std::move(e), head);
                break;
            }
            case kCircle:
            case kArc: {
                Vec3 center = c.point2(z);
                const double radius = c.f64();
                std::unique_ptr<Entity> ent;
                if (head.type == kArc) {
                    auto e = std::make_unique<Arc>();
                    e->radius = radius;
                    e->startAngle = c.f64();
                    e->endAngle = c.f64();
                    ent = std::move(e);
                } else {
                    auto e = std::make_unique<Circle>();
                    e->radius = radius;
                    ent = std::move(e);
                }
                if (head.opt(1)) ent->extrusion = c.point3();
                // Option 2 replaces the centre's z taken from the elevation; the centre is stored
                // on the entity only after that.
                if (head.opt(2)) center.z = c.f64();
                if (auto* a = ent->as<Arc>()) a->center = center;
                if (auto* ci = ent->as<Circle>()) ci->center = center;
                add(std::move(ent), head);
                break;
            }
            case kTrace:
            case kSolid: {
                auto e = std::make_unique<Solid>(head.type == kTrace ? EntityType::Trace : EntityType::Solid);
                for (Vec3& p : e->corners) p = c.point2(z);
                if (head.opt(1)) e->extrusion = c.point3();
                if (head.opt(2)) {
                    const double elevation = c.f64();
                    // An explicit elevation overrides z on all four corners at once.
                    for (Vec3& p : e->corners) p.z = elevation;
                }
                add(std::move(e), head);
                break;
            }
            case kText: {
                auto e = std::make_unique<Text>();
                readText(*e, head, c, 0);
                add(std::move(e), head);
                break;
            }
            case kAttDef:
            case kAttrib: {
                std::unique_ptr<Attrib> e;
                if (head.type == kAttDef) {
                    auto def = std::make_unique<AttDef>();
                    AttDef* raw = def.get();
                    // The AttDef is passed as itself so that readText sees that type and reads the
                    // prompt.
                    readText(*raw, head, c, 1);
                    e = std::move(def);
                } else {
                    e = std::make_unique<Attrib>();
                    readText(*e, head, c, 1);
                }
                // An ATTRIB inside an open INSERT is copied into that insert's attribute list,
                // bypassing add. That is why common is applied here, and why the sequence stays
                // open for further attributes.
                if (head.type == kAttrib && insert_) {
                    if (insert_->attributes.size() < limits::kMaxAttributes) {
                        common(*e, head);
                        insert_->attributes.push_back(std::move(*e));
                    } else {
                        diag_.warn(WarningCode::LimitHit, "属性过多，其余未读取");
                    }
                    break;
                }
                // An ATTDEF, or an ATTRIB with no open insert, becomes a standalone entity.
                add(std::move(e), head);
                break;
            }
            case kShape: readShape(head, c); break;
            case kRepeat:
            case kEndRepeat:
            case kViewport:
                // Arrays of 1.x and paper space viewports are not drawn; the
                // entities of an array are, once.
                if (head.type == kEndRepeat && h_.release < Release::R2_0) c.skip(4 + 16);
                // Erased records are not reported.
                if (discard_) break;
                diag_.notDrawn(typeName(head.type));
                if (head.type == kEndRepeat)
                    diag_.warn(WarningCode::SkippedObject, "旧版阵列（REPEAT）未展开，只显示第一份");
                break;
            case kLoad: readLoad(c); break;
            case kBlock: beginBlock(head, c, at); break;
            // A discarded ENDBLK is ignored, so a discarded block never closes a real one.
            case kEndBlock:
                if (discard_) break;
                closeOpenSequence();
                if (!block_) {
                    diag_.damagedObject("ENDBLK", 0, "no block open");
                    break;
                }
                finishBlock();
                break;
            case kInsert: readInsert(head, c); break;
            case kSeqEnd: closeOpenSequence(); break;
            case kPolyline: readPolyline(head, c); break;
            case kVertex: readVertex(head, c); break;
            case kFace3d: {
                auto e = std::make_unique<Face3D>();
                if (!r10()) {
                    // Before R10, corner i is 3D when option bit 1 << i is set. For example,
                    // options 0b0101 make corners 0 and 2 full points.
                    for (int i = 0; i < 4; ++i) e->corners[i] = pointOrFlat(c, head.opt(1u << i), z);
                } else {
                    const bool flat = head.flags & kHasElevation;
                    for (Vec3& p : e->corners) p = pointOrFlat(c, !flat, 0);
                    // From R10, option 1 on a 3DFACE holds the invisible-edge bits instead.
                    if (head.opt(1)) e->invisibleEdges = c.u16();
                }
                add(std::move(e), head);
                break;
            }
            case kDimension: readDimension(head, c); break;
            default: diag_.skippedObject("", head.handle, "unknown entity type"); break;
        }
    }

    // TEXT, and the text part of ATTDEF (kind 1, with default, prompt and tag)
    // and ATTRIB (kind 1, with tag). Their option bits differ by one place.
    void readText(Text& e, const Head& head, ByteCursor& c, int kind) {
        // The insertion point takes z from the head's elevation, which a later option can override
        // only through the extrusion.
        e.insertion = c.point2(head.elevation);
        e.height = c.f64();
        // In 1.x the rotation sits at a fixed place before the string; later it is optional.
        if (h_.release < Release::R2_0) e.rotation = c.f64();
        e.text = text_.decode(c.text());
        unsigned shift = 0;
        if (kind == 1) {
            auto& a = static_cast<Attrib&>(e);
            // Only an ATTDEF stores a prompt, and it comes before the tag.
            if (auto* def = e.as<AttDef>()) def->prompt = text_.decode(c.text());
            a.tag = text_.decode(c.text());
            a.attFlags = c.u8();
            // Attributes use option bit 1 for their own purpose, so every text option moves up one
            // place. For example, rotation is bit 2 on an ATTRIB and bit 1 on a TEXT.
            shift = 1;
        }
        auto has = [&](unsigned bit) { return head.opt(bit << shift); };
        if (has(1)) e.rotation = c.f64();
        if (has(2)) e.widthFactor = c.f64();
        if (has(4)) e.oblique = c.f64();
        if (has(8)) e.style = styleName(c.u8());
        if (has(16)) e.generation = c.u8();
        if (has(32)) e.hAlign = c.u8();
        if (has(64)) {
            e.alignPoint = c.point2(head.elevation);
            e.hasAlignPoint = true;
        }
        if (has(128)) e.extrusion = c.point3();
        if (has(256)) e.vAlign = c.u8();
    }

    void readShape(const Head& head, ByteCursor& c) {
        auto e = std::make_unique<Shape>();
        e->insertion = c.point2(head.elevation);
        e->size = c.f64();
        if (h_.release < Release::R2_0) {
            e->rotation = c.f64();
            e->number = c.u16();
            // A 1.x SHAPE has no style index; it uses the file named by the most recent LOAD.
            e->style = loadedShapeFile_;
        } else {
            e->number = c.u8();
            if (head.opt(1)) e->rotation = c.f64();
            // Without an index the shape comes from any loaded shape file.
            if (head.opt(2)) e->style = styleName(c.u8());
            if (head.opt(4)) e->widthFactor = c.f64();
            if (head.opt(8)) e->oblique = c.f64();
        }
        add(std::move(e), head);
    }

    // 1.x loads a shape file by name instead of a text style flagged as one:
    // the name becomes such a style, so SHAPE entities find their file.
    void readLoad(ByteCursor& c) {
        // The name is read even for discarded records, so the 1.x cursor stays aligned.
        const std::string file = text_.decode(c.text());
        if (discard_ || file.empty()) return;
        loadedShapeFile_ = file;
        // A style already using that name is reused, so repeated LOADs add only one style.
        if (d_.findTextStyle(file)) return;
        TextStyle st;
        st.name = file;
        st.fontFile = file;
        st.flags = 1;
        d_.textStyles.push_back(std::move(st));
    }

    void readInsert(const Head& head, ByteCursor& c) {
        auto e = std::make_unique<Insert>();
        // The 1.x layout has the block name inline, a flat insertion at z 0, and the x and y scale
        // and rotation always present.
        if (h_.release < Release::R2_0) {
            e->blockName = text_.decode(c.text());
            e->insertion = c.point2(0);
            e->scale.x = c.f64();
            e->scale.y = c.f64();
            e->rotation = c.f64();
        } else {
            e->blockName = blockName(c.i16());
            e->insertion = c.point2(head.elevation);
            if (head.opt(1)) e->scale.x = c.f64();
            if (head.opt(2)) e->scale.y = c.f64();
            if (head.opt(4)) e->rotation = c.f64();
            if (head.opt(8)) e->scale.z = c.f64();
            if (head.opt(16)) e->columnCount = c.u16();
            if (head.opt(32)) e->rowCount = c.u16();
            if (head.opt(64)) e->columnSpacing = c.f64();
            if (head.opt(128)) e->rowSpacing = c.f64();
            if (head.opt(256)) e->extrusion = c.point3();
        }
        // The raw pointer stays valid after the move, because the Insert itself stays where it is
        // inside its unique_ptr.
        Insert* raw = e.get();
        add(std::move(e), head);
        // Its attributes follow, up to a SEQEND.
        if (!discard_ && (head.flags & kFollows)) insert_ = raw;
    }

    void readPolyline(const Head& head, ByteCursor& c) {
        // A new POLYLINE ends any open polyline or insert before its vertices start.
        closeOpenSequence();
        auto e = std::make_unique<Polyline>();
        if (head.opt(1)) e->flags = c.u8();
        if (head.opt(2)) e->defaultStartWidth = c.f64();
        if (head.opt(4)) e->defaultEndWidth = c.f64();
        if (head.opt(8)) e->extrusion = c.point3();
        if (head.opt(16)) e->mCount = c.u16();
        if (head.opt(32)) e->nCount = c.u16();
        if (head.opt(64)) c.skip(2);  // smooth surface densities
        if (head.opt(128)) c.skip(2);
        if (head.opt(256)) e->curveType = c.u16();
        e->elevation = head.elevation;
        // Bits 1, 32 and 128 set closed, N-closed and linetype generation. The kind is tested as
        // 64, then 16, then 8, so 64 wins; for example, flags 0x51 give a closed polyface mesh.
        e->closed = e->flags & 1;
        e->nClosed = e->flags & 32;
        e->plinegen = e->flags & 128;
        if (e->flags & 64)
            e->kind = Polyline::Kind::PolyfaceMesh;
        else if (e->flags & 16)
            e->kind = Polyline::Kind::PolygonMesh;
        else if (e->flags & 8)
            e->kind = Polyline::Kind::Polyline3D;
        Polyline* raw = e.get();
        add(std::move(e), head);
        if (!discard_ && (head.flags & kFollows)) polyline_ = raw;
    }

    void readVertex(const Head& head, ByteCursor& c) {
        // A VERTEX with no open polyline is reported and dropped, its fields unread.
        if (!polyline_) {
            diag_.damagedObject("VERTEX", head.handle, "vertex outside a polyline");
            return;
        }
        PolyVertex v;
        // Widths start from the polyline's defaults and are replaced only by the vertex's own
        // options.
        v.startWidth = polyline_->defaultStartWidth;
        v.endWidth = polyline_->defaultEndWidth;
        // Option 0x4000 means no point is stored, and the vertex keeps the PolyVertex default.
        if (!head.opt(0x4000)) v.pt = c.point2(head.elevation);
        if (head.opt(1)) v.startWidth = c.f64();
        if (head.opt(2)) v.endWidth = c.f64();
        if (head.opt(4)) v.bulge = c.f64();
        if (head.opt(8)) v.flags = c.u8();
        if (head.opt(16)) c.skip(8);  // curve-fit tangent
        for (int i = 0; i < 4; ++i)
            if (head.opt(0x20u << i)) v.face[i] = c.i16();
        // Past the limit, the vertex is still read, so the cursor advances, but it is not stored.
        if (polyline_->vertices.size() >= limits::kMaxVertices) {
            diag_.warn(WarningCode::LimitHit, "多段线顶点过多，其余未读取");
            return;
        }
        polyline_->vertices.push_back(v);
    }

    void readDimension(const Head& head, ByteCursor& c) {
        auto e = std::make_unique<Dimension>();
        // From R10 the definition points carry z; earlier ones are flat at 0.
        auto point = [&](bool full) { return full ? c.point3() : c.point2(0); };
        e->blockName = blockName(c.i16());
        e->defPoint = point(r10());
        e->textMid = c.point2(0);
        if (head.opt(1)) e->insertion = c.point2(0);
        if (head.opt(2)) e->dimType = c.u8();
        if (head.opt(4)) e->text = text_.decode(c.text());
        // The low three bits of dimType choose the layout of the remaining fields; higher bits do
        // not affect parsing.
        switch (e->dimType & 7) {
            case 0:  // linear
            case 1:  // aligned
            case 6:  // ordinate
                if (head.opt(8)) e->defPoint2 = point(r10());
                if (head.opt(16)) e->defPoint3 = point(r10());
                // Ordinate dimensions have no angle field, and only linear ones have the
                // extension-line angle and extrusion.
                if ((e->dimType & 7) != 6 && head.opt(0x100)) e->angle = c.f64();
                if ((e->dimType & 7) == 0 && head.opt(0x200)) c.skip(8);  // extension line angle
                if (head.opt(0x400)) e->textRotation = c.f64();
                if ((e->dimType & 7) == 0 && head.opt(0x4000)) e->extrusion = c.point3();
                break;
            case 2:  // angular, two lines
            case 5:  // angular, three points
                if (head.opt(8)) e->defPoint2 = point(r10());
                if (head.opt(16)) e->defPoint3 = point(r10());
                if (head.opt(32)) e->defPoint4 = point(r10());
                if (head.opt(64)) e->defPoint5 = c.point2(0);
                if (head.opt(0x400)) e->textRotation = c.f64();
                break;
            default:  // 3 diameter, 4 radius
                if (head.opt(32))
                    e->defPoint4 = point(r10() && ((e->dimType & 7) == 4 || !(head.flags & kHasElevation)));
                if (head.opt(128)) c.skip(8);  // leader length
                if (head.opt(0x400)) e->textRotation = c.f64();
                if (head.opt(0x4000)) e->extrusion = c.point3();
                break;
        }
        // Option 0x8000 adds a dimension style index; unknown indices resolve to STANDARD.
        if (head.opt(0x8000)) e->style = dimStyleName(c.i16());
        add(std::move(e), head);
    }

    // ---- blocks and sequences ---------------------------------------------------

    void beginBlock(const Head& head, ByteCursor& c, std::size_t at) {
        // A discarded BLOCK is not opened. In 1.x its name is still read so the cursor stays
        // aligned; framed records are skipped by size.
        if (discard_) {
            if (h_.release < Release::R2_0) (void)c.text();
            return;
        }
        closeOpenSequence();
        // A block found inside another is reported, and the outer one is closed and kept before
        // the new one opens.
        if (block_) {
            diag_.damagedObject("BLOCK", head.handle, "block inside a block");
            finishBlock();
        }
        block_ = std::make_unique<Block>();
        std::string ownName;
        if (h_.release < Release::R2_0) {
            ownName = text_.decode(c.text());
            block_->basePoint = c.point2(0);
        } else {
            block_->basePoint = c.point2(head.elevation);
            if (head.opt(2)) block_->xrefPath = text_.decode(c.text());
            if (head.opt(4)) ownName = text_.decode(c.text());
        }
        // The block table knows each definition by where it starts.
        const BlockEntry* entry = nullptr;
        // Matching by offset works only while walking the block section, because the table stores
        // offsets relative to its start.
        if (inBlockSection_ && at >= h_.blocks.start) {
            const auto it = blockByOffset_.find(at - h_.blocks.start);
            if (it != blockByOffset_.end()) entry = &t_.blocks[it->second];
        }
        // Otherwise the block is matched on its upper-cased name.
        if (!entry && !ownName.empty()) {
            const auto it = blockByName_.find(upperAscii(ownName));
            if (it != blockByName_.end()) entry = &t_.blocks[it->second];
        }
        if (entry) {
            block_->name = entry->name;
            block_->flags = entry->flags;
        } else {
            // An unmatched block without a name gets "*U" plus the number of blocks kept so far.
            // For example, three kept blocks give "*U3".
            block_->name = ownName.empty() ? "*U" + std::to_string(d_.blocks.size()) : ownName;
        }
    }

    void finishBlock() {
        // The first definition of a name counts, as with a DXF file.
        if (definedBlocks_.insert(upperAscii(block_->name)).second) d_.blocks.push_back(std::move(*block_));
        block_.reset();
    }

    void closeOpenSequence() {
        // Both pointers are non-owning, so clearing them only ends the sequence; the entities stay
        // in the drawing.
        polyline_ = nullptr;
        insert_ = nullptr;
    }

    void add(std::unique_ptr<Entity> e, const Head& head) {
        // Discarded records have been fully read by now, so dropping the entity here keeps the
        // cursor correct.
        if (discard_) return;
        // An entity other than a vertex or attribute ends an open sequence.
        if (head.type != kVertex && head.type != kAttrib) closeOpenSequence();
        common(*e, head);
        // Inside an open block the entity goes to the block, whatever its paper flag says.
        if (block_)
            block_->entities.push_back(std::move(e));
        else if (e->paperSpace)
            d_.paperSpaceEntities.push_back(std::move(e));
        else
            d_.entities.push_back(std::move(e));
    }

    const std::uint8_t* data_;
    const PreR13Header& h_;
    const PreR13Tables& t_;
    cad::dxf::TextDecoder& text_;
    Drawing& d_;
    Diagnostics& diag_;
    const ReadContext* context_;

    // The block being defined, owned here until finishBlock moves it into the drawing.
    std::unique_ptr<Block> block_;
    // Both point at entities already owned by the drawing or a block; they are non-null only while
    // a sequence is open.
    Polyline* polyline_ = nullptr;
    Insert* insert_ = nullptr;
    bool inBlockSection_ = false;
    // True while a record marked erased or moved is being read, so that it is read past but
    // nothing is added.
    bool discard_ = false;
    // Set once any JUMP lands in the extras section, so run does not walk the extras a second
    // time.
    bool extrasVisited_ = false;
    std::size_t records_ = 0;
    std::size_t recordBudget_ = 0;
    // Keyed by a block's offset from the start of the block section, with the block table index as
    // the value.
    std::map<std::size_t, std::size_t> blockByOffset_;
    std::map<std::string, std::size_t> blockByName_;
    // Upper-cased names of blocks already kept, used by finishBlock to keep only the first
    // definition.
    std::set<std::string> definedBlocks_;
    // Layer numbers already added as layers, so each 1.x layer is created once.
    std::set<int> numberedLayers_;
    std::string loadedShapeFile_;
};

}  // namespace

void readPreR13Entities(const std::uint8_t* data, const PreR13Header& h, const PreR13Tables& t,
                        cad::dxf::TextDecoder& text, Drawing& d, Diagnostics& diag,
                        const ReadContext* context) {
    // One Reader is used per call; all entities and blocks go into d, and problems go to diag.
    Reader(data, h, t, text, d, diag, context).run();
}

}  // namespace cad::dwg::r12
