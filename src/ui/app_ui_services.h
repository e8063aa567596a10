#pragma once

#include "shell/app_ui.h"

// The window layer's side of start-up and exit: message boxes, the shared
// text renderers, the splash and the About dialog.
class CAppUiServices : public CAppUi
{
public:
    void ShowErrorMessage(const QString &text, const QString &caption) override;
    void CreateRenderers(int heightTwips) override;
    void DestroyRenderers() override;
    void StartSplash() override;
    void ShowAbout(QWidget *parent) override;
};
