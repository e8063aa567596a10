#pragma once

#include "ui/localized_dialog.h"

#include <QString>
#include <QStringList>

class CRichEdit50Ctrl;
class QCheckBox;
class CFlatComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct WordAnalysisSettings;

// The settings of the word analysis: the word delimiters and the switches
// letter case, one hit per word, validation report with its file and no
// empty rows. Its only button closes it, and closing is how the values are
// taken: the caller copies them back whatever the result.
class CWordSettingsDlg : public CLocalizedAccelDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 218;
    static constexpr int IDC_REPORT_PATH = 100, IDC_VALIDATE = 1087, IDC_DELIMITERS = 1137,
                         IDC_CLOSE = 2, IDC_CASE = 1085, IDC_ONE_HIT = 1086, IDC_NO_EMPTY = 1088;

    explicit CWordSettingsDlg(QWidget *parent = nullptr);

    // Filled from and copied back to the settings and the configured delimiters.
    void FromSettings(const WordAnalysisSettings &settings, const QString &delimiters);
    void ToSettings(WordAnalysisSettings &settings) const;

    QString m_delimiters;
    bool m_bCaseSensitive = false;
    bool m_bOneWordCount = false;
    bool m_bValidate = false;
    QString m_strValidatePath;
    bool m_bNoEmptyItems = false;

    CRichEdit50Ctrl *DelimiterEdit() const { return m_delimiterEdit; }
    QLineEdit *PathEdit() const { return m_pathEdit; }
    QCheckBox *ValidateBox() const { return m_validate; }
    QCheckBox *CaseBox() const { return m_case; }

    // Takes the controls' values and ends the dialog (close box, Esc, button).
    void reject() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int command) override;
    bool OnAcceleratorKey(int command) override;
    void accept() override;

private:
    void TakeSwitches();

    QLineEdit *m_pathEdit = nullptr;
    QCheckBox *m_validate = nullptr;
    CRichEdit50Ctrl *m_delimiterEdit = nullptr;
    QPushButton *m_close = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_oneHit = nullptr;
    QCheckBox *m_noEmpty = nullptr;
};

// The options of one count, asked before the word frequency count and, with
// the minimum length and the stop-list choice hidden, before the dictionary
// count. Cancel changes nothing; OK takes the values.
class CQntOptionsDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3127;
    static constexpr int IDC_MIN_LABEL = 1200, IDC_MIN_CHARS = 57714, IDC_COLUMNS = 1056,
                         IDC_ONLY_ACTIVATED = 1171, IDC_ONLY_SEGMENTS = 1172, IDC_USE_STOP_LIST = 1089,
                         IDC_STOP_LIST_FILE = 1173, IDC_OK = 1, IDC_CANCEL = 2;

    explicit CQntOptionsDlg(QWidget *parent = nullptr);

    int m_nMinChars = 1;
    int m_nTypeCount = 0; // 0 totals only, 1 a column per text, 2 a column per text set
    bool m_bOnlyActivatedTexts = false;
    bool m_bOnlyActivatedSegments = false;
    bool m_bUseStopList = true;
    const QStringList *m_pRecentPaths = nullptr;
    // Another stop-list file for this run; empty: the current stop list.
    QString m_strStopListFile;
    bool m_bDictionaryMode = false;

    QSpinBox *MinCharsEdit() const { return m_minChars; }
    CFlatComboBox *StopListCombo() const { return m_stopListFile; }
    QCheckBox *UseStopListBox() const { return m_useStopList; }
    QRadioButton *ColumnButton(int layout) const { return m_columns[layout]; }

    void accept() override;

protected:
    bool OnInitDialog() override;

private:
    QLabel *m_minLabel = nullptr;
    QSpinBox *m_minChars = nullptr;
    QRadioButton *m_columns[3] = {};
    QCheckBox *m_onlyActivated = nullptr;
    QCheckBox *m_onlySegments = nullptr;
    QCheckBox *m_useStopList = nullptr;
    CFlatComboBox *m_stopListFile = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
