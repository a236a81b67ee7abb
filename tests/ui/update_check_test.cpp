// The update check at start against an HTTP server the test runs on 127.0.0.1: the answers and what
// they show, the notice's OK and Cancel, and when no request is sent at all.
#include "shell/update_check.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/qt/http_fetch.h"
#include "shell/frame_settings.h"
#include "tests/ui/app_fixture.h"

namespace {

// Answers every request with a fixed response (or never, when silent), counting the requests.
class LoopbackServer {
  public:
    // Connecting before listening means no connection can arrive unseen. With no port given,
    // listen() takes a free one from the system, so servers in successive cases don't depend on a
    // fixed port.
    explicit LoopbackServer(QByteArray response, bool silent = false)
        : m_response(std::move(response)), m_silent(silent) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { Accept(); });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    // Valid only after listen() succeeded, since the port comes from the running server. The "/q/"
    // part lets a test see that the file name is appended to the root's path: the request line
    // becomes "GET /q/quillmere_update.txt".
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1/q/").arg(m_server.serverPort()); }
    // Counts complete request headers, not connections, so a client that connects and sends
    // nothing leaves it at 0.
    int requests = 0;
    QByteArray lastRequest;
    // Runs after requests and lastRequest are updated but before any response is written, and for
    // a silent server too.
    std::function<void()> onRequest;  // after a request came in

  private:
    void Accept() {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // drained each time.
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            // Each connection gets its own buffer, kept alive by the lambda that holds it, because
            // a request can arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                // The blank line ends the headers, and a GET has no body to wait for.
                if (!buffer->contains("\r\n\r\n")) return;
                ++requests;
                lastRequest = *buffer;
                buffer->clear();
                if (onRequest) onRequest();
                // The socket stays open without a byte sent, so the client has to end the wait by
                // its own timeout.
                if (m_silent) return;
                s->write(m_response);
                // Closes only after the pending response bytes are written; the disconnected
                // signal then deletes the socket.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    QTcpServer m_server;
    QByteArray m_response;
    bool m_silent;
};

// Content-Length is taken from the body, so Answer("371") announces 3 bytes and Answer("") is a
// well-formed reply with 0 bytes.
QByteArray Answer(const QByteArray& body, const char* statusLine = "HTTP/1.1 200 OK") {
    return QByteArray(statusLine) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A root where nothing listens.
QString RefusingRoot() {
    // Listening briefly finds a port that is free; once closed, connecting to it is refused. The
    // port must be read before close(), which resets it.
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The fetch's timeout, run out by hand (a silent server runs it out once the request has come in).
struct ManualTimeout {
    // Empty until a fetch starts its timeout; each later start replaces it.
    std::function<void()> expire;
    int startedMs = 0;
    // The returned function holds a pointer to this object, which must therefore outlive the fetch
    // that is given it.
    HttpTimeoutStarter Starter() {
        return [this](int ms, std::function<void()> e) {
            startedMs = ms;
            expire = std::move(e);
        };
    }
    void RunOutWhenAsked(LoopbackServer& server) {
        server.onRequest = [this] {
            if (expire) expire();
        };
    }
};

}  // namespace

// The label starts with a space and keeps two digits after the point: 40500 gives " 4.05", not "
// 4.5".
TEST(UpdateCheckParts, LabelsAndNumbers) {
    EXPECT_EQ(UpdateVersionLabel(37100), QStringLiteral(" 3.71"));
    EXPECT_EQ(UpdateVersionLabel(38000), QStringLiteral(" 3.80"));
    EXPECT_EQ(UpdateVersionLabel(40500), QStringLiteral(" 4.05"));
    // Leading blanks are skipped, a sign is accepted and reading stops at the first other
    // character. Text without a leading number gives 0, and values outside the int range stop at
    // its limits.
    const std::pair<const char*, int> numbers[] = {
        {"371", 371},
        {"  371\n", 371},
        {"+5x", 5},
        {"-7", -7},
        {"abc", 0},
        {"", 0},
        {"12abc", 12},
        {"99999999999999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(ParseLeadingVersionNumber(text), value) << text;
}

// The number in the body counts hundredfold: 371 becomes 37100 and is newer than 37000, while 370
// is equal and so not newer. A huge number must stay at INT_MAX instead of overflowing in that
// step.
TEST(UpdateCheckParts, FetchAnswersAsTable) {
    struct Case {
        const char* name;
        QByteArray response;
        bool silent;
        int status;
        // -5 is the value set before the call, so it marks the cases where latest must be left
        // untouched. Unreadable text differs from an empty body: it does store 0.
        int latest;
    } cases[] = {
        {"newer", Answer("371"), false, kUpdateNewer, 37100},
        {"same", Answer("370"), false, kUpdateNotNewer, 37000},
        {"text", Answer("abc"), false, kUpdateNotNewer, 0},
        {"empty", Answer(""), false, kUpdateNothingRead, -5},
        {"not found", Answer("404 page not found", "HTTP/1.1 404 Not Found"), false, kUpdateNotOpened, -5},
        {"server error", Answer("500", "HTTP/1.1 500 Internal Server Error"), false, kUpdateNotOpened, -5},
        {"huge number", Answer("99999999999999999999"), false, kUpdateNewer, INT_MAX},
        {"long body", Answer("372" + QByteArray(20000, ' ')), false, kUpdateNewer, 37200},
        {"silent", QByteArray(), true, kUpdateNotOpened, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.response, c.silent);
        ManualTimeout timeout;
        // The timeout expires as soon as the request is in, so the silent case needs no real
        // waiting and still counts one request.
        if (c.silent) timeout.RunOutWhenAsked(server);
        QtHttpFetch fetch(timeout.Starter());
        CUpdateAgent agent(fetch);
        int latest = -5;
        EXPECT_EQ(agent.FetchLatestVersion(server.Root(), 37000, latest), c.status);
        EXPECT_EQ(latest, c.latest);
        EXPECT_EQ(server.requests, 1);
        EXPECT_TRUE(server.lastRequest.startsWith("GET /q/quillmere_update.txt HTTP/1.1\r\n"));
        EXPECT_TRUE(server.lastRequest.contains("User-Agent: AutoUpdateAgent\r\n"));
        // startedMs is 0 unless the fetch started a timeout, so this also proves that one was set.
        EXPECT_GT(timeout.startedMs, 0);
        EXPECT_LE(timeout.startedMs, 10000);
    }
    ManualTimeout timeout;
    QtHttpFetch fetch(timeout.Starter());
    int latest = -5;
    EXPECT_EQ(CUpdateAgent(fetch).FetchLatestVersion(RefusingRoot(), 37000, latest), kUpdateNotOpened);
    EXPECT_EQ(latest, -5);
}

TEST(UpdateCheckParts, TheBodyIsCutAt4095Bytes) {
    LoopbackServer server(Answer(QByteArray(9000, '7')));
    // This timeout never expires, so Get must return because of the answer itself.
    QtHttpFetch fetch([](int, std::function<void()>) {});
    HttpGetOptions options;
    // Of the 9000 bytes sent, the first 4095 are kept, and the cut still counts as an opened fetch
    // with status 200.
    options.maxBodyBytes = 4095;
    const HttpGetResult r = fetch.Get(QUrl(server.Root() + QStringLiteral("x")), options);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(4095, '7'));
}

namespace {

class UpdateAtStart : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        fetch = std::make_unique<QtHttpFetch>(timeout.Starter());
    }
    // Starts the program with the server's root and the flag file; true when start-up went on.
    bool StartWith(const QString& root, const char* firstShow) {
        // A null firstShow writes nothing but doesn't remove a file left by an earlier start.
        if (firstShow) WriteConfigFile(QLatin1String(kFirstShowFileName), firstShow);
        app = std::make_unique<CDornApp>(ui, paths);
        AnswerNewImagePlainly(*app);
        // Root and fetch must be in place before InitInstance, which runs the check. The app gets
        // only a raw pointer; the fixture keeps ownership of the fetch.
        app->m_strWebRoot = root;
        app->m_pUpdateFetch = fetch.get();
        return app->InitInstance({});
    }
    int Notices() const {
        return static_cast<int>(std::count(ui.dialogs.begin(), ui.dialogs.end(), "CDlg_UpdateCheck"));
    }

    // Declared before fetch, and so destroyed after it, because the fetch's starter points here.
    ManualTimeout timeout;
    std::unique_ptr<QtHttpFetch> fetch;
};

}  // namespace

TEST_F(UpdateAtStart, ANewerVersionShowsTheNoticeAndOkOpensTheRootAndEnds) {
    LoopbackServer server(Answer("371"));
    QString shown;
    // Other dialogs may pass through this hook too, so the cast picks out the notice.
    ui.onModal = [&shown](QDialog& d) {
        if (auto* notice = qobject_cast<CDlg_UpdateCheck*>(&d)) {
            shown = notice->VersionText();
            EXPECT_EQ(notice->Control(IDC_UPDATE_OK)->geometry(), QRect(135, 102, 60, 20));
            EXPECT_EQ(notice->Control(IDC_UPDATE_CANCEL)->geometry(), QRect(215, 102, 60, 20));
        }
    };
    ui.modalResult = QDialog::Accepted;
    // In "0 update 1" it is the number after "update" that turns the check on; "1 update 0" sends
    // no request. False here means start-up ended, which is why no main frame exists.
    EXPECT_FALSE(StartWith(server.Root(), "0 update 1"));
    EXPECT_EQ(shown, QStringLiteral(" 3.71"));
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(ui.urls, QStringList{server.Root()});
    EXPECT_EQ(app->MainFrame(), nullptr);
}

TEST_F(UpdateAtStart, CancelOnTheNoticeGoesOnWithStartUp) {
    LoopbackServer server(Answer("371"));
    ui.modalResult = QDialog::Rejected;
    EXPECT_TRUE(StartWith(server.Root(), "0 update 1"));
    EXPECT_EQ(Notices(), 1);
    EXPECT_TRUE(ui.urls.isEmpty());
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_EQ(Frame().m_nVersion, 37000);
}

TEST_F(UpdateAtStart, AnswersThatAreNoNewerVersionShowNothing) {
    struct Case {
        const char* name;
        QByteArray response;
        bool silent;
    } cases[] = {
        {"same", Answer("370"), false},
        {"text", Answer("abc"), false},
        {"empty", Answer(""), false},
        {"not found", Answer("404 page not found", "HTTP/1.1 404 Not Found"), false},
        {"silent", QByteArray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.response, c.silent);
        if (c.silent) timeout.RunOutWhenAsked(server);
        // Notices() counts over the whole list, so entries from the previous case must go first.
        ui.dialogs.clear();
        EXPECT_TRUE(StartWith(server.Root(), "0 update 1"));
        EXPECT_EQ(server.requests, 1);
        EXPECT_EQ(Notices(), 0);
        EXPECT_TRUE(ui.urls.isEmpty());
        app->ExitInstance();
        app.reset();
        FlushDeletes();
    }
    ui.dialogs.clear();
    EXPECT_TRUE(StartWith(RefusingRoot(), "0 update 1"));
    EXPECT_EQ(Notices(), 0);
}

TEST_F(UpdateAtStart, NoRequestWithoutFlagFileOrRoot) {
    struct Case {
        const char* name;
        const char* firstShow;  // null: no file
        bool root;
    } cases[] = {
        {"flag 0", "1 update 0", true},
        {"no file", nullptr, true},
        {"unreadable file", "update", true},
        {"no web root", "0 update 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case has written the file, and "no file" would otherwise start with it.
        QFile::remove(paths.configDir + QLatin1Char('/') + QLatin1String(kFirstShowFileName));
        // The server offers a newer version, so a request sent by mistake would show up as a
        // notice as well as in the count.
        LoopbackServer server(Answer("371"));
        EXPECT_TRUE(StartWith(c.root ? server.Root() : QString(), c.firstShow));
        EXPECT_EQ(server.requests, 0);
        EXPECT_EQ(Notices(), 0);
        EXPECT_EQ(Frame().m_nVersion, 37000);
        app->ExitInstance();
        app.reset();
        FlushDeletes();
    }
}

TEST_F(UpdateAtStart, WebPageCommandsOpenTheSystemBrowser) {
    // Without a flag file no update request is made, so the unresolvable host is never contacted;
    // only the recorded addresses matter.
    ASSERT_TRUE(StartWith(QStringLiteral("http://example.invalid/"), nullptr));
    // Command 2074 opens the root itself, and 4204 the root with "InstCodec.html" directly
    // appended, which relies on the root's closing slash.
    ASSERT_TRUE(Frame().SendCommand(2074));
    ASSERT_TRUE(Frame().SendCommand(4204));
    EXPECT_EQ(ui.urls, (QStringList{QStringLiteral("http://example.invalid/"),
                                    QStringLiteral("http://example.invalid/InstCodec.html")}));
}
