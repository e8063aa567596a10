#include "ui/app_ui_services.h"

#include "ui/about_dlg.h"
#include "ui/splash.h"
#include "ui/text_renderer.h"
#include "ui/ui_utils.h"

#include "shell/tal_app.h"

#include <QMessageBox>

void CAppUiServices::ShowErrorMessage(const QString &text, const QString &caption)
{
    // The topmost splash would hide the message, and it waits for a main
    // window that comes only after the message is answered.
    if (g_pSplash && g_pSplash->Window())
        g_pSplash->Window()->close();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    KeepMessageBoxOnScreen(box);
    box.exec();
}

void CAppUiServices::CreateRenderers(int heightTwips)
{
    // Left, right, centre: SharedTextRenderer finds them by alignment.
    const int alignments[3] = {CTextRenderer::ALIGN_LEFT, CTextRenderer::ALIGN_RIGHT,
                               CTextRenderer::ALIGN_CENTER};
    for (int i = 0; i < 3; ++i) {
        if (g_textRenderers[i])
            continue;
        auto *renderer = new CTextRenderer;
        renderer->Create(nullptr, alignments[i], QStringLiteral("Tahoma"), heightTwips);
        g_textRenderers[i] = renderer;
    }
}

void CAppUiServices::DestroyRenderers()
{
    for (CTextRenderer *&renderer : g_textRenderers) {
        if (!renderer)
            continue;
        renderer->Destroy();
        delete renderer;
        renderer = nullptr;
    }
}

void CAppUiServices::StartSplash()
{
    if (!g_pSplash)
        CSplash::Start(CTalApp::SPLASH_BITMAP, CTalApp::SPLASH_TIMEOUT_MS, 0, &g_pSplash);
}

void CAppUiServices::ShowAbout(QWidget *parent)
{
    CAboutDlg dialog(parent);
    dialog.exec();
}
