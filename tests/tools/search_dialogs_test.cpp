// The search dialog and the autocoding dialog, offscreen.

#include "support/test_strings.h"

#include "shell/profile.h"
#include "tools/auto_code_dlg.h"
#include "tools/search_dlg.h"
#include "ui/flat_combo_box.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include "ui/control_id.h"

#include <deque>

namespace
{

class CScriptedSearchDlg : public CSearchDlg
{
public:
    using CSearchDlg::CSearchDlg;
    QStringList warnings;
    std::deque<QString> files;

protected:
    QString PromptForFile(bool) override
    {
        if (files.empty())
            return QString();
        QString path = files.front();
        files.pop_front();
        return path;
    }
    void Warn(const QString &text) override { warnings << text; }
};

class SearchDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile.SetPath(dir.filePath(QStringLiteral("settings.ini")));
        UseUiStrings({{57732, QStringLiteral("Term")}, {118430, QStringLiteral("no bar")},
                      {118431, QStringLiteral("cannot read %s")}});
    }
    void TearDown() override { UseUiStrings({}); }

    std::unique_ptr<CScriptedSearchDlg> Open()
    {
        auto dlg = std::make_unique<CScriptedSearchDlg>(nullptr, nullptr);
        dlg->SetProfile(&profile);
        dlg->SetDataFolder(dir.path());
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }

    bool Enabled(CSearchDlg &dlg, int id) { return FindControl(&dlg, id)->isEnabled(); }

    // Types a text into the open in-place editor and accepts it.
    void Type(const QString &text)
    {
        ASSERT_NE(CREdit4List::Active(), nullptr);
        CREdit4List::Active()->EditControl()->setPlainText(text);
        CREdit4List::Active()->EndEdit(true);
    }

    QStringList Terms(CSearchDlg &dlg)
    {
        QStringList terms;
        for (int i = 0; i < dlg.TermList()->count(); ++i)
            terms << dlg.TermList()->item(i)->text();
        return terms;
    }

    QTemporaryDir dir;
    CProfile profile;
};

TEST_F(SearchDialogTest, EnableRulesFollowTheTerms)
{
    auto dlg = Open();
    // No term: only adding, loading, cancelling and the list.
    for (int id : {1, 4, 1094, 1085, 1086, 1095, 1088, 1091, 1089, 1090, 1098, 1099})
        EXPECT_FALSE(Enabled(*dlg, id)) << id;
    for (int id : {1093, 3, 2, 1087})
        EXPECT_TRUE(Enabled(*dlg, id)) << id;

    // One term: it cannot be combined, the settings keep their values.
    dlg->Options().FromString(QStringLiteral("0|1|1|3|0|0|0|0|alpha"));
    dlg->ShowOptions();
    for (int id : {1, 4, 1094, 1085, 1098, 1099, 1086})
        EXPECT_TRUE(Enabled(*dlg, id)) << id;
    for (int id : {1089, 1090, 1088, 1091, 1097, 1095})
        EXPECT_FALSE(Enabled(*dlg, id)) << id;
    EXPECT_TRUE(qobject_cast<QCheckBox *>(FindControl(dlg.get(), 1088))->isChecked());

    // Two terms with all terms and near: the distance can be edited.
    dlg->Options().FromString(QStringLiteral("0|1|1|3|0|0|1|1|alpha|beta"));
    dlg->ShowOptions();
    for (int id : {1089, 1090, 1088, 1091, 1097, 1095})
        EXPECT_TRUE(Enabled(*dlg, id)) << id;
    // Memos: the text-only checks stay checked but cannot be used.
    qobject_cast<QRadioButton *>(FindControl(dlg.get(), 1099))->setChecked(true);
    EXPECT_FALSE(Enabled(*dlg, 1086));
    EXPECT_FALSE(Enabled(*dlg, 1095));
    EXPECT_TRUE(qobject_cast<QCheckBox *>(FindControl(dlg.get(), 1095))->isChecked());
    // Any term: near goes.
    qobject_cast<QRadioButton *>(FindControl(dlg.get(), 1089))->setChecked(true);
    EXPECT_FALSE(Enabled(*dlg, 1088));
    EXPECT_FALSE(Enabled(*dlg, 1091));

    // A distance that reads as 0 becomes 1 when the edit is left.
    auto *distance = qobject_cast<QLineEdit *>(FindControl(dlg.get(), 1091));
    distance->setText(QStringLiteral("x"));
    emit distance->editingFinished();
    EXPECT_EQ(distance->text(), QStringLiteral("1"));
    dlg->reject();
}

TEST_F(SearchDialogTest, NewTermsAreNumberedAndEditsRefused)
{
    auto dlg = Open();
    for (int i = 0; i < 3; ++i) {
        dlg->OnAddTerm();
        CREdit4List::Active()->EndEdit(false);
    }
    EXPECT_EQ(Terms(*dlg), (QStringList{"Term 1", "Term 2", "Term 3"}));
    dlg->TermList()->item(1)->setSelected(true);
    dlg->OnDeleteTerms();
    dlg->OnAddTerm();
    EXPECT_EQ(dlg->TermList()->item(2)->text(), QStringLiteral("Term 4"));
    Type(QStringLiteral("  house  "));
    EXPECT_EQ(Terms(*dlg), (QStringList{"Term 1", "Term 3", "house"}));

    // Empty, duplicate and barred texts keep the old text.
    for (const QString &text : {QString(), QStringLiteral("house"), QStringLiteral("a|b")}) {
        dlg->EditTerm(0);
        Type(text);
    }
    EXPECT_EQ(Terms(*dlg), (QStringList{"Term 1", "Term 3", "house"}));
    EXPECT_EQ(dlg->warnings, QStringList{"no bar"});
    dlg->reject();
}

TEST_F(SearchDialogTest, TheLastSearchIsKeptOnCancel)
{
    {
        auto dlg = Open();
        EXPECT_EQ(dlg->TermList()->count(), 0); // no last search yet
        dlg->OnAddTerm();
        Type(QStringLiteral("home*"));
        qobject_cast<QCheckBox *>(FindControl(dlg.get(), 1094))->setChecked(true);
        dlg->reject();
    }
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Last.sea"))));
    auto dlg = Open();
    EXPECT_EQ(Terms(*dlg), QStringList{"home*"});
    EXPECT_TRUE(dlg->Options().m_bWholeWords);

    // A search file with empty terms shows none of them.
    const QString path = dir.filePath(QStringLiteral("saved.sea"));
    CSearchOptions options;
    options.FromString(QStringLiteral("0|1|0|1|0|1|0|0|a||b|"));
    ASSERT_EQ(WriteSearchFile(path, options), SearchFileStatus::Ok);
    dlg->files.push_back(path);
    dlg->OnLoad();
    EXPECT_EQ(Terms(*dlg), (QStringList{"a", "b"}));
    EXPECT_EQ(dlg->DefaultPath(), dir.path() + u'/');
    // A damaged file changes nothing and is told.
    dlg->files.push_back(dir.path());
    dlg->OnLoad();
    EXPECT_EQ(Terms(*dlg), (QStringList{"a", "b"}));
    EXPECT_EQ(dlg->warnings.size(), 1);
    // Saving writes what the dialog shows.
    const QString saved = dir.filePath(QStringLiteral("again.sea"));
    dlg->files.push_back(saved);
    dlg->OnSave();
    CSearchOptions back;
    ASSERT_EQ(ReadSearchFile(saved, back), SearchFileStatus::Ok);
    EXPECT_EQ(back.ToString(), QStringLiteral("0|1|0|1|0|1|0|0|a|b"));

    // A screenshot for looking at the dialog.
    dlg->grab().save(QDir::temp().filePath(QStringLiteral("talver-search-dialog.png")));
    dlg->accept();
}

class CScriptedAutoCodeDlg : public CAutoCodeDlg
{
public:
    using CAutoCodeDlg::CAutoCodeDlg;
    QStringList warnings;

protected:
    void Warn(const QString &text) override { warnings << text; }
};

TEST(AutoCodeDialog, CodeWeightAndContext)
{
    CScriptedAutoCodeDlg dlg(nullptr, nullptr, true);
    dlg.m_codeIds = {4, 9, 12};
    dlg.m_codeNames = {"Red", "blue", "BLUE"};
    dlg.m_codeName = QStringLiteral("Blue");
    dlg.m_weight = 250; // a stored weight out of range is brought to its bound
    dlg.m_contextMode = 1;
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.CodeBox()->currentIndex(), 2); // the last entry of that name
    EXPECT_EQ(dlg.WeightEdit()->text(), QStringLiteral("100"));
    EXPECT_FALSE(dlg.BeforeEdit()->isEnabled());
    dlg.ContextRadio(2)->setChecked(true);
    EXPECT_TRUE(dlg.BeforeEdit()->isEnabled());

    dlg.WeightEdit()->setText(QStringLiteral("150"));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.warnings.size(), 1);
    dlg.WeightEdit()->setText(QStringLiteral("60"));
    dlg.AfterEdit()->setText(QStringLiteral("2"));
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_weight, 60);
    EXPECT_EQ(dlg.m_after, 2);
    EXPECT_EQ(dlg.m_contextMode, 2);
    EXPECT_EQ(dlg.m_code, 12);

    // Without context the dialog is shorter and shows no context controls.
    CScriptedAutoCodeDlg plain(nullptr, nullptr, false);
    plain.show();
    QApplication::processEvents();
    EXPECT_FALSE(plain.ContextRadio(0)->isVisible());
    EXPECT_LT(plain.height(), dlg.height());
    plain.reject();
}

} // namespace
