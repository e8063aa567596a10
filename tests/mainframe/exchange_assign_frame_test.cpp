// The import of an exchange file through the main window's command, with the
// assignment dialog worked by mouse and keys as a user works it: what OK
// takes is what the rows show.

#include "frame_fixture.h"
#include "text_in_browser.h"
#include "support/assign_dialog_steps.h"
#include "support/modal_steps.h"

#include "data/object_fields.h"
#include "data/pane_records.h"
#include "exchange/exchange_assign_dlg.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "ui/control_id.h"
#include "ui/color_menu.h"
#include "ui/inplace_edit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace
{
constexpr int ID_IMPORT_PROJECT = 20121;
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.}";
constexpr int TEXT_LENGTH = 32;

class ExchangeAssignFrameTest : public FrameTest
{
protected:
    void TearDown() override
    {
        FrameTest::TearDown();
        SetUiStringProvider({});
    }

    int CodingsOf(int text)
    {
        CIdArray codings;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, codings);
        return int(codings.size());
    }
};

} // namespace

// The walk, in English and in German: row 1's project text is set
// to "(no text)" with the mouse, then row 2 is double-clicked. Row 1 keeps
// "(no text)", and OK reads the file's first text into no project text while
// the second comes into its own.
TEST_F(ExchangeAssignFrameTest, APickKeptByADoubleClickOnTheNextRowIsWhatOKImports)
{
    for (const int language : {1, 0}) {
        SCOPED_TRACE(language == 1 ? "English" : "German");
        CStringDatabase strings;
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), language));
        strings.InstallAsUiStringProvider();
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        MakeFrame();
        const QString project = ProjectPath(QStringLiteral("project%1.tl3").arg(language));
        const int first = OpenProjectWithText(*doc, project, QByteArray(TEXT_RTF), TEXT_LENGTH);
        ASSERT_GT(first, 0);
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, first, row, true));
        row.SetText(TEXT_FIELD_NAME, QStringLiteral("Interview 00001"));
        const int group = row.GetInt(TEXT_FIELD_GROUP);
        ASSERT_TRUE(row.WriteRow(true, false));
        const int other = doc->NewText(group, QStringLiteral("Interview 00002"));
        ASSERT_GT(other, 0);
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, other, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, TEXT_LENGTH);
        ASSERT_TRUE(row.WriteRow(true, false));
        const int code = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        for (int text : {first, other}) {
            CodingRow coding;
            coding.textId = text;
            coding.codeId = code;
            coding.startChar = 0;
            coding.finishChar = 5;
            int action = 0;
            doc->InsertCoding(coding, action);
        }
        const QString exchange = dir.filePath(QStringLiteral("file%1.tlx").arg(language));
        ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
        // The codings are gone from the project; the import brings them back
        // where the user assigns them.
        CIdArray codings;
        doc->m_store.ListKeys(TOPIC_CODINGS, codings);
        for (int coding : codings)
            ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, coding));
        ASSERT_EQ(codings.size(), 2);
        ASSERT_EQ(CodingsOf(first) + CodingsOf(other), 0);

        bool worked = false;
        WhenModalShows<CExchangeAssignDlg>(frame.get(), [&](CExchangeAssignDlg &dialog) {
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            COwnerDrawListCtrl *list = dialog.List();
            ASSERT_EQ(list->topLevelItemCount(), 2);
            ASSERT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Interview 00001"));
            QPointer<QComboBox> combo = OpenCell(dialog, 0);
            ASSERT_NE(combo, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([combo] { return combo && combo->hasFocus(); }));
            // The pick, with the mouse.
            ASSERT_TRUE(PickWithMouse(combo, UiString(3119)));
            DoubleClick(list->viewport(), ProjectCell(dialog, 1));
            QApplication::processEvents();
            EXPECT_EQ(list->topLevelItem(0)->text(2), QString());
            EXPECT_EQ(dialog.EditRow(), 1);
            // The test opens no protocol window.
            auto *protocol = qobject_cast<QCheckBox *>(FindControl(&dialog, CExchangeAssignDlg::ID_PROTOCOL));
            ASSERT_NE(protocol, nullptr);
            if (protocol->isChecked())
                QTest::mouseClick(protocol, Qt::LeftButton, {}, QPoint(8, protocol->height() / 2));
            EXPECT_FALSE(protocol->isChecked());
            QTest::mouseClick(qobject_cast<QAbstractButton *>(FindControl(&dialog, 1)), Qt::LeftButton);
            worked = true;
        });
        frame->fileAnswers.push_back(exchange);
        frame->SetCommandContext(TOPIC_TEXT_ROOT, 0, QPoint(), 0);
        frame->RunCommand(ID_IMPORT_PROJECT);
        ASSERT_TRUE(worked);
        EXPECT_EQ(CodingsOf(first), 0) << frame->messages.join(u'\n').toStdString();
        EXPECT_EQ(CodingsOf(other), 1) << frame->messages.join(u'\n').toStdString();
        SetUiStringProvider({});
    }
}
