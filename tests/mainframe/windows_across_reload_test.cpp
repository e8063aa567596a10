// A command whose write the disk refuses loads memory again from the project
// file and starts the panes over. The windows open at that moment go on
// showing what they showed, and those that write a file or rows when they
// close write what they hold then, no less.

#include "frame_fixture.h"
#include "scripted_frame.h"
#include "support/full_disk_vfs.h"
#include "text_in_browser.h"

#include "common/project_generator.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "panes/browser_columns.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/object_tree_ctrl.h"
#include "panes/text_format_bar.h"
#include "shell/app_globals.h"
#include "tools/doc_pic_dlg.h"
#include "tools/overview_table_dlg.h"
#include "ui/command_table.h"
#include "ui/format_bar.h"
#include "ui/object_list_ctrl.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/dictionary_file.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/stop_list_dlg.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_files.h"

#include <QFileInfo>
#include <QListWidget>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

namespace
{

// The lines of a dictionary file: categories by name, words with the name of
// their category, in file order.
QStringList DictionaryLines(const QString &path)
{
    QString text;
    if (ReadWordTextFile(path, text) != WordFileStatus::Ok)
        return {QStringLiteral("<unreadable>")};
    QStringList lines;
    QHash<int, QString> names;
    for (const DictionaryFileRecord &r : CDictionaryFile::Parse(text)) {
        if (r.isCategory)
            names.insert(r.id, r.name);
        lines << (r.isCategory ? r.name : names.value(r.id) + QLatin1Char('/') + r.word);
    }
    return lines;
}

// The program as it starts: a generated project opened by the deferred
// start-up with its four panes, the dictionary read from "Default.tld" in the
// data folder, the first text open in the browser and selected in the
// document tree.
class WindowsAcrossReloadTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        m_savedDataDir = g_dataDir;
        g_dataDir = dir.path() + QLatin1Char('/');
        dictionaryPath = dir.filePath(QStringLiteral("Default.tld"));
        QString lines = CDictionaryFile::CategoryLine(QStringLiteral("Feeling"), 0, 1, 0, 2) +
                        CDictionaryFile::WordLine(QStringLiteral("angst"), 0, true, false, false) +
                        CDictionaryFile::WordLine(QStringLiteral("joy"), 0, false, false, false) +
                        CDictionaryFile::CategoryLine(QStringLiteral("Place"), 0, 2, 1, 0) +
                        CDictionaryFile::WordLine(QStringLiteral("home"), 0, false, true, false) +
                        CDictionaryFile::CategoryLine(QStringLiteral("Time"), 0, 3, 0, 0);
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char *>(lines.utf16()), lines.size() * 2);
        MakeFile(QStringLiteral("Default.tld"), bytes);
        dictionaryBefore = DictionaryLines(dictionaryPath);
        ASSERT_EQ(dictionaryBefore.size(), 6);

        ProjectGeneratorOptions options;
        options.texts = 2;
        options.codes = 3;
        options.codings = 12;
        options.memos = 2;
        options.textBytes = 800;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        doc->m_strProjectPath = ProjectPath();
        frame = std::make_unique<ScriptedFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
        ASSERT_EQ(doc->m_store.GetRowCount(TOPIC_DICT_CATEGORIES), 3);
        doc->m_options.m_bConfirmDelete = false;

        CIdArray texts;
        doc->m_store.ListKeys(TOPIC_TEXTS, texts);
        std::sort(texts.begin(), texts.end());
        text = texts.first();
        CIdArray codes;
        doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
        std::sort(codes.begin(), codes.end());
        code = codes.first();
        browser = OpenInBrowser(*doc, *frame, text);
        ASSERT_NE(browser, nullptr);
        tree = qobject_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
        ASSERT_NE(tree, nullptr);
        tree->SelectObject(TOPIC_TEXTS, text);
        frame->messages.clear();
    }
    void TearDown() override
    {
        full_disk::SetFull(false);
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        g_dataDir = m_savedDataDir;
    }

    // A command of an object's context menu.
    void Run(int kind, int id, int command)
    {
        frame->SetCommandContext(kind, id, QPoint(10, 10), 0);
        ObjectNotify click(NTF_RCLICK_OBJECT);
        click.topic = kind;
        click.id = id;
        click.selection = {std::uint32_t(id)};
        frame->OnPaneContextMenu(click);
        frame->OnContextCommand(command);
    }
    // A new code (the scripted dialog's) that the full disk refuses; the
    // program idles afterwards.
    void RefusedNewCode()
    {
        const int codes = doc->m_store.GetRowCount(TOPIC_CODEWORDS);
        {
            full_disk::CScope full;
            Run(TOPIC_CODE_ROOT, 0, 20056);
            QApplication::processEvents();
        }
        QApplication::processEvents();
        EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), codes);
    }
    bool Enabled(int id)
    {
        frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return frame->Commands()->Action(id)->isEnabled();
    }
    void CloseWindow(QWidget *w)
    {
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString PlainText(QByteArray rtf)
    {
        CRichEdit50Ctrl control;
        control.StreamInRtf(&rtf, false);
        return control.GetTextUnicode();
    }
    // The words of a memo as memory holds them.
    QString StoredMemoText(int memoId)
    {
        RowCursor row;
        MemoRow stored;
        if (!doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, true) || !stored.ReadFrom(row))
            return QStringLiteral("<no memo>");
        return PlainText(stored.text);
    }
    // The colours painted in a widget.
    static QSet<QRgb> PaintedColors(QWidget *w)
    {
        const QImage image = w->grab().toImage();
        QSet<QRgb> colors;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colors.insert(image.pixel(x, y) & 0xFFFFFF);
        return colors;
    }
    // The colours of the codes of the text's codings as the stripes paint them.
    QSet<QRgb> CodingColors()
    {
        QSet<QRgb> colors;
        CIdArray codings;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, codings);
        for (int coding : std::as_const(codings)) {
            RowCursor row;
            CodingRow c;
            if (doc->m_store.ReadRow(TOPIC_CODINGS, coding, row, false) && c.ReadFrom(row)) {
                const std::uint32_t ref = doc->GetObjectColor(TOPIC_CODEWORDS, c.codeId);
                colors.insert(qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF) & 0xFFFFFF);
            }
        }
        return colors;
    }

    QString dictionaryPath;
    QStringList dictionaryBefore;
    int text = 0, code = 0;
    CDocumentBrowserWnd *browser = nullptr;
    CDocumentTreeWnd *tree = nullptr;

private:
    QString m_savedDataDir;
};

} // namespace

// The dictionary window open while the disk refuses a command, then closed:
// its file holds what it held before and the category just made.
TEST_F(WindowsAcrossReloadTest, TheDictionaryFileKeepsItsCategoriesThroughARefusedCommand)
{
    frame->Commands()->Run(33084);
    CQntDicDlg *window = frame->DictionaryWindow();
    ASSERT_NE(window, nullptr);
    window->OnNewCategory();
    CREdit4List::DestroyActive();
    CIdArray categories;
    doc->m_store.ListKeys(TOPIC_DICT_CATEGORIES, categories);
    ASSERT_EQ(categories.size(), 4);
    // The file keeps names without blanks at their ends.
    const QString made =
        doc->m_store.GetRowText(TOPIC_DICT_CATEGORIES, categories.last(), false).trimmed();

    RefusedNewCode();
    EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
    // The window still shows every category.
    CIdArray shown;
    window->CollectCategoryIds(window->RootItem(), shown);
    EXPECT_EQ(shown.size(), 4);

    CloseWindow(window);
    ASSERT_EQ(frame->DictionaryWindow(), nullptr);
    EXPECT_EQ(DictionaryLines(dictionaryPath), QStringList{made} + dictionaryBefore);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_DICT_CATEGORIES), 4);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_DICT_WORDS), 3);
}

// The dictionary window closed without a change leaves its file alone; one
// whose dictionary memory lost (a project closed beneath it) never writes an
// empty dictionary over its file.
TEST_F(WindowsAcrossReloadTest, TheDictionaryFileIsWrittenOnlyForAChange)
{
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(dictionaryPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    frame->Commands()->Run(33084);
    ASSERT_NE(frame->DictionaryWindow(), nullptr);
    CloseWindow(frame->DictionaryWindow());
    EXPECT_EQ(QFileInfo(dictionaryPath).lastModified().toUTC(), past);

    frame->Commands()->Run(33084);
    CQntDicDlg *window = frame->DictionaryWindow();
    ASSERT_NE(window, nullptr);
    window->OnNewCategory();
    CREdit4List::DestroyActive();
    doc->ClearProjectData();
    window->SavePendingEdits();
    EXPECT_EQ(DictionaryLines(dictionaryPath), dictionaryBefore);
    EXPECT_EQ(QFileInfo(dictionaryPath).lastModified().toUTC(), past);
}

// After the reload the user gets one message, the memo window stays with the
// words typed in it, the browser shows its text with title and stripes, and
// the document tree keeps the text selected, so that its portrait is made.
TEST_F(WindowsAcrossReloadTest, EveryOpenWindowShowsWhatItShowedAfterTheReload)
{
    CIdArray memos;
    doc->m_store.ListKeys(TOPIC_MEMOS, memos);
    ASSERT_FALSE(memos.isEmpty());
    const int memoId = memos.first();
    ASSERT_TRUE(frame->OpenMemo(memoId, false));
    auto *memo = qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO));
    ASSERT_NE(memo, nullptr);
    memo->Editor()->SetSel(0, 0);
    QTest::keyClicks(memo->Editor(), QStringLiteral("Unsaved words "));
    const QString title = browser->windowTitle();
    ASSERT_FALSE(title.isEmpty());
    const QSet<QRgb> stripes = CodingColors();
    ASSERT_FALSE(stripes.isEmpty());
    ASSERT_TRUE(PaintedColors(browser->Stripes()).contains(stripes));
    ASSERT_TRUE(Enabled(33201));

    RefusedNewCode();
    QApplication::processEvents();
    EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();

    ASSERT_EQ(frame->GetToolWindow(TOOL_MEMO), memo);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_TRUE(memo->Editor()->GetTextUnicode().startsWith(QStringLiteral("Unsaved words ")));
    EXPECT_EQ(browser->GetOpenTextId(), text);
    EXPECT_EQ(browser->windowTitle(), title);
    EXPECT_TRUE(PaintedColors(browser->Stripes()).contains(stripes));

    ASSERT_TRUE(Enabled(33201));
    frame->Commands()->Run(33201);
    auto *portrait = qobject_cast<CDocPicDlg *>(frame->GetToolWindow(TOOL_PORTRAIT));
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->m_strTitleSuffix, doc->m_store.GetRowText(TOPIC_TEXTS, text, true));
    // Its cells are the text's codings.
    CIdArray ofText;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ofText);
    std::set<std::int32_t> cells(portrait->m_ids[0].begin(), portrait->m_ids[0].end());
    cells.erase(0);
    EXPECT_FALSE(cells.empty());
    for (std::int32_t id : cells)
        EXPECT_TRUE(ofText.contains(id)) << id;

    // The words reach the memo when its window closes.
    CloseWindow(memo);
    EXPECT_TRUE(StoredMemoText(memoId).startsWith(QStringLiteral("Unsaved words ")));
}

// Every window that writes a file or rows of its own when it closes, open
// with a change while the disk refuses a command: it stays open, and its
// close writes what it held. The frame's list of the editors it saves when the
// project closes must be covered here, each of them.
TEST_F(WindowsAcrossReloadTest, WindowsThatWriteOnCloseWriteWhatTheyHeldAfterAReload)
{
    struct Window {
        const char *name;
        QList<int> tools; // the frame's tool windows it stands for
        std::function<void()> openAndChange;
        std::function<QWidget *()> shown; // null for a modal dialog
        std::function<void()> close;
        std::function<void()> check;
    };
    CIdArray memos;
    doc->m_store.ListKeys(TOPIC_MEMOS, memos);
    const int memoId = memos.first();
    const QString stopPath = dir.filePath(QStringLiteral("stop.txt"));
    doc->m_wordSettings.m_strStopListPath = stopPath;
    auto tool = [this](int slot) { return frame->GetToolWindow(slot); };
    auto modal = [this](const std::function<void()> &inside, const std::function<void()> &open) {
        QTimer::singleShot(0, frame.get(), [inside] { inside(); });
        open();
    };
    // The models of the two modeler windows and their nodes.
    std::vector<std::pair<int, qsizetype>> models;

    const std::vector<Window> windows = {
        {"dictionary",
         {TOOL_DICTIONARY},
         [&] {
             frame->Commands()->Run(33084);
             frame->DictionaryWindow()->OnNewCategory();
             CREdit4List::DestroyActive();
         },
         [&] { return tool(TOOL_DICTIONARY); },
         [&] { CloseWindow(tool(TOOL_DICTIONARY)); },
         [&] {
             const QStringList lines = DictionaryLines(dictionaryPath);
             EXPECT_EQ(lines.size(), dictionaryBefore.size() + 1);
             EXPECT_EQ(lines.mid(1), dictionaryBefore);
         }},
        {"memo",
         {TOOL_MEMO},
         [&] {
             frame->OpenMemo(memoId, false);
             auto *memo = qobject_cast<CMemoDlg *>(tool(TOOL_MEMO));
             memo->Editor()->SetSel(0, 0);
             QTest::keyClicks(memo->Editor(), QStringLiteral("Memo words "));
         },
         [&] { return tool(TOOL_MEMO); },
         [&] { CloseWindow(tool(TOOL_MEMO)); },
         [&] { EXPECT_TRUE(StoredMemoText(memoId).startsWith(QStringLiteral("Memo words "))); }},
        {"logbook",
         {TOOL_LOGBOOK},
         [&] {
             frame->OpenLogbook();
             auto *log = qobject_cast<CLogbookDlg *>(tool(TOOL_LOGBOOK));
             log->OnToolCommand(ID_LOG_NEW_ENTRY);
             QTest::keyClicks(log->Editor(), QStringLiteral("Logged words"));
         },
         [&] { return tool(TOOL_LOGBOOK); },
         [&] { CloseWindow(tool(TOOL_LOGBOOK)); },
         [&] {
             QByteArray stored;
             ASSERT_TRUE(doc->GetSetupData(QStringLiteral("LOG"), stored));
             EXPECT_TRUE(PlainText(stored).contains(QStringLiteral("Logged words")));
         }},
        {"modelers",
         {TOOL_MODELER_1, TOOL_MODELER_2},
         [&] {
             frame->OnModeler();
             CModelerDlg *first = frame->ModelerWindow(true);
             first->m_tell = [](const QString &) {};
             const int older = first->OpenModelId();
             first->RunCommand(MCMD_NEW_MODEL);
             QListWidget *list = first->ModelList();
             list->clearSelection();
             for (int row = 0; row < list->count(); ++row)
                 if (list->item(row)->data(Qt::UserRole).toInt() == older)
                     list->item(row)->setSelected(true);
             first->RunCommand(MCMD_SECOND_WINDOW);
             CModelerDlg *second = frame->ModelerWindow(false);
             ASSERT_NE(second, nullptr);
             second->m_tell = [](const QString &) {};
             first->AddObjectNode(0, 0, QStringLiteral("Idea"), 2, false, nullptr);
             second->AddObjectNode(0, 0, QStringLiteral("Other"), 2, false, nullptr);
             second->AddObjectNode(0, 0, QStringLiteral("More"), 2, false, nullptr);
             for (CModelerDlg *m : {first, second})
                 models.emplace_back(m->OpenModelId(), m->Map()->State().m_nodes.size());
             ASSERT_NE(models[0].first, models[1].first);
         },
         [&] {
             EXPECT_NE(frame->ModelerWindow(false), nullptr);
             return tool(TOOL_MODELER_1);
         },
         [&] {
             CloseWindow(frame->ModelerWindow(false));
             CloseWindow(frame->ModelerWindow(true));
         },
         [&] {
             frame->OnModeler();
             CModelerDlg *modeler = frame->ModelerWindow(true);
             ASSERT_NE(modeler, nullptr);
             for (const auto &[model, nodes] : models) {
                 ASSERT_TRUE(modeler->Map()->State().LoadModel(model));
                 EXPECT_EQ(modeler->Map()->State().m_nodes.size(), nodes);
             }
             CloseWindow(modeler);
         }},
        {"code tool bar",
         {TOOL_CODE_TOOLBAR},
         [&] { Run(TOPIC_CODEWORDS, code, 20142); },
         [&]() -> QWidget * {
             CCodeToolbarDlg *bar = frame->CodeToolbar();
             EXPECT_TRUE(bar && bar->CodeList()->count() == 1);
             return bar;
         },
         [&] { CloseWindow(frame->CodeToolbar()); },
         [&] {
             doc->SaveSettings();
             QString stored;
             ASSERT_TRUE(doc->GetSetupValue(QStringLiteral("Codes2Toolbar"), stored));
             EXPECT_TRUE(stored.contains(QString::number(code))) << stored.toStdString();
         }},
        {"stop list",
         {},
         [&] {
             modal(
                 [&] {
                     auto *dlg = qobject_cast<CStopListDlg *>(QApplication::activeModalWidget());
                     ASSERT_NE(dlg, nullptr);
                     dlg->OnNewWord();
                     CREdit4List::DestroyActive();
                     dlg->CommitEdit(0, QStringLiteral("zebra"), true);
                     RefusedNewCode();
                     dlg->OnClose();
                 },
                 [&] { frame->Commands()->Run(33072); });
         },
         [] { return nullptr; },
         [] {},
         [&] {
             QString words;
             ASSERT_EQ(ReadWordTextFile(stopPath, words), WordFileStatus::Ok);
             EXPECT_TRUE(words.contains(QStringLiteral("zebra"))) << words.toStdString();
         }},
        {"code categories",
         {},
         [&] {
             frame->m_runCodesDialog = [&](CQntCodesDlg &dlg) {
                 for (CodeChoice &c : dlg.m_codes)
                     c.checked = c.id == code;
                 dlg.m_nDepth = 1;
                 RefusedNewCode();
                 return true;
             };
             frame->OnCodeFrequency(TOPIC_TEXT_ROOT, 0);
         },
         [] { return nullptr; },
         [] {},
         [&] {
             QString stored;
             ASSERT_TRUE(doc->GetSetupValue(QStringLiteral("QntCodes"), stored));
             EXPECT_EQ(stored, QStringLiteral("[%1]").arg(code));
         }},
    };

    // Whatever the frame stores of a window when the project closes is a
    // window of this list.
    std::set<int> covered;
    for (const Window &w : windows)
        covered.insert(w.tools.begin(), w.tools.end());
    for (int slot : CMainFrame::PendingEditorSlots())
        EXPECT_TRUE(covered.count(slot)) << "tool window slot " << slot << " is not covered";

    for (const Window &w : windows) {
        SCOPED_TRACE(w.name);
        frame->messages.clear();
        w.openAndChange();
        if (QWidget *open = w.shown()) {
            RefusedNewCode();
            EXPECT_EQ(w.shown(), open);
            EXPECT_TRUE(open->isVisible());
        }
        EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
        w.close();
        w.check();
    }
}

// A refused command that wrote in bulk (a code deleted with its codings)
// gives back the activation as it was, and so the retrieved segments.
TEST_F(WindowsAcrossReloadTest, ARefusedBulkCommandKeepsTheActivation)
{
    doc->SetTextActivation(text, true, true);
    doc->SetCodeActivation(code, true, true, true, false);
    const int codes = doc->GetActivatedCount(TOPIC_CODEWORDS);
    const int segments = doc->m_nRetrievedCodings;
    ASSERT_GT(codes, 0);
    ASSERT_GT(segments, 0);
    {
        full_disk::CScope full;
        Run(TOPIC_CODEWORDS, code, 20064);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
    EXPECT_TRUE(doc->m_store.GetTopic(TOPIC_CODEWORDS)->HasKey(code));
    EXPECT_EQ(doc->GetActivatedCount(TOPIC_TEXTS), 1);
    EXPECT_EQ(doc->GetActivatedCount(TOPIC_CODEWORDS), codes);
    EXPECT_EQ(doc->m_nRetrievedCodings, segments);
}

// A refused deletion of a code or of codings: the overview tables open at
// that moment keep every row, their count and their selection, the code tree
// keeps its selected code and the quick-code box its code.
TEST_F(WindowsAcrossReloadTest, OverviewTablesAndTheCodeTreeKeepWhatTheyShowedThroughARefusal)
{
    frame->RunCommand(32991);
    frame->RunCommand(32911);
    COverviewTableDlg *codes = frame->OverviewWindow(TOPIC_CODEWORDS);
    COverviewTableDlg *codings = frame->OverviewWindow(TOPIC_CODINGS);
    ASSERT_NE(codes, nullptr);
    ASSERT_NE(codings, nullptr);
    auto *codeTree = dynamic_cast<CObjectTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
    ASSERT_NE(codeTree, nullptr);
    CIdArray ofCode;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, ofCode);
    ASSERT_GE(ofCode.size(), 2);
    ASSERT_TRUE(codes->List()->SelectRow(code));
    ASSERT_TRUE(codings->List()->SelectRow(ofCode.first()));
    codeTree->SelectObject(TOPIC_CODEWORDS, code);
    frame->FormatBar()->AddRecentCode(code);
    QApplication::processEvents();

    // Rows in their order, the selected rows and the info line.
    auto shown = [](COverviewTableDlg *w) {
        QList<std::uint32_t> selected;
        w->List()->GetSelectedKeys(selected);
        QStringList parts;
        for (std::uint32_t key : QList<std::uint32_t>(w->List()->GetRowKeys(false)))
            parts << QString::number(key);
        parts << QStringLiteral("|");
        for (std::uint32_t key : std::as_const(selected))
            parts << QString::number(key);
        return (parts.join(u' ') + QStringLiteral(" | ") + w->InfoText()).toStdString();
    };
    auto treeCurrent = [&] {
        const QTreeWidgetItem *item = codeTree->TreeCtrl()->currentItem();
        return item ? std::make_pair(codeTree->GetItemKind(item), CObjectTreeWnd::ObjectId(item))
                    : std::make_pair(0, 0);
    };
    const std::string codesBefore = shown(codes), codingsBefore = shown(codings);
    ASSERT_EQ(treeCurrent(), std::make_pair(TOPIC_CODEWORDS, code));

    QList<std::uint32_t> codingRows;
    for (int id : std::as_const(ofCode))
        codingRows << std::uint32_t(id);
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"delete the code", [&] { Run(TOPIC_CODEWORDS, code, 20064); }},
        {"delete its codings",
         [&] { frame->RunObjectCommandOnRows(20085, TOPIC_CODINGS, codingRows, QPoint(10, 10)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame->messages.clear();
        {
            full_disk::CScope full;
            c.run();
            QApplication::processEvents();
        }
        QApplication::processEvents();
        EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
        ASSERT_TRUE(doc->m_store.GetTopic(TOPIC_CODEWORDS)->HasKey(code));
        EXPECT_EQ(shown(codes), codesBefore);
        EXPECT_EQ(shown(codings), codingsBefore);
        EXPECT_EQ(treeCurrent(), std::make_pair(TOPIC_CODEWORDS, code));
        EXPECT_EQ(frame->FormatBar()->GetSelectedCodeId(), code); // the quick code stays
    }
}
