/*
 * Compiles shape descriptions in their .shp text form into the bytes of a compiled shape file.
 * compileShp reads the source line by line into Records, one per '*' header, each holding the
 * numbers of the lines after it, and learns from the headers whether the file is a plain shape
 * file, a unifont or a big font. Program then turns each record's values into program bytes, and
 * the result is checked against defbytes. The font's own record is copied byte for byte instead.
 * Last, the signature, header, index and records are laid out for the chosen kind, and any mistake
 * throws std::runtime_error naming the header.
 */
#include "tests/text/ShapeCompiler.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace shxtest {

namespace {

// Stays Shapes unless a *BIGFONT line or a *UNIFONT header is seen; it decides how wide subshape
// numbers are and which file layout is written.
enum class Kind { Shapes, Unifont, BigFont };

// One '*' header together with the values of the lines after it, up to the next header.
struct Record {
    // -1 marks the *UNIFONT header, so it sorts before every shape in the body map and is found
    // there by body.at(-1).
    long number = 0;
    // The byte count the header promises; compileShp compares it with the length of the compiled
    // program.
    long defbytes = 0;
    std::string name;
    std::vector<long> values;
    std::string header;  // for messages
};

// Strips spaces, tabs and carriage returns at both ends, so CRLF sources parse like LF ones.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// Parentheses and spaces are removed first, so "(1" and "4)" from splitting "(1,4)" read as 1 and
// 4. The sign comes off before the base is chosen: "-043" has a leading 0, reads as hex 0x43 and
// returns -67, while a lone "0" stays decimal. std::stol throws std::invalid_argument on a token
// with no digits; trailing junk throws runtime_error.
long parseNumber(std::string tok, const std::string& where) {
    tok.erase(std::remove_if(tok.begin(), tok.end(), [](char c) { return c == '(' || c == ')' || c == ' '; }),
              tok.end());
    if (tok.empty()) throw std::runtime_error("empty value in " + where);
    bool negative = false;
    if (tok.front() == '-' || tok.front() == '+') {
        negative = tok.front() == '-';
        tok.erase(0, 1);
    }
    std::size_t used = 0;
    const long v = std::stol(tok, &used, tok.size() > 1 && tok.front() == '0' ? 16 : 10);
    if (used != tok.size()) throw std::runtime_error("bad number '" + tok + "' in " + where);
    return negative ? -v : v;
}

// Scans one past the end so the last field is emitted too: "a,,b" gives three items with an empty
// middle one, and an empty string gives one empty item.
std::vector<std::string> splitCommas(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',') {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

// Accepts -128..255 so that a negative byte is stored as two's complement: -3 becomes 0xFD.
std::uint8_t byteOf(long v, const Record& r) {
    if (v < -128 || v > 255) throw std::runtime_error("byte out of range in " + r.header);
    return std::uint8_t(v & 0xFF);
}

// The magnitude goes in the low seven bits and a negative value sets the top bit: -0x43 becomes
// 0xC3.
std::uint8_t octantSpec(long v, const Record& r) {
    if (v < -0x7F || v > 0x7F) throw std::runtime_error("octant specification out of range in " + r.header);
    return v < 0 ? std::uint8_t(0x80 | -v) : std::uint8_t(v);
}

// Walks one record's values with a cursor; each special code pulls exactly as many following
// values as it takes, so an argument is never read as a code.
class Program {
public:
    Program(const Record& r, Kind kind, bool extended) : r_(r), kind_(kind), extended_(extended) {}

    std::vector<std::uint8_t> compile() {
        // Stops at the first 0 code even if values remain; the dropped values then show up as a
        // defbytes mismatch.
        while (i_ < r_.values.size()) {
            const long code = next();
            if (code == 0) {
                out_.push_back(0);
                break;
            }
            // Codes of 0x10 and above are vector bytes (length and direction) and take no
            // arguments.
            if (code >= 0x10) {
                out_.push_back(byteOf(code, r_));
                continue;
            }
            // Special codes 1 to 15 are written as themselves, and their arguments follow.
            out_.push_back(std::uint8_t(code));
            switch (code) {
                case 3:
                // 3 and 4 take a single scale byte.
                case 4: out_.push_back(byteOf(next(), r_)); break;
                case 7: subshape(); break;
                case 8: bytes(2); break;
                // 9 takes x,y pairs up to and including the closing (0,0).
                case 9:
                    for (;;) {
                        const long x = next(), y = next();
                        out_.push_back(byteOf(x, r_));
                        out_.push_back(byteOf(y, r_));
                        if (x == 0 && y == 0) break;
                    }
                    break;
                // 10 takes a radius byte and an octant specification.
                case 10:
                    out_.push_back(byteOf(next(), r_));
                    out_.push_back(octantSpec(next(), r_));
                    break;
                // 11 takes four bytes, then an octant specification.
                case 11:
                    bytes(4);
                    out_.push_back(octantSpec(next(), r_));
                    break;
                case 12: bytes(3); break;
                // Like 9, but every pair except the closing (0,0) is followed by a bulge byte.
                case 13:
                    for (;;) {
                        const long x = next(), y = next();
                        out_.push_back(byteOf(x, r_));
                        out_.push_back(byteOf(y, r_));
                        if (x == 0 && y == 0) break;
                        out_.push_back(byteOf(next(), r_));
                    }
                    break;
                default: break;  // 1, 2, 5, 6, 14, 15 stand alone
            }
        }
        // Reached when the values ran out before any 0 code.
        if (out_.empty() || out_.back() != 0)
            throw std::runtime_error("shape does not end in 0: " + r_.header);
        return out_;
    }

private:
    const Record& r_;
    Kind kind_;
    bool extended_;
    std::size_t i_ = 0;
    std::vector<std::uint8_t> out_;

    // Throws instead of reading past the values when a code's arguments are missing.
    long next() {
        if (i_ >= r_.values.size()) throw std::runtime_error("specification ends early in " + r_.header);
        return r_.values[i_++];
    }
    void bytes(int n) {
        for (int k = 0; k < n; ++k) out_.push_back(byteOf(next(), r_));
    }
    // Two-byte subshape numbers go out high byte first, unlike the little-endian put16 used for
    // the file header.
    void twoBytes(long v) {
        if (v < 0 || v > 0xFFFF) throw std::runtime_error("shape number out of range in " + r_.header);
        out_.push_back(std::uint8_t(v >> 8));
        out_.push_back(std::uint8_t(v & 0xFF));
    }
    // A plain shape file takes a one-byte subshape number, while unifonts and big fonts take two
    // bytes. In a big font whose header record has five values, a leading 0 selects the extended
    // form: 0, a two-byte number, then four bytes.
    void subshape() {
        const long n = next();
        if (kind_ == Kind::Shapes) {
            out_.push_back(byteOf(n, r_));
        } else if (kind_ == Kind::BigFont && extended_ && n == 0) {
            out_.push_back(0);
            twoBytes(next());
            bytes(4);
        } else {
            twoBytes(n);
        }
    }
};

// Little-endian: 0x1234 goes out as 0x34, 0x12.
void put16(std::vector<std::uint8_t>& b, long v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

// Low 16 bits first, so the whole value ends up little-endian.
void put32(std::vector<std::uint8_t>& b, long v) {
    put16(b, v & 0xFFFF);
    put16(b, (v >> 16) & 0xFFFF);
}

void putText(std::vector<std::uint8_t>& b, std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
}

}  // namespace

std::vector<std::uint8_t> compileShp(std::string_view source) {
    Kind kind = Kind::Shapes;
    std::vector<long> ranges;
    std::vector<Record> records;
    Record* cur = nullptr;
    std::size_t pos = 0;
    // The <= lets a last line with no newline be read; the breaks when end reaches the size stop
    // the loop there.
    while (pos <= source.size()) {
        std::size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string line(source.substr(pos, end - pos));
        pos = end + 1;
        // A semicolon starts a comment running to the end of the line.
        if (const auto semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        line = trim(line);
        if (line.empty()) {
            if (end == source.size()) break;
            continue;
        }
        // After the keyword come the character count, the range count and then the begin and end
        // of each range; items.at throws std::out_of_range if the line lists fewer.
        if (line.starts_with("*BIGFONT")) {
            kind = Kind::BigFont;
            const auto items = splitCommas(trim(std::string_view(line).substr(8)));
            if (items.size() < 2) throw std::runtime_error("bad *BIGFONT line");
            const long n = parseNumber(items[1], line);
            for (long k = 0; k < 2 * n; ++k)
                ranges.push_back(parseNumber(items.at(std::size_t(2 + k)), line));
        } else if (line.front() == '*') {
            const auto items = splitCommas(std::string_view(line).substr(1));
            if (items.size() < 2) throw std::runtime_error("bad shape header: " + line);
            Record r;
            r.header = line;
            if (items[0] == "UNIFONT") {
                kind = Kind::Unifont;
                r.number = -1;
            } else {
                r.number = parseNumber(items[0], line);
            }
            r.defbytes = parseNumber(items[1], line);
            r.name = items.size() > 2 ? items[2] : std::string();
            records.push_back(std::move(r));
            cur = &records.back();
        } else {
            // Value lines belong to the latest header; empty fields, as from a trailing comma, are
            // skipped.
            if (!cur) throw std::runtime_error("specification bytes before a header: " + line);
            for (const std::string& tok : splitCommas(line))
                if (!tok.empty()) cur->values.push_back(parseNumber(tok, cur->header));
        }
        if (end == source.size()) break;
    }

    // The font's own record: the unifont header, or shape 0.
    const Record* info = nullptr;
    // If several records qualify, the last one numbered -1 or 0 wins.
    for (const Record& r : records)
        if (r.number == -1 || r.number == 0) info = &r;
    // Only a big font header record of exactly five values turns on the extended subshape form.
    const bool extended = kind == Kind::BigFont && info && info->values.size() == 5;

    // Ordered by shape number, so every layout lists shapes ascending; a repeated number
    // overwrites the earlier record.
    std::map<long, std::vector<std::uint8_t>> body;  // number -> name, 0, program
    for (const Record& r : records) {
        std::vector<std::uint8_t> program;
        if (&r == info) {
            // The font's own record is copied as raw bytes and skips the program checks, including
            // the closing 0.
            for (long v : r.values) program.push_back(byteOf(v, r));
        } else {
            program = Program(r, kind, extended).compile();
        }
        // For example "*65,5,s" followed by "2,014,1,020,0" compiles to five bytes and passes; any
        // other count throws.
        if (long(program.size()) != r.defbytes)
            throw std::runtime_error("defbytes " + std::to_string(r.defbytes) + " but " +
                                     std::to_string(program.size()) + " bytes in " + r.header);
        // Each record is its name, a 0 terminator, then the program.
        std::vector<std::uint8_t> rec(r.name.begin(), r.name.end());
        rec.push_back(0);
        rec.insert(rec.end(), program.begin(), program.end());
        body[r.number] = std::move(rec);
    }

    std::vector<std::uint8_t> b;
    switch (kind) {
        case Kind::Shapes: {
            putText(b, "AutoCAD-86 shapes 1.0\r\n\x1a");
            // Lowest number, highest number and count, then one number and length per record; the
            // lengths include the name.
            put16(b, body.empty() ? 0 : body.begin()->first);
            put16(b, body.empty() ? 0 : body.rbegin()->first);
            put16(b, long(body.size()));
            for (const auto& [n, rec] : body) {
                put16(b, n);
                put16(b, long(rec.size()));
            }
            for (const auto& [n, rec] : body) b.insert(b.end(), rec.begin(), rec.end());
            putText(b, "EOF");
            break;
        }
        case Kind::Unifont: {
            // The header record is written right after the count, apart from the per-shape list
            // that follows.
            putText(b, "AutoCAD-86 unifont 1.0\r\n\x1a");
            if (!info) throw std::runtime_error("unifont without *UNIFONT header");
            const std::vector<std::uint8_t>& head = body.at(-1);
            // The count includes the header record itself.
            put32(b, long(body.size()));
            put16(b, long(head.size()));
            b.insert(b.end(), head.begin(), head.end());
            for (const auto& [n, rec] : body) {
                if (n == -1) continue;
                put16(b, n);
                put16(b, long(rec.size()));
                b.insert(b.end(), rec.begin(), rec.end());
            }
            break;
        }
        case Kind::BigFont: {
            putText(b, "AutoCAD-86 bigfont 1.0\r\n\x1a");
            // The record count is written twice, followed by the range count and the begin and end
            // of each range.
            put16(b, long(body.size()));
            put16(b, long(body.size()));
            put16(b, long(ranges.size() / 2));
            for (long v : ranges) put16(b, v);
            // Records follow the index; the index gives absolute offsets.
            long offset = long(b.size() + body.size() * 8);
            for (const auto& [n, rec] : body) {
                put16(b, n);
                put16(b, long(rec.size()));
                put32(b, offset);
                offset += long(rec.size());
            }
            for (const auto& [n, rec] : body) b.insert(b.end(), rec.begin(), rec.end());
            break;
        }
    }
    return b;
}

// The stream is checked only after the write, so a failure to open and a failure to write both
// throw.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Binary mode, so line endings are written exactly as given.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace shxtest
