#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class CFlatComboBox;
class CFlatIconButton;
class CObjectListCtrl;

// The find popup's place: at least MIN_WIDTH wide, ending at the screen's
// right edge when the column is near it, its bottom on the header's bottom.
QRect ListFindPopupRect(int x, int y, int width, int height, const QRect &screen);

// A small popup over the header of a list column: typing selects the first
// row whose cell matches and brings it to the top; Return finds the next.
class CListFindDlg : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 200;
    static constexpr int COMBO_ID = 57714;

    CListFindDlg(CObjectListCtrl *list, int column, int x, int y, int width,
                 QPointer<CListFindDlg> *member);
    ~CListFindDlg() override;

    CFlatComboBox *Combo() const { return m_combo; }
    int CurrentMatch() const { return m_current; }
    int Column() const { return m_column; }

    // Searches from the top for the text (typed or chosen).
    void SearchFromTop(const QString &text);
    // Return: the next match after the current one; no wrap.
    void SearchNext();
    // Records the text in the history and closes.
    void CloseFind();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowMatch(int match);
    void Record();

    QPointer<CObjectListCtrl> m_list;
    int m_column;
    int m_current = -1;
    QPointer<CListFindDlg> *m_member;
    CFlatComboBox *m_combo = nullptr;
    CFlatIconButton *m_close = nullptr;
    bool m_recorded = false;
};
