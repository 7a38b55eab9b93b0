/*
 * Builds the version-service and download-page addresses, sends one GET per check and turns the
 * answer into a "newer or not" result. start() creates the reply and arms the single-shot timer,
 * and onReadyRead collects the body up to a size limit. One of onFinished, onTimeout or the size
 * check then ends the check through finish(), which releases the reply and emits finished().
 * m_reply doubles as the running flag, and m_failed stops a check that already ended from being
 * judged again; abort() and the destructor end a check without emitting.
 */
#include "VersionCheck.h"

#include "common/TextRules.h"
#include "state/AppState.h"
#include "common/MakerLinks.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace sintaro {
namespace {

const QString kVersionServicePath = QStringLiteral("/home/download/GetversionSW.asp");
const QString kVersionQueryKey = QStringLiteral("nomesw");
const QString kDownloadPagePath = QStringLiteral("/Home/download/download.asp");
const QString kDownloadPageFragment = QStringLiteral("GW40920");
const QByteArray kAccept = QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
const QByteArray kUserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

QString serverOrDefault(const QString &server)
{
    QString s = server.isEmpty() ? makerWebServer() : server;
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

} // namespace

int Conv_Version(const QString &Ver_str)
{
    const qsizetype blank = Ver_str.indexOf(QLatin1Char(' '));
    // "VER. 2.120" has its blank at 4, so "2.120" is kept; "2.110" has no blank and is taken
    // whole.
    const QString text = trimText(blank >= 0 ? QStringView(Ver_str).mid(blank + 1) : QStringView(Ver_str));
    // Indices 0 and 2 to 4 are read below, so at least five characters are needed: "2.1" gives -1.
    if (text.size() < 5)
        return -1;
    // "2.120" gives "2" plus "120", so "2120", and 2120 is returned; text that parseWholeNumber
    // does not accept gives -1.
    const QString digits = QString(text[0]) + text[2] + text[3] + text[4];
    return parseWholeNumber(digits).value_or(-1);
}

bool isNewerVersionReply(const QString &reply, const QString &ownVersion)
{
    const QString r = upperAscii(trimText(reply));
    // An empty reply, which finish passes after any failure, and the server's zero version both
    // mean not newer; the upper-casing lets "ver. 0.000" match as well.
    if (r.isEmpty() || r == QLatin1String("VER. 0.000"))
        return false;
    const int mine = Conv_Version(ownVersion);
    const int theirs = Conv_Version(trimText(reply));
    // Own "2.110" gives 2110 and reply "Ver. 2.120" gives 2120, so the result is true; if either
    // side gives -1, the result is false.
    return mine != -1 && theirs != -1 && theirs > mine;
}

QUrl versionServiceUrl(const QString &server, const QString &softwareCode)
{
    QUrl url(serverOrDefault(server) + kVersionServicePath);
    QUrlQuery query;
    query.addQueryItem(kVersionQueryKey, softwareCode);
    url.setQuery(query);
    return url;
}

QUrl downloadPageUrl(const QString &server)
{
    QUrl url(serverOrDefault(server) + kDownloadPagePath);
    url.setFragment(kDownloadPageFragment);
    return url;
}

QString updateLinkHtml(const QString &linkUrl, const QString &caption)
{
    // Both parts are HTML-escaped, so a quote in the address or markup in the caption cannot break
    // the anchor.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(linkUrl.toHtmlEscaped(), caption.toHtmlEscaped());
}

QNetworkRequest versionRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", kAccept);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // With the manual policy and no redirects allowed, a 3xx answer arrives as the reply itself,
    // and onFinished counts its redirection target as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(0);
    // Manual cookie and authentication control keep the cookie jar and cached credentials out of
    // this request.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The reply is always fetched from the network and never cached, so each check sees the
    // server's current answer.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

VersionChecker::VersionChecker(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    // The request goes straight to the server and ignores any application or system proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
    // The timer bounds one check, and start() arms it again for the next one.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &VersionChecker::onTimeout);
}

VersionChecker::~VersionChecker()
{
    // Drops a running request without emitting finished(), so the reply cannot call back into this
    // object once it is gone.
    abort();
}

QString VersionChecker::server() const
{
    return serverOrDefault(m_server);
}

void VersionChecker::start()
{
    // A second start() during a check is ignored, and the running check still reports.
    if (m_reply)
        return;
    // Clears what the previous check left behind.
    m_body.clear();
    m_failed = false;
    m_reply = m_manager->get(versionRequest(versionServiceUrl(m_server, fixedCode())));
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionChecker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionChecker::onFinished);
    // A server asking for a password gets none: the request then fails.
    m_timer->start(m_timeoutMs);
}

void VersionChecker::abort()
{
    m_timer->stop();
    if (!m_reply)
        return;
    // m_reply is cleared first so isRunning() is already false, and the reply is disconnected
    // before abort() because abort() can emit finished() at once, which would otherwise reach
    // onFinished and report.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void VersionChecker::onReadyRead()
{
    if (!m_reply || m_failed)
        return;
    // Whatever is larger than any version text is not one: stop reading
    // instead of filling memory.
    m_body += m_reply->read(kMaxReplyBytes + 1 - m_body.size());
    if (m_body.size() > kMaxReplyBytes) {
        // m_failed is set first so a later signal that still gets through is ignored; finish()
        // then reports an empty reply, which means not newer.
        m_failed = true;
        QNetworkReply *reply = m_reply;
        reply->disconnect(this);
        reply->abort();
        m_reply = reply; // finish() releases it
        finish(QString());
    }
}

void VersionChecker::onFinished()
{
    if (!m_reply)
        return;
    // Drains the bytes that came with the end of the reply; that read can itself fail on size, and
    // in that case it has already reported.
    if (!m_failed)
        onReadyRead();
    if (m_failed)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirected = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    // Only a network success with a 2xx status and no redirection target counts; a 404 page or a
    // 301 gives an empty reply instead of its body.
    const bool ok = m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && !redirected;
    finish(ok ? QString::fromUtf8(m_body) : QString());
}

void VersionChecker::onTimeout()
{
    if (!m_reply)
        return;
    // The time limit has passed, so the request is dropped and reported like any other failure.
    m_failed = true;
    m_reply->disconnect(this);
    m_reply->abort();
    finish(QString());
}

void VersionChecker::finish(const QString &reply)
{
    // Whichever path ends the check, the timer, the reply and the collected body are released
    // here, so the next start() begins clean.
    m_timer->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_body.clear();
    m_lastReply = reply;
    // The link goes out with every result, and the newer flag decides whether it is meant to be
    // shown; the reply is judged against SW_Version.
    emit finished(isNewerVersionReply(reply, SW_Version), linkUrl().toString());
}

} // namespace sintaro
