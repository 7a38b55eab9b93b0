#pragma once
// The online version check: asks the maker's web server which version of
// the configurator is current and tells whether it is newer than ours.
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace sintaro {

// The version number of a version text ("2.110" gives 2110, "VER. 2.120"
// gives 2120), or -1. Only the text after the first blank counts; of its
// first five characters the second (normally the point) is skipped.
int Conv_Version(const QString &Ver_str);

// True when `reply` (the server's answer as received, "" after a failed
// request) names a version newer than `ownVersion`.
bool isNewerVersionReply(const QString &reply, const QString &ownVersion);

// Addresses on `server` (scheme, host and optional port, e.g.
// "http://www.nexaro.example"); an empty `server` means the build setting.
QUrl versionServiceUrl(const QString &server, const QString &softwareCode);
QUrl downloadPageUrl(const QString &server);

// The caption of a link label that leads to `linkUrl` (an HTML anchor).
QString updateLinkHtml(const QString &linkUrl, const QString &caption);

// The GET request of the version service: the two fixed headers, no
// redirections, no cookies.
QNetworkRequest versionRequest(const QUrl &url);

// Asks the version service once per start() without blocking the caller;
// finished() reports the outcome. A failed request, a reply that is not a
// success status, a redirection, a reply larger than maxReplyBytes and a
// request that takes longer than the time limit all count as "not newer".
class VersionChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    explicit VersionChecker(QObject *parent = nullptr);
    ~VersionChecker() override;

    // Where to ask; empty (the default) means the build setting.
    void setServer(const QString &server) { m_server = server; }
    QString server() const;
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // The download page shown as the link when a newer version exists.
    QUrl linkUrl() const { return downloadPageUrl(m_server); }

    bool isRunning() const { return m_reply != nullptr; }
    // The body of the last reply that counted ("" after a failure).
    QString lastReply() const { return m_lastReply; }

public slots:
    // Starts a check; ignored while one is running.
    void start();
    // Drops a running check without reporting it.
    void abort();

signals:
    // `linkUrl` is the download page; it is meant to be shown only when `newer`.
    void finished(bool newer, const QString &linkUrl);

private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void finish(const QString &reply);

    QString m_server;
    int m_timeoutMs = kDefaultTimeoutMs;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer = nullptr;
    QByteArray m_body;
    bool m_failed = false;
    QString m_lastReply;
};

} // namespace sintaro
