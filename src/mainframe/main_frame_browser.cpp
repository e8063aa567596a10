// The frame's side of the document browser: creating it, opening texts on a
// double click, following links and the geo-link markers.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/file_utils.h"
#include "shell/app_globals.h"

#include <QTextDocument>
#include <QUrl>

// Builds the browser pane with the frame as its Qt parent and hands it the profile, the memo icons
// and the program folder. The icons go in by address, so they stay the frame's own. Leaving edit
// mode, following a link and edits to the text all come back to the frame through the three
// connections.
CPaneWnd *CMainFrame::CreateDocumentBrowser()
{
    auto *browser = new CDocumentBrowserWnd(this);
    browser->SetProfile(m_pProfile);
    browser->SetMemoIcons(&m_memoIcons);
    browser->SetProgramDir(g_programDir);
    connect(browser, &CDocumentBrowserWnd::LeaveEditModeRequested, this,
            [this] { LeaveEditMode(); });
    connect(browser, &CDocumentBrowserWnd::FollowLinkRequested, this, &CMainFrame::OnFollowLink);
    // This connection is tied to the QTextDocument the editor holds now; if the editor were given
    // another document object, its edits would no longer reach the frame.
    connect(browser->Editor()->document(), &QTextDocument::contentsChange, this,
            [this] { EditedWordsChanged(); });
    m_pBrowser = browser;
    SetBrowserEditSource(browser);
    return browser;
}

QWidget *CMainFrame::GetBrowserEditor() const
{
    return m_pBrowser ? m_pBrowser->Editor() : nullptr;
}

// Memos are handled before the test for id 0, because for them a row without an id still has a
// meaning. For the other topics id 0 means there is nothing to open.
void CMainFrame::OnDefaultAction(int kind, int id)
{
    CTalDoc *doc = GetDocument();
    if (doc && kind == TOPIC_MEMOS) {
        // A memo opens; an empty line of the memo column gets a new one.
        OnMemoDefaultAction(id, m_context.point);
        return;
    }
    if (!doc || id == 0)
        return;
    switch (kind) {
    case TOPIC_TEXTS: {
        CWaitCursor wait;
        doc->OpenText(id);
        break;
    }
    case TOPIC_TEXTLINKS: {
        CWaitCursor wait;
        doc->OpenTextOfTextLink(id);
        break;
    }
    default:
        break;
    }
}

// Link id 0 stands for an address clicked in the text; any other id names a link row, which leads
// either to a file or to a place in another text.
void CMainFrame::OnFollowLink(int linkId, int file)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWaitCursor wait;
    if (linkId == 0) {
        // An address clicked in the text: only web pages are opened.
        if (!m_pBrowser)
            return;
        const QUrl url(m_pBrowser->ClickedAddress().trimmed());
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            OpenWebAddress(url);
        return;
    }
    RowCursor cursor;
    LinkRow link;
    if (!doc->m_store.ReadRow(TOPIC_LINKS, linkId, cursor, file != 0) || !link.ReadFrom(cursor))
        return;
    if (file != 0 && link.linkId == -1) {
        // The link text holds UTF-16 bytes, so 40 bytes give 20 characters. The path ends at the
        // first null character, and whatever follows it is cut off.
        QString path = QString::fromUtf16(reinterpret_cast<const char16_t *>(link.text.constData()),
                                          link.text.size() / 2);
        if (const int nul = path.indexOf(QChar(0)); nul >= 0)
            path.truncate(nul);
        OpenLinkedDocument(path, g_backupDir);
        return;
    }
    if (doc->OpenText(link.textId) && m_pBrowser) {
        // The same position is given as start and end, so the range shown is empty and marks only
        // where the link leads.
        m_pBrowser->ShowRange(link.startChar, link.startChar);
        doc->SelectText(link.textId);
    }
}

// Rebuilds the whole marker list from the project's links: those of the open text that lead to a
// file whose name ends in .kml, in either case. It does nothing while the bar is hidden or no text
// is open.
void CMainFrame::UpdateGeoLinkMarkers()
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowser || !m_pBrowser->IsGeoLinksBarShown() || !doc->m_nOpenTextId)
        return;
    QVector<int> positions;
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_LINKS, keys);
    for (int key : std::as_const(keys)) {
        RowCursor cursor;
        LinkRow link;
        if (!doc->m_store.ReadRow(TOPIC_LINKS, key, cursor, true) || !link.ReadFrom(cursor))
            continue;
        if (link.textId != doc->m_nOpenTextId || link.linkId != -1)
            continue;
        QString path = QString::fromUtf16(reinterpret_cast<const char16_t *>(link.text.constData()),
                                          link.text.size() / 2);
        if (const int nul = path.indexOf(QChar(0)); nul >= 0)
            path.truncate(nul);
        if (path.right(4).compare(QLatin1String(".kml"), Qt::CaseInsensitive) == 0)
            positions.append(link.startChar);
    }
    // The list is passed on even when it is empty, so that markers of a text shown earlier do not
    // stay.
    m_pBrowser->SetGeoLinkPositions(positions);
}
