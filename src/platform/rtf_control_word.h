#pragma once

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>

// One control word of an RTF stream, read the same way by every reader of
// the program: letters (at most 32), an optional signed number (held within
// int, huge values clamped) and the one space that may end it. `p` points
// at the first letter and is left after the word.
struct RtfControlWord {
    std::string_view name;
    bool hasParam = false;
    qint64 value = 0; // unclamped, for \bin byte counts
    int param = 0;
};

inline RtfControlWord ReadRtfControlWord(const char *&p, const char *end)
{
    RtfControlWord word;
    const char *name = p;
    while (p < end && p - name < 32 && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    word.name = std::string_view(name, size_t(p - name));
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        if (word.value < 100000000000LL)
            word.value = word.value * 10 + (*p - '0');
        word.hasParam = true;
        ++p;
    }
    if (negative)
        word.value = -word.value;
    word.param = int(std::clamp<qint64>(word.value, INT_MIN, INT_MAX));
    if (p < end && *p == ' ')
        ++p;
    return word;
}

// The character a control word such as \bullet or \ldblquote stands for;
// 0 for any other word.
inline char16_t RtfSpecialCharacter(std::string_view word)
{
    static const std::unordered_map<std::string_view, char16_t> characters = {
        {"bullet", 0x2022},  {"emdash", 0x2014},  {"endash", 0x2013},   {"emspace", 0x2003},
        {"enspace", 0x2002}, {"lquote", 0x2018},  {"rquote", 0x2019},   {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"ltrmark", 0x200E}, {"rtlmark", 0x200F}, {"zwj", 0x200D},
        {"zwnj", 0x200C},
    };
    const auto it = characters.find(word);
    return it == characters.end() ? 0 : it->second;
}
