// Code activation files: the activated codes kept by their full paths, so
// that a file written in one project activates the same codes in another.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QtEndian>

namespace
{
constexpr int IDS_NOT_WRITTEN = 102403;
constexpr int IDS_UNREADABLE = 102405;
constexpr int IDS_TOO_LARGE = 102421;
// %s names no code of this project (%s lines); the activation was kept.
constexpr int IDS_NAMES_NO_CODE = 181520;
// %s: lines naming no code, %s of %s, left out; the others' codes activated.
constexpr int IDS_LINES_LEFT_OUT = 185301;
constexpr qint64 MAX_ACTIVATION_FILE_BYTES = qint64(16) << 20;
constexpr int MAX_PATH_DEPTH = 64;

QString FullPath(CTopicStore &store, int codeId)
{
    QStringList names;
    RowCursor row;
    for (int current = codeId; current != 0 && names.size() < MAX_PATH_DEPTH;) {
        if (!store.ReadRow(TOPIC_CODEWORDS, current, row, false))
            break;
        names.prepend(row.GetText(CODE_FIELD_NAME));
        current = row.GetInt(CODE_FIELD_PARENT);
    }
    return names.join(QLatin1Char('\\'));
}
} // namespace

bool CTalDoc::SaveCodeActivation(const QString &path)
{
    if (path.isEmpty())
        return false;
    QString text;
    CIdArray codes;
    m_store.ListKeys(TOPIC_CODEWORDS, codes);
    RowCursor row;
    for (int code : std::as_const(codes))
        if (m_store.ReadRow(TOPIC_CODEWORDS, code, row, false) &&
            (row.GetInt(CODE_FIELD_STATE) & OBJECT_STATE_ACTIVE))
            text += FullPath(m_store, code) + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.resize(2 + text.size() * 2);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data() + 2);
    QString error;
    if (WriteFileReplacing(path, bytes, &error))
        return true;
    ShowMessage(UiFormat(UiString(IDS_NOT_WRITTEN), {QDir::toNativeSeparators(path), error}),
                QString(), MSG_OK | MSG_ICONERROR);
    return false;
}

void CTalDoc::ClearCodeActivation()
{
    DeactivateAll(true, false, true);
}

bool CTalDoc::LoadCodeActivation(const QString &path)
{
    if (path.isEmpty())
        return false;
    QByteArray bytes;
    const SmallFileRead read = ReadSmallRegularFile(path, MAX_ACTIVATION_FILE_BYTES, bytes);
    if (read != SmallFileRead::Ok) {
        const int id = read == SmallFileRead::TooLarge ? IDS_TOO_LARGE : IDS_UNREADABLE;
        ShowMessage(UiFormat(UiString(id), {QDir::toNativeSeparators(path), QString()}), QString(),
                    MSG_OK | MSG_ICONWARNING);
        return false;
    }
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        // An odd last byte is no character.
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        qFromLittleEndian<quint16>(bytes.constData() + 2, units, text.data());
    } else {
        text = DecodeCodePage(bytes, SystemAnsiCodePage());
    }
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // What follows the last line end is no line; it names no code either.
    const QString tail = lines.takeLast();

    // The codes are found before anything changes: a file of which no line
    // names a code of this project (one of another project, a damaged or a
    // foreign file) would only clear the activation, and is refused.
    QList<int> codes;
    int unnamed = tail.trimmed().isEmpty() ? 0 : 1;
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed().isEmpty())
            continue;
        if (const int code = FindOrCreateCodePath(0, line, false))
            codes << code;
        else
            ++unnamed;
    }
    if (codes.isEmpty() && unnamed > 0) {
        ShowMessage(UiFormat(UiString(IDS_NAMES_NO_CODE),
                             {QDir::toNativeSeparators(path), QString::number(unnamed)}),
                    QString(), MSG_OK | MSG_ICONWARNING);
        return false;
    }

    ClearCodeActivation();
    QList<int> changed;
    RowCursor row;
    for (const int code : std::as_const(codes)) {
        if (!m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
            continue;
        const int state = row.GetInt(CODE_FIELD_STATE);
        if (state & OBJECT_STATE_ACTIVE)
            continue;
        row.SetInt(CODE_FIELD_STATE, state | OBJECT_STATE_ACTIVE);
        row.WriteRowSilent();
        ++m_nActivatedCodes;
        changed << code;
    }
    NotifyRowsChanged(TOPIC_CODEWORDS, changed);
    UpdateActiveCodingCounts(0);
    RunRetrieval(m_options, false);
    // The codes of a file of another project that shares some of them: the
    // user learns that the activation is not the whole of the file's.
    if (unnamed > 0)
        ShowMessage(UiFormat(UiString(IDS_LINES_LEFT_OUT),
                             {QDir::toNativeSeparators(path), QString::number(unnamed),
                              QString::number(unnamed + codes.size())}),
                    QString(), MSG_OK | MSG_ICONWARNING);
    return true;
}
