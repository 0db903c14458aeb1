#pragma once
// How "查找文字" compares: letter case ignored unless asked for, full-width
// and half-width forms taken as the same (Ｂ５ finds B5), and "whole word"
// meaning the match is not part of a longer run of Latin letters or digits.
// Chinese characters are words of their own, so 门 is found in 防火门 even
// with whole words on.

#include <QString>

struct TextQuery {
    QString text;
    bool matchCase = false;
    bool wholeWord = false;
};

// The form both sides are compared in.
QString NormalizeForSearch(const QString& s, bool matchCase);

// True when `haystack` holds the query. An empty query matches nothing.
bool TextMatches(const QString& haystack, const TextQuery& query);
