#pragma once

#include "data/activation_conditions.h"
#include "data/chart_values.h"
#include "data/object_ref.h"
#include "data/pane_records.h"
#include "tools/chart_settings.h"
#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QPixmap>
#include <QToolBar>

#include <functional>

class CChartBrowserDlg;
class CChartGridCtrl;
class CProfile;
class QLabel;
class QSlider;

// The tool bar of a chart browser, with the slider that hides leading data
// columns. Its buttons depend on the chart kind.
class CChartToolBar : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int CONTROL_ID = 1163;
    static constexpr int SLIDER_ID = 246;

    CChartToolBar(CChartBrowserDlg *browser, int kind);

    // The commands of a kind in bar order, 0 for a separator.
    static QList<int> CommandsOf(int kind);
    static int BitmapOf(int kind);
    static int SliderLeftOf(int kind);

    QAction *Action(int id) const;
    QSlider *Slider() const { return m_slider; }
    void UpdateButtons();
    void PlaceSlider();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CChartBrowserDlg *m_browser;
    int m_nKind;
    QSlider *m_slider = nullptr;
};

// The modeless window of one chart: the frame fills the arrays, the window
// shows them in its grid, keeps its display settings and exports the chart.
// Double clicks in cells and the near switch reach the frame through
// `m_sendOwner`.
class CChartBrowserDlg : public CLocalizedDialog, public CStoredSettingsWindow
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 227;
    enum Command : int {
        ID_PRINT = 5777,
        ID_EXPORT_TEXT = 5778,
        ID_EXPORT_PICTURE = 659,
        ID_VIEW_MODE_0 = 1145,
        ID_VIEW_MODE_1 = 1146,
        ID_VIEW_MODE_2 = 1147,
        ID_NUMBERS = 5779,
        ID_NEAR = 5780,
        ID_CIRCLES = 5788,
        ID_OPTIONS = 1168,
        ID_COUNT_TEXTS = 1179,
        ID_COUNT_MODE_0 = 1173,
        ID_COUNT_MODE_1 = 1174,
        ID_COUNT_MODE_2 = 1175,
        ID_CLOSE = 8,
    };

    CChartBrowserDlg(QWidget *frame, int kind, const QList<QPixmap> *objectIcons,
                     const QList<QPixmap> *windowIcons, CProfile *profile = nullptr);

    // The chart data, filled by the frame before the window shows.
    CIdArray m_columnIds;
    CTreeRowArray m_rows;
    CIdArray m_rowIds;
    CDWordArray m_values;
    CDWordArray m_values2;
    CIdArray m_textIds;
    bool m_bNear = false;
    int m_nNearDistance = 0;
    bool m_bOnlyActivatedTexts = false;
    QString m_strTitleSuffix;
    int m_nTextId = 0;
    bool m_bWithSubcodes = false;
    CConditionArray m_conditions;
    QStringList m_conditionTitles;

    // The private messages to the frame: the chart kind's double clicks and
    // UM_RECOMPUTE_CHART.
    std::function<void(int message, int wParam, int lParam)> m_sendOwner;
    // Questions and messages, replaceable by tests.
    std::function<int(const QString &question)> m_ask; // Yes/No: true for Yes
    std::function<void(const QString &text)> m_tell;
    // A file to save to (kind: 0 text, 1 picture); empty cancels.
    std::function<QString(int kind)> m_promptFile;
    // The near distance dialog: false when cancelled.
    std::function<bool(int &distance)> m_editDistance;

    int Kind() const { return m_nKind; }
    CChartGridCtrl *Grid() const { return m_grid; }
    CChartToolBar *ToolBar() const { return m_toolBar; }
    int SliderPosition() const { return m_nSliderPos; }

    void RefreshChart();
    // A line under the grid that says which codings the counts leave out
    // (the weight filter); empty hides it.
    void SetFilterNote(const QString &note);
    QString FilterNote() const;
    void OnCommand(int id);
    void OnSliderMoved(int position);
    bool IsChecked(int id) const;
    bool IsShown(int id) const;
    // The chart as tab-separated text; false after telling the user.
    bool WriteChartText(const QString &path, bool unicode);
    bool SavePicture(const QString &path);
    void SaveSettings();
    void StoreWindowSettings() override { SaveSettings(); }
    ChartBrowserSettings CurrentSettings() const;

    void done(int result) override;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Layout();
    CProfile &Profile() const;

    int m_nKind;
    const QList<QPixmap> *m_objectIcons;
    const QList<QPixmap> *m_windowIcons;
    CProfile *m_pProfile;
    CChartGridCtrl *m_grid = nullptr;
    CChartToolBar *m_toolBar = nullptr;
    QLabel *m_filterNote = nullptr;
    int m_nSliderPos = 0;
    bool m_settingsSaved = false;
};
