#pragma once

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>

class CTopicStore;
struct PlainTextEntry;

// What a project says of a text beside its stored value: the size its row
// gives, as stored (a number beyond an int reads as the int's limit), and how
// far into the text what hangs on it reaches: the furthest end of its codings
// and links and the furthest place of its memos, 0 when nothing does.
struct TextClaims {
    qint64 size = 0;
    qint64 reach = 0;
};

// What a store says of one of its texts (its row's size, and the reach of
// its codings, links and memos through the link indexes).
TextClaims ClaimsOfText(const CTopicStore &store, int textId);
// The reach of what hangs on every text of a store, in one pass over the
// codings, links and memos; texts nothing hangs on are not listed.
QHash<int, qint64> ReachIntoTexts(const CTopicStore &store);

struct TextValueVerdict {
    // The value is the text whole: its words can be read, shown, searched,
    // edited and written back, and what hangs on it be mended into it.
    bool whole = false;
    // How many characters its words read as; -1 where the value and the
    // claims settled the judgement without reading them.
    qint64 length = -1;
    // Whole, with words read, and the row's size is not their length: the
    // size is to be set to it. `sizeFarOff`: nor can an older count (one
    // that took each paragraph end for two characters) explain the size: the
    // user is told what it was.
    bool sizeWrong = false;
    bool sizeFarOff = false;
};

// The one judgement of a text's stored value (packed as stored, or unpacked)
// against what the project says of the text. Unreadable, and so neither
// shown nor mended nor written back, is:
// - a value that is neither packed nor rich text, a packed value that does
//   not unpack, a rich text whose outermost group does not close at its last
//   bytes other than blanks (a cut one);
// - a value without words (nothing, blanks, a rich text without characters)
//   while the row gives a size above 0 or something hangs on it beyond its
//   start: the words were lost, not deleted;
// - a rich text whose words end short of what hangs on it while the row's
//   size is well above their length (beyond what an older count of
//   paragraph ends explains): it lost the end of its words, and whatever
//   hangs there would otherwise be moved into what is left.
// A whole rich text whose size alone disagrees with its words is whole; the
// size is wrong (see TextValueVerdict).
// The words are read (the value unpacked and parsed) only where the claims
// reach past what its bytes can hold at most, or where anything hangs on a
// rich text: `words`, where given, holds words of the value already read
// (taken instead of reading them again) and receives those it reads.
TextValueVerdict JudgeTextValue(const QByteArray &value, const TextClaims &claims,
                                std::shared_ptr<const PlainTextEntry> *words = nullptr);

// How many bytes at each end of a value the judgement by its ends is given.
constexpr int TEXT_VALUE_END_BYTES = 32;

// The same judgement for a pass over every text that must not read each
// value whole: from its length and its first and last bytes
// (TEXT_VALUE_END_BYTES each, or all of a shorter value) alone, as far as
// they and the claims settle it; where they do not (the claims reach past
// what the bytes can hold, blanks fill an end), `readWhole` gives the whole
// value as stored and that is judged. A value judged whole by its ends alone
// has no length (-1): whether a packed value unpacks, whether the groups of
// a rich text balance and where its words end is asked when it is read.
TextValueVerdict JudgeTextValueByEnds(const QByteArray &head, const QByteArray &tail,
                                      qint64 length, const TextClaims &claims,
                                      const std::function<QByteArray()> &readWhole);
