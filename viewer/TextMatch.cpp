#include "TextMatch.h"

namespace {

bool isHan(QChar c) {
    return c.script() == QChar::Script_Han;
}

// Part of a word that a whole-word match must not cut.
bool isWordChar(QChar c) {
    return (c.isLetterOrNumber() || c == u'_') && !isHan(c);
}

}  // namespace

QString NormalizeForSearch(const QString& s, bool matchCase) {
    // Compatibility forms fold full-width letters and digits to ASCII; the
    // length may change, so both sides are folded before comparing.
    const QString folded = s.normalized(QString::NormalizationForm_KC);
    return matchCase ? folded : folded.toCaseFolded();
}

bool TextMatches(const QString& haystack, const TextQuery& query) {
    const QString needle = NormalizeForSearch(query.text, query.matchCase);
    if (needle.isEmpty()) return false;
    const QString hay = NormalizeForSearch(haystack, query.matchCase);
    for (qsizetype at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + 1)) {
        if (!query.wholeWord) return true;
        const qsizetype end = at + needle.size();
        const bool startOk = at == 0 || !isWordChar(hay[at - 1]) || !isWordChar(needle.front());
        const bool endOk = end >= hay.size() || !isWordChar(hay[end]) || !isWordChar(needle.back());
        if (startOk && endOk) return true;
    }
    return false;
}
