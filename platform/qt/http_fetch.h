// One plain HTTP GET with a bounded body and a timeout, for the update check. The program uses
// QtHttpFetch (QNetworkAccessManager over the system's proxy settings, never the cache); tests hand in
// their own timeout so that they can run it out by hand.
#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

struct HttpGetOptions {
    QString userAgent;
    qint64 maxBodyBytes = 4095;  // the body is cut here (the transfer stops)
    int timeoutMs = 5000;
};

struct HttpGetResult {
    bool opened = false;  // an answer with a status line came back
    int status = 0;       // its HTTP status code
    QByteArray body;      // at most maxBodyBytes
};

class HttpFetch {
  public:
    virtual ~HttpFetch() = default;
    virtual HttpGetResult Get(const QUrl& url, const HttpGetOptions& options) = 0;
};

// Starts the request's timeout: `expire` is to be called once `ms` milliseconds have passed (calling it
// after the request ended does nothing).
using HttpTimeoutStarter = std::function<void(int ms, std::function<void()> expire)>;

class QtHttpFetch : public HttpFetch {
  public:
    // Without a starter a single-shot timer of the event loop is used.
    explicit QtHttpFetch(HttpTimeoutStarter timeout = {});
    HttpGetResult Get(const QUrl& url, const HttpGetOptions& options) override;

  private:
    HttpTimeoutStarter m_timeout;
};
