#include "mainframe/code_object_list.h"

#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "ui/notify_owner.h"
#include "ui/object_list_ctrl.h"

#include <QEvent>

namespace
{
constexpr int CODE_IMAGES_BITMAP = 3046;
constexpr COLORREF CODE_LIST_SORTED_COLOR = 0xE1FFE1;

QList<std::uint32_t> Keys(const QList<int> &ids)
{
    QList<std::uint32_t> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        if (id > 0)
            keys << std::uint32_t(id);
    return keys;
}
} // namespace

CCodeObjectList::CCodeObjectList(CProfile *profile) : m_list(new CObjectListCtrl), m_profile(profile)
{
    m_list->installEventFilter(this);
}

CCodeObjectList::~CCodeObjectList()
{
    // The pane owns the widget once it is its child; a list never shown is ours.
    if (m_list && !m_list->parent())
        delete m_list;
}

QWidget *CCodeObjectList::Widget()
{
    return m_list;
}

void CCodeObjectList::SetUp(CTopicStore *store, const QList<int> &ids, QWidget *notifyOwner)
{
    if (notifyOwner)
        SetNotifyOwner(m_list, notifyOwner);
    QList<int> fields;
    if (store) {
        CIdArray fieldIds;
        store->GetFieldIds(TOPIC_CODEWORDS, fieldIds, true);
        for (int field : std::as_const(fieldIds))
            fields << field;
    }
    m_list->SetContent(TOPIC_CODEWORDS, 0, 0, fields, Keys(ids));
    // Widths, order and sort from the last session before the columns exist.
    m_list->SetProfile(m_profile);
    m_list->LoadColumnState(true);
    m_list->InitColumns(false, true, true, CODE_IMAGES_BITMAP, CODE_LIST_SORTED_COLOR, true);
    m_setUp = true;
}

void CCodeObjectList::AddRows(const QList<int> &ids)
{
    // The codes arrive a level at a time while a project loads: a list sorted
    // by the user (or by the last session) stays sorted, new rows in place.
    const int sorted = m_list->SortColumn();
    const bool ascending = m_list->SortAscending();
    m_list->AddRows(Keys(ids));
    if (sorted < 0)
        return;
    m_list->SortByColumn(sorted);
    if (m_list->SortAscending() != ascending)
        m_list->SortByColumn(sorted);
}

void CCodeObjectList::RemoveRow(int id)
{
    m_list->RemoveRow(std::uint32_t(id));
}

void CCodeObjectList::DeleteAllRows()
{
    if (m_setUp)
        m_list->SetRows(0, 0, {});
}

void CCodeObjectList::RedrawRow(int topic, int id)
{
    m_list->UpdateRow(topic, std::uint32_t(id));
}

void CCodeObjectList::SelectRow(int id)
{
    m_list->SelectRow(id);
}

bool CCodeObjectList::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden (the tree shown again, or the window closing): the width worker
    // ends and the columns are kept for the next session.
    if (watched == m_list && event->type() == QEvent::Hide && m_setUp) {
        m_list->StopFiller();
        m_list->SaveColumnState();
    }
    return QObject::eventFilter(watched, event);
}
