#pragma once

#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CDocPicWnd;
class CProfile;
class QAction;
class QToolBar;

// The portrait of one text: its coded segments as 30 x 40 coloured cells.
// Two switches pick one of four pictures the opener computed beforehand:
// FullView (the whole text as background, or only the coded stretches) and
// Intersect (overlaps as mixed colours, or one segment's colour), so
// switching never computes anything.
class CDocPicDlg : public CLocalizedDialog, public CStoredSettingsWindow
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3121;
    static constexpr int ID_SAVE_PICTURE = 5778;
    static constexpr int ID_FULL_VIEW = 5781;
    static constexpr int ID_INTERSECT = 5786;
    static constexpr int ID_CLOSE = 8;
    static constexpr int TOOL_BAR_ID = 1163;

    CDocPicDlg(QWidget *parent, const QList<QPixmap> *icons = nullptr, CProfile *profile = nullptr);
    // However the window goes (closed, or put away for the portrait of
    // another text), its switches and placement stay for the next one.
    ~CDocPicDlg() override;

    // Filled by the opener before the window shows: pair 0 codings only,
    // 1 whole text, 2 codings only mixed, 3 whole text mixed.
    QString m_strTitleSuffix;
    std::vector<std::uint32_t> m_colors[4];
    std::vector<std::int32_t> m_ids[4];

    bool FullView() const { return m_bFullView; }
    bool Intersect() const { return m_bIntersect; }
    // The pair of the two switches.
    int SelectedPair() const { return (m_bFullView ? 1 : 0) + (m_bIntersect ? 2 : 0); }
    void OnToggleFullView();
    void OnToggleIntersect();
    void OnSavePicture();
    bool SavePicture(const QString &path);
    void UpdateButtons();

    CDocPicWnd *Picture() const { return m_picture; }
    QToolBar *ToolBar() const { return m_toolBar; }
    QAction *Action(int id) const;
    void StoreWindowSettings() override { SaveSettings(); }

    // The file to save the picture as; empty cancels.
    std::function<QString()> m_promptFile;
    // Tells the user a failure (a message box; tests record it).
    std::function<void(const QString &)> m_tell;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void Layout();
    void SaveSettings();
    void PointPicture();
    CProfile &Profile() const;

    const QList<QPixmap> *m_icons;
    CProfile *m_pProfile;
    bool m_bFullView = false;
    bool m_bIntersect = false;
    bool m_settingsSaved = false;
    CDocPicWnd *m_picture = nullptr;
    QToolBar *m_toolBar = nullptr;
};
