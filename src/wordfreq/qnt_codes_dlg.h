#pragma once

#include "data/object_ref.h"
#include "ui/localized_dialog.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

class CFlatIconButton;
class CTalDoc;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;

// A top-level code offered for the table of categories by code.
struct CodeChoice {
    int id = 0;
    int order = 0;
    bool checked = false;
    int depthLimit = 1; // depth of the shallowest code without subcodes below it, itself 1
    QString name;
};

// A text of the scope the table is built for.
struct TextChoice {
    int id = 0;
    int order = 0;
};

// Ascending by order number, equal order numbers by id.
template <class Choice> bool CompareChoiceOrder(const Choice &a, const Choice &b)
{
    return a.order != b.order ? a.order < b.order : a.id < b.id;
}

// The top-level codes of the project, each checked when "[id]" occurs in
// `checkedCodes` (the saved choice).
QList<CodeChoice> CollectTopLevelCodes(CTalDoc &doc, const QString &checkedCodes);
// The saved form of a choice: "[id]" of every checked code in list order.
QString JoinCheckedCodes(const QList<CodeChoice> &codes);
// The texts of an object's scope: the root of all texts (kinds 0 and 1), a
// text group, the root of the text sets, a text set, a text, an entry of a
// text set; each text once, numbered in the order met.
QList<TextChoice> CollectScopeTexts(CTalDoc &doc, int kind, int id);

// Chooses the codes and the depth of the table of dictionary categories by
// code. The depth never goes beyond what the checked codes allow; depth 0
// (whole texts) makes the code choice moot and greys it.
class CQntCodesDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 219;
    static constexpr int IDC_DEPTH = 100, IDC_SPIN = 1139, IDC_OK = 1, IDC_CANCEL = 2,
                         IDC_CHECK_ALL = 3, IDC_CHECK_NONE = 4, IDC_LIST = 1032,
                         IDC_ONLY_ACTIVATED = 1087;

    explicit CQntCodesDlg(QWidget *parent = nullptr);

    // Filled by the caller before the run; on OK the depth, the checked
    // flags and the option hold the choice and the texts are sorted.
    unsigned m_nDepth = 0;
    bool m_bOnlyActivated = false;
    bool m_bActivatedAvailable = false;
    QList<CodeChoice> m_codes;
    QList<TextChoice> m_texts;
    // Tells the user why OK was refused; a message box unless replaced.
    std::function<void(const QString &)> m_tellUser;

    // The smallest depth limit of the checked codes; 1 with none checked.
    int GetDepthLimit() const;
    // Brings the typed depth into 0..limit and sets the spin's range.
    void UpdateDepthLimit();

    QLineEdit *DepthEdit() const { return m_depth; }
    QSpinBox *Spin() const { return m_spin; }
    QListWidget *List() const { return m_list; }
    CFlatIconButton *Button(int id) const;
    QCheckBox *OnlyActivatedBox() const { return m_onlyActivated; }
    // The check images: unchecked, checked, and both disabled.
    const QList<QPixmap> &CheckImages() const { return m_checkImages; }

    void accept() override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnDepthChange();
    void CheckAll(bool checked);

    QLineEdit *m_depth = nullptr;
    QSpinBox *m_spin = nullptr;
    QListWidget *m_list = nullptr;
    QCheckBox *m_onlyActivated = nullptr;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
    CFlatIconButton *m_checkAll = nullptr;
    CFlatIconButton *m_checkNone = nullptr;
    QList<QPixmap> m_checkImages;
    bool m_filling = false;
};
