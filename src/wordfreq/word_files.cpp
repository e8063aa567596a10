/*
 * Moves text between files and QString and turns failures into messages for the user. Reading
 * takes the bytes under a size limit, then decides by the first two of them: UTF-16LE after the
 * mark FF FE, the system code page otherwise. Writing puts that mark first, so a file written here
 * comes back through the UTF-16 branch.
 */
#include "wordfreq/word_files.h"

#include <QFileInfo>

#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"


namespace
{
constexpr int IDS_FILE_UNREADABLE = 105901;
constexpr int IDS_FILE_TOO_LARGE = 105902;
constexpr int IDS_FILE_NOT_TEXT = 105903;
constexpr int IDS_NOT_WRITTEN_KEPT = 105904;
constexpr int IDS_NOT_WRITTEN = 105906;
} // namespace

WordFileStatus ReadWordTextFile(const QString &path, QString &text)
{
    text.clear();
    QByteArray bytes;
    switch (ReadSmallRegularFile(path, MAX_WORD_FILE_BYTES, bytes)) {
    case SmallFileRead::Ok:
        break;
    case SmallFileRead::TooLarge:
        return WordFileStatus::TooLarge;
    default:
        return WordFileStatus::Unreadable;
    }
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        // The integer division loses an odd last byte: 7 bytes give (7 - 2) / 2 = 2 characters.
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        // Each character is put together low byte first, so the result does not depend on the byte
        // order of the machine: 41 00 gives 0x0041.
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        if (text.contains(QChar(0))) {
            text.clear();
            return WordFileStatus::Binary;
        }
        return WordFileStatus::Ok;
    }
    // Tested before decoding, so the text is still empty when Binary is returned.
    if (bytes.contains('\0'))
        return WordFileStatus::Binary;
    text = DecodeCodePage(bytes, SystemAnsiCodePage());
    return WordFileStatus::Ok;
}

QString WordFileErrorText(WordFileStatus status, const QString &path)
{
    int id = IDS_FILE_UNREADABLE;
    if (status == WordFileStatus::TooLarge)
        id = IDS_FILE_TOO_LARGE;
    else if (status == WordFileStatus::Binary)
        id = IDS_FILE_NOT_TEXT;
    return UiFormat(UiString(id), {path});
}

QString WordFileWriteErrorText(const QString &path, const QString &reason)
{
    // A failed write leaves a file that was there as it was; there may be none.
    const int id = QFileInfo::exists(path) ? IDS_NOT_WRITTEN_KEPT : IDS_NOT_WRITTEN;
    return UiFormat(UiString(id), {path, reason});
}

bool WriteWordTextFile(const QString &path, const QString &text, QString *error)
{
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF));
    bytes.append(char(0xFE));
    // Low byte first, as ReadWordTextFile expects it.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return WriteFileReplacing(path, bytes, error);
}
