#pragma once

#include <QString>

class QWidget;

// What start-up and exit need of the window layer. The shell cannot show
// windows of the ui layer itself; main() installs the real services, tests a
// fake.
class CAppUi
{
public:
    virtual ~CAppUi() = default;

    // A message box without owner, with an error icon.
    virtual void ShowErrorMessage(const QString &text, const QString &caption) = 0;
    // The three hidden text renderers (left, right, centre) with the UI face
    // at the given height in twips.
    virtual void CreateRenderers(int heightTwips) = 0;
    virtual void DestroyRenderers() = 0;
    // Shows the splash picture while the main window is built.
    virtual void StartSplash() = 0;
    // The About dialog, modal.
    virtual void ShowAbout(QWidget *parent) = 0;
};
