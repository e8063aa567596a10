#pragma once

// Asks a web server for the newest release of the program. Only the short
// version text is fetched; nothing downloaded is stored, installed or run.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// A release "DDMMYY" as the number YYYYMMDD (years 90 to 99 are 1990 to 1999,
// the others 2000 to 2089), or -1 when the six characters are not digits or do
// not name a real date.
int ReleaseNumber(const QString &ddmmyy);

// The release named by the first line of a version text (UTF-16LE with its
// byte-order mark, or UTF-8 with or without one; LF or CRLF): its number, and
// the line in `line`; -1 when the text is damaged or the line is no release.
int ParseVersionText(const QByteArray &body, QString *line = nullptr);

// Whether the version text may be fetched from `url`: https, or http to the
// loopback host only.
bool IsAllowedVersionUrl(const QUrl &url);

class CVersionCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MAX_BYTES = 64 * 1024;
    static constexpr int TIMEOUT_MS = 20000;

    enum Outcome { FAILED, NOT_NEWER, NEWER };

    explicit CVersionCheck(QObject *parent = nullptr);
    ~CVersionCheck() override;

    void SetTimeout(int ms) { m_timer.setInterval(ms); }
    // Starts the request; Finished follows exactly once (also for a refused
    // address). `current` is the program's release as YYYYMMDD.
    void Start(const QUrl &url, int current);
    bool IsRunning() const { return !m_reply.isNull(); }

signals:
    void Finished(int outcome, const QString &offeredRelease);

private:
    void OnReadyRead();
    void OnFinished();
    void Finish(int outcome, const QString &offered = QString());

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QTimer m_timer;
    int m_current = 0;
    bool m_tooLarge = false;
};
