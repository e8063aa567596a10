#pragma once

#include "ui/localized_dialog.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QLabel;

// How a search hit is widened into context: the hit, its sentence, or a
// range of paragraphs before and after it. Closing the dialog in any way keeps
// what was entered; a count that is not a number from 0 to 100 is reported
// and not taken.
class CProjectOptionsDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    explicit CProjectOptionsDlg(QWidget *parent = nullptr);

    int m_nChoice = 0; // 0 the hit, 1 its sentence, 2 a paragraph range
    int m_nBefore = 0;
    int m_nAfter = 0;

    QRadioButton *Radio(int choice) const;
    QLineEdit *BeforeEdit() const { return m_pBefore; }
    QLineEdit *AfterEdit() const { return m_pAfter; }
    bool ParagraphControlsEnabled() const;
    // Reads the controls into the members; false (the bad count untouched)
    // when a count is not a number from 0 to 100.
    bool TakeValues();

    std::function<void(const QString &)> m_tell;

    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;

private:
    void EnableParagraphControls(bool on);

    QRadioButton *m_radios[3] = {};
    QLineEdit *m_pBefore = nullptr;
    QLineEdit *m_pAfter = nullptr;
    QList<QWidget *> m_paragraphControls;
};

// The program preferences. Cancel changes nothing; the frame applies the
// values after OK.
class CPreferencesDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    explicit CPreferencesDlg(QWidget *parent = nullptr);

    bool m_bConfirmDelete = true;
    bool m_bTableWithSubcodes = false;
    int m_nDefaultWeight = 0;
    bool m_bKeepImportedRtf = false;
    bool m_bDeleteSettingsOnExit = false;
    bool m_bTreeLeft = true;
    bool m_bBigFont = false;
    bool m_bUniqueCodeNames = false;
    bool m_bHideCodeCounts = false;
    int m_nQuickCodeCount = 20;
    bool m_bActivateSubcodes = true;
    QString m_backupDir;

    QLineEdit *WeightEdit() const { return m_pWeight; }
    QLineEdit *QuickCountEdit() const { return m_pQuickCount; }
    QLineEdit *BackupEdit() const { return m_pBackup; }
    // The weight field as it stands after leaving it: clamped to 0..100.
    void ClampWeight();

    std::function<void(const QString &)> m_tell;
    std::function<QString()> m_chooseFolder;

    void accept() override;

protected:
    bool OnInitDialog() override;

private:
    QCheckBox *Check(const QString &text, bool value);

    QList<std::pair<QCheckBox *, bool *>> m_checks;
    QLineEdit *m_pWeight = nullptr;
    QLineEdit *m_pQuickCount = nullptr;
    QLineEdit *m_pBackup = nullptr;
};
