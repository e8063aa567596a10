#include "ui/wait_popup_owner.h"

#include "platform/progress_text_sink.h"
#include "ui/wait_popup.h"

CWaitPopupOwner::~CWaitPopupOwner()
{
    Close();
}

bool CWaitPopupOwner::Show(int iconIndex)
{
    Close();
    auto *popup = new CWaitPopup();
    if (!popup->Create(m_owner, m_images, iconIndex) || !popup->isVisible()) {
        delete popup;
        return false;
    }
    m_popup = popup;
    g_pWaitPopup = popup;
    return true;
}

void CWaitPopupOwner::Close()
{
    if (!m_popup)
        return; // none shown, or the owner window took it down (it cleared the global then)
    CWaitPopup *popup = m_popup;
    m_popup = nullptr;
    if (g_pWaitPopup == popup)
        g_pWaitPopup = nullptr;
    delete popup;
}
