/*
 * Fetches a short version text over the network, reads a release date from its first line and
 * compares it with the running release. Start checks the address and sends the request,
 * OnReadyRead gathers the body under a size cap, and OnFinished parses it and reports through
 * Finish. The timer, the size cap and a refused redirect end a request by aborting the reply,
 * which leads to OnFinished and a FAILED result. m_reply doubles as the running flag and is
 * cleared before the signal goes out, so a slot may start the next check.
 */
#include "shell/version_check.h"

#include <QDate>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

int ReleaseNumber(const QString &ddmmyy)
{
    if (ddmmyy.size() != 6)
        return -1;
    // Tested by character because toInt would also accept a sign or spaces, as in "+1".
    for (QChar c : ddmmyy)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int day = ddmmyy.mid(0, 2).toInt();
    const int month = ddmmyy.mid(2, 2).toInt();
    // Two-digit years from 90 on are of the last century, so that a release
    // of 31 December 1999 stays older than one of 1 January 2000.
    const int twoDigits = ddmmyy.mid(4, 2).toInt();
    const int year = twoDigits >= 90 ? 1900 + twoDigits : 2000 + twoDigits;
    if (!QDate::isValid(year, month, day))
        return -1;
    // With the year first, number order is date order: "311299" gives 19991231 and "010100" gives
    // 20000101.
    return year * 10000 + month * 100 + day;
}

int ParseVersionText(const QByteArray &body, QString *line)
{
    if (body.isEmpty() || body.size() > CVersionCheck::MAX_BYTES)
        return -1;
    QString text;
    if (body.startsWith("\xFF\xFE")) {
        // The mark itself takes two bytes, so an odd total means half a character was cut off.
        if (body.size() % 2 != 0)
            return -1;
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        text = decode(body.mid(2));
        // Asked after the assignment above, since the conversion happens there.
        if (decode.hasError())
            return -1;
    } else {
        // Without the UTF-16 mark the text is UTF-8; a NUL means it is neither.
        if (body.contains('\0'))
            return -1;
        QByteArray bytes = body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body;
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        text = decode(bytes);
        if (decode.hasError())
            return -1;
    }
    QString first = text.section(QLatin1Char('\n'), 0, 0);
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    // Nothing is trimmed but the line end, so "010124 " with a trailing space has seven characters
    // and is refused.
    const int number = ReleaseNumber(first);
    if (number >= 0 && line)
        *line = first;
    return number;
}

bool IsAllowedVersionUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // A host that is not a literal address gives a null QHostAddress; no name lookup takes place.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

CVersionCheck::CVersionCheck(QObject *parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(TIMEOUT_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
}

CVersionCheck::~CVersionCheck()
{
    if (m_reply) {
        // Disconnected first, because abort emits finished and would call back into an object
        // being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void CVersionCheck::Start(const QUrl &url, int current)
{
    if (m_reply)
        return;
    m_current = current;
    m_body.clear();
    m_tooLarge = false;
    if (!IsAllowedVersionUrl(url)) {
        // Reported from the event loop, so that Finished does not arrive while the caller is still
        // inside Start.
        QTimer::singleShot(0, this, [this] { Finish(FAILED); });
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed only when they do not leave https (or stay on the
    // loopback host for http), and a few at most.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    m_reply = m_network->get(request);
    // One byte above the limit is enough to tell that a body is too large.
    m_reply->setReadBufferSize(MAX_BYTES + 1);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        const bool fromHttps = m_reply->url().scheme().toLower() == QLatin1String("https");
        const bool toHttps = target.scheme().toLower() == QLatin1String("https");
        if (IsAllowedVersionUrl(target) && (toHttps || !fromHttps))
            emit m_reply->redirectAllowed();
        else
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &CVersionCheck::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CVersionCheck::OnFinished);
    // Started once per request and not restarted by arriving data, so it limits the whole
    // transfer, redirects included.
    m_timer.start();
}

void CVersionCheck::OnReadyRead()
{
    if (!m_reply)
        return;
    if (m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MAX_BYTES)
        m_tooLarge = true;
    // A missing length header reads as 0 above, so the bytes received are counted as well.
    m_body += m_reply->read(MAX_BYTES + 1 - m_body.size());
    if (m_body.size() > MAX_BYTES)
        m_tooLarge = true;
    if (m_tooLarge)
        m_reply->abort();
}

void CVersionCheck::OnFinished()
{
    m_timer.stop();
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Takes what is still buffered; this can set m_tooLarge, hence the second test below.
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError)
        OnReadyRead();
    const bool ok = !m_tooLarge && reply->error() == QNetworkReply::NoError
                    && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    m_reply = nullptr;
    // Deleted later because this slot runs inside a signal of the reply.
    reply->deleteLater();
    QString line;
    const int offered = ok ? ParseVersionText(m_body, &line) : -1;
    m_body.clear();
    if (offered < 0)
        Finish(FAILED);
    else if (offered <= m_current)
        Finish(NOT_NEWER, line);
    else
        Finish(NEWER, line);
}

void CVersionCheck::Finish(int outcome, const QString &offered)
{
    emit Finished(outcome, offered);
}
