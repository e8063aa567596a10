// The modeler windows in the frame: opening them, and the model commands of
// the object menus that add nodes, link them and set their texts.

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_dlg.h"
#include "ui/command_table.h"
#include "ui/format_bar.h"

#include <QCursor>

namespace
{
constexpr int ID_MODELER = 33166;

// Ids without repeats, the first of each kept.
QList<int> Unique(const QList<int> &ids)
{
    QList<int> out;
    for (int id : ids)
        if (!out.contains(id))
            out << id;
    return out;
}
} // namespace

void CMainFrame::AttachModelerCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_MODELER, [this](int) { OnModeler(); });
    t.SetUpdate(ID_MODELER, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
}

bool CMainFrame::IsModelerOpen() const
{
    return ModelerWindow(true) != nullptr;
}

CModelerDlg *CMainFrame::ModelerWindow(bool first) const
{
    return qobject_cast<CModelerDlg *>(GetToolWindow(first ? TOOL_MODELER_1 : TOOL_MODELER_2));
}

void CMainFrame::OnModeler()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    if (CModelerDlg *open = ModelerWindow(true)) {
        if (open->isMinimized())
            open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *window = new CModelerDlg(this, &doc->m_store, m_pProfile, &m_toolWindows[TOOL_MODELER_2],
                                   true, 0);
    window->setWindowIcon(windowIcon());
    SetToolWindow(TOOL_MODELER_1, window);
    window->show();
}

bool CMainFrame::RunModelerCommand(int command, const ObjectContext &c)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    CTopicStore &store = doc->m_store;
    // Commands of the panes add to the first window.
    const auto addFromPane = [&](int topic, const QString &text, int value) {
        if (CModelerDlg *window = ModelerWindow(true))
            window->AddObjectNode(topic, c.id, text, value, false, nullptr);
    };
    RowCursor row;
    switch (command) {
    case 20126: {
        if (!ModelerWindow(true) || !store.ReadRow(TOPIC_CODEWORDS, c.id, row, false))
            return true;
        addFromPane(TOPIC_CODEWORDS, row.GetText(CodeField::NAME), row.GetInt(CodeField::TYPE));
        return true;
    }
    case 20127: {
        CodingRow coding;
        if (!ModelerWindow(true) || !store.ReadRow(TOPIC_CODINGS, c.id, row, false) ||
            !coding.ReadFrom(row))
            return true;
        QString text = coding.comment;
        if (text.isEmpty()) {
            RowCursor code;
            if (!store.ReadRow(TOPIC_CODEWORDS, coding.codeId, code, false))
                return true;
            text = code.GetText(CodeField::NAME);
        }
        addFromPane(TOPIC_CODINGS, text, coding.type);
        return true;
    }
    case 20128: {
        MemoRow memo;
        if (!ModelerWindow(true) || !store.ReadRow(TOPIC_MEMOS, c.id, row, false) || !memo.ReadFrom(row))
            return true;
        addFromPane(TOPIC_MEMOS, memo.title, memo.type);
        return true;
    }
    case 20129:
    case 20130:
    case 20131: {
        const int topic = command == 20129 ? TOPIC_TEXTSETS : command == 20130 ? TOPIC_TEXTS : TOPIC_TEXTGROUPS;
        if (!ModelerWindow(true) || !store.ReadRow(topic, c.id, row, false))
            return true;
        addFromPane(topic, store.GetRowText(topic, c.id, false),
                    topic == TOPIC_TEXTS ? row.GetInt(TextField::TYPE) : 0);
        return true;
    }
    case 20132:
    case 33183:
    case 33184:
    case 33186: {
        // Sent by a modeler window for one of its nodes: the kind field holds
        // the node id, the sender the window.
        if (c.senderId != 0 && c.senderId != 1)
            return true;
        CModelerDlg *window = ModelerWindow(c.senderId == 0);
        if (!window)
            return true;
        CWaitCursor wait;
        QList<int> ids;
        int topic = TOPIC_CODEWORDS;
        CIdArray keys;
        if (command == 20132) {
            store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, c.id, keys);
            for (int coding : keys) {
                RowCursor codingRow;
                CodingRow record;
                if (store.ReadRow(TOPIC_CODINGS, coding, codingRow, false) && record.ReadFrom(codingRow))
                    ids << record.codeId;
            }
            ids = Unique(ids);
        } else if (command == 33183) {
            topic = TOPIC_MEMOS;
            store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, c.id, keys);
            ids = QList<int>(keys.begin(), keys.end());
        } else if (command == 33184) {
            topic = TOPIC_MEMOS;
            doc->FindMemosOfCode(c.id, ids);
        } else {
            store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, c.id, keys);
            ids = QList<int>(keys.begin(), keys.end());
        }
        for (int id : std::as_const(ids)) {
            RowCursor object;
            if (!store.ReadRow(topic, id, object, false))
                continue;
            QString text;
            int value = 0;
            if (topic == TOPIC_MEMOS) {
                MemoRow memo;
                if (!memo.ReadFrom(object))
                    continue;
                text = memo.title;
                value = memo.type;
            } else {
                text = object.GetText(CodeField::NAME);
                value = object.GetInt(CodeField::TYPE);
            }
            const int node = window->AddObjectNode(topic, id, text, value, false, nullptr);
            if (node != 0)
                window->LinkNodes(c.kind, node, 0);
        }
        return true;
    }
    case 20164: {
        if (c.senderId != 0 && c.senderId != 1)
            return true;
        if (CModelerDlg *window = ModelerWindow(c.senderId == 0))
            window->SetNodeText(c.kind, GetCodingPlainText(c.id));
        return true;
    }
    default: return false;
    }
}

void CMainFrame::NewCodeForModeler(const QPoint &screenPoint, bool first)
{
    CTalDoc *doc = GetDocument();
    CModelerDlg *window = ModelerWindow(first);
    if (!doc || !window)
        return;
    QString name, memo;
    std::uint32_t color = 0;
    if (!AskForNewCode(name, color, memo) || name.trimmed().isEmpty())
        return;
    CWaitCursor wait;
    const int code = doc->NewCode(0, name.trimmed(), color);
    if (code <= 0)
        return;
    if (CFormatBar *bar = FormatBar())
        bar->AddRecentCode(code);
    if (!memo.isEmpty()) {
        bool created = false;
        doc->GetOrCreateCodeMemo(code, created, memo, true);
    }
    QCursor::setPos(screenPoint);
    CModelerCanvas *map = window->Map();
    map->State().m_ptLast = map->viewport()->mapFromGlobal(screenPoint);
    RowCursor row;
    int type = 0;
    if (doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
        type = row.GetInt(CodeField::TYPE);
    window->AddObjectNode(TOPIC_CODEWORDS, code, name.trimmed(), type, true, nullptr);
}
