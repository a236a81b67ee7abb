/*
 * Runs a GET to completion inside the call by spinning a nested event loop until the reply
 * finishes, reaches the body cap or is aborted by the timeout. Handlers on that loop gather the
 * body as it arrives; once the loop ends, the status is read and any bytes still waiting are
 * added. Other events of the thread are dispatched meanwhile, so a caller can be re-entered before
 * Get returns.
 */
#include "platform/qt/http_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// The system's proxy configuration for this request only (the process-wide setting stays as it is).
class SystemProxyFactory : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

}  // namespace

QtHttpFetch::QtHttpFetch(HttpTimeoutStarter timeout) : m_timeout(std::move(timeout)) {}

HttpGetResult QtHttpFetch::Get(const QUrl& url, const HttpGetOptions& options) {
    HttpGetResult result;
    if (!url.isValid()) return result;
    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxyFactory);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    // Shared with the timeout, which may outlive this call.
    auto alive = std::make_shared<QPointer<QNetworkReply>>(reply);
    bool timedOut = false;
    bool capped = false;
    const qint64 cap = std::max<qint64>(0, options.maxBodyBytes);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // With a cap of 4095 and 4000 bytes held, at most 95 more are read. At the cap, the abort
        // makes the reply finish, which quits the loop.
        const qint64 room = cap - result.body.size();
        if (room > 0) result.body += reply->read(room);
        if (result.body.size() >= cap && !reply->isFinished()) {
            capped = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    std::function<void()> expire = [alive, &timedOut] {
        if (QNetworkReply* r = alive->data(); r && !r->isFinished()) {
            timedOut = true;
            r->abort();
        }
    };
    // `timedOut` lives on this frame: after the call the expiry finds no reply and touches nothing.
    std::unique_ptr<QTimer> timer;
    if (m_timeout) {
        m_timeout(options.timeoutMs, expire);
    } else {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, &loop, expire);
        timer->start(options.timeoutMs);
    }
    // A timeout starter may run `expire` at once. The reply is then finished and its quit already
    // spent, so entering the loop would wait for a signal that has passed.
    if (!reply->isFinished()) loop.exec();
    // A timeout leaves the result unopened even if a status had arrived. Otherwise a status of any
    // value, 404 included, counts as opened.
    if (!timedOut) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            result.opened = true;
            result.status = status.toInt();
            const qint64 room = cap - result.body.size();
            if (!capped && room > 0) result.body += reply->read(room);
        }
    }
    *alive = nullptr;
    delete reply;
    if (!result.opened) result.body.clear();
    return result;
}
