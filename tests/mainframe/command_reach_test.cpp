// Every command the main window offers acts, and every window it builds can
// be reached: the real frame on a generated project, in both UI languages.

#include "frame_fixture.h"

#include "common/project_generator.h"
#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/message_sink.h"
#include "data/search_hits.h"
#include "data/segment_ref.h"
#include "data/topic_ids.h"
#include "data/word_analysis.h"
#include "modeler/modeler_commands.h"
#include "mainframe/tool_window_keys.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_canvas_state.h"
#include "modeler/modeler_dlg.h"
#include "browser_edit_support.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "panes/logbook_dlg.h"
#include "panes/retrieved_segments_wnd.h"
#include "shell/app_globals.h"
#include "shell/string_database.h"
#include "support/test_strings.h"
#include "tools/auto_code_dlg.h"
#include "tools/logical_activation_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "tools/search_dlg.h"
#include "tools/search_hit_service.h"
#include "platform/ui_strings.h"
#include "ui/flat_tool_bar.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "ui/format_bar.h"
#include "ui/main_cool_bar.h"
#include "ui/menu_bar.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/redit4list.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QResource>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>

namespace
{

// Popup menus are looked at when the frame would show them.
class CReachFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    std::function<void(QMenu *menu)> onPopup;
    int autoCodeDialogs = 0;
    bool RunAutoCodeDialog(CAutoCodeDlg &) override
    {
        ++autoCodeDialogs;
        return true;
    }
    QAction *ExecPopupMenu(QMenu *menu, const QPoint &at) override
    {
        if (onPopup)
            onPopup(menu);
        return CTestFrame::ExecPopupMenu(menu, at);
    }
    // The file a prompt of this kind is answered with when no answer waits.
    std::map<int, QString> filesByKind;
    QString PromptForFile(int kind, const QString &initialName) override
    {
        const auto it = filesByKind.find(kind);
        if (fileAnswers.empty() && it != filesByKind.end())
            fileAnswers.push_back(it->second);
        return CTestFrame::PromptForFile(kind, initialName);
    }
    // The imports of new texts and variables choose no files.
    QStringList PromptForFiles(int kind) override
    {
        fileKinds << kind;
        return {};
    }
    // The name a new code is given when the frame asks for one.
    std::function<QString()> newCodeName;
    bool AskForNewCode(QString &name, std::uint32_t &color, QString &memo) override
    {
        if (!newCodeName)
            return CTestFrame::AskForNewCode(name, color, memo);
        name = newCodeName();
        color = 0;
        memo.clear();
        return true;
    }
};

// Accepts every modal dialog a command opens, as a user pressing OK would.
class CModalAcceptor : public QObject
{
public:
    CModalAcceptor()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            accepted << dialog->metaObject()->className();
            // A file choice left unanswered takes no OK: it is cancelled.
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                files->reject();
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                QAbstractButton *button = box->defaultButton();
                if (!button)
                    button = box->buttons().value(0);
                if (button)
                    button->click();
                return;
            }
            dialog->accept();
        });
        m_timer.start();
    }
    QStringList accepted;

private:
    QTimer m_timer;
};

// One item offered to the user: where, its command, text and state.
struct Offered {
    QString where;
    int id = 0;
    QString text;
    bool enabled = false;
};

QString Plain(QString text)
{
    return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).trimmed();
}

void CollectMenu(QMenu *menu, const QString &where, QList<Offered> &out)
{
    // What the user sees is what the menu shows after its update pass.
    emit menu->aboutToShow();
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (QMenu *sub = action->menu()) {
            out << Offered{where, -1, action->text(), true};
            CollectMenu(sub, where + QStringLiteral(" > ") + Plain(action->text()), out);
            continue;
        }
        out << Offered{where, action->data().toInt(), action->text(), action->isEnabled()};
    }
}

void CollectBar(QToolBar *bar, const QString &where, QList<Offered> &out)
{
    if (!bar)
        return;
    for (QAction *action : bar->actions()) {
        // Gaps and boxes are no commands; a button the bar has no room for
        // is offered in its overflow menu.
        if (action->isSeparator() || !action->isVisible() ||
            !qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            continue;
        out << Offered{where, action->data().toInt(), action->toolTip(), action->isEnabled()};
    }
}

// The real frame started on a generated project in one UI language.
class ReachFixture : public FrameTest
{
protected:
    void Start(const char *language)
    {
        m_language = QLatin1String(language);
        // Files the program keeps per user (the last search, the default
        // dictionary) go to the test's folder.
        m_savedDataDir = g_dataDir;
        g_dataDir = dir.path() + QLatin1Char('/');
        const bool english = m_language == QLatin1String("eng");
        ASSERT_TRUE(QResource::registerResource(Bundle(), QStringLiteral("/lang")));
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), english ? 1 : 0));
        strings.InstallAsUiStringProvider();

        ProjectGeneratorOptions options;
        options.texts = 6;
        options.rootTexts = 1;
        options.codes = 12;
        options.codings = 80;
        options.memos = 10;
        options.memoCodes = true;
        options.textBytes = 1500;
        options.textSets = 2;
        options.codeSets = 2;
        options.linkPairs = 2;
        options.fileLinks = 3;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        doc->m_strProjectPath = ProjectPath();
        frame = std::make_unique<CReachFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
        ASSERT_EQ(doc->m_panes.GetCount(), 4);
    }
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        g_dataDir = m_savedDataDir;
        UseUiStrings({});
        if (!m_language.isEmpty())
            QResource::unregisterResource(Bundle(), QStringLiteral("/lang"));
    }
    QString Bundle() const { return QStringLiteral(TALVER_BIN_DIR "/tl2007%1.rcc").arg(m_language); }
    CReachFrame &Frame() { return static_cast<CReachFrame &>(*frame); }
    QList<int> Keys(int topic) const
    {
        CIdArray ids;
        doc->m_store.ListKeys(topic, ids);
        return QList<int>(ids.begin(), ids.end());
    }
    int FirstKey(int topic) const { return Keys(topic).value(0); }
    // A code with subcodes and codings.
    int CodeWithSubcodes() const
    {
        for (int code : Keys(TOPIC_CODEWORDS)) {
            QList<int> subcodes;
            doc->CollectSubcodes(code, subcodes);
            CIdArray codings;
            doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
            if (!subcodes.isEmpty() && !codings.isEmpty())
                return code;
        }
        return FirstKey(TOPIC_CODEWORDS);
    }
    // The open text with a selection of its first characters.
    void OpenTextWithSelection()
    {
        const int text = FirstKey(TOPIC_TEXTS);
        ASSERT_TRUE(doc->OpenText(text));
        CDocumentBrowserWnd *browser = frame->GetDocumentBrowser();
        ASSERT_NE(browser, nullptr);
        browser->ShowRange(0, 12);
    }
    void RightClick(int kind, int id, QObject *sender, QList<std::uint32_t> selection = {})
    {
        ObjectNotify notify(NTF_RCLICK_OBJECT);
        notify.SetSender(sender ? sender : frame.get(), 0);
        notify.topic = kind;
        notify.id = id;
        notify.selection = selection;
        notify.x = 200;
        notify.y = 200;
        frame->OnPaneContextMenu(notify);
    }
    // Every tool window closed, as closing a project closes them.
    void CloseToolWindows()
    {
        for (int slot = 0; slot < TOOL_WINDOW_COUNT; ++slot)
            delete frame->GetToolWindow(slot);
        QApplication::processEvents();
    }

    CStringDatabase strings;
    QString m_language;
    QString m_savedDataDir;
};

class CommandReachTest : public ReachFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Start(GetParam());
    }
};

// Walks the main menu, the bars in both faces of the format bar and the
// object menus of every kind of object, opened on real objects: no item is
// without text, and no enabled item is one that no handler acts on.
TEST_P(CommandReachTest, EveryOfferedCommandHasTextAndAHandler)
{
    CReachFrame &f = Frame();
    QList<Offered> offered;
    QString where;
    f.onPopup = [&](QMenu *menu) { CollectMenu(menu, where, offered); };

    // The modeler is open, a text is open with a selection, a retrieval ran,
    // a word count and a search left their tables.
    ASSERT_TRUE(f.RunCommand(33166));
    OpenTextWithSelection();
    doc->SetActivation(1, 0, true, false);
    doc->SetActivation(7, 0, true, false);
    doc->RunWordFrequency(0, nullptr);
    f.ShowWordRecords(0);

    CMenuBar *bar = f.CoolBar()->MenuBar();
    ASSERT_EQ(bar->ButtonCount(), 9);
    for (int i = 0; i < bar->ButtonCount(); ++i) {
        offered << Offered{QStringLiteral("menu bar"), -1, bar->ButtonText(i), true};
        CollectMenu(bar->Popup(i), Plain(bar->ButtonText(i)), offered);
    }
    f.Commands()->UpdateAll();
    CMainCoolBar *bars = f.CoolBar();
    f.OnToggleCCBar();
    f.OnToggleVisualBar();
    for (int i = 0; i < 4; ++i)
        CollectBar(bars->GetToolBar(i), QStringLiteral("bar %1").arg(i), offered);
    CollectBar(bars->VisualBar(), QStringLiteral("visual bar"), offered);
    ASSERT_TRUE(f.EnterEditMode());
    f.Commands()->UpdateAll();
    CollectBar(bars->FormatBar(), QStringLiteral("format bar, editing"), offered);
    f.LeaveEditMode();

    QObject *docTree = f.GetPane(IDC_DOCUMENT_TREE_PANE);
    QObject *codeTree = f.GetPane(IDC_CODE_TREE_PANE);
    const int group = FirstKey(TOPIC_TEXTGROUPS);
    const int text = FirstKey(TOPIC_TEXTS);
    const int code = CodeWithSubcodes();
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
    struct Click {
        const char *name;
        int kind, id;
        QObject *sender;
        QList<std::uint32_t> selection;
    };
    const QList<Click> clicks = {
        {"all texts", 1, 0, docTree, {}},
        {"group", TOPIC_TEXTGROUPS, group, docTree, {}},
        {"all sets", TOPIC_SET_ROOT, 0, docTree, {}},
        {"set", TOPIC_TEXTSETS, FirstKey(TOPIC_TEXTSETS), docTree, {}},
        {"text in the tree", TOPIC_TEXTS, text, docTree, {}},
        {"text in a list", TOPIC_TEXTS, text, nullptr, {std::uint32_t(text)}},
        {"set entry", TOPIC_TEXTLINKS, FirstKey(TOPIC_TEXTLINKS), docTree, {}},
        {"all codes", TOPIC_CODE_ROOT, 0, codeTree, {}},
        {"code in the tree", TOPIC_CODEWORDS, code, codeTree, {}},
        {"code in a list", TOPIC_CODEWORDS, code, nullptr, {std::uint32_t(code)}},
        {"codes in a list", TOPIC_CODEWORDS, code, nullptr, {std::uint32_t(code), 1, 2}},
        {"coding", TOPIC_CODINGS, codings.value(0), nullptr, {}},
        {"memo", TOPIC_MEMOS, FirstKey(TOPIC_MEMOS), nullptr, {}},
        {"memo column", TOPIC_MEMOS, 0, nullptr, {}},
        {"retrieved segments", 14, 0, nullptr, {}},
        {"browser text", 15, 0, nullptr, {}},
        {"word record", TOPIC_WORD_RECORDS, FirstKey(TOPIC_WORD_RECORDS), nullptr, {}},
        {"all code sets", TOPIC_CODESET_ROOT, 0, codeTree, {}},
        {"code set", TOPIC_WORDSETS, FirstKey(TOPIC_WORDSETS), codeTree, {}},
        {"code in a code set", TOPIC_WORDLINKS, FirstKey(TOPIC_WORDLINKS), codeTree, {}},
    };
    for (const Click &click : clicks) {
        where = QString::fromLatin1(click.name);
        const int before = int(f.shownMenus.size());
        RightClick(click.kind, click.id, click.sender, click.selection);
        EXPECT_EQ(int(f.shownMenus.size()), before + 1) << click.name << " shows no menu";
    }
    // The popups some commands open.
    OpenTextWithSelection();
    ASSERT_TRUE(f.CodeBrowserSelection(code, true));
    for (int command : {32907}) {
        where = QStringLiteral("popup of %1").arg(command);
        EXPECT_TRUE(f.RunCommand(command)) << command;
    }

    // The modeler window's own menus run its own commands.
    QList<Offered> modeler;
    CModelerDlg *model = f.ModelerWindow(true);
    ASSERT_NE(model, nullptr);
    for (QAction *popup : model->MenuBar()->actions()) {
        modeler << Offered{QStringLiteral("modeler"), -1, popup->text(), true};
        CollectMenu(popup->menu(), QStringLiteral("modeler ") + Plain(popup->text()), modeler);
    }
    QMenu list;
    ASSERT_TRUE(model->FillModelListMenu(&list));
    CollectMenu(&list, QStringLiteral("model list"), modeler);

    QStringList faults;
    for (const Offered &item : std::as_const(modeler)) {
        if (Plain(item.text).isEmpty())
            faults << QStringLiteral("%1: %2 has no text").arg(item.where).arg(item.id);
        if (item.id == 0 || (item.id > 0 && !IsModelerWindowCommand(item.id)))
            faults << QStringLiteral("%1: %2 \"%3\" is offered and nothing acts on it")
                          .arg(item.where)
                          .arg(item.id)
                          .arg(Plain(item.text));
    }
    for (const Offered &item : std::as_const(offered)) {
        if (Plain(item.text).isEmpty())
            faults << QStringLiteral("%1: %2 has no text").arg(item.where).arg(item.id);
        // An item is a command that something acts on, greyed only while
        // its rule says so; an enabled item without a command is a fault too.
        if (item.id == 0 || (item.id > 0 && !f.Commands()->HasHandler(item.id)))
            faults << QStringLiteral("%1: %2 \"%3\" is offered and nothing acts on it")
                          .arg(item.where)
                          .arg(item.id)
                          .arg(Plain(item.text));
    }
    faults.removeDuplicates();
    if (qEnvironmentVariableIsSet("REACH_DUMP"))
        for (const Offered &item : std::as_const(offered))
            fprintf(stderr, "%s | %d | %s | %d\n", qPrintable(item.where), item.id, qPrintable(Plain(item.text)), int(item.enabled));
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    EXPECT_GT(offered.size(), 350);
    EXPECT_GT(modeler.size(), 50);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, CommandReachTest, ::testing::Values("eng", "ger"));

class CommandEffectTest : public ReachFixture
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Start("eng");
        // Everything activated, so the retrieval lists segments; a text
        // open and selected in the tree; a word count and search hits.
        doc->SetActivation(1, 0, true, false);
        doc->SetActivation(7, 0, true, false);
        OpenTextWithSelection();
        doc->SelectText(FirstKey(TOPIC_TEXTS));
        doc->RunWordFrequency(0, nullptr);
        CTalDoc::SearchHitRow hit;
        hit.textId = FirstKey(TOPIC_TEXTS);
        hit.end = 5;
        hit.term = QStringLiteral("term");
        ASSERT_TRUE(doc->SetSearchHitRows({hit}, false));
    }
    // A file the command is told to write; written when not empty.
    std::function<bool()> WritesFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        Frame().fileAnswers.push_back(path);
        return [path] { return QFileInfo(path).size() > 0; };
    }
};

// Each command that opens a window or writes a file does so, from its menu
// item or from the object menu it is offered in.
TEST_F(CommandEffectTest, EveryWindowOpensAndEveryFileIsWritten)
{
    CReachFrame &f = Frame();
    CModalAcceptor acceptor;
    bool conditionDialog = false;
    // The condition dialog is shown; for a chart it gives one condition.
    f.m_runConditionDialog = [&](CLogicalActivationDlg &dialog) {
        conditionDialog = true;
        if (dialog.m_bCrossTabs) {
            CIdArray fields;
            doc->m_store.GetFieldIds(TOPIC_TEXTS, fields, false);
            ActivationCondition any;
            any.m_fieldId = fields.value(0);
            any.m_operator = ACTIVATION_OP_NOT_EQUAL;
            dialog.m_conditions.append(any);
        }
        return true;
    };
    auto overview = [&f](int type) {
        return [&f, type] { return f.OverviewWindow(type) != nullptr; };
    };
    auto window = [&f](int slot) { return [&f, slot] { return f.GetToolWindow(slot) != nullptr; }; };
    auto chart = [&f](int kind) { return [&f, kind] { return f.ChartBrowser(kind) != nullptr; }; };
    const int text = FirstKey(TOPIC_TEXTS);
    const int group = FirstKey(TOPIC_TEXTGROUPS);
    const int code = CodeWithSubcodes();
    struct Row {
        QString name;
        int command;
        int kind = 0; // the object of an object menu, none for 0
        int id = 0;
        std::function<bool()> effect = {};
    };
    // The files are asked for when the row runs, so they are made there.
    const QList<Row> rows = {
        {"texts", 32912, 0, 0, overview(TOPIC_TEXTS)},
        {"variables", 33211, 0, 0, overview(TOPIC_TEXTS)},
        {"codes", 32991, 0, 0, overview(TOPIC_CODEWORDS)},
        {"codings", 32911, 0, 0, overview(TOPIC_CODINGS)},
        {"memos", 32784, 0, 0, overview(TOPIC_MEMOS)},
        {"my memos", 33220, 0, 0, overview(TOPIC_MEMOS)},
        {"my code memos", 33223, 0, 0, overview(TOPIC_MEMOS)},
        {"my text memos", 33222, 0, 0, overview(TOPIC_MEMOS)},
        {"memos of the open text", 33224, 0, 0, overview(TOPIC_MEMOS)},
        {"search hits", 32989, 0, 0, overview(TOPIC_SEARCH_HITS)},
        {"links", 33218, 0, 0, overview(TOPIC_LINK_PAIRS)},
        {"word records", 33067, 0, 0, overview(TOPIC_WORD_RECORDS)},
        {"overview of the retrieved segments", 20109, 0, 0, overview(TOPIC_CODINGS)},
        {"links of a text", 20133, TOPIC_TEXTS, text, overview(TOPIC_LINK_PAIRS)},
        {"links of a group", 20133, TOPIC_TEXTGROUPS, group, overview(TOPIC_LINK_PAIRS)},
        {"links of all texts", 20133, TOPIC_TEXT_ROOT, 0, overview(TOPIC_LINK_PAIRS)},
        {"codings of all texts", 20002, TOPIC_TEXT_ROOT, 0, overview(TOPIC_CODINGS)},
        {"texts of a group", 20014, TOPIC_TEXTGROUPS, group, overview(TOPIC_TEXTS)},
        {"memos of a text", 20022, TOPIC_TEXTS, text, overview(TOPIC_MEMOS)},
        {"codings of a set", 20041, TOPIC_TEXTSETS, FirstKey(TOPIC_TEXTSETS), overview(TOPIC_CODINGS)},
        {"codings of a code", 20062, TOPIC_CODEWORDS, code, overview(TOPIC_CODINGS)},
        {"memos of a code", 20063, TOPIC_CODEWORDS, code, overview(TOPIC_MEMOS)},
        {"codings of a code set", 20155, TOPIC_WORDSETS, FirstKey(TOPIC_WORDSETS),
         overview(TOPIC_CODINGS)},
        {"coding query", 20101, 0, 0, window(TOOL_CODING_QUERY)},
        {"modeler", 33166, 0, 0, window(TOOL_MODELER_1)},
        {"dictionary", 33084, 0, 0, window(TOOL_DICTIONARY)},
        {"portrait", 33201, 0, 0, window(TOOL_PORTRAIT)},
        {"portrait of a text", 20134, TOPIC_TEXTS, text, window(TOOL_PORTRAIT)},
        {"code tool bar", 33265, 0, 0, [&f] { return f.CodeToolbar() != nullptr; }},
        {"logbook", 33234, 0, 0, window(TOOL_LOGBOOK)},
        {"project memo", 20113, TOPIC_TEXT_ROOT, 0, window(TOOL_MEMO)},
        {"memo of a text", 20029, TOPIC_TEXTS, text, window(TOOL_MEMO)},
        {"code matrix", 33129, 0, 0, chart(0)},
        {"code relations", 33163, 0, 0, chart(1)},
        {"code sequence", 33215, 0, 0, chart(2)},
        {"texts by paragraphs", 33225, 0, 0, chart(3)},
        {"condition chart", 5795, 0, 0, chart(4)},
        {"condition dialog", 32999, 0, 0, [&] { return conditionDialog; }},
        {"condition dialog of the root", 20006, TOPIC_TEXT_ROOT, 0, [&] { return conditionDialog; }},
    };
    for (const Row &row : rows) {
        CloseToolWindows();
        conditionDialog = false;
        if (row.kind || row.id)
            f.SetCommandContext(row.kind, row.id, QPoint(200, 200), 0);
        EXPECT_TRUE(f.RunCommand(row.command)) << qPrintable(row.name) << " is not offered";
        EXPECT_TRUE(row.effect()) << qPrintable(row.name) << " (" << row.command << ") did nothing";
    }

    struct FileRow {
        QString name;
        int command;
        QString file;
        int kind = 0;
        int id = 0;
    };
    const QList<FileRow> files = {
        {"document system as RTF", 655, "documents.rtf"},
        {"code system as RTF", 656, "codes.rtf"},
        {"open text as RTF", 657, "text.rtf"},
        {"retrieved segments as RTF", 658, "segments.rtf"},
        {"project table", 659, "table.txt"},
        {"variables", 33053, "variables.txt"},
        {"compacted copy", 32892, "copy.tl3"},
        {"all texts to an exchange file", 20139, "all.tlx", TOPIC_TEXT_ROOT, 0},
        {"a text to an exchange file", 20027, "text.tlx", TOPIC_TEXTS, text},
        {"teamwork file", 20059, "codes.ttr", TOPIC_CODE_ROOT, 0},
        {"code activation", 20057, "codes.act", TOPIC_CODE_ROOT, 0},
    };
    for (const FileRow &row : files) {
        const auto written = WritesFile(row.file);
        if (row.kind || row.id)
            f.SetCommandContext(row.kind, row.id, QPoint(200, 200), 0);
        EXPECT_TRUE(f.RunCommand(row.command)) << qPrintable(row.name) << " is not offered";
        EXPECT_TRUE(written()) << qPrintable(row.name) << " (" << row.command << ") wrote nothing";
        f.fileAnswers.clear();
    }
}

} // namespace

namespace
{

QAction *MenuAction(QMenu *menu, int id)
{
    for (QAction *action : menu->actions()) {
        if (QMenu *sub = action->menu()) {
            if (QAction *found = MenuAction(sub, id))
                return found;
        } else if (action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

ObjectNotify Notify(int code, int kind, int id, int keys = 0, int extra = 0)
{
    ObjectNotify notify(code);
    notify.topic = kind;
    notify.id = id;
    notify.keys = keys;
    notify.extra = extra;
    return notify;
}

// A lexical search started from its menu item with a wildcard term: the hits
// table lists the hits, a hit opens its passage, and the hits are coded.
TEST_F(CommandEffectTest, SearchFromItsMenuItemListsOpensAndCodesTheHits)
{
    CReachFrame &f = Frame();
    QMenu *overviews = f.CoolBar()->MenuBar()->Popup(4);
    emit overviews->aboutToShow();
    QAction *search = MenuAction(overviews, 32910);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isEnabled());
    EXPECT_TRUE(search->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+F"))));
    EXPECT_EQ(search->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Le&xical search..."));

    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<CSearchDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogShown = true;
        dialog->OnAddTerm();
        ASSERT_NE(CREdit4List::Active(), nullptr);
        CREdit4List::Active()->EditControl()->setPlainText(QStringLiteral("famil*"));
        CREdit4List::Active()->EndEdit(true);
        dialog->accept();
    });
    search->trigger();
    ASSERT_TRUE(dialogShown);
    COverviewTableDlg *hits = f.OverviewWindow(TOPIC_SEARCH_HITS);
    ASSERT_NE(hits, nullptr);
    const int count = doc->m_store.GetRowCount(TOPIC_SEARCH_HITS);
    ASSERT_GT(count, 1);
    EXPECT_EQ(hits->GetRowCount(), count);

    // A double click on a hit row opens its text at the hit.
    SearchHitRow hit;
    ASSERT_TRUE(ReadSearchHitRow(doc->m_store, hits->GetRowObjectId(count - 1), hit));
    for (int other : Keys(TOPIC_TEXTS))
        if (other != hit.textId && doc->OpenText(other))
            break;
    ASSERT_NE(doc->m_nOpenTextId, hit.textId);
    f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, TOPIC_SEARCH_HITS, hit.id));
    EXPECT_EQ(doc->m_nOpenTextId, hit.textId);
    int start = 0, end = 0;
    ASSERT_TRUE(f.GetDocumentBrowser()->GetSelection(start, end));
    EXPECT_EQ(QPair(start, end), QPair(hit.start, hit.end));
    EXPECT_TRUE(f.GetDocumentBrowser()->GetTextRange(start, end, 63).startsWith(
        QStringLiteral("famil"), Qt::CaseInsensitive));

    // Autocoding of the hits with the quick code.
    const int code = FirstKey(TOPIC_CODEWORDS);
    f.FormatBar()->AddRecentCode(code);
    CIdArray before;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, before);
    hits->OnCommand(OVC_AUTOCODE);
    EXPECT_EQ(f.autoCodeDialogs, 1);
    CIdArray after;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, after);
    EXPECT_GT(after.size(), before.size());
}

// A link pair row, clicked or double clicked, opens the link's passage.
TEST_F(CommandEffectTest, LinkPairRowsOpenTheirPassage)
{
    CReachFrame &f = Frame();
    ASSERT_TRUE(f.RunCommand(33218));
    QList<int> pairs = Keys(TOPIC_LINK_PAIRS);
    ASSERT_FALSE(pairs.isEmpty());
    for (int code : {NTF_CLICK_OBJECT, NTF_DBLCLK_OBJECT}) {
        for (int pair : std::as_const(pairs)) {
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINK_PAIRS, pair, row, false));
            if (row.GetInt(1) != 0)
                continue; // a link to a file opens no passage
            RowCursor link;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINKS, row.GetInt(2), link, false));
            const int text = link.GetInt(LinkField::TEXT_ID);
            for (int other : Keys(TOPIC_TEXTS))
                if (other != text && doc->OpenText(other))
                    break;
            if (code == NTF_CLICK_OBJECT)
                f.OnObjectClicked(Notify(code, TOPIC_LINK_PAIRS, pair));
            else
                f.OnObjectDoubleClicked(Notify(code, TOPIC_LINK_PAIRS, pair));
            EXPECT_EQ(doc->m_nOpenTextId, text) << code;
            int start = 0, end = 0;
            f.GetDocumentBrowser()->GetSelection(start, end);
            EXPECT_EQ(start, link.GetInt(LinkField::START_CHAR)) << code;
            break;
        }
    }
}

// An export names the file it could not write and leaves nothing there; the
// code system export writes the code system.
TEST_F(CommandEffectTest, OutlineExportsWriteOrNameTheirFile)
{
    CReachFrame &f = Frame();
    const QString blocked = dir.filePath(QStringLiteral("missing/folder/out.rtf"));
    for (int command : {655, 656, 657, 658}) {
        f.messages.clear();
        f.fileAnswers = {blocked};
        ASSERT_TRUE(f.RunCommand(command)) << command;
        EXPECT_FALSE(QFileInfo::exists(blocked)) << command;
        ASSERT_FALSE(f.messages.isEmpty()) << command << " is silent";
        EXPECT_TRUE(f.messages.last().contains(QDir::toNativeSeparators(blocked)) ||
                    f.messages.last().contains(QStringLiteral("missing")))
            << command << " " << qPrintable(f.messages.last());
    }
    const QString path = dir.filePath(QStringLiteral("codes.rtf"));
    f.fileAnswers = {path};
    ASSERT_TRUE(f.RunCommand(656));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, FirstKey(TOPIC_CODEWORDS), row, false));
    EXPECT_TRUE(rtf.contains(row.GetText(CodeField::NAME).toLatin1()));
}

// The overview of the retrieved segments lists the pane's segments in its
// order; opened again it keeps its window and takes the new segments.
TEST_F(CommandEffectTest, SegmentsOverviewFollowsThePane)
{
    CReachFrame &f = Frame();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(f.RetrievedSegmentsPane());
    ASSERT_NE(pane, nullptr);
    QList<std::uint32_t> ids;
    pane->GetSegmentIds(ids);
    ASSERT_GT(ids.size(), 1);
    ASSERT_TRUE(f.RunCommand(20109));
    COverviewTableDlg *table = f.OverviewWindow(TOPIC_CODINGS);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetRowCount(), int(ids.size()));

    doc->SetActivation(8, CodeWithSubcodes(), false, true);
    pane->GetSegmentIds(ids);
    ASSERT_TRUE(f.RunCommand(20109));
    EXPECT_EQ(f.OverviewWindow(TOPIC_CODINGS), table);
    EXPECT_EQ(table->GetRowCount(), int(ids.size()));
}

// The code sequence, like the portrait, needs a text selected in the tree.
TEST_F(CommandEffectTest, CodeSequenceIsGreyedWithoutATextInTheTree)
{
    CReachFrame &f = Frame();
    for (int command : {33215, 33201}) {
        doc->SelectInPanes(TOPIC_TEXTGROUPS, FirstKey(TOPIC_TEXTGROUPS));
        f.Commands()->UpdateAll();
        EXPECT_FALSE(f.Commands()->FindAction(command)->isEnabled()) << command;
        EXPECT_FALSE(f.RunCommand(command)) << command;
        doc->SelectText(FirstKey(TOPIC_TEXTS));
        f.Commands()->UpdateAll();
        EXPECT_TRUE(f.Commands()->FindAction(command)->isEnabled()) << command;
    }
}

// Alt with a double click puts the object on the open model; without the
// modeler the default action runs.
TEST_F(CommandEffectTest, AltDoubleClickAddsTheObjectToTheOpenModel)
{
    CReachFrame &f = Frame();
    const int text = Keys(TOPIC_TEXTS).value(1);
    f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, TOPIC_TEXTS, text, 4));
    EXPECT_EQ(doc->m_nOpenTextId, text); // no modeler: the text opens

    ASSERT_TRUE(f.RunCommand(33166));
    CModelerDlg *model = f.ModelerWindow(true);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->Map()->State().m_nodes.isEmpty());
    const struct {
        int kind, id;
    } objects[] = {
        {TOPIC_TEXTGROUPS, FirstKey(TOPIC_TEXTGROUPS)}, {TOPIC_TEXTSETS, FirstKey(TOPIC_TEXTSETS)},
        {TOPIC_TEXTS, FirstKey(TOPIC_TEXTS)},           {TOPIC_CODEWORDS, FirstKey(TOPIC_CODEWORDS)},
        {TOPIC_CODINGS, FirstKey(TOPIC_CODINGS)},       {TOPIC_MEMOS, FirstKey(TOPIC_MEMOS)},
    };
    const int open = doc->m_nOpenTextId;
    int nodes = 0;
    for (const auto &object : objects) {
        f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, object.kind, object.id, 4));
        EXPECT_EQ(model->Map()->State().m_nodes.size(), ++nodes) << object.kind;
        // Again: the node showing it is reused.
        f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, object.kind, object.id, 4));
        EXPECT_EQ(model->Map()->State().m_nodes.size(), nodes) << object.kind;
    }
    EXPECT_EQ(doc->m_nOpenTextId, open);
    EXPECT_EQ(f.GetToolWindow(TOOL_MEMO), nullptr);
}

// Double clicks on the rows of the word table and the dictionary switch
// their marks: a word onto the stop list and off again (the list's file
// follows), a category or a dictionary word off and on.
TEST_F(CommandEffectTest, DoubleClicksSwitchStopWordsAndDictionaryFlags)
{
    CReachFrame &f = Frame();
    doc->m_wordSettings.m_strStopListPath = dir.filePath(QStringLiteral("stop.txt"));
    const int record = FirstKey(TOPIC_WORD_RECORDS);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_WORD_RECORDS, record, row, false));
    const QString word = row.GetText(WORD_RECORD_FIELD_WORD);
    auto stopMark = [&] {
        RowCursor r;
        doc->m_store.ReadRow(TOPIC_WORD_RECORDS, record, r, false);
        return r.GetInt(WORD_RECORD_FIELD_TYPE);
    };
    const auto stopColumn = Notify(NTF_DBLCLK_OBJECT, TOPIC_WORD_RECORDS, record, 0, WORD_RECORD_FIELD_TYPE);
    f.OnObjectDoubleClicked(stopColumn);
    EXPECT_EQ(stopMark(), 1);
    EXPECT_TRUE(doc->IsStopWord(word));
    QFile file(doc->m_wordSettings.m_strStopListPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(word.toUtf8()) || file.size() > 0);
    file.close();
    f.OnObjectDoubleClicked(stopColumn);
    EXPECT_EQ(stopMark(), 0);
    EXPECT_FALSE(doc->IsStopWord(word));
    // Elsewhere in the row the word goes into the dictionary's category.
    ASSERT_TRUE(f.RunCommand(33084));
    f.DictionaryWindow()->OnNewCategory();
    CREdit4List::DestroyActive();
    const int category = f.SelectedDictionaryCategory();
    ASSERT_NE(category, 0);
    f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, TOPIC_WORD_RECORDS, record, 0, WORD_RECORD_FIELD_WORD));
    EXPECT_EQ(stopMark(), 0);
    const int dictionaryWord = doc->FindCategoryWord(category, word);
    ASSERT_NE(dictionaryWord, 0);

    const struct {
        int topic, id, field;
    } flags[] = {{TOPIC_DICT_CATEGORIES, category, DICT_CATEGORY_FIELD_TYPE},
                 {TOPIC_DICT_WORDS, dictionaryWord, DICT_WORD_FIELD_TYPE}};
    for (const auto &flag : flags) {
        auto value = [&] {
            RowCursor r;
            doc->m_store.ReadRow(flag.topic, flag.id, r, false);
            return r.GetInt(flag.field);
        };
        const int first = value();
        f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, flag.topic, flag.id));
        EXPECT_NE(value(), first) << flag.topic;
        f.OnObjectDoubleClicked(Notify(NTF_DBLCLK_OBJECT, flag.topic, flag.id));
        EXPECT_EQ(value(), first) << flag.topic;
    }
}

// Words of the dictionary count are not offered for the stop list.
TEST_F(CommandEffectTest, WordTableOfTheDictionaryCountOffersNoStopList)
{
    CReachFrame &f = Frame();
    const int record = FirstKey(TOPIC_WORD_RECORDS);
    for (int origin : {0, 1}) {
        f.ShowWordRecords(origin);
        f.shownMenus.clear();
        RightClick(TOPIC_WORD_RECORDS, record, nullptr, {std::uint32_t(record)});
        ASSERT_EQ(f.shownMenus.size(), 1);
        EXPECT_EQ(f.shownMenus.first().contains(20115), origin == 0) << origin;
    }
}

// The format bar shows one face at a time, the hidden buttons neither on the
// bar nor in its overflow; bold, italic and underline are greyed while the
// text is read.
TEST_F(CommandEffectTest, FormatBarShowsOneFaceAndCharacterFormatsNeedEditMode)
{
    CReachFrame &f = Frame();
    CFormatBar *bar = f.FormatBar();
    auto onBar = [&](int id) { return bar->actions().contains(f.Commands()->FindAction(id)); };
    const QList<int> coding = {32905, 32904, 32907, 33126, 33138};
    const QList<int> editing = {32799, 32800, 32802, 32773, 33249, 33250, 33251, 57643};
    for (bool edit : {false, true, false}) {
        if (edit)
            ASSERT_TRUE(f.EnterEditMode());
        else
            f.LeaveEditMode();
        f.Commands()->UpdateAll();
        for (int id : coding)
            EXPECT_EQ(onBar(id), !edit) << id;
        for (int id : editing)
            EXPECT_EQ(onBar(id), edit) << id;
        for (int id : {32799, 32800, 32802}) {
            EXPECT_EQ(f.Commands()->FindAction(id)->isEnabled(), edit) << id;
            EXPECT_EQ(f.RunCommand(id), edit) << id;
        }
        // The boxes stand before the buttons of either face.
        EXPECT_EQ(bar->actions().indexOf(f.Commands()->FindAction(edit ? 32799 : 32905)) >
                      bar->actions().indexOf(f.Commands()->FindAction(32906)),
                  true);
    }
}

// The main window's keys reach it while a tool window has the focus: Alt
// with a letter opens its menu instead of typing into the tool window, its
// command keys run; keys that edit text stay with the tool window.
TEST_F(CommandEffectTest, MainWindowKeysWorkFromAToolWindow)
{
    CReachFrame &f = Frame();
    ASSERT_TRUE(f.RunCommand(33234));
    auto *log = qobject_cast<CLogbookDlg *>(f.GetToolWindow(TOOL_LOGBOOK));
    ASSERT_NE(log, nullptr);
    log->activateWindow();
    QApplication::setActiveWindow(log);
    log->Editor()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), log->Editor());
    const QString before = log->Editor()->toPlainText();

    CMenuBar *menu = f.CoolBar()->MenuBar();
    bool projectMenuOpened = false;
    QObject::connect(menu->Popup(0), &QMenu::aboutToShow, log, [&] {
        projectMenuOpened = true;
        QTimer::singleShot(0, menu->Popup(0), &QMenu::hide);
    });
    QTest::keyClick(log->Editor(), Qt::Key_P, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(projectMenuOpened);
    EXPECT_EQ(log->Editor()->toPlainText(), before);

    // Ctrl+1 switches the document system's view; Ctrl+C stays in the logbook.
    QApplication::setActiveWindow(log);
    log->Editor()->setFocus();
    const bool shown = f.IsViewCommandChecked(32770);
    QTest::keyClick(log->Editor(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_NE(f.IsViewCommandChecked(32770), shown);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.findChild<CToolWindowKeys *>()->CommandOfKey(&copy), 0);
}

// Exit has texts of its own, message boxes carry the program's title, and
// the merge asks for its file with a file choice's title.
TEST_F(CommandEffectTest, ExitMessagesAndTheMergeDialogCarryTheirOwnTitles)
{
    CReachFrame &f = Frame();
    QAction *exit = f.Commands()->FindAction(57665);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->statusTip(), QStringLiteral("Quit the program"));
    EXPECT_EQ(exit->toolTip(), QStringLiteral("Quit the program"));
    EXPECT_EQ(UiString(57665), QStringLiteral("Sets")); // the trees' caption stays

    QString title;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->done(0);
        }
    });
    f.CMainFrame::ShowMessage(QStringLiteral("x"), QString(), MSG_OK);
    EXPECT_EQ(title, g_appTitle);
    EXPECT_EQ(g_appTitle, QStringLiteral("TALVER 2007"));

    const FileDialogForm merge = GetFileDialogForm(FILE_MERGE_PROJECT);
    EXPECT_EQ(merge.title, QStringLiteral("Choose the project to merge"));
}

// The recent project entries open a project or are greyed.
TEST_F(CommandEffectTest, RecentEntriesWithoutAProjectAreGreyed)
{
    CReachFrame &f = Frame();
    const QString other = MakeProjectFile(QStringLiteral("other.tl3"));
    f.SetRecentProjects({ProjectPath(), other});
    QMenu *project = f.CoolBar()->MenuBar()->Popup(0);
    emit project->aboutToShow();
    EXPECT_TRUE(f.Commands()->FindAction(33028)->isEnabled());
    EXPECT_TRUE(f.Commands()->FindAction(33028)->text().endsWith(QStringLiteral("other.tl3")));
    for (int id = 33029; id <= 33032; ++id) {
        EXPECT_FALSE(f.Commands()->FindAction(id)->isEnabled()) << id;
        EXPECT_FALSE(f.RunCommand(id)) << id;
    }
    ASSERT_TRUE(f.RunCommand(33028));
    EXPECT_EQ(doc->GetEngine()->GetDatabasePath(), other);
}

// A hit export with nothing left to write leaves an empty file and succeeds.
TEST_F(CommandEffectTest, HitExportWithNothingToWriteLeavesAnEmptyFile)
{
    CSearchHitService *search = SearchHitService();
    ASSERT_NE(search, nullptr);
    const QString path = dir.filePath(QStringLiteral("hits.rtf"));
    EXPECT_TRUE(search->ExportSearchHits(*doc, CIdArray{999999}, path, 0));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

} // namespace

namespace
{

// The stored positions of the codings, memos and links of a text.
std::map<QString, QList<int>> StoredMarksOf(CTalDoc &doc, int textId)
{
    std::map<QString, QList<int>> out;
    const struct {
        int topic;
        QList<int> fields;
    } kinds[] = {
        {TOPIC_CODINGS,
         {CodingField::START_CHAR, CodingField::FINISH_CHAR, CodingField::START_PARA,
          CodingField::FINISH_PARA}},
        {TOPIC_MEMOS, {MEMO_FIELD_POS, MEMO_FIELD_PARAGRAPH}},
        {TOPIC_LINKS, {LinkField::START_CHAR, LinkField::FINISH_CHAR}},
    };
    for (const auto &kind : kinds) {
        CIdArray ids;
        doc.m_store.GetKeysByLink(kind.topic, TOPIC_TEXTS, textId, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (!doc.m_store.ReadRow(kind.topic, id, row, false))
                continue;
            QList<int> &values = out[QStringLiteral("%1/%2").arg(kind.topic).arg(id)];
            for (int field : kind.fields)
                values << row.GetInt(field);
        }
    }
    return out;
}

QString StoredPlainText(CTalDoc &doc, int textId)
{
    doc.DropPlainText(textId);
    const auto entry = doc.GetPlainTextCache().Get(textId);
    return entry ? entry->text : QString();
}

// Codings of the text whose stored range does not hold the words their
// preview names.
QStringList CodingsOffTheirWords(CTalDoc &doc, int textId)
{
    const QString text = StoredPlainText(doc, textId);
    auto plain = [](QString s) {
        return s.replace(QChar(0x2029), QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    };
    QStringList faults;
    CIdArray ids;
    doc.m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, ids);
    for (int id : std::as_const(ids)) {
        RowCursor row;
        if (!doc.m_store.ReadRow(TOPIC_CODINGS, id, row, false))
            continue;
        const int s = row.GetInt(CodingField::START_CHAR);
        const int f = row.GetInt(CodingField::FINISH_CHAR);
        const QString preview = plain(row.GetText(CodingField::PREVIEW));
        const QString words = plain(text.mid(s, f - s)).left(preview.size());
        if (words != preview)
            faults << QStringLiteral("coding %1 at %2-%3 holds \"%4\", made on \"%5\"")
                          .arg(id)
                          .arg(s)
                          .arg(f)
                          .arg(words, preview);
    }
    return faults;
}

class EditModeCommandTest : public CommandEffectTest
{
protected:
    // The open text in edit mode with "XX" typed at its start.
    void TypeAtTheStart()
    {
        ASSERT_TRUE(doc->OpenText(m_text));
        if (!frame->IsEditingText())
            ASSERT_TRUE(frame->EnterEditMode());
        CBrowserEditCtrl *editor = frame->GetDocumentBrowser()->Editor();
        editor->SetSel(0, 0);
        QTest::keyClicks(editor, QStringLiteral("XX"));
        QApplication::processEvents();
    }
    int m_text = 0;
};

} // namespace

namespace
{

// The stored marks as they stand once `typed` characters typed before all of
// them are saved: the character positions move on, paragraphs stay. A memo
// without a position (the text's own memo) stays as it is.
std::map<QString, QList<int>> MarksAfterTyping(std::map<QString, QList<int>> marks, int typed)
{
    for (auto &[mark, values] : marks) {
        const int topic = mark.section(QLatin1Char('/'), 0, 0).toInt();
        const int positions = topic == TOPIC_MEMOS ? 1 : 2;
        for (int i = 0; i < positions && i < values.size(); ++i)
            if (values[i] >= 0)
                values[i] += typed;
    }
    return marks;
}

// What became of the marks of `before` in `after`: moved or gone.
QStringList ChangedMarks(const std::map<QString, QList<int>> &before,
                         const std::map<QString, QList<int>> &after)
{
    auto values = [](const QList<int> &list) {
        QStringList out;
        for (int value : list)
            out << QString::number(value);
        return out.join(QLatin1Char(','));
    };
    QStringList changes;
    for (const auto &[mark, was] : before) {
        const auto it = after.find(mark);
        if (it == after.end())
            changes << QStringLiteral("%1 gone").arg(mark);
        else if (it->second != was)
            changes << QStringLiteral("%1 %2 -> %3").arg(mark, values(was), values(it->second));
    }
    return changes;
}

QString Lines(QString text)
{
    return text.replace(QChar(0x2029), QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

} // namespace

// In edit mode, with words typed at the text's start, every command of every
// menu, bar and object menu either keeps edit mode and leaves the stored
// codings, memos and links of the text alone, or runs after the typed text
// was saved; every coding of the text stays on the words it was made on,
// every memo and link moves with the typed words, and an export or a word
// count of the text holds the words just typed. The commands find what
// they act on (codings, memos and links on the open text, retrieved segments
// and a quick code to autocode them with, copied codings to paste, an
// exchange file of the stored text, a teamwork file and a project to merge),
// and their prompts and dialogs are answered as a user pressing OK would.
TEST_F(EditModeCommandTest, EveryCommandKeepsEditModeOrRunsOnTheSavedText)
{
    CReachFrame &f = Frame();
    CModalAcceptor acceptor;
    m_text = FirstKey(TOPIC_TEXTS);
    ASSERT_TRUE(CodingsOffTheirWords(*doc, m_text).isEmpty());
    f.m_printJob = [](CPrintEngine &) { return false; };
    f.m_codedPrintJob = [](CCodedTextPrintEngine &) { return false; };
    f.m_printQuestion = [](int) { return int(ANSWER_NO); };
    f.m_runConditionDialog = [](CLogicalActivationDlg &) { return false; };
    f.m_runCodeChoice = [](CCodeCheckListDlg &) { return false; };
    f.m_runSequenceOptions = [](CSeqBrowserOptDlg &) { return false; };
    f.m_runCodesDialog = [](CQntCodesDlg &) { return false; };
    int newCodes = 0;
    f.newCodeName = [&newCodes] { return QStringLiteral("walk code %1").arg(++newCodes); };

    // The text carries codings, memos and links.
    const auto marks = StoredMarksOf(*doc, m_text);
    for (int topic : {TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS})
        ASSERT_TRUE(std::any_of(marks.begin(), marks.end(), [topic](const auto &mark) {
            return mark.first.startsWith(QStringLiteral("%1/").arg(topic));
        })) << "the text has no marks of topic " << topic;
    // The copied codings are those of another code with codings on the
    // text, pasted onto the code whose menu is walked; the quick code has
    // none there, so that autocoding adds codings to the text.
    const int code = CodeWithSubcodes();
    CIdArray codingsOfText;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, m_text, codingsOfText);
    int copied = 0;
    for (int id : std::as_const(codingsOfText)) {
        RowCursor coding;
        if (doc->m_store.ReadRow(TOPIC_CODINGS, id, coding, false) &&
            coding.GetInt(CodingField::CODE) != code)
            copied = coding.GetInt(CodingField::CODE);
    }
    ASSERT_NE(copied, 0);
    const int quickCode = doc->NewCode(0, QStringLiteral("walk quick code"), 0);
    ASSERT_GT(quickCode, 0);
    auto prepare = [&] {
        doc->SetActivation(1, 0, true, false);
        doc->SetActivation(7, 0, true, false);
        f.FormatBar()->AddRecentCode(quickCode);
        doc->m_nClipboardCodeId = copied;
        doc->m_bCopyCodings = true;
    };

    // The files the imports read: a teamwork file and a copy of the project
    // are written now; the exchange file of the text is written before each
    // import from the text as it is stored then, so its codings fit there.
    const QString exchange = dir.filePath(QStringLiteral("walk.tlx"));
    const QString teamwork = dir.filePath(QStringLiteral("walk.ttr"));
    const QString copy = dir.filePath(QStringLiteral("walk-copy.tl3"));
    f.fileAnswers = {teamwork};
    f.SetCommandContext(TOPIC_CODE_ROOT, 0, QPoint(200, 200), 0);
    ASSERT_TRUE(f.RunCommand(20059));
    f.fileAnswers = {copy};
    ASSERT_TRUE(f.RunCommand(32892));
    ASSERT_TRUE(QFileInfo::exists(teamwork));
    ASSERT_TRUE(QFileInfo::exists(copy));
    auto writeExchange = [&] {
        QFile::remove(exchange);
        f.fileAnswers = {exchange};
        f.SetCommandContext(TOPIC_TEXTS, m_text, QPoint(200, 200), 0);
        return f.RunCommand(20027) && QFileInfo::exists(exchange);
    };
    const QSet<int> imports = {20028, 20119, 20121};
    f.fileAnswers.clear();
    f.filesByKind = {
        {FILE_EXCHANGE_IMPORT, exchange},
        {FILE_TEAMWORK_IMPORT, teamwork},
        {FILE_MERGE_PROJECT, copy},
        {FILE_COMPACT_COPY, dir.filePath(QStringLiteral("out.tl3"))},
        {FILE_EXCHANGE_EXPORT, dir.filePath(QStringLiteral("out.tlx"))},
        {FILE_TEAMWORK_EXPORT, dir.filePath(QStringLiteral("out.ttr"))},
        {FILE_ACTIVATION_EXPORT, dir.filePath(QStringLiteral("out.act"))},
        {FILE_EXPORT_RTF, dir.filePath(QStringLiteral("out.rtf"))},
        {FILE_EXPORT_TABLE, dir.filePath(QStringLiteral("out.txt"))},
    };
    prepare();
    // Commands that read the open text: what they made of it holds the word
    // typed just before them.
    const QString rtf = f.filesByKind[FILE_EXPORT_RTF];
    const std::map<int, std::function<QString()>> readers = {
        {657, [&rtf] {
             QFile file(rtf);
             return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
         }},
        {33065, [&] {
             QStringList words;
             CIdArray ids;
             doc->m_store.ListKeys(TOPIC_WORD_RECORDS, ids);
             RowCursor row;
             for (int id : std::as_const(ids))
                 if (doc->m_store.ReadRow(TOPIC_WORD_RECORDS, id, row, false))
                     words << row.GetText(WORD_RECORD_FIELD_WORD);
             return words.join(QLatin1Char(' '));
         }},
    };

    // Where each command is offered: its object, none for the main menu
    // and the bars.
    struct Site {
        int kind = 0, id = 0;
        QObject *sender = nullptr;
    };
    QList<QPair<int, Site>> commands;
    Site site;
    QList<Offered> offered;
    auto take = [&] {
        for (const Offered &item : std::as_const(offered))
            if (item.id > 0 && item.enabled)
                commands << QPair<int, Site>(item.id, site);
        offered.clear();
    };
    CMenuBar *bar = f.CoolBar()->MenuBar();
    for (int i = 0; i < bar->ButtonCount(); ++i)
        CollectMenu(bar->Popup(i), QString(), offered);
    CMainCoolBar *bars = f.CoolBar();
    f.OnToggleCCBar();
    f.OnToggleVisualBar();
    TypeAtTheStart();
    f.Commands()->UpdateAll();
    for (int i = 0; i < 4; ++i)
        CollectBar(bars->GetToolBar(i), QString(), offered);
    CollectBar(bars->VisualBar(), QString(), offered);
    CollectBar(bars->FormatBar(), QString(), offered);
    take();
    f.onPopup = [&](QMenu *menu) { CollectMenu(menu, QString(), offered); };
    QObject *docTree = f.GetPane(IDC_DOCUMENT_TREE_PANE);
    QObject *codeTree = f.GetPane(IDC_CODE_TREE_PANE);
    CIdArray memosOfText;
    doc->m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, m_text, memosOfText);
    const QList<Site> objects = {
        {1, 0, docTree},
        {TOPIC_TEXTGROUPS, FirstKey(TOPIC_TEXTGROUPS), docTree},
        {TOPIC_TEXTS, m_text, docTree},
        {TOPIC_SET_ROOT, 0, docTree},
        {TOPIC_TEXTSETS, FirstKey(TOPIC_TEXTSETS), docTree},
        {TOPIC_TEXTLINKS, FirstKey(TOPIC_TEXTLINKS), docTree},
        {TOPIC_CODE_ROOT, 0, codeTree},
        {TOPIC_CODEWORDS, code, codeTree},
        {TOPIC_WORDSETS, FirstKey(TOPIC_WORDSETS), codeTree},
        {TOPIC_CODINGS, codingsOfText.value(0), nullptr},
        {TOPIC_MEMOS, memosOfText.value(0), nullptr},
        {14, 0, nullptr},
        {15, 0, nullptr},
    };
    for (const Site &object : objects) {
        site = object;
        RightClick(object.kind, object.id, object.sender);
        take();
    }
    f.onPopup = nullptr;
    f.LeaveEditMode();
    ASSERT_GT(commands.size(), 150);
    // Commands that delete what the others act on come last, the code with
    // its codings at the very end.
    const QList<int> deleting = {20040, 20153, 20047, 20085, 20088, 20064};
    std::stable_sort(commands.begin(), commands.end(), [&deleting](const auto &a, const auto &b) {
        return deleting.indexOf(a.first) < deleting.indexOf(b.first);
    });

    // Not walked: the commands that close the project or the program (new,
    // open, recent projects, archive restore, exit), the interface languages
    // (they restart the program), the ones that start other programs (update
    // check, web page, manual, quick start, what's new) and deleting the
    // open text or its group, which would leave the walk without its text.
    const QSet<int> skipped = {32891, 32783, 33028, 33029, 33030, 33031, 33032, 32923, 57665,
                               39000, 39001, 39002, 39003, 39004, 39005, 39006, 39007, 39008,
                               39009, 39010, 33229, 33144, 33049, 33050, 33051, 20017, 20025};
    QStringList faults;
    QSet<QString> done;
    for (const auto &[command, where] : std::as_const(commands)) {
        const QString key = QStringLiteral("%1 on %2").arg(command).arg(where.kind);
        if (skipped.contains(command) || done.contains(key))
            continue;
        done.insert(key);
        prepare();
        if (imports.contains(command))
            ASSERT_TRUE(writeExchange()) << qPrintable(key);
        TypeAtTheStart();
        ASSERT_TRUE(f.IsEditingText()) << qPrintable(key);
        // A word of its own for each command, for the readers to find.
        QString word = QStringLiteral("Qz");
        for (int n = int(done.size()); n > 0; n /= 26)
            word += QChar(u'a' + n % 26);
        QTest::keyClicks(f.GetDocumentBrowser()->Editor(), word + QLatin1Char(' '));
        QFile::remove(rtf);
        const QString typed = Lines(EditorText(f.GetDocumentBrowser()->Editor()));
        const int stored = int(StoredPlainText(*doc, m_text).size());
        const auto before = StoredMarksOf(*doc, m_text);
        f.SetCommandContext(where.kind, where.id, QPoint(200, 200), 0);
        f.RunCommand(command);
        QApplication::processEvents();
        QStringList found;
        if (const auto reader = readers.find(command);
            reader != readers.end() && !reader->second().contains(word, Qt::CaseInsensitive))
            found << QStringLiteral("read the text without the typed word %1").arg(word);
        // A new text may be open in edit mode now; this one was saved then.
        // One that stays in edit mode may have been saved, with its marks, as
        // well (a command that writes a mark among the typed words).
        const bool saved = Lines(StoredPlainText(*doc, m_text)) == typed;
        if (f.IsEditingText() && doc->m_nOpenTextId == m_text && !saved) {
            for (const QString &change : ChangedMarks(before, StoredMarksOf(*doc, m_text)))
                found << QStringLiteral("kept edit mode and changed %1").arg(change);
        } else if (!saved) {
            found << QStringLiteral("left edit mode without saving the typed text");
        }
        f.LeaveEditMode();
        found << CodingsOffTheirWords(*doc, m_text);
        // Words are typed (or pasted, or taken back) before every mark.
        const int grown = int(StoredPlainText(*doc, m_text).size()) - stored;
        const auto after = StoredMarksOf(*doc, m_text);
        for (const QString &change : ChangedMarks(MarksAfterTyping(before, grown), after))
            if (!change.endsWith(QLatin1String(" gone")))
                found << QStringLiteral("the typed words left %1 behind").arg(change);
        if (!found.isEmpty())
            faults << QStringLiteral("%1: %2 (%3 in all)").arg(key, found.first()).arg(found.size());
        CloseToolWindows();
    }
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    EXPECT_GT(done.size(), 150);
}

// The lexical search in edit mode reads the typed words: a hit in the edited
// text, autocoded from the hits table, is coded on its words.
TEST_F(EditModeCommandTest, HitsFoundWhileEditingAreCodedOnTheirWords)
{
    CReachFrame &f = Frame();
    m_text = FirstKey(TOPIC_TEXTS);
    TypeAtTheStart();
    // Leaving edit mode lets the window repaint first: the dialog is
    // answered once it shows.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        auto *dialog = qobject_cast<CSearchDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        dialog->OnAddTerm();
        ASSERT_NE(CREdit4List::Active(), nullptr);
        CREdit4List::Active()->EditControl()->setPlainText(QStringLiteral("famil*"));
        CREdit4List::Active()->EndEdit(true);
        dialog->accept();
    });
    answer.start();
    ASSERT_TRUE(f.RunCommand(32910));
    COverviewTableDlg *hits = f.OverviewWindow(TOPIC_SEARCH_HITS);
    ASSERT_NE(hits, nullptr);
    CIdArray before;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, m_text, before);

    // Typed again, then the table's Autocode button.
    TypeAtTheStart();
    f.FormatBar()->AddRecentCode(FirstKey(TOPIC_CODEWORDS));
    hits->OnCommand(OVC_AUTOCODE);
    EXPECT_EQ(f.autoCodeDialogs, 1);
    f.LeaveEditMode();
    CIdArray after;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, m_text, after);
    EXPECT_GT(after.size(), before.size());
    const QStringList faults = CodingsOffTheirWords(*doc, m_text);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    EXPECT_TRUE(StoredPlainText(*doc, m_text).startsWith(QStringLiteral("XXXX")));
}

// Retrieved segments move with the words typed into their text, the rows a
// query's result keeps for its passages too: after the edited text is saved,
// coding all retrieved segments codes the words the segments show.
TEST_F(EditModeCommandTest, RetrievedSegmentsFollowTheWordsOfTheSavedText)
{
    CReachFrame &f = Frame();
    m_text = FirstKey(TOPIC_TEXTS);
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, m_text, codings);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings.value(0), row, false));
    const quint32 code = row.GetInt(CodingField::CODE);
    auto resultRows = [&] {
        int count = 0;
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, m_text, ids);
        for (int id : std::as_const(ids))
            if (doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false) && row.GetInt(CodingField::CODE) == 0)
                ++count;
        return count;
    };
    for (int mode : {RETRIEVAL_ACTIVATED, RETRIEVAL_CODES_ALONE}) {
        doc->m_options.m_nMode = mode;
        doc->m_options.m_codeIds = {code};
        doc->RunRetrieval(doc->m_options, false);
        ASSERT_EQ(resultRows() > 0, mode != RETRIEVAL_ACTIVATED) << mode;

        TypeAtTheStart();
        ASSERT_TRUE(f.LeaveEditMode());
        const int quick = doc->NewCode(0, QStringLiteral("quick %1").arg(mode), 0);
        f.FormatBar()->AddRecentCode(quick);
        ASSERT_TRUE(f.RunCommand(20108));
        CIdArray coded;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, quick, coded);
        EXPECT_FALSE(coded.isEmpty()) << mode;
        const QStringList faults = CodingsOffTheirWords(*doc, m_text);
        EXPECT_TRUE(faults.isEmpty()) << mode << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
    }
}
