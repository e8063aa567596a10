#include "frame_fixture.h"

#include "data/topic_ids.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/color_filter_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/new_code_list_dlg.h"
#include "shell/language_bundle.h"
#include "shell/program_strings.h"
#include "shell/tal_app.h"
#include "tools/auto_code_dlg.h"
#include "tools/chart_browser_dlg.h"
#include "tools/coding_query_dlg.h"
#include "tools/doc_pic_dlg.h"
#include "tools/logical_activation_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_dlg.h"
#include "ui/bundle_images.h"
#include "ui/popup_dialogs.h"
#include "ui/start_dlg.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/stop_list_dlg.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSet>

#include <memory>
#include <vector>

namespace
{

// Images of a list that show something: not every pixel is the mask colour.
int DrawnImages(const QList<QPixmap> &images)
{
    int drawn = 0;
    for (const QPixmap &pixmap : images) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y)
            for (int x = 0; x < image.width() && !any; ++x)
                any = qAlpha(image.pixel(x, y)) != 0;
        drawn += any ? 1 : 0;
    }
    return drawn;
}

} // namespace

TEST_F(FrameTest, BothLanguageBundlesFillEveryImageListOfTheWindow)
{
    // The lists, their image sizes and how many images their users ask for:
    // the tree icons by object state, the memo types 0 to 10, the activation
    // marks, the tool windows' icons and the wait popup's icons.
    const struct {
        const char *name;
        const QList<QPixmap> &(CMainFrame::*list)() const;
        QSize size;
        int count;
    } lists[] = {
        {"tree images", &CMainFrame::TreeImages, {16, 16}, 18},
        {"memo icons", &CMainFrame::MemoIcons, {11, 11}, 11},
        {"tree state images", &CMainFrame::TreeStateImages, {7, 7}, 2},
        {"16-pixel icons", &CMainFrame::ImageList16, {16, 16}, 24},
        {"36-pixel icons", &CMainFrame::ImageList36, {36, 36}, 16},
        {"status icons", &CMainFrame::StatusIcons, {16, 16}, 12},
    };
    const QString program = dir.filePath(QStringLiteral("program")) + u'/';
    ASSERT_TRUE(QDir().mkpath(program));
    for (const auto &[lang, number] : {std::pair{"eng", 1}, std::pair{"ger", 0}}) {
        SCOPED_TRACE(lang);
        const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, program + name));
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, number, ProgramString(PROGRAM_STRING_BUILD)).ok);
        CMainFrame &f = MakeFrame();
        for (const auto &l : lists) {
            const QList<QPixmap> &images = (f.*l.list)();
            ASSERT_EQ(images.size(), l.count) << l.name;
            EXPECT_EQ(images.first().size(), l.size) << l.name;
            EXPECT_EQ(DrawnImages(images), l.count) << l.name;
        }
        // The popup of a project being opened shows its icon.
        EXPECT_FALSE(f.ImageList36().value(0).isNull());
        frame.reset();
        bundle.Unload();
    }
}

// Every bitmap that the main window and the tool windows ask for while they
// open is drawn by both bundles; none falls back to bare text.
TEST_F(FrameTest, EveryBitmapTheWindowsAskForIsDrawnByBothBundles)
{
    const QString program = dir.filePath(QStringLiteral("program")) + u'/';
    ASSERT_TRUE(QDir().mkpath(program));
    for (const char *lang : {"eng", "ger"}) {
        const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, program + name));
    }
    QSet<int> asked;
    {
        // Which bitmaps the windows ask for does not depend on the language.
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, 1, ProgramString(PROGRAM_STRING_BUILD)).ok);
        SetBundleBitmapObserver([&asked](int id) { asked.insert(id); });

        // The main window: bars, menus, panes with their caption buttons.
        CMainFrame &f = MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        // The overview windows of every kind.
        for (int type : {TOPIC_TEXTS, TOPIC_CODEWORDS, TOPIC_CODINGS, TOPIC_MEMOS,
                         TOPIC_SEARCH_HITS, TOPIC_LINK_PAIRS, TOPIC_WORD_RECORDS})
            f.OpenOverview(type, {}, QStringLiteral("x"));
        const QList<QPixmap> &icons = f.ImageList16();
        // Windows that load pictures of their own when they open.
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(new CColorFilterDlg(&f));
        windows.emplace_back(new CSearchDlg(&f, &icons));
        windows.emplace_back(new CAutoCodeDlg(&f, &icons, true));
        windows.emplace_back(new CLogicalActivationDlg(&f, {}, &icons, &profile));
        windows.emplace_back(new CStopListDlg(&f, doc.get()));
        windows.emplace_back(new CQntDicDlg(&f, doc.get(), &profile));
        windows.emplace_back(new CQntCodesDlg(&f));
        windows.emplace_back(new CMemoDlg(&f, &f, nullptr, false));
        windows.emplace_back(new CDocPicDlg(&f, &icons, &profile));
        windows.emplace_back(new CQuickInputBar(&f, 10, 10, QStringLiteral("x"), 0));
        windows.emplace_back(new CStartDlg(&f));
        windows.emplace_back(new CNewCodeListDlg(&f, &icons));
        windows.emplace_back(new CCodeToolbarDlg(&f));
        windows.emplace_back(new CCodingQueryDlg(&f, &doc->m_options, &icons, &profile));
        for (int kind = 0; kind < CHART_KIND_COUNT; ++kind)
            windows.emplace_back(new CChartBrowserDlg(&f, kind, &icons, &icons, &profile));
        windows.emplace_back(new COverviewToolBar(TOPIC_WORD_RESULTS, nullptr));
        for (const auto &w : windows)
            w->show();
        QApplication::processEvents();
        windows.clear();
        SetBundleBitmapObserver(nullptr);
        f.CloseProject();
    }
    // Among them the ones that were missing before: the overview tool bars
    // and list images, the colour filter's All and None, the search dialog's
    // OK, load and save, the word tables' buttons.
    for (int id : {3078, 3074, 30012, 244, 3033, 3035, 3036, 3047, 3049, 3075, 3079, 216, 20110,
                   3037, 3040, 159, 3038, 3039, 3050, 30013, 30014, 3051})
        EXPECT_TRUE(asked.contains(id)) << "bitmap " << id << " was not asked for";
    // The splash picture is the program's own (a bundle may replace it).
    asked.remove(CTalApp::SPLASH_BITMAP);
    for (const auto &[lang, number] : {std::pair{"eng", 1}, std::pair{"ger", 0}}) {
        SCOPED_TRACE(lang);
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, number, ProgramString(PROGRAM_STRING_BUILD)).ok);
        for (int id : std::as_const(asked))
            EXPECT_TRUE(BundleBitmapSlots(id, nullptr, nullptr)) << "bitmap " << id;
    }
}
