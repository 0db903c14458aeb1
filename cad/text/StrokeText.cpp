/*
 * Sets one line of text as strokes in drawing units, by walking the code points once with a Setter
 * that keeps the pen position as its only moving state. For each character it tries the big font
 * (through the codepage encoder), then the main font, and otherwise leaves the character for the
 * system family. Neighbouring horizontal fallback characters are merged into one pending run,
 * which is flushed when a stroke glyph or a space arrives and again at the end. Decorations are
 * drawn last, from the pen x recorded before each character. setText and measureText drive the
 * same Setter; with emit off, only the advances and the width are worked out, so a measured width
 * matches the width of the set line.
 */
#include "cad/text/StrokeText.h"

#include <algorithm>
#include <cmath>

#include "cad/Limits.h"
#include "cad/dxf/TextDecoder.h"

namespace cad::text {

std::u32string utf8ToCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: for example 0xE4 has (c >> 4) == 14, so it
        // starts 3 bytes. A stray continuation byte, or a lead byte for 5 or more bytes, gets 0,
        // and the sequence is replaced by U+FFFD.
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + std::size_t(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The low bits of the lead byte are shifted in six at a time. E4 B8 AD gives 0x4, then
        // 0x138, then 0x4E2D.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad continuation byte only one byte is skipped, so the byte that broke the
        // sequence is read again as a possible lead byte.
        i += ok ? std::size_t(len) : 1;
    }
    return out;
}

bool isWideChar(char32_t c) {
    // The ranges are inclusive. Characters inside them are given one text height of fallback
    // width.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {

// Width of a character the system font draws, in text heights: a Song face
// fills about the height; Latin letters average about 0.65.
double fallbackAdvance(char32_t c) {
    if (isWideChar(c)) return 1.0;
    if (c == ' ' || c == 0xA0) return 0.5;
    return 0.65;
}

class Setter {
public:
    // Bad options are replaced rather than rejected: a height, width factor or tracking that is
    // non-finite or not positive becomes 1. An oblique of 1.4 rad or more gives no slant at all. A
    // scale is text height / above(), for example 2.5 / 10 = 0.25. It is 0 when the font is
    // missing or its above() is not positive, and place() then treats that font's glyphs as
    // absent.
    Setter(const FontChoice& f, CodepageEncoder& enc, const SetOptions& o, bool emit)
        : f_(f), enc_(enc), emit_(emit) {
        const double h = std::isfinite(o.height) && o.height > 0 ? o.height : 1;
        wf_ = std::isfinite(o.widthFactor) && o.widthFactor > 0 ? o.widthFactor : 1;
        shear_ =
            o.oblique != 0 && std::isfinite(o.oblique) && std::abs(o.oblique) < 1.4 ? std::tan(o.oblique) : 0;
        track_ = std::isfinite(o.tracking) && o.tracking > 0 ? o.tracking : 1;
        h_ = h;
        mainScale_ = f.main && f.main->above() > 0 ? h / f.main->above() : 0;
        bigScale_ = f.big && f.big->above() > 0 ? h / f.big->above() : 0;
        vertical_ = o.vertical;
    }

    // `starts` gets one more entry than there are characters: the pen x after the last one closes
    // the last decoration segment. The result is moved out, so each Setter runs only once.
    SetText run(std::u32string_view text, std::span<const std::uint8_t> deco) {
        if (text.size() > limits::kMaxStrokeTextChars) text = text.substr(0, limits::kMaxStrokeTextChars);
        std::vector<double> starts;  // x of each character, for decorations
        if (!deco.empty()) starts.reserve(text.size() + 1);
        for (char32_t ch : text) {
            if (!deco.empty()) starts.push_back(penX_);
            place(ch);
        }
        // Without this final flush, a trailing run of fallback characters would be lost.
        flushFallback();
        if (!deco.empty()) {
            starts.push_back(penX_);
            decorate(deco, starts);
        }
        out_.width = vertical_ ? maxWidth_ : penX_;
        // penY_ only goes down, so depth comes out as a positive distance.
        out_.depth = -penY_;
        return std::move(out_);
    }

private:
    const FontChoice& f_;
    CodepageEncoder& enc_;
    const bool emit_;
    double h_ = 1, wf_ = 1, shear_ = 0, track_ = 1, mainScale_ = 0, bigScale_ = 0;
    bool vertical_ = false;
    double penX_ = 0, penY_ = 0, maxWidth_ = 0;
    SetText out_;
    SetText::Fallback pending_;
    bool havePending_ = false;

    // Only non-ASCII characters reach the big font. The character must encode to exactly two bytes
    // with a valid lead byte, and the shape number is lead << 8 | trail. For example, bytes 0xD6
    // 0xD0 ask for shape 0xD6D0.
    const Glyph* bigGlyph(char32_t ch) {
        if (!f_.big || ch < 0x80) return nullptr;
        const std::string& b = enc_.encode(ch);
        if (b.size() != 2 || !f_.big->isLeadByte(std::uint8_t(b[0]))) return nullptr;
        return f_.big->glyph((std::uint32_t(std::uint8_t(b[0])) << 8) | std::uint8_t(b[1]), vertical_);
    }

    // A run with no character other than a space is dropped. This includes the empty runs that
    // measuring leaves, since it never appends text. The pending state is reset either way.
    void flushFallback() {
        if (!havePending_) return;
        if (emit_ && pending_.text.find_first_not_of(' ') != std::string::npos)
            out_.fallbacks.push_back(std::move(pending_));
        pending_ = {};
        havePending_ = false;
    }

    // The damaged flag is set before the emit check, so measuring also records it. Each point is
    // scaled (x by s × width factor, y by s) and sheared by y × tan(oblique). Example: point (1,
    // 2) with s 0.25, width factor 0.8 and shear 0.5 gives y 0.5 and x ox + 0.2 + 0.25.
    void addGlyph(const Glyph& g, double s, double ox, double oy) {
        if (g.damaged) out_.damaged = true;
        if (!emit_) return;
        const double sx = s * wf_;
        for (const auto& st : g.strokes) {
            std::vector<GlyphPoint> pts;
            pts.reserve(st.size());
            for (const GlyphPoint& p : st) {
                const double y = p.y * s;
                pts.push_back({ox + p.x * sx + y * shear_, oy + y});
            }
            out_.strokes.push_back(std::move(pts));
        }
    }

    void place(char32_t ch) {
        if (ch == '\t') ch = ' ';
        double s = 0;
        // The big font is tried first, so a two-byte code that it has wins over the main font's
        // glyph.
        const Glyph* g = bigGlyph(ch);
        const StrokeFont* from = g ? f_.big.get() : nullptr;
        if (g) {
            s = bigScale_;
        } else if (f_.main) {
            from = f_.main.get();
            g = f_.main->glyphFor(ch, vertical_);
            s = mainScale_;
        }
        // A glyph from a font whose scale is 0 falls through to the fallback path, just as a
        // missing glyph does.
        if (g && s > 0) {
            flushFallback();
            if (vertical_) {
                if (from->dualOrientation()) {
                    // The font's vertical commands place the glyph and move on.
                    addGlyph(*g, s, penX_, penY_);
                    penX_ += g->advance.x * s * wf_;
                    penY_ += g->advance.y * s;
                } else {
                    // Fonts without their own vertical layout are centred on the pen x, one text
                    // height below the pen. They then step 4/3 of a height down; with height 3,
                    // each character is 4 units lower. Tracking is not applied to vertical text.
                    const double w = g->advance.x * s * wf_;
                    addGlyph(*g, s, penX_ - w / 2, penY_ - h_);
                    penY_ -= h_ * 4 / 3;
                    maxWidth_ = std::max(maxWidth_, w);
                }
                return;
            }
            addGlyph(*g, s, penX_, 0);
            // Only the horizontal advance is multiplied by tracking.
            penX_ += g->advance.x * s * wf_ * track_;
            return;
        }
        const double w = fallbackAdvance(ch) * h_ * wf_;
        // Spaces never join a fallback run: they end it and only move the pen, so the words on
        // either side become separate runs.
        if (ch == ' ' || ch == 0xA0) {
            flushFallback();
            if (vertical_)
                penY_ -= h_ * 4 / 3;
            else
                penX_ += w * track_;
            return;
        }
        // In vertical text each fallback character is a separate entry, placed like a non-dual
        // glyph.
        if (vertical_) {
            flushFallback();
            if (emit_) {
                SetText::Fallback one;
                dxf::appendUtf8(one.text, ch);
                one.x = penX_ - w / 2;
                one.y = penY_ - h_;
                one.width = w;
                out_.fallbacks.push_back(std::move(one));
            }
            penY_ -= h_ * 4 / 3;
            maxWidth_ = std::max(maxWidth_, w);
            return;
        }
        // A run starts at the pen x of its first character, on the baseline.
        if (!havePending_) {
            pending_.x = penX_;
            pending_.y = 0;
            havePending_ = true;
        }
        if (emit_) dxf::appendUtf8(pending_.text, ch);
        pending_.width += w * track_;
        penX_ += w * track_;
    }

    void decorate(std::span<const std::uint8_t> deco, const std::vector<double>& starts) {
        if (!emit_ || vertical_) return;
        // These are the y offsets for bit 0 (underline, 0.2 height below the baseline), bit 1
        // (overline, 1.2 heights up) and bit 2 (strike, at mid height).
        const double ys[3] = {-0.2 * h_, 1.2 * h_, 0.5 * h_};
        for (int bit = 0; bit < 3; ++bit) {
            const std::uint8_t mask = std::uint8_t(1 << bit);
            std::size_t i = 0;
            // Decoration bytes beyond the characters that were set are ignored, including
            // characters cut off by the length limit.
            const std::size_t n = std::min(deco.size(), starts.size() - 1);
            while (i < n) {
                if (!(deco[i] & mask)) {
                    ++i;
                    continue;
                }
                // Each stretch of consecutive characters carrying the bit becomes one segment.
                // Decorations {1,1,0,1} give two underlines: from starts[0] to starts[2], and from
                // starts[3] to starts[4]. Zero-length stretches are skipped.
                std::size_t j = i;
                while (j < n && (deco[j] & mask)) ++j;
                const double x0 = starts[i], x1 = starts[j], y = ys[bit];
                // Segment ends are sheared with the same y × tan(oblique) as the glyphs, so the
                // lines follow slanted text.
                if (x1 > x0) out_.strokes.push_back({{x0 + y * shear_, y}, {x1 + y * shear_, y}});
                i = j;
            }
        }
    }
};

}  // namespace

SetText setText(std::u32string_view text, const FontChoice& fonts, CodepageEncoder& bigEncoder,
                const SetOptions& options, std::span<const std::uint8_t> decorations) {
    return Setter(fonts, bigEncoder, options, true).run(text, decorations);
}

double measureText(std::u32string_view text, const FontChoice& fonts, CodepageEncoder& bigEncoder,
                   const SetOptions& options) {
    // Measuring runs the same placement with emit off, so no strokes or fallback text are built.
    return Setter(fonts, bigEncoder, options, false).run(text, {}).width;
}

}  // namespace cad::text
