// Opening a project: conversion of older files, the engine, loading the
// stored topics, defining the in-memory topics and the open sequence.

#include "data/tal_doc.h"

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/project_settings.h"
#include "platform/progress_text_sink.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// What the first bytes of an existing file say about it.
enum class FileKind { Missing, Empty, Sqlite, Jet, Other, Unreadable };

FileKind SniffProjectFile(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    if (!info.isFile())
        return FileKind::Other;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unreadable;
    const QByteArray head = file.read(64);
    if (head.isEmpty())
        return FileKind::Empty;
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // Files of the Windows program are Jet (or ACE) databases: the engine
    // name stands at offset 4 of the first page.
    const QByteArray engineName = head.mid(4, 15);
    if (engineName == "Standard Jet DB" || engineName == "Standard ACE DB")
        return FileKind::Jet;
    return FileKind::Other;
}

void ReportOpenFailure(const CTalDoc &doc, int stringId, const QString &path, const QString &reason = QString())
{
    QString text = UiFormat(UiString(stringId), {QDir::toNativeSeparators(path)});
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    doc.ShowMessage(text, QString(), MSG_OK | MSG_ICONERROR);
}

// Copies an older project file into the new path through the database's own
// compaction. The old file is opened read-only and left as it was.
bool ConvertProjectFile(const QString &oldPath, const QString &newPath, QString &reason)
{
    CSqlDatabase old;
    if (!old.Open(oldPath, SqlOpenMode::ReadOnlyShared)) {
        reason = old.LastError().message;
        return false;
    }
    const bool targetExisted = QFileInfo::exists(newPath);
    if (!old.CompactInto(newPath)) {
        reason = old.LastError().message;
        old.Close();
        // A half-written copy is of no use to anyone.
        if (!targetExisted)
            QFile::remove(newPath);
        return false;
    }
    old.Close();
    return true;
}

struct MemoryField
{
    int id;
    int nameString; // 0: the literal name
    const char *literal;
    const char *suffix;
    int type;
    int state;
    int parent;
};

QString MemoryFieldName(const MemoryField &field)
{
    QString name = field.nameString ? UiString(field.nameString) : QString::fromLatin1(field.literal);
    if (field.suffix)
        name += QLatin1String(field.suffix);
    return name;
}

const MemoryField VARIABLE_LIST_FIELDS[] = {
    {0, 0, "ID", nullptr, FIELD_TYPE_INT, 0x1, 0},
    {1, 0, "Type", nullptr, FIELD_TYPE_INT, 0x21, 0},
    {2, 5782, nullptr, nullptr, FIELD_TYPE_TEXT, 0x41, 0},
    {3, 5783, nullptr, nullptr, FIELD_TYPE_TEXT, 0x1, 0},
    {4, 5784, nullptr, nullptr, FIELD_TYPE_BOOL, 0x41, 0},
    {5, 101001, nullptr, nullptr, FIELD_TYPE_TEXT, 0x1, 0},
};

const MemoryField LINK_PAIR_FIELDS[] = {
    {0, 0, "ID", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {1, 0, "Type", nullptr, FIELD_TYPE_INT, 0x21, 0},
    {2, 0, "LinkID1", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {3, 1042, nullptr, " 1", FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
    {4, 57834, nullptr, " 1", FIELD_TYPE_INT, 0x1, 0},
    {5, 57849, nullptr, " 1", FIELD_TYPE_TEXT, 0x1, 0},
    {6, 0, "LinkID2", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {7, 1042, nullptr, " 2", FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
    {8, 57834, nullptr, " 2", FIELD_TYPE_INT, 0x1, 0},
    {9, 57849, nullptr, " 2", FIELD_TYPE_TEXT, 0x1, 0},
};

const MemoryField SEARCH_HIT_FIELDS[] = {
    {0, 0, "ID", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {1, 0, "Type", nullptr, FIELD_TYPE_INT, 0x21, 0},
    {2, 1042, nullptr, nullptr, FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
    {3, 57732, nullptr, nullptr, FIELD_TYPE_TEXT, 0x1, 0},
    {4, 57698, nullptr, nullptr, FIELD_TYPE_INT, 0x9, 0},
    {5, 57698, nullptr, nullptr, FIELD_TYPE_INT, 0x9, 0},
    {6, 57834, nullptr, nullptr, FIELD_TYPE_INT, 0x1, 0},
    {7, 5750, nullptr, nullptr, FIELD_TYPE_INT, 0x1, TOPIC_DICT_CATEGORIES},
};

const MemoryField CATEGORY_FIELDS[] = {
    {0, 0, "ID", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {1, 0, "Type", nullptr, FIELD_TYPE_INT, 0x21, 0},
    {2, 5750, nullptr, nullptr, FIELD_TYPE_TEXT, 0x41, 0},
    {3, 5762, nullptr, nullptr, FIELD_TYPE_INT, 0x1, 0},
    {4, 101022, nullptr, nullptr, FIELD_TYPE_INT, 0x1, TOPIC_DICT_CATEGORIES},
    {5, 0, "State", nullptr, FIELD_TYPE_INT, 0x9, 0},
};

const MemoryField DICT_WORD_FIELDS[] = {
    {0, 0, "ID", nullptr, FIELD_TYPE_INT, 0x9, 0},
    {1, 0, "Cat", nullptr, FIELD_TYPE_INT, 0x9, TOPIC_DICT_CATEGORIES},
    {2, 0, "Type", nullptr, FIELD_TYPE_INT, 0x21, 0},
    {3, 5749, nullptr, nullptr, FIELD_TYPE_TEXT, 0x41, 0},
    {4, 5751, nullptr, nullptr, FIELD_TYPE_BOOL, 0x41, 0},
    {5, 5752, nullptr, nullptr, FIELD_TYPE_BOOL, 0x41, 0},
    {6, 5765, nullptr, nullptr, FIELD_TYPE_BOOL, 0x41, 0},
};

// Field captions in the user's language, laid over the stored names in memory.
struct Caption
{
    int fieldId;
    int stringId;
};

const Caption TEXT_CAPTIONS[] = {{2, 57835}, {6, 57836}, {7, 57837}, {8, 57838}, {9, 5769}, {11, 1041}, {12, 51005}};
const Caption CODE_CAPTIONS[] = {{0, 3124},  {1, 57839}, {2, 57840}, {5, 57841},
                                 {7, 57842}, {8, 57843}, {9, 1041},  {10, 57837}};
const Caption CODING_CAPTIONS[] = {{3, 57844},  {4, 57845}, {7, 57846},  {8, 57847},  {9, 57848},
                                   {10, 57849}, {12, 1041}, {13, 57837}, {14, 57861}, {15, 57835}};
const Caption MEMO_CAPTIONS[] = {{1, 57835}, {2, 57850}, {3, 57834},  {4, 57851}, {5, 57720},
                                 {8, 57852}, {9, 57853}, {10, 57854}, {13, 57855}};

template <size_t N>
void ApplyCaptions(CTopic *topic, const Caption (&captions)[N])
{
    if (!topic)
        return;
    for (const Caption &caption : captions) {
        QString name = UiString(caption.stringId);
        if (!name.isEmpty())
            topic->RenameField(caption.fieldId, name, false);
    }
}

} // namespace

bool CTalDoc::IsOldProjectPath(const QString &path)
{
    return path.endsWith(QLatin1String("t2k"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String("tl2"), Qt::CaseInsensitive);
}

QString CTalDoc::ConvertedProjectPath(const QString &oldPath, const QDateTime &now)
{
    const QString newPath = oldPath.left(oldPath.size() - 3) + QStringLiteral("tl3");
    if (!QFileInfo::exists(newPath))
        return newPath;
    return oldPath.left(oldPath.size() - 4) + now.toString(QStringLiteral("_yyyyMMdd_HHmmss")) +
           QStringLiteral(".tl3");
}

CDataEngine *CTalDoc::OpenProjectFile(const QString &path, const QString &dataType)
{
    if (path.isEmpty())
        return nullptr;

    QString openPath = path;
    const FileKind kind = SniffProjectFile(path);
    if (kind == FileKind::Jet) {
        ReportOpenFailure(*this, 101950, path);
        return nullptr;
    }
    if (kind == FileKind::Other || kind == FileKind::Empty) {
        ReportOpenFailure(*this, 101951, path);
        return nullptr;
    }
    if (kind == FileKind::Unreadable) {
        ReportOpenFailure(*this, 101953, path);
        return nullptr;
    }
    if (IsOldProjectPath(path)) {
        if (kind == FileKind::Missing) {
            ReportOpenFailure(*this, 101952, path);
            return nullptr;
        }
        openPath = ConvertedProjectPath(path, QDateTime::currentDateTime());
        QString reason;
        if (!ConvertProjectFile(path, openPath, reason)) {
            ReportOpenFailure(*this, 101952, path, reason);
            return nullptr;
        }
    }

    auto *engine = new CDataEngine(dataType);
    bool reported = false;
    engine->SetErrorReporter([this, &reported](const QString &text) {
        reported = true;
        ShowMessage(text, QString(), MSG_OK | MSG_ICONERROR);
    });
    if (m_writeProfile)
        engine->SetProfileWriter(m_writeProfile);
    const bool opened = engine->OpenDatabase(openPath);
    // The reporter captured a local; later failures of this engine are only kept.
    engine->SetErrorReporter({});
    if (opened)
        return engine;
    if (!reported)
        ReportOpenFailure(*this, 101953, openPath, engine->LastError().message);
    delete engine;
    return nullptr;
}

bool CTalDoc::OnProjectOpened(CDataEngine *engine, bool converted)
{
    if (!engine)
        return false;

    const QString appTitle = m_strAppTitle.isEmpty() ? QCoreApplication::applicationName() : m_strAppTitle;
    SetTitle(QStringLiteral("%1 - %2").arg(engine->GetPath(true), appTitle));

    LoadProject(engine, nullptr, true);
    if (m_loadDictionary)
        m_loadDictionary(m_strDictionaryPath);
    SetProgressText(UiString(57782));

    if (converted)
        ResaveAllTexts();

    MigrateRichText();
    MigrateMemoParagraph();
    MigrateCodingsType();
    MigrateCodingsParagraph(false);
    MigrateCodingsTextGroup();

    FindColorMarkerCodes();
    m_nContextObjectId = 0;

    RunSupportTask1();
    RunSupportTask3();
    RunSupportTask2();

    const int charSetBefore = g_charSet;
    LoadSettings();

    MigrateColorFilterState();
    CheckOptionsSetting();
    RecountCodingCounters();

    PopulatePanes(g_charSet != charSetBefore);

    if (const int openText = FindOpenText())
        OpenText(openText);
    return true;
}

bool CTalDoc::LoadProject(CDataEngine *engine, CTopicStore *target, bool showProgress)
{
    CTopicStore *store = target;
    if (!target) {
        if (m_pEngine != engine) {
            // The topics still listening to the previous engine let go of it first.
            if (m_pEngine)
                for (int topic : {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_TEXTSETS, TOPIC_TEXTLINKS, TOPIC_CODEWORDS,
                                  TOPIC_WORDSETS, TOPIC_WORDLINKS, TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS})
                    if (CTopic *t = m_store.GetTopic(topic); t && t->GetListener() == m_pEngine)
                        t->Clear();
            delete m_pEngine;
        }
        m_pEngine = engine;
        m_store.SetEngine(engine);
        store = &m_store;
        DefineMemoryTopics();
    } else if (!target->GetEngine()) {
        target->SetEngine(engine);
    }
    if (!engine)
        return true;

    struct Step
    {
        int topic;
        int progressString; // 0: no progress text
    };
    static const Step steps[] = {{TOPIC_TEXTGROUPS, 57768}, {TOPIC_TEXTS, 57769},    {TOPIC_TEXTSETS, 57770},
                                 {TOPIC_TEXTLINKS, 57771},  {TOPIC_CODEWORDS, 57772}, {TOPIC_WORDSETS, 0},
                                 {TOPIC_WORDLINKS, 0},      {TOPIC_CODINGS, 57773},   {TOPIC_MEMOS, 57774},
                                 {TOPIC_LINKS, 57775}};
    for (const Step &step : steps) {
        if (showProgress && step.progressString)
            SetProgressText(UiString(step.progressString));
        CTopic *topic = store->GetTopic(step.topic);
        if (!topic)
            continue;
        // A topic that cannot be loaded stays empty; the project still opens.
        engine->LoadTopic(topic);
        switch (step.topic) {
        case TOPIC_TEXTS:
            ApplyCaptions(topic, TEXT_CAPTIONS);
            break;
        case TOPIC_CODEWORDS:
            // Lists of codes show the id.
            topic->SetFieldState(0, FIELD_STATE_VISIBLE);
            ApplyCaptions(topic, CODE_CAPTIONS);
            break;
        case TOPIC_CODINGS:
            ApplyCaptions(topic, CODING_CAPTIONS);
            break;
        case TOPIC_MEMOS:
            ApplyCaptions(topic, MEMO_CAPTIONS);
            break;
        default:
            break;
        }
    }
    return true;
}

void CTalDoc::DefineMemoryTopics()
{
    struct Definition
    {
        int topic;
        const MemoryField *fields;
        int count;
    };
    const Definition definitions[] = {
        {TOPIC_VARIABLES, VARIABLE_LIST_FIELDS, int(std::size(VARIABLE_LIST_FIELDS))},
        {TOPIC_LINK_PAIRS, LINK_PAIR_FIELDS, int(std::size(LINK_PAIR_FIELDS))},
        {TOPIC_SEARCH_HITS, SEARCH_HIT_FIELDS, int(std::size(SEARCH_HIT_FIELDS))},
        {TOPIC_DICT_CATEGORIES, CATEGORY_FIELDS, int(std::size(CATEGORY_FIELDS))},
        {TOPIC_DICT_WORDS, DICT_WORD_FIELDS, int(std::size(DICT_WORD_FIELDS))},
    };
    for (const Definition &definition : definitions) {
        CTopic *topic = m_store.GetTopic(definition.topic);
        // A topic that still has its fields (no project was closed in between)
        // keeps them: adding them again would give every id twice.
        if (!topic || topic->GetFieldCount() > 0)
            continue;
        if (definition.topic == TOPIC_DICT_CATEGORIES) {
            topic->SetTemplate(QStringLiteral("$2"), TEMPLATE_NAME);
            topic->SetTemplate(QStringLiteral("$4;\\;$2"), TEMPLATE_FULL_NAME);
            topic->SetTemplate(QStringLiteral("$4;\\;$2"), TEMPLATE_ANNOTATION);
        } else if (definition.topic == TOPIC_DICT_WORDS) {
            for (int which : {TEMPLATE_NAME, TEMPLATE_FULL_NAME, TEMPLATE_ANNOTATION})
                topic->SetTemplate(QStringLiteral("$3"), which);
        }
        for (int i = 0; i < definition.count; ++i) {
            const MemoryField &field = definition.fields[i];
            topic->AddField(FieldDef(field.id, MemoryFieldName(field), QString(), field.type, field.state,
                                     field.parent));
        }
    }
}
