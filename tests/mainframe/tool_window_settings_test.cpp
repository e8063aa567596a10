// What the user set in the windows still open when the program ends (their
// places, an overview's widened column) is in the settings file afterwards,
// whether it ended as Exit ends it or the display went away under it. At
// neither end do the windows run their own close.

#include "frame_fixture.h"

#include "common/project_generator.h"
#include "data/topic_ids.h"
#include "panes/code_toolbar_dlg.h"
#include "shell/app_globals.h"
#include "shell/tal_app.h"
#include "tools/chart_browser_dlg.h"
#include "tools/overview_table_dlg.h"
#include "ui/object_list_ctrl.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace
{

// The program as it starts on a generated project. The windows that write
// the application's own profile write the test's file too.
class ToolWindowSettingsTest : public FrameTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_savedAppProfile = AppProfile().Path();
        AppProfile().SetPath(profile.Path());
        m_savedDataDir = g_dataDir;
        g_dataDir = dir.path() + QLatin1Char('/');
        ProjectGeneratorOptions options;
        options.texts = 2;
        options.codes = 4;
        options.codings = 12;
        options.memos = 2;
        options.textBytes = 800;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        doc->m_strProjectPath = ProjectPath();
        MakeFrame();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        g_dataDir = m_savedDataDir;
        AppProfile().SetPath(m_savedAppProfile);
    }
    int FirstKey(int topic) const
    {
        CIdArray keys;
        doc->m_store.ListKeys(topic, keys);
        return keys.value(0);
    }

private:
    QString m_savedAppProfile;
    QString m_savedDataDir;
};

// "left,top" of a place, so that a failure prints it.
std::string Place(const QPoint &p)
{
    return std::to_string(p.x()) + ',' + std::to_string(p.y());
}

// Where a window's "WindowPos" puts its left and top; "none" without one.
std::string StoredPlace(const CProfile &stored, const char *section)
{
    WindowPlacement placement;
    if (!ParseWindowPlacementText(
            stored.GetString(QLatin1String(section), QStringLiteral("WindowPos")), placement))
        return "none";
    return Place(QPoint(placement.left, placement.top));
}

} // namespace

TEST_P(ToolWindowSettingsTest, EveryEndStoresThePlacesAndColumnsOfTheOpenWindows)
{
    const bool exit = QLatin1String(GetParam()) == QLatin1String("exit");
    auto command = [this](int id, int kind = 0, int object = 0) {
        frame->SetCommandContext(kind, object, QPoint(200, 200), 0);
        frame->RunCommand(id);
    };
    auto slot = [this](int id) { return [this, id] { return frame->GetToolWindow(id); }; };
    // Each window's command (on an object for an object's command), the
    // window it opens and the profile section it keeps.
    const struct Window {
        const char *name;
        const char *section;
        int command, kind, object;
        std::function<QWidget *()> window;
    } windows[] = {
        {"codings overview", "ObjList10", 32911, 0, 0,
         [&] { return frame->OverviewWindow(TOPIC_CODINGS); }},
        {"code matrix", "ChartBrowser0", 33129, 0, 0,
         [&] { return static_cast<QWidget *>(frame->ChartBrowser(0)); }},
        {"portrait", "DocPic", 20134, TOPIC_TEXTS, FirstKey(TOPIC_TEXTS), slot(TOOL_PORTRAIT)},
        {"coding query", "TextRetrievalDialog", 20101, 0, 0, slot(TOOL_CODING_QUERY)},
        {"code tool bar", "CodeToolBar", 33265, 0, 0,
         [&] { return static_cast<QWidget *>(frame->CodeToolbar()); }},
        {"dictionary", "QntDic", 33084, 0, 0, slot(TOOL_DICTIONARY)},
        {"memo", "MemoDialog", 20113, TOPIC_TEXT_ROOT, 0, slot(TOOL_MEMO)},
        {"logbook", "LogDialog", 33234, 0, 0, slot(TOOL_LOGBOOK)},
        {"modeler", "Modeler", 33166, 0, 0, slot(TOOL_MODELER_1)},
    };
    std::vector<QPoint> places;
    for (const Window &w : windows) {
        SCOPED_TRACE(w.name);
        command(w.command, w.kind, w.object);
        QWidget *window = w.window();
        ASSERT_NE(window, nullptr);
        const QPoint place(40 + 30 * int(places.size()), 50 + 20 * int(places.size()));
        window->setGeometry(QRect(place, window->size()));
        ASSERT_EQ(window->geometry().topLeft(), place);
        places.push_back(place);
    }
    // A column of the overview widened by the user.
    COverviewTableDlg *overview = frame->OverviewWindow(TOPIC_CODINGS);
    overview->List()->horizontalHeader()->resizeSection(1, 321);

    // The file as the end left it, read before anything else runs.
    auto checkStored = [&] {
        const CProfile stored(profile.Path());
        for (size_t i = 0; i < std::size(windows); ++i)
            EXPECT_EQ(StoredPlace(stored, windows[i].section), Place(places[i])) << windows[i].name;
        QFile file(profile.Path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QString codings = text.section(QStringLiteral("[ObjList10]"), 1).section(u'[', 0, 0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Field\\d+=1,\\d+,321,")).match(codings).hasMatch())
            << codings.toStdString();
    };
    if (exit) {
        frame->close();
        checkStored();
        return;
    }
    // The display goes while the search dialog is open above the windows:
    // what it shows is kept as the last search, as its Cancel keeps it.
    const QPoint searchPlace(333, 222);
    bool ended = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *search = QApplication::activeModalWidget();
        if (!search)
            return;
        watch.stop();
        search->setGeometry(QRect(searchPlace, search->size()));
        ended = frame->EndWithoutDisplay();
        checkStored();
        EXPECT_EQ(StoredPlace(CProfile(profile.Path()), "LookFor"), Place(searchPlace));
        search->close();
    });
    watch.start();
    command(32910);
    EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(BothEnds, ToolWindowSettingsTest, ::testing::Values("exit", "display lost"),
                         [](const auto &info) {
                             return std::string(info.param) == "exit" ? std::string("Exit")
                                                                      : std::string("DisplayLost");
                         });

// A session saved while an overview still measures its columns (the logout
// may yet be cancelled, and the program goes on): the settings are stored
// and the measuring goes on, so that the column of a long code name still
// comes to fit it.
TEST_F(ToolWindowSettingsTest, ASessionSavedWhileAnOverviewMeasuresLetsItFinish)
{
    const QString name = QStringLiteral("A code whose name runs on and on across the table");
    ASSERT_GT(doc->NewCode(0, name, 0x0000FF), 0);
    ASSERT_TRUE(frame->RunCommand(32991));
    COverviewTableDlg *codes = frame->OverviewWindow(TOPIC_CODEWORDS);
    ASSERT_NE(codes, nullptr);
    ASSERT_TRUE(frame->SaveForSession([] { return true; }));
    QHeaderView *header = codes->List()->horizontalHeader();
    const auto widest = [header] {
        int widest = 0;
        for (int section = 0; section < header->count(); ++section)
            widest = std::max(widest, header->sectionSize(section));
        return widest;
    };
    const int needed = codes->List()->fontMetrics().horizontalAdvance(name);
    QTest::qWaitFor([&] { return widest() >= needed; }, 60000);
    EXPECT_GE(widest(), needed);
}
