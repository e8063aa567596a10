#pragma once

#include "panes/tick_list_dlg.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include <cstdint>

class CCodingFilterTarget;
class CFlatComboBox;
class CFlatIconButton;
class QCheckBox;
class QListWidget;

// Rows of a colour check list: a check box and the row's colour (item data);
// the row's text is never shown.
class CColorRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// Fills `list` with one checkable row per colour in use, ticked when the
// colour is among `ticked`; and reads back the ticked rows' colours in row order.
void FillColorCheckList(QListWidget *list, const QList<int> &used, const QList<int> &ticked);
QList<int> TickedColors(const QListWidget *list);
void SetAllChecked(QListWidget *list, bool checked);

// Lets the user tick colours in use by codes or texts; after OK the caller
// reads the ticked colours.
class CColorFilterDlg : public CTickListDlg
{
    Q_OBJECT

public:
    void accept() override;
    static constexpr int TEMPLATE_ID = 3122;

    explicit CColorFilterDlg(QWidget *parent = nullptr);

    int m_captionString = 0; // 0 keeps the template's caption
    QList<int> m_usedColors;
    QList<int> m_tickedColors; // in: ticked at opening; out after OK

    QListWidget *ColorList() const { return m_list; }

protected:
    bool OnInitDialog() override;
};

// Where a popup of `size` opened at `point` stands so that it stays inside
// `screen`: 5 units inside its right and bottom edges, x at least 5.
QPoint ClampPopupPosition(QPoint point, QSize size, const QRect &screen);

// A small window over the document browser that filters its coding stripes:
// by code colour, by author, to activated codes only, with two display
// options. A click outside it closes it without change; OK applies and closes.
// It deletes itself when closed; at most one is open.
class CCodingFilterPopup : public CTickListDlg
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 221;

    CCodingFilterPopup(QWidget *parent, int x, int y);
    ~CCodingFilterPopup() override;

    // The popup open now, or null.
    static CCodingFilterPopup *OpenPopup();

    bool m_showCodeNames = false;
    bool m_activatedOnly = false;
    bool m_byAuthor = false;
    bool m_codingDetails = false;
    QStringList m_authors;
    QList<int> m_usedColors;
    QList<int> m_tickedColors;
    CCodingFilterTarget *m_pTarget = nullptr;

    // Takes the options from the target. Call before showing.
    void ReadOptionsFrom(CCodingFilterTarget *target);

    QListWidget *ColorList() const { return m_list; }
    QCheckBox *ByAuthorBox() const { return m_byAuthorBox; }
    CFlatComboBox *UsersBox() const { return m_usersBox; }
    QCheckBox *ShowNamesBox() const { return m_showNamesBox; }
    QCheckBox *ActivatedBox() const { return m_activatedBox; }
    QCheckBox *DetailsBox() const { return m_detailsBox; }

    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OnUserFilter();
    void PostClose();
    bool OwnsWidget(const QWidget *widget) const;

    QPoint m_position;
    CFlatComboBox *m_usersBox = nullptr;
    QCheckBox *m_showNamesBox = nullptr;
    QCheckBox *m_activatedBox = nullptr;
    QCheckBox *m_byAuthorBox = nullptr;
    QCheckBox *m_detailsBox = nullptr;
    bool m_closing = false;
};
