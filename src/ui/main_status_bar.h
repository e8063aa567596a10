#pragma once

#include <QBrush>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QString>

class CTalDoc;

// Indicator ids of the main window's status bar panes.
enum StatusPaneId : int {
    STATUS_ACTIVE_TEXTS = 30001,
    STATUS_ACTIVE_CODES = 30002,
    STATUS_RETRIEVED = 30003,
    STATUS_DEFAULT_WEIGHT = 30004,
    STATUS_WEIGHT_FILTER = 30005,
    STATUS_SUBCODES = 30006,
    STATUS_SORT_ORDER = 30007,
    STATUS_DESCRIPTION = 30008,
};

// Receives a double click on a status bar pane: the id of the pane and, for the
// weight filter pane, 1 when its right part was hit (the range), else 0. The
// main frame implements it to edit the setting the pane shows.
class CStatusBarOwner
{
public:
    virtual ~CStatusBarOwner() = default;
    virtual void OnEditRetrievalOption(int paneId, int rightPart) = 0;
};

// What the status bar shows for a project: per pane position a text and the
// image of the status icons (-1 leaves the icon as it is).
struct StatusPaneContent {
    QString text;
    int icon = -1;
};
QList<StatusPaneContent> ComputeStatusContents(const CTalDoc &document);

// The main window's status bar: panes with an id, a width, a text and an icon
// of a shared image list, a tip per pane from the string database, and a
// double click that asks the owner to edit the setting a pane shows.
class CMainStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    static constexpr int PANE_COUNT = 8;
    static constexpr int MIN_HEIGHT = 20;

    explicit CMainStatusBar(QWidget *parent = nullptr);
    ~CMainStatusBar() override;

    // The eight panes of the main window: ids 30001, 30002, 30003, 30004,
    // 30006, 30005, 30007, 30008 with their widths and first icons; panes 3
    // to 7 start empty.
    void CreateMainPanes(const QList<QPixmap> *icons);

    void SetIndicators(const QList<int> &ids);
    void SetPaneInfo(int index, int id, int width);
    void SetPaneText(int index, const QString &text);
    void SetPaneIcon(int index, int imageIndex);
    void SetIconList(const QList<QPixmap> *icons) { m_icons = icons; }
    int GetPaneCount() const { return m_panes.size(); }
    int GetItemId(int index) const;
    QString GetPaneText(int index) const;
    int GetPaneIcon(int index) const;
    // The pane's rectangle in the bar.
    QRect GetItemRect(int index) const;

    // Fills the panes from the document's counters and options; nothing
    // without a document.
    void UpdateContents(const CTalDoc *document);

    // Receiver of double clicks; without one, the nearest enclosing widget that
    // is a CStatusBarOwner.
    void SetOwner(QWidget *owner) { m_owner = owner; }

    // Tip of the pane under the cursor (empty over no pane) and the index of
    // that pane (-1 over none; one value for the whole program).
    QString ToolTipText() const { return m_toolText; }
    static int CurrentTipPane();

    // The hot widths (from a pane's left edge) and the tip string of a pane id.
    static int HotWidthForClicks(int paneId);
    static int HotWidthForTips(int paneId);
    static int TipStringId(int paneId);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Pane {
        int id = 0;
        int width = 0;
        // The width the pane keeps at least; a longer text widens it.
        int baseWidth = 0;
        QString text;
        int icon = -1;
    };
    CStatusBarOwner *FindOwner() const;

    QList<Pane> m_panes;
    const QList<QPixmap> *m_icons = nullptr;
    QPointer<QWidget> m_owner;
    QString m_toolText;
};

// A dialog's header label: white text on a solid grey background.
class CHeaderStatic : public QLabel
{
    Q_OBJECT

public:
    explicit CHeaderStatic(QWidget *parent = nullptr);
    ~CHeaderStatic() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBrush m_brush;
};
