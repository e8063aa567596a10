#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdio>
#include <vector>

class CMarkupDocument;

// Windows code page numbers of the names a file may declare; 0 is the system
// ANSI code page, 65005 stands for UTF-32, -1 for an unknown name.
int EncodingToCodePage(const QString &encoding);
// Code pages whose conversion from UTF-16 cannot report lost characters.
bool NoDefaultCharCodePage(int codePage);
// The encoding named in an XML declaration or an HTML meta tag, or empty.
QString DetectMarkupEncoding(const QString &text);
// Tests bytes for UTF-8 up to a zero byte or the end; on failure tells whether
// the undecodable sequence reached the end of the bytes.
bool IsValidUtf8(const QByteArray &bytes, bool *failureAtEnd = nullptr);
// Reads a whole text file, deciding its encoding, into UTF-16 text.
bool ReadMarkupTextFile(const QString &path, QString &text, QString &result, int &flags,
                        QString *encoding = nullptr);

// Converts between UTF-16 (1200), UTF-32 (65005), UTF-8 (65001) and the 8-bit
// and double-byte code pages.
class MarkupTextConverter
{
public:
    MarkupTextConverter(const QString &targetEncoding, const QString &sourceEncoding)
        : m_targetEncoding(targetEncoding), m_sourceEncoding(sourceEncoding)
    {
    }
    // From bytes (8-bit, UTF-8 or UTF-32) to UTF-16.
    QString ToUtf16(const QByteArray &source);
    // From UTF-16 to bytes of the target encoding; sets lost when characters could not be kept.
    QByteArray FromUtf16(QStringView source);
    // The number of bytes at the end of a block that begin an incomplete character.
    bool FindIncompleteTail(const QByteArray &block, int &bytes) const;
    bool m_lost = false;

private:
    QString m_targetEncoding;
    QString m_sourceEncoding;
};

// One open file of a document: the one-piece read of LoadFile and the read and
// write streams.
class MarkupStream
{
public:
    static constexpr int INITIAL_BUFFER_SIZE = 16384;
    // Largest file read whole; beyond it offsets would no longer fit 32 bits.
    static constexpr qint64 MAX_FILE_SIZE = qint64(512) * 1024 * 1024;

    MarkupStream(CMarkupDocument *owner, int flags) : m_flags(flags), m_owner(owner) {}
    ~MarkupStream() { Close(); }
    MarkupStream(const MarkupStream &) = delete;
    MarkupStream &operator=(const MarkupStream &) = delete;

    bool Open(const QString &path);
    bool Close();
    bool ReadBlock(QByteArray &buffer);
    bool ReadText(QString &text);
    bool TrimBlock(QByteArray &buffer);
    void SetFileError(int error = -1, const QString &message = QString());
    void SetEncoding(QString *encoding);
    // Read stream: drops the text before scanStart and appends the next block;
    // returns the amount dropped, or -1 when the whole file has been read.
    int Refill(QString &text, int scanStart);
    // Write stream: writes the first count characters (all when -1) and removes them.
    bool Flush(QString &text, int count, bool flushFile);
    bool WriteText(const QString &text, int count);
    // Writes encoded bytes at the file position and notes the write with
    // reportedLength; false with the file error noted when the write fails.
    bool WriteBytes(const QByteArray &bytes, int reportedLength);
    bool WriteUnits(const char16_t *units, int count);

    // The open levels of the stream.
    void EnterLevel(const QString &name);
    void LeaveLevel();
    void TruncateLevels(int depth);
    int FindLevel(QStringView name) const;
    int Depth() const { return int(m_levels.size()); }
    // Counts a start tag at the current level; returns its occurrence number
    // among the elements of that name at this level (for "[n]" in paths).
    int CountOccurrence(QStringView name);
    QString CurrentLevelName() const { return m_levels.empty() ? QString() : m_levels.back(); }

    FILE *m_file = nullptr;
    int m_flags = 0;
    qint64 m_blockSize = 0;
    int m_bufferSize = INITIAL_BUFFER_SIZE;
    qint64 m_fileSize = 0;
    qint64 m_filePos = 0;
    int m_unitSize = 1;
    qint64 m_units = 0;
    QString m_result;
    QString m_encoding;
    CMarkupDocument *m_owner = nullptr;
    std::vector<QString> m_levels;
    // Per level (0 = the document), how often each name occurred so far.
    std::vector<QHash<QString, int>> m_levelCounts = std::vector<QHash<QString, int>>(1);
    int m_scanPos = 0;
    int m_dropped = 0;
    bool m_written = false;
    // The first failure of the file (a write, a flush, the close), kept to
    // the end: a later step that succeeds does not hide it.
    bool m_failed = false;
    QString m_failure;
};
