/*
 * Tests the version check from its parts up to whole downloads: turning a six-digit day-month-year
 * text into a comparable number, finding it in the first line of a body, and deciding which
 * addresses may be asked. Full runs of CVersionCheck then go through Check, which waits for the
 * Finished signal and returns the outcome and release text it carried.
 */
#include "shell/version_check.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace
{

// Encodes as UTF-16 with the low byte first, after the matching byte order mark: "1" becomes 31
// 00.
QByteArray Utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

TEST(VersionCheck, ReleaseNumbersCompareAsYearMonthDay)
{
    // As plain digits 311299 would be the larger one; reordered they are 19991231 and 20000101.
    EXPECT_LT(ReleaseNumber(QStringLiteral("311299")), ReleaseNumber(QStringLiteral("010100")));
    EXPECT_EQ(ReleaseNumber(QStringLiteral("161210")), 20101216);
    EXPECT_EQ(ReleaseNumber(QStringLiteral("290200")), 20000229); // leap day of 2000
    EXPECT_EQ(ReleaseNumber(QStringLiteral("010190")), 19900101);
    // Some have a day or month that does not exist (2001 has no 29 February), some the wrong
    // length. The space, the plus sign and the Arabic digits would pass a lenient number parser.
    for (const char *bad : {"290201", "310499", "001210", "011310", "16121", "1612100", "16 210",
                            "+11210", "١٢١٢١٠", ""})
        EXPECT_EQ(ReleaseNumber(QString::fromUtf8(bad)), -1) << bad;
}

TEST(VersionCheck, FirstLineOfTheVersionText)
{
    // A failing body may look right at first: left(7) keeps the mark, two characters and half of
    // the third, and the last body is refused for its size although its first line is valid.
    struct Case {
        QByteArray body;
        int number;
    } cases[] = {
        {Utf16(QStringLiteral("161210\n")), 20101216},
        {Utf16(QStringLiteral("161210\r\nnotes")), 20101216},
        {Utf16(QStringLiteral("161210")), 20101216},
        {QByteArray("161210\n"), 20101216},
        {QByteArray("\xEF\xBB\xBF" "161210\r\n"), 20101216},
        {Utf16(QStringLiteral("1612101\n")), -1},
        {Utf16(QStringLiteral("\n161210")), -1},
        {Utf16(QStringLiteral("311310")), -1},
        {Utf16(QStringLiteral("161210")).left(7), -1}, // odd length
        {QByteArray("1\0006\0001\0002\0001\0000\000", 12), -1}, // UTF-16 without its mark
        {QByteArray(), -1},
        {QByteArray("<html>Not found</html>"), -1},
        {QByteArray("161210\n") + QByteArray(70 * 1024, 'x'), -1},
    };
    for (const Case &c : cases) {
        QString line;
        EXPECT_EQ(ParseVersionText(c.body, &line), c.number) << c.body.left(40).toHex().constData();
        if (c.number >= 0)
            EXPECT_EQ(line, QStringLiteral("161210"));
    }
}

TEST(VersionCheck, OnlyHttpsOrTheLoopbackHost)
{
    for (const char *good : {"https://example.org/v.txt", "http://127.0.0.1:8080/v", "http://localhost/v",
                             "http://[::1]/v"})
        EXPECT_TRUE(IsAllowedVersionUrl(QUrl(QString::fromLatin1(good)))) << good;
    // The last host only begins like the loopback address, so the whole host has to be compared,
    // not a prefix.
    for (const char *bad : {"http://example.org/v.txt", "file:///etc/passwd", "javascript:alert(1)",
                            "ftp://example.org/v", "https:///v", "", "http://127.0.0.1.example.org/v"})
        EXPECT_FALSE(IsAllowedVersionUrl(QUrl(QString::fromLatin1(bad)))) << bad;
}

namespace
{

// Runs one check against `url`; the outcome and the offered release.
std::pair<int, QString> Check(const QUrl &url, int current = 20101216, int timeoutMs = 20000)
{
    CVersionCheck check;
    check.SetTimeout(timeoutMs);
    // The spy counts from before Start, but wait() succeeds only for a signal that arrives while
    // it waits. Even a refused address must therefore report through the event loop, not from
    // inside Start.
    QSignalSpy spy(&check, &CVersionCheck::Finished);
    check.Start(url, current);
    EXPECT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.count(), 1);
    if (spy.isEmpty())
        return {-1, QString()};
    return {spy.first().at(0).toInt(), spy.first().at(1).toString()};
}

} // namespace

TEST(VersionCheck, AnswersOfALocalServer)
{
    // Check compares with 20101216: 010111 is 20110111 and newer, while the equal 161210 and the
    // older 311209 are not, yet their text is still handed over. A failure offers an empty text.
    struct Case {
        QByteArray response;
        int outcome;
        const char *offered;
    } cases[] = {
        {CLocalHttpServer::Answer(200, Utf16(QStringLiteral("010111\r\n"))), CVersionCheck::NEWER, "010111"},
        {CLocalHttpServer::Answer(200, Utf16(QStringLiteral("161210\n"))), CVersionCheck::NOT_NEWER, "161210"},
        {CLocalHttpServer::Answer(200, QByteArray("311209\n")), CVersionCheck::NOT_NEWER, "311209"},
        {CLocalHttpServer::Answer(404, Utf16(QStringLiteral("010111\n"))), CVersionCheck::FAILED, ""},
        {CLocalHttpServer::Answer(200, QByteArray("garbage")), CVersionCheck::FAILED, ""},
        {CLocalHttpServer::Answer(200, QByteArray(CVersionCheck::MAX_BYTES + 10, '1')),
         CVersionCheck::FAILED, ""},
        {CLocalHttpServer::Answer(302, QByteArray(), "Location: http://example.org/version.txt\r\n"),
         CVersionCheck::FAILED, ""},
    };
    for (const Case &c : cases) {
        CLocalHttpServer server(c.response);
        ASSERT_TRUE(server.isListening());
        const auto [outcome, offered] = Check(server.Url());
        EXPECT_EQ(outcome, c.outcome) << c.response.left(30).constData();
        EXPECT_EQ(offered, QString::fromLatin1(c.offered));
    }
}

TEST(VersionCheck, ASilentServerTimesOutAndARefusedAddressFails)
{
    CLocalHttpServer silent{QByteArray()};
    // 300 ms ends the request well within the 10 seconds that Check waits for the signal.
    EXPECT_EQ(Check(silent.Url(), 20101216, 300).first, CVersionCheck::FAILED);
    EXPECT_EQ(Check(QUrl(QStringLiteral("http://example.org/version.txt"))).first, CVersionCheck::FAILED);
    EXPECT_EQ(Check(QUrl(QStringLiteral("file:///etc/hostname"))).first, CVersionCheck::FAILED);
}
