#pragma once

#include <QDialog>

class CRichEdit50Ctrl;
class QPushButton;

// The introduction page shown before a table import (mode 1) and from the
// help menu (mode 0): a read-only rich-text page of the UI language, read
// from the given folder, else from the language bundle.
class CImportPreviewDlg : public QDialog
{
public:
    static constexpr int ID_VIEW = 2004;
    static constexpr int ID_OK = 1;

    CImportPreviewDlg(QWidget *parent, const QString &folder, int mode);

    CRichEdit50Ctrl *View() const { return m_view; }
    QPushButton *OkButton() const { return m_ok; }
    // The page file's name for a mode (bundle string 17 or 20).
    static QString PageName(int mode);
    // Where the page is read from: the folder's file, else the bundle's.
    static QString PagePath(const QString &folder, int mode);

private:
    CRichEdit50Ctrl *m_view = nullptr;
    QPushButton *m_ok = nullptr;
};
