/*
 * Checks CTalDoc without a real window: what a new document holds, what clearing a project resets,
 * which topic and id each refresh or select call sends to the panes, and where titles, messages
 * and progress text end up. The panes and the frame are replaced by small recorders, attached with
 * Register or SetFrame before the call under test. A pane turns the calls it logs into lines of
 * text in a list the test holds, so a whole sequence of calls is compared in one step.
 */
#include "data/frame_hooks.h"
#include "data/message_sink.h"
#include "data/pane_observer.h"
#include "data/tal_doc.h"
#include "platform/progress_text_sink.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <set>
#include <utility>

namespace {

// Several panes may write to one log, which then also shows how many of them were called.
// Insertions and removals leave no line, so an empty log does not prove that neither took place.
class RecordingPane : public CPaneObserver
{
public:
    // The log is only pointed to, so it has to outlive the pane; the tests declare it first.
    explicit RecordingPane(QStringList *log) : m_log(log) {}
    bool showsAll = true;
    bool ShowsObject(int, int) override { return showsAll; }
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override
    {
        QStringList names;
        for (int id : ids)
            names << QString::number(id);
        // Ids 5 and 3 of topic 8 added under 7,0 give "added 8 [5 3] under 7,0", so the order of
        // the ids is part of what is compared.
        m_log->append(QStringLiteral("added %1 [%2] under %3,%4")
                          .arg(topic)
                          .arg(names.join(QLatin1Char(' ')))
                          .arg(parentTopic)
                          .arg(parentId));
    }
    // The line does not name the pane: two panes on one log give two equal lines.
    void Reload() override { m_log->append(QStringLiteral("reload")); }
    bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
    bool BeginLabelEdit(int topic, int id) override
    {
        m_log->append(QStringLiteral("rename %1,%2").arg(topic).arg(id));
        return true;
    }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int topic, int id) override
    {
        m_log->append(QStringLiteral("changed %1,%2").arg(topic).arg(id));
    }
    void RefreshObject(int topic, int id) override
    {
        m_log->append(QStringLiteral("refresh %1,%2").arg(topic).arg(id));
    }
    void SelectObject(int topic, int id) override
    {
        m_log->append(QStringLiteral("select %1,%2").arg(topic).arg(id));
    }

private:
    QStringList *m_log;
};

// Keeps the last title and counts the requests to clear the code list; the other hooks do nothing.
class FakeFrame : public CFrameHooks
{
public:
    void OnObjectChanged(int, int) override {}
    void OnObjectRemoved(int, int) override {}
    void ClearCodeList() override { ++codeListCleared; }
    void ApplyUiFont() override {}
    void UpdateGeoLinkMarkers() override {}
    bool SetMainWindowTitle(const QString &text) override
    {
        title = text;
        return true;
    }
    int codeListCleared = 0;
    QString title;
};

// Ids 14 and 15 are neither here nor in the list of absent topics below, so the test does not pin
// them down.
constexpr int DOCUMENT_TOPICS[] = {2, 4, 5, 6, 8, 24, 25, 10, 11, 12, 9, 17, 18, 19, 21, 22};

TEST(TalDoc, NewDocumentHoldsSixteenEmptyTopicsAndNothingElse)
{
    CTalDoc doc;
    for (int topic : DOCUMENT_TOPICS) {
        // A missing topic ends the test here, before its row count is asked for.
        ASSERT_NE(doc.m_store.GetTopic(topic), nullptr) << topic;
        EXPECT_EQ(doc.m_store.GetRowCount(topic), 0) << topic;
    }
    // Of these, 1, 3, 7 and 23 still reach the panes with id 0, as the roots in the broadcast
    // test; they name tree nodes there although the store has no topic for them.
    for (int absent : {1, 3, 7, 13, 16, 20, 23})
        EXPECT_EQ(doc.m_store.GetTopic(absent), nullptr) << absent;
    EXPECT_EQ(doc.m_pEngine, nullptr);
    EXPECT_EQ(doc.m_nActivatedTexts + doc.m_nActivatedCodes + doc.m_nRetrievedCodings, 0);
    EXPECT_TRUE(doc.m_bCopyCodings);
    EXPECT_FALSE(doc.m_bCountActiveCodings);
    // The options must point at this document's own store, not at another one.
    EXPECT_EQ(doc.m_options.m_pTopicStore, &doc.m_store);
    EXPECT_EQ(doc.m_wordSettings.m_nMinChars, 1);
    EXPECT_EQ(doc.m_wordSettings.m_bUseStopList, 1);

    // The dictionary path is one value under both names.
    doc.m_strDictionaryPath = QStringLiteral("/tmp/words.tld");
    EXPECT_EQ(doc.m_wordSettings.m_strDictionaryPath, QStringLiteral("/tmp/words.tld"));

    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
}

TEST(TalDoc, ClearProjectDataResetsCountersAndEveryPane)
{
    CTalDoc doc;
    QStringList log;
    RecordingPane first(&log), second(&log);
    FakeFrame frame;
    doc.m_panes.Register(&first);
    doc.m_panes.Register(&second);
    doc.SetFrame(&frame);

    // Nonzero values, so that a field the clearing misses shows up below.
    doc.m_nOpenTextId = 4;
    doc.m_nClipboardCodeId = 9;
    doc.m_nActivatedTexts = 3;
    doc.m_nActivatedCodes = 2;
    doc.m_nRetrievedCodings = 50;
    doc.m_nProjectMemoId = 17;
    // A new document has true here, so false reveals a clearing that goes back to the defaults.
    doc.m_bCopyCodings = false;

    doc.ClearProjectData();
    EXPECT_EQ(doc.m_nOpenTextId, 0);
    EXPECT_EQ(doc.m_nClipboardCodeId, 0);
    EXPECT_EQ(doc.m_nActivatedTexts + doc.m_nActivatedCodes + doc.m_nRetrievedCodings, 0);
    // One reload for each registered pane and no other logged call: clearing does not report the
    // removed objects as changed one by one.
    EXPECT_EQ(log, QStringList({"reload", "reload"}));
    EXPECT_EQ(frame.codeListCleared, 1);
    // What the next project's settings set is left alone.
    EXPECT_EQ(doc.m_nProjectMemoId, 17);
    EXPECT_FALSE(doc.m_bCopyCodings);
    // The topics stay registered.
    for (int topic : DOCUMENT_TOPICS)
        EXPECT_NE(doc.m_store.GetTopic(topic), nullptr);
}

TEST(TalDoc, BroadcastOperationsNameTheirObjects)
{
    CTalDoc doc;
    QStringList log;
    RecordingPane pane(&log);
    doc.m_panes.Register(&pane);
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QStringList expected;
    };
    // Expected lines read "operation topic,id": RefreshTextGroup(6) must reach the pane as topic
    // 2, id 6. The repeated 5 in the row list has to be reported twice, so duplicates are not
    // merged. The rename case also checks inside its call that the pane's true comes back to the
    // caller.
    const QList<Case> cases = {
        {"text root", [&] { doc.RefreshTextRoot(); }, {"refresh 1,0"}},
        {"set root", [&] { doc.RefreshSetRoot(); }, {"refresh 3,0"}},
        {"code-set root", [&] { doc.RefreshCodesetRoot(); }, {"refresh 23,0"}},
        {"group", [&] { doc.RefreshTextGroup(6); }, {"refresh 2,6"}},
        {"set", [&] { doc.RefreshTextSet(7); }, {"refresh 4,7"}},
        {"code set", [&] { doc.RefreshCodeset(8); }, {"refresh 24,8"}},
        {"code", [&] { doc.RefreshCode(9); }, {"refresh 8,9"}},
        {"code 0 is the code-system root", [&] { doc.RefreshCode(0); }, {"refresh 7,0"}},
        {"rows in list order", [&] { doc.NotifyRowsChanged(10, {5, 3, 5}); },
         {"changed 10,5", "changed 10,3", "changed 10,5"}},
        {"row", [&] { doc.NotifyRowChanged(11, 2); }, {"changed 11,2"}},
        {"select", [&] { doc.SelectInPanes(8, 4); }, {"select 8,4"}},
        {"select text", [&] { doc.SelectText(12); }, {"select 5,12"}},
        {"rename", [&] { EXPECT_TRUE(doc.BeginLabelEdit(2, 3)); }, {"rename 2,3"}},
    };
    for (const Case &test : cases) {
        // The cases share one pane, so lines of the previous case would otherwise count against
        // this one.
        log.clear();
        test.call();
        EXPECT_EQ(log, test.expected) << test.name;
    }
}

TEST(TalDoc, TitleMessagesAndProgressGoThroughTheirSinks)
{
    CTalDoc doc;
    // No frame is set yet, so the document has to keep the title itself.
    doc.SetTitle(QStringLiteral("project.tl3"));
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("project.tl3"));

    FakeFrame frame;
    doc.SetFrame(&frame);
    // The trailing space would show any trimming on the way to the frame.
    doc.SetTitle(QStringLiteral("TALVER - a.tl3 "));
    EXPECT_EQ(frame.title, QStringLiteral("TALVER - a.tl3 ")); // unchanged
    struct Popup : CProgressTextSink
    {
        void SetText(const QString &text) override { shown = text; }
        QString shown;
    } popup;
    doc.SetProgressText(QStringLiteral("no popup open")); // nothing to show it in
    g_pWaitPopup = &popup;
    doc.SetProgressText(QStringLiteral("12 %"));
    // The global must let go of the popup before this local object ends, or later progress text
    // would be written to a dead object.
    g_pWaitPopup = nullptr;
    EXPECT_EQ(popup.shown, QStringLiteral("12 %"));

    // Nobody to ask: the harmless answer.
    EXPECT_EQ(doc.ShowMessage(QStringLiteral("Delete?"), QString(), MSG_YESNO | MSG_ICONQUESTION),
              ANSWER_NO);
    // The answer without a sink depends on the buttons: No for yes/no, Cancel for OK/Cancel, and
    // OK where it is the only button.
    EXPECT_EQ(doc.ShowMessage(QStringLiteral("Go on?"), QString(), MSG_OKCANCEL), ANSWER_CANCEL);
    EXPECT_EQ(doc.ShowMessage(QStringLiteral("Done"), QString(), MSG_OK), ANSWER_OK);

    struct Sink : CMessageSink
    {
        int ShowMessage(const QString &text, const QString &, unsigned style) override
        {
            shown = text;
            lastStyle = style;
            // Differs from the No given without a sink, so the answer proves that the sink was
            // asked.
            return ANSWER_YES;
        }
        QString shown;
        unsigned lastStyle = 0;
    } sink;
    doc.SetMessageSink(&sink);
    EXPECT_EQ(doc.ShowMessage(QStringLiteral("Delete?"), QString(), MSG_YESNO | MSG_ICONQUESTION),
              ANSWER_YES);
    EXPECT_EQ(sink.shown, QStringLiteral("Delete?"));
    EXPECT_EQ(sink.lastStyle, unsigned(MSG_YESNO | MSG_ICONQUESTION));
}

} // namespace
