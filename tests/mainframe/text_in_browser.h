#pragma once

// A project with one text of given rich text, and that text opened in the
// frame's document browser as a double click in the document tree opens it.

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "panes/document_browser_wnd.h"

#include <QApplication>

// Opens the project file at `path` and adds a group with one text holding
// `rtf` of `length` characters; the text's id, 0 when that failed.
inline int OpenProjectWithText(CTalDoc &doc, const QString &path, const QByteArray &rtf, int length)
{
    CDataEngine *engine = doc.OpenProjectFile(path, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false) || !doc.NewTextGroup())
        return 0;
    CIdArray groups;
    doc.m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int textId = doc.NewText(groups.value(0), QStringLiteral("Interview"));
    RowCursor row;
    if (textId <= 0 || !doc.m_store.ReadRow(TOPIC_TEXTS, textId, row, true))
        return 0;
    SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
    row.SetInt(TEXT_FIELD_SIZE, length);
    return row.WriteRow(true, false) ? textId : 0;
}

// The text opened in the browser by a double click in the document tree;
// the browser, null when it does not show the text.
inline CDocumentBrowserWnd *OpenInBrowser(CTalDoc &doc, CMainFrame &frame, int textId)
{
    CDocumentBrowserWnd *browser = frame.GetDocumentBrowser();
    if (!browser)
        return nullptr;
    if (!browser->m_pRegistry)
        doc.m_panes.Register(browser);
    ObjectNotify dbl(NTF_DBLCLK_OBJECT);
    dbl.topic = TOPIC_TEXTS;
    dbl.id = textId;
    CPaneWnd *tree = frame.GetPane(IDC_DOCUMENT_TREE_PANE);
    dbl.SetSender(tree, IDC_DOCUMENT_TREE_PANE);
    tree->SendNotify(dbl);
    QApplication::processEvents();
    return browser->GetOpenTextId() == textId ? browser : nullptr;
}

// The text opened in a browser of 500 x 300 pixels, shown, and edit mode
// entered as its command does; the browser, null when that failed.
inline CDocumentBrowserWnd *EditInBrowser(CTalDoc &doc, CMainFrame &frame, int textId)
{
    if (CDocumentBrowserWnd *shown = frame.GetDocumentBrowser()) {
        shown->resize(500, 300);
        shown->show();
    }
    CDocumentBrowserWnd *browser = OpenInBrowser(doc, frame, textId);
    if (!browser)
        return nullptr;
    frame.OnToggleEditMode();
    return browser->IsEditMode() ? browser : nullptr;
}
