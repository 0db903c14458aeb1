#pragma once
// Reed-Solomon codes of 2007 DWG files. Each code word is 255 bytes; byte i
// is the coefficient of x^i and the generator's roots are alpha^1..alpha^2t,
// so the data bytes come first and the parity bytes last. The file header
// and the system pages use (255,239) over x^8+x^6+x^5+x^4+1; the data pages
// use (255,251) over x^8+x^4+x^3+x^2+1 (found by testing the parity of the
// sample files against every primitive polynomial).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cad::dwg {

class ReedSolomon {
public:
    static constexpr std::size_t kWord = 255;

    ReedSolomon(unsigned fieldPolynomial, unsigned paritySymbols);

    std::size_t dataSymbols() const { return kWord - parity_; }
    std::size_t paritySymbols() const { return parity_; }

    // Corrects one code word in place. Returns the number of bytes fixed, or
    // -1 when there are more errors than the parity can fix; the word is then
    // left as it was.
    int correct(std::uint8_t* word) const;

    // Field arithmetic, public for the tests that build code words.
    std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
        return (a == 0 || b == 0) ? 0 : exp_[log_[a] + log_[b]];
    }
    std::uint8_t power(unsigned i) const { return exp_[i % 255]; }
    // Coefficients of the generator polynomial, lowest first (degree 2t).
    std::vector<std::uint8_t> generator() const;

private:
    std::uint8_t div(std::uint8_t a, std::uint8_t b) const {
        return a == 0 ? 0 : exp_[log_[a] + 255 - log_[b]];
    }
    std::uint8_t eval(const std::uint8_t* poly, std::size_t n, std::uint8_t x) const;

    unsigned parity_;
    std::array<std::uint8_t, 512> exp_{};
    std::array<std::uint16_t, 256> log_{};
    // x * alpha^(j+1) for every x: one look-up per byte and root keeps the
    // syndromes of clean words, by far the common case, cheap.
    std::vector<std::array<std::uint8_t, 256>> rootTimes_;
};

// The two codes of 2007 files.
const ReedSolomon& rsSystemCode();
const ReedSolomon& rsDataCode();

struct RsOutcome {
    int corrected = 0;                  // bytes fixed
    int uncorrectable = 0;              // code words with too many errors (used as they are)
    std::vector<std::size_t> badWords;  // their numbers, in order
};

// `words` code words stored interleaved (byte j of word i at src[i + j * words]):
// each is corrected and its data bytes appended to `out`.
RsOutcome decodeInterleaved(const ReedSolomon& rs, const std::uint8_t* src, std::size_t words,
                            std::vector<std::uint8_t>& out);

}  // namespace cad::dwg
