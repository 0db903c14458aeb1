/*
 * Builds GF(256) log and antilog tables for a given field polynomial and corrects 255-byte code
 * words in place. Correction runs in a fixed order: syndromes, Berlekamp-Massey for the error
 * locator, Chien search for the positions, Forney for the values, and a last syndrome check before
 * the word is overwritten. The two codes are function-local statics, built on their first call and
 * shared afterwards. decodeInterleaved gathers each word from an interleaved buffer, corrects it,
 * appends its leading data bytes to the output and tallies fixes and failures.
 */
#include "cad/dwg/ReedSolomon.h"

#include <cstring>

namespace cad::dwg {

// x runs through alpha^0..alpha^254 by doubling and reducing by the field polynomial whenever bit
// 8 is set. With 0x11D, alpha^7 is 0x80, doubling gives 0x100, and XOR with 0x11D gives 0x1D as
// alpha^8.
ReedSolomon::ReedSolomon(unsigned fieldPolynomial, unsigned paritySymbols) : parity_(paritySymbols) {
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
        exp_[i] = static_cast<std::uint8_t>(x);
        log_[x] = static_cast<std::uint16_t>(i);
        x <<= 1;
        if (x & 0x100) x ^= fieldPolynomial;
    }
    // exp_ holds 512 entries so that log_[a]+log_[b] (at most 508) in mul and log_[a]+255-log_[b]
    // in div index it with no modulo; this loop repeats the cycle of 255 into the upper half.
    for (unsigned i = 255; i < exp_.size(); ++i) exp_[i] = exp_[i - 255];
    // rootTimes_[j] multiplies by alpha^(j+1), the generator root whose syndrome is s[j].
    rootTimes_.resize(parity_);
    for (unsigned j = 0; j < parity_; ++j)
        for (unsigned v = 0; v < 256; ++v) rootTimes_[j][v] = mul(static_cast<std::uint8_t>(v), power(j + 1));
}

// Horner evaluation from the highest coefficient down; poly[i] is the coefficient of x^i, and n is
// the number of coefficients.
std::uint8_t ReedSolomon::eval(const std::uint8_t* poly, std::size_t n, std::uint8_t x) const {
    std::uint8_t y = 0;
    for (std::size_t i = n; i-- > 0;) y = static_cast<std::uint8_t>(mul(y, x) ^ poly[i]);
    return y;
}

// Each step shifts g up one degree (x*g) and adds alpha^j*g. With one parity symbol, g is {alpha,
// 1}; with 16 it has 17 coefficients.
std::vector<std::uint8_t> ReedSolomon::generator() const {
    std::vector<std::uint8_t> g{1};
    for (unsigned j = 1; j <= parity_; ++j) {
        // g *= (x + alpha^j)
        std::vector<std::uint8_t> next(g.size() + 1, 0);
        for (std::size_t i = 0; i < g.size(); ++i) {
            next[i + 1] ^= g[i];
            next[i] ^= mul(g[i], power(j));
        }
        g = std::move(next);
    }
    return g;
}

int ReedSolomon::correct(std::uint8_t* word) const {
    constexpr std::size_t kMaxParity = 32;
    // The cap keeps the fixed-size arrays below in range; the two codes here use 16 and 4.
    const std::size_t n2t = parity_ < kMaxParity ? parity_ : kMaxParity;
    // All syndromes in one pass: their Horner chains are independent.
    std::uint8_t s[kMaxParity] = {};
    // Bytes are fed from 254 down to 0, so each Horner chain ends with s[j] equal to the word
    // evaluated at alpha^(j+1).
    for (std::size_t i = kWord; i-- > 0;) {
        const std::uint8_t c = word[i];
        for (std::size_t j = 0; j < n2t; ++j) s[j] = static_cast<std::uint8_t>(rootTimes_[j][s[j]] ^ c);
    }
    bool clean = true;
    for (std::size_t j = 0; j < n2t; ++j) clean = clean && s[j] == 0;
    if (clean) return 0;

    // Berlekamp-Massey: the shortest error locator that explains the syndromes.
    std::uint8_t lambda[kMaxParity + 1] = {1};
    std::uint8_t prev[kMaxParity + 1] = {1};
    // degree is the current locator length L. shift is the power of x by which prev is multiplied
    // in the next update: it grows by one on every step that does not replace prev.
    std::size_t degree = 0, shift = 1;
    std::uint8_t prevDisc = 1;
    for (std::size_t r = 0; r < n2t; ++r) {
        // The discrepancy is s[r] plus lambda[i]*s[r-i] for i up to L. After step r, L is at most
        // r+1, so within step r, r-i never goes negative.
        std::uint8_t d = s[r];
        for (std::size_t i = 1; i <= degree; ++i) d ^= mul(lambda[i], s[r - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        std::uint8_t saved[kMaxParity + 1];
        std::memcpy(saved, lambda, sizeof saved);
        // lambda -= (d / prevDisc) * x^shift * prev. Subtraction is XOR in this field.
        const std::uint8_t scale = div(d, prevDisc);
        for (std::size_t i = 0; i + shift <= kMaxParity; ++i) lambda[i + shift] ^= mul(scale, prev[i]);
        // When 2L <= r, the length grows to r+1-L, and the locator as it was before this update
        // becomes the new prev.
        if (2 * degree <= r) {
            degree = r + 1 - degree;
            std::memcpy(prev, saved, sizeof prev);
            prevDisc = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    // A nonzero syndrome with an empty locator, or more errors than n2t/2, cannot be repaired; the
    // word has not been touched yet.
    if (degree == 0 || 2 * degree > n2t) return -1;

    // Chien search: position p is in error when lambda(alpha^-p) is zero.
    std::size_t positions[kMaxParity];
    std::size_t found = 0;
    // Testing alpha^(255-p), that is alpha^-p, for each byte position; the scan stops once more
    // roots than the degree have been found.
    for (std::size_t p = 0; p < kWord && found <= degree; ++p)
        if (eval(lambda, degree + 1, power(static_cast<unsigned>(255 - p))) == 0) {
            if (found == kMaxParity) return -1;
            positions[found++] = p;
        }
    // A locator of degree L must have exactly L roots among the 255 positions; any other count
    // means the error pattern is beyond the code.
    if (found != degree) return -1;

    // Forney: omega = S(x) lambda(x) mod x^2t; error = omega(X^-1) / lambda'(X^-1).
    std::uint8_t omega[kMaxParity] = {};
    for (std::size_t i = 0; i < n2t; ++i)
        for (std::size_t k = 0; k <= degree && k <= i; ++k) omega[i] ^= mul(s[i - k], lambda[k]);
    // Repairs go to a copy, so every failure return below leaves the caller's word unchanged.
    std::uint8_t fixed[kWord];
    std::memcpy(fixed, word, kWord);
    for (std::size_t k = 0; k < found; ++k) {
        const std::uint8_t xInv = power(static_cast<unsigned>(255 - positions[k]));
        std::uint8_t deriv = 0;  // odd terms only survive in characteristic 2
        // Each odd term i contributes lambda[i]*xInv^(i-1); the inner loop raises xInv to that
        // power.
        for (std::size_t i = 1; i <= degree; i += 2) {
            std::uint8_t term = lambda[i];
            for (std::size_t e = 1; e < i; ++e) term = mul(term, xInv);
            deriv ^= term;
        }
        if (deriv == 0) return -1;
        // Because the roots start at alpha^1, the value is omega/lambda' with no extra X factor,
        // and XOR applies it.
        fixed[positions[k]] ^= div(eval(omega, n2t, xInv), deriv);
    }
    // A locator can fit the syndromes and still give a non-code word; every syndrome of the
    // repaired copy must be zero before it replaces the input.
    for (std::size_t j = 0; j < n2t; ++j)
        if (eval(fixed, kWord, power(static_cast<unsigned>(j + 1))) != 0) return -1;
    std::memcpy(word, fixed, kWord);
    return static_cast<int>(found);
}

const ReedSolomon& rsSystemCode() {
    static const ReedSolomon code(0x169, 16);
    return code;
}

const ReedSolomon& rsDataCode() {
    static const ReedSolomon code(0x11D, 4);
    return code;
}

// src must hold words*255 bytes. With words = 3, word 1 is src[1], src[4], src[7], and so on. An
// uncorrectable word's data bytes are still appended as read, so out always grows by words*k, and
// existing content is kept.
RsOutcome decodeInterleaved(const ReedSolomon& rs, const std::uint8_t* src, std::size_t words,
                            std::vector<std::uint8_t>& out) {
    RsOutcome r;
    std::uint8_t word[ReedSolomon::kWord];
    const std::size_t k = rs.dataSymbols();
    out.reserve(out.size() + words * k);
    for (std::size_t i = 0; i < words; ++i) {
        for (std::size_t j = 0; j < ReedSolomon::kWord; ++j) word[j] = src[i + j * words];
        const int fixed = rs.correct(word);
        if (fixed < 0) {
            ++r.uncorrectable;
            r.badWords.push_back(i);
        } else {
            r.corrected += fixed;
        }
        out.insert(out.end(), word, word + k);
    }
    return r;
}

}  // namespace cad::dwg
