#pragma once

#include <QString>
#include <QStringList>

// The stop list: words the word count skips, kept folded by the project's
// character set, sorted by plain UTF-16 comparison, without duplicates. It
// works on the list the document holds.
class CStopList
{
public:
    explicit CStopList(QStringList &words) : m_words(words) {}

    // Folded look-up (searched by halving).
    bool Contains(const QString &word) const;
    // A word already folded.
    bool ContainsFolded(const QString &folded) const;
    // True when added; the position of the word is reported either way.
    bool Add(const QString &word, int *position = nullptr);
    bool Remove(const QString &word);
    // Replaces the list by the words of the text, or adds them (merge); any
    // blank, line break or delimiter separates words. The text is normalised.
    void SetText(QString &text, bool merge);
    // Every word followed by CR LF.
    QString Join() const;

    // Where the folded word is (found) or would go.
    static int Find(const QStringList &words, const QString &folded, bool &found);

private:
    QStringList &m_words;
};
