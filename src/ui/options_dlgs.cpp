/*
 * Two option dialogs that show their public members in controls and copy them back on closing. The
 * project dialog builds its controls in the constructor and fills them in OnInitDialog; the
 * preferences dialog builds them in OnInitDialog, from the members as the caller has set them by
 * then. The project dialog stores whatever it can read on OK and Cancel alike, while preferences
 * are written only by an OK that passes its checks. Messages and the folder prompt go through
 * function members that a caller can replace.
 */
#include "ui/options_dlgs.h"

#include "platform/ui_strings.h"
#include "ui/spin_button.h"
#include "ui/file_prompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// A number from 0 to 100, or nothing.
bool ReadCount(const QLineEdit *edit, int &value)
{
    // toInt fails on empty text, stray characters and overflow alike. The value is written only
    // after the range check, so a refused text leaves the caller's number alone: " 7 " gives 7,
    // while "101" and "" give false.
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 100)
        return false;
    value = n;
    return true;
}
} // namespace

// ---------------------------------------------------------------- project options

CProjectOptionsDlg::CProjectOptionsDlg(QWidget *parent) : CLocalizedDialog(187, parent)
{
    setWindowTitle(UiString(101100));
    auto *layout = new QVBoxLayout(this);
    const int texts[3] = {101101, 101102, 101103};
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(UiString(texts[i]), this);
        m_radios[i]->setObjectName(QStringLiteral("choice%1").arg(i));
        layout->addWidget(m_radios[i]);
        // clicked follows a click, not setChecked, so OnInitDialog has to set the enabled state
        // itself.
        connect(m_radios[i], &QRadioButton::clicked, this,
                [this, i] { EnableParagraphControls(i == 2); });
    }
    auto *grid = new QGridLayout();
    auto *beforeLabel = new QLabel(UiString(101104), this);
    auto *afterLabel = new QLabel(UiString(101105), this);
    m_pBefore = new QLineEdit(this);
    m_pBefore->setObjectName(QStringLiteral("before"));
    m_pAfter = new QLineEdit(this);
    m_pAfter->setObjectName(QStringLiteral("after"));
    auto *beforeSpin = new CSpinButton(m_pBefore, 0, 100, this);
    auto *afterSpin = new CSpinButton(m_pAfter, 0, 100, this);
    beforeLabel->setBuddy(m_pBefore);
    afterLabel->setBuddy(m_pAfter);
    grid->addWidget(beforeLabel, 0, 0);
    grid->addWidget(m_pBefore, 0, 1);
    grid->addWidget(beforeSpin, 0, 2);
    grid->addWidget(afterLabel, 1, 0);
    grid->addWidget(m_pAfter, 1, 1);
    grid->addWidget(afterSpin, 1, 2);
    layout->addLayout(grid);
    // A control added to the paragraph range belongs in this list too, or it stays enabled for the
    // other two choices.
    m_paragraphControls = {beforeLabel, afterLabel, m_pBefore, m_pAfter, beforeSpin, afterSpin};
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
}

QRadioButton *CProjectOptionsDlg::Radio(int choice) const
{
    return choice >= 0 && choice < 3 ? m_radios[choice] : nullptr;
}

bool CProjectOptionsDlg::ParagraphControlsEnabled() const
{
    // One field answers for the group, since EnableParagraphControls switches them all together.
    return m_pBefore->isEnabled();
}

void CProjectOptionsDlg::EnableParagraphControls(bool on)
{
    for (QWidget *w : std::as_const(m_paragraphControls))
        w->setEnabled(on);
}

bool CProjectOptionsDlg::OnInitDialog()
{
    if (!CLocalizedDialog::OnInitDialog())
        return false;
    // A stored choice outside 0 to 2 would index past m_radios, so it opens as the first radio: 7
    // is shown as 0, and TakeValues then stores 0 unless another radio is picked.
    const int choice = m_nChoice >= 0 && m_nChoice < 3 ? m_nChoice : 0;
    m_radios[choice]->setChecked(true);
    m_pBefore->setText(QString::number(m_nBefore));
    m_pAfter->setText(QString::number(m_nAfter));
    EnableParagraphControls(choice == 2);
    return true;
}

bool CProjectOptionsDlg::TakeValues()
{
    bool ok = ReadCount(m_pBefore, m_nBefore);
    // ReadCount stands before ok so that it runs even after a bad first count. With "abc" before
    // and "5" after, m_nAfter becomes 5, m_nBefore keeps its number, the choice below is still
    // stored and the result is false.
    ok = ReadCount(m_pAfter, m_nAfter) && ok;
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked())
            m_nChoice = i;
    return ok;
}

void CProjectOptionsDlg::accept()
{
    if (!TakeValues()) {
        // The dialog stays open for the count to be mended.
        if (m_tell)
            m_tell(UiString(101095));
        return;
    }
    CLocalizedDialog::accept();
}

// TakeValues stands first in the condition so that the values are stored even when m_tell is
// empty. Unlike in accept, the dialog closes after the message.
void CProjectOptionsDlg::reject()
{
    // Closing never discards an edit; only a bad count is left out.
    if (!TakeValues() && m_tell)
        m_tell(UiString(101095));
    CLocalizedDialog::reject();
}

// ---------------------------------------------------------------- preferences

CPreferencesDlg::CPreferencesDlg(QWidget *parent) : CLocalizedDialog(228, parent)
{
    setWindowTitle(UiString(101106));
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    // Reads the backup field, so it can be called only once OnInitDialog has created that field.
    m_chooseFolder = [this] {
        return PromptFileName(this, MakeFilePrompt("backup folder", FilePromptMode::Folder, UiString(101117), m_pBackup->text(), QString()));
    };
}

QCheckBox *CPreferencesDlg::Check(const QString &text, bool value)
{
    auto *box = new QCheckBox(text, this);
    box->setChecked(value);
    return box;
}

// Meant to run once per dialog: a second run would create another set of controls and append them
// to m_checks. The edit pointers are null until it has run.
bool CPreferencesDlg::OnInitDialog()
{
    if (!CLocalizedDialog::OnInitDialog())
        return false;
    auto *layout = new QVBoxLayout(this);
    auto add = [&](int text, bool *member, const char *name) {
        // Only the first line of the string becomes the caption, without its ampersands: "&Big
        // font\nhint" would show as "Big font". The box is stored with the address of its member,
        // which tells accept where each tick goes.
        QCheckBox *box = Check(UiString(text).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&')),
                               *member);
        box->setObjectName(QLatin1String(name));
        m_checks.append({box, member});
        layout->addWidget(box);
    };
    add(101107, &m_bConfirmDelete, "confirmDelete");
    add(101108, &m_bTableWithSubcodes, "tableWithSubcodes");
    add(101110, &m_bKeepImportedRtf, "keepImportedRtf");
    add(101111, &m_bDeleteSettingsOnExit, "deleteSettings");
    add(101112, &m_bTreeLeft, "treeLeft");
    add(101113, &m_bBigFont, "bigFont");
    add(101114, &m_bUniqueCodeNames, "uniqueCodeNames");
    add(101115, &m_bHideCodeCounts, "hideCodeCounts");
    add(245, &m_bActivateSubcodes, "activateSubcodes");

    auto *form = new QFormLayout();
    m_pWeight = new QLineEdit(QString::number(m_nDefaultWeight), this);
    m_pWeight->setObjectName(QStringLiteral("weight"));
    connect(m_pWeight, &QLineEdit::editingFinished, this, &CPreferencesDlg::ClampWeight);
    auto *weightRow = new QHBoxLayout();
    weightRow->setSpacing(0);
    weightRow->addWidget(m_pWeight);
    weightRow->addWidget(new CSpinButton(m_pWeight, 0, 100, this));
    weightRow->addStretch();
    form->addRow(UiString(101109), weightRow);
    m_pQuickCount = new QLineEdit(QString::number(m_nQuickCodeCount), this);
    m_pQuickCount->setObjectName(QStringLiteral("quickCount"));
    form->addRow(UiString(101116), m_pQuickCount);
    auto *backupRow = new QHBoxLayout();
    m_pBackup = new QLineEdit(m_backupDir, this);
    m_pBackup->setObjectName(QStringLiteral("backup"));
    // Wide enough for a folder path to be read.
    m_pBackup->setMinimumWidth(m_pBackup->fontMetrics().averageCharWidth() * 40);
    auto *browse = new QPushButton(UiString(101118), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = m_chooseFolder ? m_chooseFolder() : QString();
        // An empty result means no folder was chosen, and the path already in the field stays.
        if (!folder.isEmpty())
            m_pBackup->setText(folder);
        activateWindow();
    });
    backupRow->addWidget(m_pBackup);
    backupRow->addWidget(browse);
    form->addRow(UiString(101117), backupRow);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    return true;
}

void CPreferencesDlg::ClampWeight()
{
    bool ok = false;
    const int n = m_pWeight->text().trimmed().toInt(&ok);
    if (!ok)
        return; // left as typed; OK asks for a number
    // Only the text changes here, "150" to "100" and "-3" to "0"; m_nDefaultWeight waits for
    // accept.
    if (n < 0)
        m_pWeight->setText(QStringLiteral("0"));
    else if (n > 100)
        m_pWeight->setText(QStringLiteral("100"));
}

void CPreferencesDlg::accept()
{
    // Enter ends the dialog without leaving the field: clamp here too.
    ClampWeight();
    bool okWeight = false, okCount = false;
    const int weight = m_pWeight->text().trimmed().toInt(&okWeight);
    const int count = m_pQuickCount->text().trimmed().toInt(&okCount);
    // The weight needs no range check after ClampWeight, only a check that it is a number. When
    // both fields are bad the focus goes to the weight first.
    if (!okWeight || !okCount || count < 0) {
        if (m_tell)
            m_tell(UiString(101119));
        (okWeight ? m_pQuickCount : m_pWeight)->setFocus();
        return;
    }
    // Nothing is stored before this point, so a refused OK leaves every preference as it was.
    m_nDefaultWeight = weight;
    m_nQuickCodeCount = count;
    for (const auto &[box, member] : std::as_const(m_checks))
        *member = box->isChecked();
    m_backupDir = m_pBackup->text();
    CLocalizedDialog::accept();
}
