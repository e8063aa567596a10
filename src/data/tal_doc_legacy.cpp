// Restore of an archive of the older program generation into the open
// project: the container is unpacked into a private folder, every member is
// checked, then groups, texts, variables, codes, codings and memos are made in
// one transaction.

#include "data/tal_doc.h"

#include "data/exchange_store.h"
#include "data/field_def.h"
#include "data/legacy_archive.h"
#include "data/legacy_members.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/codepage.h"
#include "platform/local_clock.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int IDS_TEXTS_CONVERTED = 57764;
constexpr int IDS_MEMOS_CONVERTED = 57765;
constexpr int IDS_CODES_CONVERTED = 57766;
constexpr int IDS_CODINGS_CONVERTED = 57767;
// Takes the archive path and the reason the extraction gave.
constexpr int IDS_NOT_AN_ARCHIVE = 102430;
// Takes the archive path (the unpacked prefix in ConvertOldProject), the member that failed and
// the reason.
constexpr int IDS_ARCHIVE_MEMBER_DAMAGED = 102431;
// State given to each variable field the restore adds; a field found by name keeps the state it
// has.
constexpr int LEGACY_FIELD_STATE = 0x42;
// Codings left out, having no place in their text: the heading; one of them
// (code, text, first and last line); one of a text the archive lacks (code,
// the text's number).
constexpr int IDS_CODINGS_BEYOND_TEXT = 183510;
constexpr int IDS_CODING_BEYOND_TEXT = 183511;
constexpr int IDS_CODING_WITHOUT_TEXT = 183514;
// Lines of that message beyond which the rest is only counted.
constexpr int MAX_NAMED_CODINGS = 20;

// Used for paths shown in messages only; file access keeps Qt's own separators.
QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A coding ready to be made once its text's document is loaded.
struct PendingCoding
{
    // Stays 0 while the codings of a code are collected, since the code's row and its key are made
    // only afterwards.
    int codeId = 0;
    // Character positions in the rebuilt text, not lines and columns; a pending coding is queued
    // only with 0 <= start <= end.
    int start = 0;
    int end = 0;
    int weight = 0;
};

} // namespace

bool CTalDoc::ExtractLegacyArchive(const QString &archivePath, const QString &prefix,
                                   QString *reason)
{
    return ExtractLegacyArchiveTo(archivePath, prefix, reason);
}

// Needs the archive to be unpacked under the prefix already, because it reads the index member
// from disk. The prefix is joined to the member name as it stands, so a folder must come with its
// separator. An index that cannot be opened gives an empty name, which callers have to expect.
QString CTalDoc::ReadLegacyProjectName(const QString &prefix) const
{
    QFile index(prefix + LegacyMemberName(0, 0));
    if (!index.open(QIODevice::ReadOnly))
        return QString();
    // The name is taken from the first 30 bytes of the index and decoded with the system code
    // page, whereas ConvertOldProject prefers the code page of g_charSet when one is set.
    QString name = DecodeCodePage(LegacyFixedText(index.read(30)), SystemAnsiCodePage());
    // Replaces characters that file names may not contain, so "Study: A/B" becomes "Study_ A_B".
    for (QChar &c : name)
        if (QStringLiteral("\\/:*?<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

// Extracts the members, then loads the whole project once purely as a check: the loaded data is
// dropped, and ConvertOldProject loads it again from the same prefix. Nothing is written to the
// open project here, so a damaged archive is refused, with a message, before any row is made.
bool CTalDoc::UnpackLegacyArchive(const QString &archivePath, const QString &prefix)
{
    QString reason;
    if (!ExtractLegacyArchive(archivePath, prefix, &reason)) {
        ShowMessage(UiFormat(UiString(IDS_NOT_AN_ARCHIVE), {Native(archivePath), reason}), QString(),
                    MSG_OK | MSG_ICONERROR);
        return false;
    }
    LegacyProject project;
    QString member;
    if (!LoadLegacyProject(prefix, project, member, reason)) {
        ShowMessage(UiFormat(UiString(IDS_ARCHIVE_MEMBER_DAMAGED), {Native(archivePath), member, reason}),
                    QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    return true;
}

// Works in two stages. First everything is planned in memory: text sizes, line starts, and the
// codings and memo counts of each text. Then rows are written in an order that makes each key
// before it is needed: fields, codes, groups, texts with their codings, memos. A failed write sets
// m_bCopyWriteFailed, which stops the later loops and leaves the outcome to run.Finish(). The
// scratch document is overwritten throughout and left empty after the text and memo stages.
bool CTalDoc::ConvertOldProject(const QString &prefix, CRichTextDocument *scratch)
{
    if (!scratch || !m_pEngine)
        return false;
    LegacyProject project;
    QString member;
    QString reason;
    if (!LoadLegacyProject(prefix, project, member, reason)) {
        ShowMessage(UiFormat(UiString(IDS_ARCHIVE_MEMBER_DAMAGED), {Native(prefix), member, reason}),
                    QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    // A character set of 0 means none was chosen, and the system code page is used. Names, bodies,
    // memos and text values all go through this one decoder, so they cannot end up in different
    // code pages.
    const int codePage = g_charSet != 0 ? CodePageForCharset(g_charSet) : SystemAnsiCodePage();
    auto decode = [codePage](const QByteArray &bytes) { return DecodeCodePage(bytes, codePage); };
    const QString user = CutObjectName(m_store.GetUserName());
    // Read once, so that all restored texts carry the same date however long the run takes.
    OleDateTime now;
    now.m_date = OleDateNow();

    // The texts in row order; a text number names the first text that has it.
    struct TextPlan
    {
        int group = 0;
        // Points into project.index, so project must stay alive and its groups unchanged for as
        // long as the plans are used.
        const LegacyText *text = nullptr;
        // Length of the rebuilt text, worked out without loading it; stays 0 when the body is
        // empty or has no break table.
        qint64 size = 0;
        QList<PendingCoding> codings;
        int memos = 0;
        // Key of the new text row, 0 until that row is written; the memo stage reads it.
        int id = 0;
    };
    QList<TextPlan> texts;
    QHash<int, int> firstText; // text number -> index in texts
    for (int g = 0; g < project.index.groups.size(); ++g)
        for (const LegacyText &text : project.index.groups.at(g).texts) {
            TextPlan plan;
            plan.group = g;
            plan.text = &text;
            const auto breaks = project.breaks.constFind(text.number);
            const qint64 body = project.bodySizes.value(text.number, 0);
            // The stored body lacks its line breaks, so the length that positions are checked
            // against is that of the body with the breaks put back.
            if (breaks != project.breaks.cend() && body > 0)
                plan.size = LegacyRebuiltLength(body, *breaks);
            // With two texts numbered 7, both are made, but codings and memos that name 7 go to
            // the first one only.
            if (!firstText.contains(text.number))
                firstText.insert(text.number, int(texts.size()));
            texts.append(plan);
        }
    // Worked out once for each text number, as many codings and memos may refer to the same text.
    QHash<int, QList<int>> lineStarts;
    for (auto it = project.breaks.cbegin(); it != project.breaks.cend(); ++it)
        lineStarts.insert(it.key(), LegacyLineStarts(it.value()));

    // Must be taken before the first code is made: AdmitNewCodeColors at the end is handed the
    // state from before the restore.
    const QSet<int> colors = CodeColorsInUse();
    CProjectCopyRun run(*this);

    // Variables of the texts, in the order of their definitions.
    QList<int> fieldIds;
    // fieldIds must keep one entry for each definition, repeated names included, because the
    // values of a text are matched to fields by position. Definitions Age, Sex, Age might give 11,
    // 12, 11.
    for (const LegacyVariable &def : std::as_const(project.variableDefs)) {
        FieldDef field;
        field.m_name = CutObjectName(decode(def.name));
        field.m_type = def.type == 1 ? FIELD_TYPE_INT : FIELD_TYPE_TEXT;
        field.m_state = LEGACY_FIELD_STATE;
        int existing = 0;
        CIdArray ids;
        // The list is read again for each definition so that a field added a moment ago is found
        // too, as well as those the project already had.
        m_store.GetUserFieldIds(TOPIC_TEXTS, ids);
        for (int id : std::as_const(ids)) {
            FieldDef other;
            if (m_store.GetFieldDef(TOPIC_TEXTS, id, other) && other.m_name == field.m_name)
                existing = id;
        }
        // The existing field keeps its own type, which may differ from the one in the archive; the
        // values are converted to it when the texts are written.
        if (existing != 0) {
            fieldIds.append(existing); // a repeated name shares the first definition
            continue;
        }
        if (!m_store.AddField(TOPIC_TEXTS, field)) {
            m_bCopyWriteFailed = true;
            break;
        }
        fieldIds.append(field.m_id);
        // Read back from the store so that the list row shows the definition as stored, not as
        // requested.
        FieldDef stored;
        if (m_store.GetFieldDef(TOPIC_TEXTS, field.m_id, stored))
            AddVariableListRow(stored);
    }

    // Codes, depth first; their codings wait for their texts.
    SetProgressText(UiFormat(UiString(IDS_CODES_CONVERTED), {QStringLiteral("0")}));
    // Holds the new key of each code at its index in the archive. Depth-first order puts a parent
    // before its children, so the parent's key is already here when a child looks it up.
    QList<int> codeIds(project.index.codes.size(), 0);
    QHash<int, int> codeByNumber;
    RowCursor row;
    // Codings whose lines lie outside their text (or run backwards) have
    // no place in it, nor those of a text the archive lacks: they are named
    // once the restore is kept.
    QStringList beyondText;
    for (int c = 0; c < project.index.codes.size() && !m_bCopyWriteFailed; ++c) {
        const LegacyCode &code = project.index.codes.at(c);
        int made = 0;
        // Pairs the index of a text in texts with the coding. The codings wait here until the
        // code's row is written, so that a failed code leaves none behind in the plans.
        QList<std::pair<int, PendingCoding>> pending;
        for (const LegacyCoding &coding : code.codings) {
            const auto lines = lineStarts.constFind(coding.textNumber);
            const auto target = firstText.constFind(coding.textNumber);
            if (target == firstText.cend()) {
                beyondText << UiFormat(UiString(IDS_CODING_WITHOUT_TEXT),
                                       {CutObjectName(decode(code.name)),
                                        QString::number(coding.textNumber)});
                continue;
            }
            auto leaveOut = [&] {
                beyondText << UiFormat(UiString(IDS_CODING_BEYOND_TEXT),
                                       {CutObjectName(decode(code.name)),
                                        CutObjectName(decode(texts.at(*target).text->name)),
                                        QString::number(coding.startLine),
                                        QString::number(coding.endLine)});
            };
            PendingCoding p;
            // The line table is tested first because it is dereferenced in the conversion; a text
            // without a break table has no lines to convert and its coding is left out.
            if (lines == lineStarts.cend() ||
                !ConvertLegacyPosition(*lines, coding.startLine, coding.startColumn, coding.endLine,
                                       coding.endColumn, p.start, p.end)) {
                leaveOut();
                continue;
            }
            // An end past the text is cut back, and the test below then catches a start that lies
            // beyond it. In a text of 500 characters, 480 to 520 becomes 480 to 500 and is kept,
            // while 510 to 520 becomes 510 to 500 and is left out.
            p.end = int(std::min<qint64>(p.end, texts.at(*target).size));
            if (p.start < 0 || p.end < p.start) {
                leaveOut();
                continue;
            }
            p.weight = coding.weight;
            pending.append({*target, p});
            ++made;
        }
        if (!m_store.NewRow(TOPIC_CODEWORDS, row, 0)) {
            m_bCopyWriteFailed = true;
            break;
        }
        const int id = row.GetKey();
        // A negative parent index marks a top-level code, stored with parent 0.
        row.SetInt(CODE_FIELD_PARENT, code.parent >= 0 ? codeIds.at(code.parent) : 0);
        row.SetText(CODE_FIELD_NAME, CutObjectName(decode(code.name)));
        row.SetInt(CODE_FIELD_STATE, code.flag ? 1 : 0);
        // Counts only the codings that found a place in their text, so that the stored number
        // agrees with the coding rows made later.
        row.SetInt(CODE_FIELD_CODES, made);
        row.SetText(CODE_FIELD_AUTHOR, user);
        SetRowDateNow(row, CODE_FIELD_DATE);
        if (!WriteNewRow(m_store, TOPIC_CODEWORDS, row, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        codeIds[c] = id;
        // The code numbers serve only to attach memos. Without that table the number is 0, the
        // code is not entered in codeByNumber, and a memo on it finds no code.
        const int number = project.hasCodeNumbers && c < project.codeNumbers.size()
                               ? project.codeNumbers.at(c)
                               : 0;
        if (number != 0)
            codeByNumber.insert(number, id);
        for (auto &[text, p] : pending) {
            p.codeId = id;
            texts[text].codings.append(p);
        }
        SetProgressText(UiFormat(UiString(IDS_CODES_CONVERTED), {QString::number(c + 1)}));
    }

    // Memos are counted on their texts before the texts are written.
    for (const auto &[number, memo] : std::as_const(project.memos))
        if (memo.textNumber != 0 && firstText.contains(memo.textNumber))
            ++texts[firstText.value(memo.textNumber)].memos;

    // Groups and texts; each text's codings are made while its document is loaded.
    SetProgressText(UiFormat(UiString(IDS_TEXTS_CONVERTED), {QStringLiteral("0")}));
    // An entry is added for each group even after a failure, so that plan.group stays a valid
    // index.
    QList<int> groupIds;
    for (const LegacyGroup &group : std::as_const(project.index.groups)) {
        int id = 0;
        if (!m_bCopyWriteFailed && m_store.NewRow(TOPIC_TEXTGROUPS, row, 0)) {
            id = row.GetKey();
            row.SetText(GROUP_FIELD_NAME, CutObjectName(decode(group.name)));
            row.SetInt(GROUP_FIELD_STATE, group.flag ? 1 : 0);
            if (!WriteNewRow(m_store, TOPIC_TEXTGROUPS, row, false))
                m_bCopyWriteFailed = true;
        } else {
            m_bCopyWriteFailed = true;
        }
        groupIds.append(id);
    }
    int codingsDone = 0;
    QVector<int> bounds;
    const QString nothing;
    // The scratch document holds one text at a time. The text's row is written first, then its
    // codings are cut from the still loaded document, so nothing in between may change its
    // content.
    for (int t = 0; t < texts.size() && !m_bCopyWriteFailed; ++t) {
        TextPlan &plan = texts[t];
        const int number = plan.text->number;
        QByteArray rich;
        int size = 0;
        bounds.clear();
        const auto breaks = project.breaks.constFind(number);
        QFile bodyFile(LegacyTextMemberPath(prefix, 1, number));
        QByteArray body;
        if (breaks != project.breaks.cend() && bodyFile.open(QIODevice::ReadOnly))
            body = bodyFile.readAll();
        // A body is read only if the break table was found, so this test also guards the use of
        // *breaks. Without a body the text is still made, with size 0 and no rich text.
        if (!body.isEmpty()) {
            const QString plain = decode(RebuildLegacyText(body, *breaks));
            scratch->SetText(&plain);
            scratch->StreamOut(rich, false, true);
            size = scratch->GetTextLength();
            GetParagraphBounds(scratch, bounds);
        } else {
            scratch->SetText(&nothing);
        }
        if (!m_store.NewRow(TOPIC_TEXTS, row, 0)) {
            m_bCopyWriteFailed = true;
            break;
        }
        const int textId = row.GetKey();
        const int groupId = groupIds.at(plan.group);
        row.SetText(TEXT_FIELD_NAME, CutObjectName(decode(plan.text->name)));
        row.SetInt(TEXT_FIELD_INDEX, number);
        row.SetInt(TEXT_FIELD_GROUP, groupId);
        row.SetText(TEXT_FIELD_AUTHOR, user);
        FieldCell date;
        // The date is written straight into the bound cell to use the shared time; the field is
        // left alone if the row does not bind it.
        if (row.GetField(TEXT_FIELD_DATE, date) && date.IsBound())
            WriteOleDateCell(date.m_cell, now);
        if (!body.isEmpty())
            SetRowBlob(row, TEXT_FIELD_TEXT, rich);
        row.SetInt(TEXT_FIELD_SIZE, size);
        row.SetInt(TEXT_FIELD_CODES, int(plan.codings.size()));
        row.SetInt(TEXT_FIELD_MEMOS, plan.memos);
        const auto values = project.variableValues.constFind(number);
        if (values != project.variableValues.cend()) {
            // Value v belongs to definition v. The second bound covers a text that has more values
            // than there are definitions.
            for (int v = 0; v < values->size() && v < fieldIds.size(); ++v) {
                const int field = fieldIds.at(v);
                if (field == 0)
                    continue;
                const LegacyVariable &value = values->at(v);
                FieldDef def;
                if (!m_store.GetFieldDef(TOPIC_TEXTS, field, def))
                    continue;
                // The type of the field decides, not that of the value: for an integer field the
                // text "12" becomes 12 and text that is no number becomes 0, while for a text
                // field the number 12 becomes "12".
                if (def.m_type == FIELD_TYPE_INT)
                    row.SetInt(field, value.type == 1 ? value.number : value.text.toInt());
                else
                    row.SetText(field, CutObjectName(value.type == 1 ? QString::number(value.number)
                                                                     : decode(value.text)));
            }
        }
        if (!WriteNewRow(m_store, TOPIC_TEXTS, row, true, true)) {
            m_bCopyWriteFailed = true;
            break;
        }
        plan.id = textId;
        // Positions were checked against the computed length; the loaded document has the final
        // say. With a length of 90, a coding from 80 to 95 is stored as 80 to 90, and one from 95
        // to 99 as 90 to 90.
        const int length = scratch->GetTextLength();
        for (const PendingCoding &p : std::as_const(plan.codings)) {
            CodingRow coding;
            coding.textId = textId;
            coding.codeId = p.codeId;
            coding.groupId = groupId;
            coding.startChar = std::min(p.start, length);
            coding.finishChar = std::max(coding.startChar, std::min(p.end, length));
            coding.weight = p.weight;
            // No bounds means no body was loaded, so there are no paragraphs to find and no
            // passage to copy.
            if (!bounds.isEmpty()) {
                GetRangeParagraphs(coding.startChar, coding.finishChar, bounds, coding.startPara,
                                   coding.finishPara);
                // The selection is what the next line streams out, so the coding gets its own
                // formatted copy of the passage.
                scratch->SetSel(coding.startChar, coding.finishChar);
                scratch->StreamOut(coding.text, true, true);
                coding.preview =
                    GetPlainTextExcerpt(scratch, coding.startChar, coding.finishChar, 63).left(63);
            }
            if (!m_store.NewRow(TOPIC_CODINGS, row, 0)) {
                m_bCopyWriteFailed = true;
                break;
            }
            coding.id = row.GetKey();
            // WriteTo fills the row from the whole record, so the action id that NewRow put there
            // is read out first and carried over. Without this it would be replaced by the default
            // of the record.
            CodingRow fresh;
            fresh.ReadFrom(row);
            coding.actionId = fresh.actionId;
            coding.WriteTo(row);
            if (!WriteNewRow(m_store, TOPIC_CODINGS, row, true)) {
                m_bCopyWriteFailed = true;
                break;
            }
            ++codingsDone;
        }
        SetProgressText(UiFormat(UiString(IDS_TEXTS_CONVERTED), {QString::number(t + 1)}));
    }
    // Drops the last text, so that it does not linger in the caller's document.
    scratch->SetText(&nothing);
    SetProgressText(UiFormat(UiString(IDS_CODINGS_CONVERTED), {QString::number(codingsDone)}));

    // Memos of texts and of codes.
    SetProgressText(UiFormat(UiString(IDS_MEMOS_CONVERTED), {QStringLiteral("0")}));
    int memosDone = 0;
    // A memo with a text number belongs to that text. One with text number 0 belongs to a code,
    // found through the memo's own number. A memo whose text or code was not found is passed over,
    // though still counted in memosDone.
    for (const auto &[number, memo] : std::as_const(project.memos)) {
        if (m_bCopyWriteFailed)
            break;
        ++memosDone;
        int textId = 0;
        int codeId = 0;
        int pos = 1;
        if (memo.textNumber != 0) {
            const auto target = firstText.constFind(memo.textNumber);
            if (target == firstText.cend())
                continue;
            textId = texts.at(*target).id;
            // The first place of the text, unless it has none.
            pos = int(std::min<qint64>(1, texts.at(*target).size));
            const auto lines = lineStarts.constFind(memo.textNumber);
            int start = 0;
            int end = 0;
            // A line the break table names beyond the text's end is no place in it.
            if (lines != lineStarts.cend() &&
                ConvertLegacyPosition(*lines, memo.line, 1, memo.line, 1, start, end) &&
                start >= 0 && start <= texts.at(*target).size)
                pos = start;
        } else {
            // Codes whose number was 0 or unknown are not in the table, so the result is 0 and the
            // memo is skipped below.
            codeId = codeByNumber.value(number, 0);
        }
        if (textId == 0 && codeId == 0)
            continue;
        MemoRow record;
        record.textId = textId;
        record.codeId = codeId;
        record.pos = pos;
        record.title = CutObjectName(decode(memo.title));
        record.author = CutObjectName(decode(memo.author));
        const QDate day(memo.year, memo.month, memo.day);
        // A day that does not exist, such as month 0, is stored as 0.0 rather than converted.
        record.date.m_date = day.isValid() ? OleDateFromDateTime(QDateTime(day, QTime(0, 0), Qt::UTC)) : 0.0;
        for (const QByteArray &path : memo.paths) {
            QString levels = decode(path);
            // The archive separates code levels with dots, the path lookup with backslashes:
            // "Family.Mother" becomes "Family\Mother".
            levels.replace(QLatin1Char('.'), QLatin1Char('\\'));
            const int found = FindOrCreateCodePath(0, levels, false);
            if (found != 0) {
                // The linked codes are stored as a run of 4-byte little-endian ids, whatever the
                // byte order of the machine. Ids 5 and 258 give 05 00 00 00 02 01 00 00; a path
                // that yields 0 adds nothing.
                const qsizetype at = record.codewords.size();
                record.codewords.resize(at + 4);
                qToLittleEndian<qint32>(found, record.codewords.data() + at);
            }
        }
        const QString plain = decode(memo.text);
        scratch->SetText(&plain);
        scratch->StreamOut(record.text, false, true);
        record.preview =
            GetPlainTextExcerpt(scratch, 0, scratch->GetTextLength(), 63).left(63);
        scratch->SetText(&nothing);
        if (!m_store.NewRow(TOPIC_MEMOS, row, 0)) {
            m_bCopyWriteFailed = true;
            break;
        }
        record.id = row.GetKey();
        record.WriteTo(row);
        if (!WriteNewRow(m_store, TOPIC_MEMOS, row, true)) {
            m_bCopyWriteFailed = true;
            break;
        }
        // The link runs both ways: the memo names its code, and the code must name the memo. The
        // code's row was written earlier, so it is read again and updated now that the memo has
        // its key.
        if (codeId != 0) {
            RowCursor code;
            if (!m_store.ReadRow(TOPIC_CODEWORDS, codeId, code, false)) {
                m_bCopyWriteFailed = true;
                break;
            }
            code.SetInt(CODE_FIELD_MEMO_ID, record.id);
            if (!code.WriteRow(false, false)) {
                m_bCopyWriteFailed = true;
                break;
            }
        }
        SetProgressText(UiFormat(UiString(IDS_MEMOS_CONVERTED), {QString::number(memosDone)}));
    }
    // Ends the run and tells whether the restore was kept. The list of left-out codings is shown
    // only after this, so that it never describes a restore that failed.
    if (!run.Finish())
        return false;
    if (!beyondText.isEmpty()) {
        // With 23 codings left out, 20 are named and a last line reads "(+3)".
        QStringList lines = beyondText.mid(0, MAX_NAMED_CODINGS);
        if (beyondText.size() > MAX_NAMED_CODINGS)
            lines << QStringLiteral("(+%1)").arg(beyondText.size() - MAX_NAMED_CODINGS);
        ShowMessage(UiString(IDS_CODINGS_BEYOND_TEXT) + QStringLiteral("\n\n") + lines.join(u'\n'),
                    QString(), MSG_OK | MSG_ICONWARNING);
    }
    AdmitNewCodeColors(colors);
    return true;
}
