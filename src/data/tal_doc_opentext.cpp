// The text open in the document browser, and the variables list: one row per
// field of the texts, as the texts overview and its variables editor show it.

#include "data/tal_doc.h"

#include "data/coding_snapshot.h"
#include "data/frame_hooks.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/variable_list.h"
#include "platform/ui_strings.h"

#include <algorithm>

namespace
{

// Field state bit of variables made from word frequency results.
constexpr int FIELD_STATE_WORD_VARIABLE = 0x200;
// A text the file would not record as the open one (its name, the project
// file, the reason).
constexpr int IDS_TEXT_NOT_OPENED = 180204;

// A text whose stored words cannot be read (named), and several of them (a
// list follows).
constexpr int IDS_TEXT_UNREADABLE = 180300;
constexpr int IDS_TEXTS_UNREADABLE = 180301;
// The most texts the list names; the rest are counted.
constexpr int MAX_UNREADABLE_NAMED = 20;
// The same, for texts a command left out.
constexpr int IDS_TEXT_LEFT_OUT_UNREADABLE = 181300;
constexpr int IDS_TEXTS_LEFT_OUT_UNREADABLE = 181301;

// Kinds of text fields in the variables list, with their captions.
enum VariableKind {
    KIND_VARIABLE = 0,
    KIND_FIELD = 1,
    KIND_CODE_VARIABLE = 2,
    KIND_WORD_VARIABLE = 3
};

int KindOfField(int state)
{
    if ((state & FIELD_STATE_CODE_VARIABLE) && (state & FIELD_STATE_WORD_VARIABLE))
        return KIND_WORD_VARIABLE;
    if (state & FIELD_STATE_CODE_VARIABLE)
        return KIND_CODE_VARIABLE;
    if (state & FIELD_STATE_USER)
        return KIND_VARIABLE;
    return KIND_FIELD;
}

QString KindCaption(int kind)
{
    switch (kind) {
    case KIND_VARIABLE:
        return UiString(101003);
    case KIND_CODE_VARIABLE:
        return UiString(101004);
    case KIND_WORD_VARIABLE:
        return UiString(101010);
    default:
        return UiString(101002);
    }
}

// The leading decimal integer of a text; `found` tells whether there was one.
int LeadingInt(const QString &text, bool *found)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const int begin = i;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    bool ok = false;
    const int value = text.mid(begin, i - begin).toInt(&ok);
    if (found)
        *found = ok;
    return ok ? value : 0;
}

} // namespace

bool CTalDoc::OpenText(int textId)
{
    if (textId == m_nOpenTextId && textId != 0)
        return true;

    // A text that does not exist leaves the open one open, mark included:
    // the browser keeps showing it and the next opening of the project must
    // find it again.
    if (!RowExists(m_store, TOPIC_TEXTS, textId))
        return false;
    // Nor does one whose stored words cannot be read: nothing would be
    // shown but its bytes, and an edit would write them over.
    if (RowCursor words; !m_store.ReadRow(TOPIC_TEXTS, textId, words, true)) {
        // An opening tells all of them at its end.
        if (!m_bOpening && m_nSkippedTextsScopes == 0)
            TellUnreadableTexts();
        return false;
    }
    // The call ends editing and clears the hook: it runs from a copy.
    if (const auto release = m_releaseEditedText; m_nOpenTextId != 0 && release && !release())
        return false;

    // The mark of the open text moves in one write: should the file refuse
    // it, the text open before stays open with its mark (the trees show the
    // mark where the browser shows the text), and the user hears why.
    {
        QString name = m_store.GetRowText(TOPIC_TEXTS, textId, false);
        name.replace(QLatin1Char('%'), QStringLiteral("%%"));
        CBulkWriteScope write(*this, UiFormat(UiString(IDS_TEXT_NOT_OPENED),
                                              {name, QStringLiteral("%s"), QStringLiteral("%s")}));
        RowCursor row;
        bool written = true;
        if (m_nOpenTextId != 0 && m_store.ReadRow(TOPIC_TEXTS, m_nOpenTextId, row, false)) {
            row.SetInt(TEXT_FIELD_STATE, row.GetInt(TEXT_FIELD_STATE) & ~TEXT_STATE_OPEN);
            written = row.WriteRow(false, false);
            row.Free();
            m_panes.NotifyObjectChanged(TOPIC_TEXTS, m_nOpenTextId);
            NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, m_nOpenTextId);
        }
        if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false))
            return false;
        row.SetInt(TEXT_FIELD_STATE, row.GetInt(TEXT_FIELD_STATE) | TEXT_STATE_OPEN);
        written = row.WriteRow(false, false) && written;
        m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
        NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, textId);
        if (!write.Commit() || !written)
            return false;
        m_nOpenTextId = textId;
    }
    ShowOpenText();
    return true;
}

void CTalDoc::NoteUnreadableText(int textId)
{
    if (CTopic *texts = m_store.GetTopic(TOPIC_TEXTS))
        texts->NoteUnreadableRow(textId);
}

CTalDoc::CSkippedTextsScope::CSkippedTextsScope(CTalDoc &doc) : m_doc(doc)
{
    // An opening names every unreadable text at its end.
    if (m_doc.m_bOpening)
        return;
    // What earlier reads came across is not this command's to tell.
    if (m_doc.m_nSkippedTextsScopes++ == 0)
        if (CTopic *texts = m_doc.m_store.GetTopic(TOPIC_TEXTS))
            texts->TakeUnreadableRows();
    m_counted = true;
}

CTalDoc::CSkippedTextsScope::~CSkippedTextsScope()
{
    if (m_counted && --m_doc.m_nSkippedTextsScopes == 0)
        m_doc.TellUnreadableTexts(true);
}

void CTalDoc::TellUnreadableTexts(bool leftOut)
{
    CTopic *texts = m_store.GetTopic(TOPIC_TEXTS);
    const QSet<int> unreadable = texts ? texts->TakeUnreadableRows() : QSet<int>();
    if (unreadable.isEmpty())
        return;
    QList<int> ids(unreadable.cbegin(), unreadable.cend());
    std::sort(ids.begin(), ids.end());
    QStringList names;
    for (int id : std::as_const(ids))
        names << m_store.GetRowText(TOPIC_TEXTS, id, false);
    QString text;
    if (names.size() == 1) {
        text = UiFormat(UiString(leftOut ? IDS_TEXT_LEFT_OUT_UNREADABLE : IDS_TEXT_UNREADABLE),
                        {names.first()});
    } else {
        QStringList lines = names.mid(0, MAX_UNREADABLE_NAMED);
        if (names.size() > MAX_UNREADABLE_NAMED)
            lines << QStringLiteral("(+%1)").arg(names.size() - MAX_UNREADABLE_NAMED);
        text = UiString(leftOut ? IDS_TEXTS_LEFT_OUT_UNREADABLE : IDS_TEXTS_UNREADABLE) +
               QStringLiteral("\n\n") + lines.join(u'\n');
    }
    ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
}

void CTalDoc::ShowOpenText()
{
    const int textId = m_nOpenTextId;
    m_panes.OpenObject(TOPIC_TEXTS, textId);

    CIdArray ids;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, ids);
    RemoveCodelessCodings(ids);
    m_panes.NotifyObjectsAdded(TOPIC_CODINGS, ids, TOPIC_OPEN_TEXT, textId);
    ids.clear();
    m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, textId, ids);
    m_panes.NotifyObjectsAdded(TOPIC_MEMOS, ids, TOPIC_OPEN_TEXT, textId);
    ids.clear();
    m_store.GetKeysByLink(TOPIC_LINKS, TOPIC_TEXTS, textId, ids);
    m_panes.NotifyObjectsAdded(TOPIC_LINKS, ids, TOPIC_OPEN_TEXT, textId);

    if (CFrameHooks *frame = GetFrame())
        frame->UpdateGeoLinkMarkers();
}

bool CTalDoc::OpenTextOfTextLink(int linkId)
{
    RowCursor link;
    if (!m_store.ReadRow(TOPIC_TEXTLINKS, linkId, link, false))
        return false;
    return OpenText(link.GetInt(SETLINK_FIELD_MEMBER));
}

int CTalDoc::FindOpenText()
{
    const CTopic *texts = m_store.GetTopic(TOPIC_TEXTS);
    const int state = IntCellOffset(texts, TEXT_FIELD_STATE);
    if (state < 0)
        return 0;
    CIdArray keys;
    m_store.ListKeys(TOPIC_TEXTS, keys);
    std::sort(keys.begin(), keys.end());
    for (int key : std::as_const(keys)) {
        const unsigned char *row = texts->PeekRow(key);
        if (row && (ReadIntCell(row, state) & TEXT_STATE_OPEN))
            return key;
    }
    return 0;
}

void CTalDoc::BuildVariableListTopic()
{
    CTopic *list = m_store.GetTopic(TOPIC_VARIABLES);
    if (!list)
        return;
    list->ClearRows();
    CIdArray ids;
    m_store.GetFieldIds(TOPIC_TEXTS, ids, true);
    for (int id : std::as_const(ids)) {
        FieldDef def;
        if (!m_store.GetFieldDef(TOPIC_TEXTS, id, def) || (def.m_state & FIELD_STATE_FIRST))
            continue;
        const int kind = KindOfField(def.m_state);
        int shown = 1;
        if (m_readProfile) {
            const QString value = m_readProfile(QStringLiteral("ObjList%1").arg(TOPIC_TEXTS),
                                                QStringLiteral("Field%1").arg(id));
            if (!value.isEmpty())
                shown = LeadingInt(value, nullptr);
        }
        RowCursor row;
        if (!m_store.NewRow(TOPIC_VARIABLES, row, id))
            continue;
        row.SetInt(VARLIST_FIELD_KIND, kind);
        row.SetText(VARLIST_FIELD_NAME, def.m_name);
        row.SetText(VARLIST_FIELD_TYPE_NAME, VariableTypeName(def.m_type));
        row.SetInt(VARLIST_FIELD_SHOWN, shown);
        row.SetText(VARLIST_FIELD_CAPTION, KindCaption(kind));
        row.WriteRow(false, false);
    }
}

void CTalDoc::AddVariableListRow(const FieldDef &definition)
{
    RowCursor row;
    // A field of that id may be listed already (the list is kept in memory only).
    if (m_store.ReadRow(TOPIC_VARIABLES, definition.m_id, row, false) ||
        !m_store.NewRow(TOPIC_VARIABLES, row, definition.m_id))
        return;
    row.SetInt(VARLIST_FIELD_KIND,
               (definition.m_state & FIELD_STATE_USER) ? KIND_VARIABLE : KIND_FIELD);
    row.SetText(VARLIST_FIELD_NAME, definition.m_name);
    row.SetText(VARLIST_FIELD_TYPE_NAME, VariableTypeName(definition.m_type));
    row.SetInt(VARLIST_FIELD_SHOWN, 1);
    row.SetText(VARLIST_FIELD_CAPTION, UiString(101003));
    row.WriteRow(false, false);
}

void CTalDoc::RemoveVariableListRow(int fieldId)
{
    m_store.DeleteRow(TOPIC_VARIABLES, fieldId, nullptr, nullptr);
}

int CTalDoc::FindTextVariableByName(const QString &name)
{
    const CTopic *texts = m_store.GetTopic(TOPIC_TEXTS);
    if (!texts)
        return 0;
    for (int i = 1; i < texts->GetFieldCount(); ++i) {
        const FieldDef *def = texts->GetFieldAt(i);
        if ((def->m_state & FIELD_STATE_WORD_VARIABLE) &&
            def->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return def->m_id;
    }
    FieldDef def(0, name.left(FIELD_NAME_CHARS), QString(), FIELD_TYPE_INT,
                 FIELD_STATE_USER | FIELD_STATE_VARIABLE | FIELD_STATE_CODE_VARIABLE |
                     FIELD_STATE_WORD_VARIABLE,
                 0);
    if (!m_store.AddField(TOPIC_TEXTS, def))
        return 0;
    return def.m_id;
}
