#include "project_doc_support.h"

#include "common/project_generator.h"
#include "data/coding_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"

#include <QTemporaryDir>

namespace
{

// Generated projects hold file links as the program writes them (partner -1),
// so that what runs on them meets file links, not anchors waiting for a partner.
TEST(GeneratedProject, FileLinksAndLinkPairsAreStoredAsTheProgramStoresThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.tl3"));
    ProjectGeneratorOptions options;
    options.texts = 3;
    options.codes = 2;
    options.codings = 4;
    options.memos = 0;
    options.textBytes = 600;
    options.linkPairs = 2;
    options.fileLinks = 3;
    QString error;
    ASSERT_TRUE(GenerateProject(path, options, &error)) << qPrintable(error);
    std::unique_ptr<CTalDoc> doc;
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));

    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_LINKS, keys);
    ASSERT_EQ(keys.size(), 7);
    int files = 0;
    for (int key : keys) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINKS, key, row, false));
        const int partner = row.GetInt(LinkField::PARTNER);
        if (partner < 0) {
            EXPECT_EQ(partner, -1) << key;
            ++files;
            continue;
        }
        // A pair's anchors point at each other.
        ASSERT_GT(partner, 0) << key;
        RowCursor other;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINKS, partner, other, false)) << key;
        EXPECT_EQ(other.GetInt(LinkField::PARTNER), key);
    }
    EXPECT_EQ(files, 3);
}

} // namespace
