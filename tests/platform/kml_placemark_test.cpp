/*
 * Writes small KML texts to a temporary directory and checks what ReadKmlPlacemark gives back: the
 * name of the first placemark, then a carriage return and its coordinates.
 */
#include "platform/kml_placemark.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(KmlPlacemark, ReadsTheFirstPlacemark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        const char *content;
        const char *expected;
    };
    // In pointfirst.kml the coordinates stand before the name and are left out of the result. In
    // broken.kml a name is complete before the closing tags go wrong, yet the result is empty, so
    // a half-read placemark is not returned.
    const Case cases[] = {
        {"full.kml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
         "  <name>Field trip</name>\n"
         "  <Placemark>\n    <name>Caf\xC3\xA9 &amp; Bar</name>\n"
         "    <description>Interview 3</description>\n"
         "    <Point><coordinates>13.4050,52.5200,0</coordinates></Point>\n"
         "  </Placemark>\n"
         "  <Placemark><name>Second</name></Placemark>\n"
         "</Document>\n</kml>\n",
         "Caf\xC3\xA9 & Bar\r13.4050,52.5200,0"},
        {"pointfirst.kml",
         "<kml><Document><Placemark><Point><coordinates>1,2</coordinates></Point>"
         "<name>Only name</name></Placemark></Document></kml>",
         "Only name"},
        {"noname.kml", "<kml><Document><Placemark><Point/></Placemark></Document></kml>", ""},
        {"broken.kml", "<kml><Document><Placemark><name>x</name></Document>", ""},
        {"other.xml", "<gpx><wpt/></gpx>", ""},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(ReadKmlPlacemark(path), QString::fromUtf8(c.expected)) << c.name;
    }
    // A null and an empty QString compare equal, so this accepts either for a file that is not
    // there.
    EXPECT_EQ(ReadKmlPlacemark(dir.filePath("missing.kml")), QString());
}
