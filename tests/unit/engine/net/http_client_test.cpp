/*
 * Exercises the HTTP client against a real server on the loopback address, run by the tests on a
 * port the system picks. A test starts a request and then keeps calling poll on its own thread
 * until the completion handler has run, while the server answers from other threads. The answers
 * are compared by result, status, headers and body, next to the client's own byte counters. The
 * cases range from plain answers to limits, downloads to a file, cancelling, time limits, refusals
 * and certificate checks.
 */
#include "engine/net/http_client.h"
#include "engine/net/test_authority.h"

#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_certs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::HttpResult;

// A site on 127.0.0.1 with the answers the tests ask for, served until the end of the test.
class TestSite {
public:
    // The server is passed in so that a TLS one can serve the same routes.
    explicit TestSite(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server))
    {
        auto& s = *m_server;
        s.Get("/ok", [](httplib::Request const&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        s.Get("/missing", [](httplib::Request const&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/tagged", [](httplib::Request const& req, httplib::Response& res) {
            res.set_header("ETag", "\"v7\"");
            if (req.get_header_value("If-None-Match") == "\"v7\"")
                res.status = 304;
            else
                res.set_content(R"({"version":7})", "application/json");
        });
        // set_content knows the whole body, so its length is announced before the first byte
        // arrives.
        s.Get("/sized", [](httplib::Request const& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
        });
        // Sends n bytes in chunks without announcing a length. For n=2500 the pieces are 1000,
        // 1000 and 500 bytes, and the call at offset 2500 ends the body.
        s.Get("/unsized", [](httplib::Request const& req, httplib::Response& res) {
            auto const n = std::stoul(req.get_param_value("n"));
            res.set_chunked_content_provider("text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= n) {
                    sink.done();
                    return true;
                }
                std::string const piece(std::min<std::size_t>(1000, n - offset), 'y');
                return sink.write(piece.data(), piece.size());
            });
        });
        s.Get("/moved", [](httplib::Request const&, httplib::Response& res) { res.set_redirect("/ok"); });
        s.Get("/slow", [this](httplib::Request const&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                // Bounded: a byte every 10 ms for at most 10 s.
                if (m_stopping || offset >= 1000) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(10ms);
                return sink.write("z", 1);
            });
        });
        s.Post("/echo", [](httplib::Request const& req, httplib::Response& res) {
            // Hands the request's header back in the answer, so a test can see that it was really
            // sent.
            res.set_header("X-Seen", req.get_header_value("X-Loop-Build"));
            res.set_content(req.body, req.get_header_value("Content-Type"));
        });
        // Binding happens before the thread starts, so the port is known by the time url() can be
        // called. The thread refers to the server object itself, which stays in place for as long
        // as m_server owns it.
        m_port = s.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([&s] { s.listen_after_bind(); });
        auto const end = std::chrono::steady_clock::now() + 5s;
        // Waits up to 5 s for the server to report that it runs, so a test that ends at once does
        // not stop it before it has begun listening.
        while (!s.is_running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
    }

    ~TestSite()
    {
        // Set before stopping, so that a running "/slow" answer ends at its next piece; otherwise
        // the join could be held up for the rest of its 10 s. The join comes before the members
        // are destroyed, because the handlers use them.
        m_stopping = true;
        m_server->stop();
        m_thread.join();
    }

    std::string url(std::string_view path, std::string_view scheme = "http", std::string_view host = "127.0.0.1") const
    {
        return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(m_port) + std::string(path);
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::atomic<bool> m_stopping { false };
    int m_port { 0 };
    std::thread m_thread;
};

// Polls once a millisecond until `done` holds; false when `limit` passed first.
bool poll_until(engine::HttpClient& client, std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
{
    auto const end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds gives true without a
    // poll.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        client.poll();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs one request to its end and gives the answer (a RequestFailed one, with the why, when it did not start).
engine::HttpResponse fetch(engine::HttpClient& client, engine::HttpRequest request)
{
    std::optional<engine::HttpResponse> answer;
    // The handler writes to a local of this call and stays set after it returns. Each fetch
    // replaces it; code that starts a request directly on the same client afterwards has to set
    // its own handler first.
    client.on_completed = [&](engine::HttpResponse const& response) { answer = response; };
    auto started = client.request(std::move(request));
    if (!started.ok()) {
        engine::HttpResponse failed;
        failed.detail = started.why();
        return failed;
    }
    // These are EXPECTs because gtest's fatal ASSERTs work only in functions returning void.
    EXPECT_TRUE(client.busy());
    EXPECT_TRUE(poll_until(client, [&] { return answer.has_value(); }));
    EXPECT_FALSE(client.busy());
    // When time ran out there is no answer, and a default response is returned so that the
    // caller's checks fail instead of reading an empty optional.
    return answer.value_or(engine::HttpResponse {});
}

engine::HttpRequest get(std::string url)
{
    engine::HttpRequest request;
    request.url = std::move(url);
    return request;
}

std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

}

TEST(HttpClient, AnswersCarryTheirStatusHeadersAndBody)
{
    struct AnswerCase {
        std::string_view path;
        int status;
        std::string_view body;
    };
    AnswerCase const cases[] = {
        { "/ok", 200, "hello" },
        { "/missing", 404, "not here" },
        { "/moved", 200, "hello" }, // a redirect is followed
        { "/unsized?n=2500", 200, std::string_view() },
    };
    TestSite site;
    auto client = engine::make_http_client(); // one client, reused
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto const answer = fetch(*client, get(site.url(c.path)));
        EXPECT_EQ(answer.result, HttpResult::Success) << answer.detail;
        EXPECT_EQ(answer.status, c.status);
        // The chunked row leaves its body empty in the table, so only its length is compared,
        // against the client's counter.
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body_text(), c.body);
        }
        EXPECT_EQ(client->bytes_received(), static_cast<std::int64_t>(answer.body.size()));
        EXPECT_EQ(answer.detail, "");
    }
    auto const answer = fetch(*client, get(site.url("/ok")));
    EXPECT_TRUE(answer.ok_200());
    // The server sent "Content-Type", so finding it in lower case shows that the lookup ignores
    // case.
    EXPECT_EQ(answer.header("content-type").value_or(""), "text/plain");
    EXPECT_EQ(client->body_size(), 5);
    EXPECT_FALSE(answer.header("X-Absent").has_value());
}

TEST(HttpClient, AnEntityTagComesBackAsANotModified)
{
    TestSite site;
    auto client = engine::make_http_client();
    auto const first = fetch(*client, get(site.url("/tagged")));
    ASSERT_TRUE(first.ok_200());
    auto const tag = std::string(first.header("etag").value_or(""));
    EXPECT_EQ(tag, "\"v7\"");

    auto again = get(site.url("/tagged"));
    // Each header is one whole "Name: value" string. The tag goes back with its quotes, since the
    // server compares it exactly as it was sent.
    again.headers = { "If-None-Match: " + tag };
    auto const second = fetch(*client, again);
    // The result tells only whether an answer came; 304, like the 404 above, is still a Success
    // with its own status.
    EXPECT_EQ(second.result, HttpResult::Success);
    EXPECT_EQ(second.status, 304);
    EXPECT_EQ(second.header("ETag").value_or(""), "\"v7\"");
    EXPECT_TRUE(second.body.empty());
}

TEST(HttpClient, PostsItsHeadersAndBody)
{
    TestSite site;
    auto client = engine::make_http_client();
    engine::HttpRequest post;
    post.method = engine::HttpMethod::Post;
    post.url = site.url("/echo");
    post.headers = { "Content-Type: application/json", "X-Loop-Build: editor-or-headless" };
    post.body = std::string(2 << 20, 'p'); // large enough that a "100 Continue" would be waited for
    auto const answer = fetch(*client, post);
    ASSERT_TRUE(answer.ok_200()) << answer.detail;
    EXPECT_EQ(answer.body_text(), post.body);
    EXPECT_EQ(answer.header("X-Seen").value_or(""), "editor-or-headless");
    EXPECT_EQ(answer.header("Content-Type").value_or(""), "application/json");
}

// The limit holds exactly: a body of the limit's length passes, one byte more ends the request, whether the
// length was announced or not.
TEST(HttpClient, ABodyOverItsLimitEndsTheRequest)
{
    struct LimitCase {
        std::string_view path;
        std::int64_t limit;
        HttpResult result;
    };
    // 65537 bytes arrive from "/unsized" as 65 pieces of 1000 and one of 537, so the excess shows
    // only in the last piece. The final row shows that a limit of 0 allows no body at all and does
    // not mean unlimited.
    LimitCase const cases[] = {
        { "/sized?n=65536", 65536, HttpResult::Success },
        { "/sized?n=65537", 65536, HttpResult::BodyTooBig },
        { "/unsized?n=65536", 65536, HttpResult::Success },
        { "/unsized?n=65537", 65536, HttpResult::BodyTooBig },
        { "/sized?n=1", 0, HttpResult::BodyTooBig },
    };
    TestSite site;
    auto client = engine::make_http_client();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = get(site.url(c.path));
        request.body_limit = c.limit;
        auto const answer = fetch(*client, request);
        EXPECT_EQ(answer.result, c.result) << answer.detail;
        // The counter must stay within the limit even when the data that came would have passed
        // it.
        EXPECT_LE(client->bytes_received(), c.limit);
        if (c.result == HttpResult::BodyTooBig) {
            EXPECT_NE(answer.detail.find(std::to_string(c.limit)), std::string::npos) << answer.detail;
        }
    }
}

TEST(HttpClient, NoListenerCannotConnect)
{
    std::string url;
    {
        // The site is destroyed at the end of the block, which leaves the address of a port where
        // nothing listens any more.
        TestSite gone;
        url = gone.url("/ok");
    }
    auto client = engine::make_http_client();
    auto const answer = fetch(*client, get(url));
    EXPECT_EQ(answer.result, HttpResult::CannotConnect);
    // Pins the number behind the name, so reordering the enum's values is noticed.
    EXPECT_EQ(static_cast<int>(answer.result), 2);
    EXPECT_EQ(answer.status, 0);
    EXPECT_FALSE(answer.detail.empty());
}

TEST(HttpClient, DownloadsStraightToTheFileItIsGiven)
{
    TestSite site;
    tavik::test::TempDir dir;
    auto client = engine::make_http_client();

    auto request = get(site.url("/sized?n=3000000"));
    request.download_to = dir / "base-0123.pck.part";
    // The chunk is 1 048 576 bytes, so the 3 000 000 byte body cannot fit in one or two of them.
    request.read_chunk = 1 << 20;
    auto const answer = fetch(*client, request);
    ASSERT_TRUE(answer.ok_200()) << answer.detail;
    // The body went to the file and not into the answer, yet the counters below still report its
    // full size.
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(client->bytes_received(), 3000000);
    EXPECT_EQ(client->body_size(), 3000000);
    // The file is read right after the completion, so by then everything must have been written
    // out to it.
    EXPECT_EQ(file_text(dir / "base-0123.pck.part"), std::string(3000000, 'x'));

    // A download stopped by its limit leaves what came, for the caller to remove.
    auto limited = get(site.url("/unsized?n=50000"));
    limited.download_to = dir / "capped.part";
    limited.body_limit = 20000;
    EXPECT_EQ(fetch(*client, limited).result, HttpResult::BodyTooBig);
    EXPECT_LE(std::filesystem::file_size(dir / "capped.part"), 20000u);

    // The parent folder does not exist. The request is refused when it is started, so no
    // completion follows and the client stays free.
    auto nowhere = get(site.url("/ok"));
    nowhere.download_to = dir / "no-folder" / "x.part";
    auto const refused = client->request(nowhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.why(), "unwritable");
    EXPECT_FALSE(client->busy());
}

TEST(HttpClient, ACancelledRequestEndsSilentlyAndTheClientGoesOn)
{
    TestSite site;
    auto client = engine::make_http_client();
    int completions = 0;
    client->on_completed = [&](engine::HttpResponse const&) { ++completions; };
    ASSERT_TRUE(client->request(get(site.url("/slow"))).ok());
    // Waiting for three bytes makes sure that the answer is under way, about 30 ms in, when the
    // cancel comes.
    ASSERT_TRUE(poll_until(*client, [&] { return client->bytes_received() >= 3; }));
    client->cancel();
    EXPECT_FALSE(client->busy());
    // Further polls give a late completion the chance to show up before the count is checked.
    for (int i = 0; i < 20; ++i)
        client->poll();
    EXPECT_EQ(completions, 0);

    // fetch installs its own handler, so this answer does not add to the count above.
    auto const answer = fetch(*client, get(site.url("/ok")));
    EXPECT_TRUE(answer.ok_200());
}

// No time limit unless the request sets one; then it ends as timed out.
TEST(HttpClient, ARequestsOwnTimeLimitEndsIt)
{
    TestSite site;
    auto client = engine::make_http_client();
    auto request = get(site.url("/slow"));
    // "/slow" goes on for about 10 s, far longer than this limit, so the request cannot finish
    // before its time is up.
    request.timeout = 50ms;
    auto const answer = fetch(*client, request);
    EXPECT_EQ(answer.result, HttpResult::TimedOut);
    EXPECT_EQ(word_of(answer.result), "timed_out");
}

TEST(HttpClient, RefusesToSendWhatIsNotARequest)
{
    struct RefusalCase {
        std::string_view url;
        std::string_view header;
        std::string_view why;
    };
    // An empty header means that none is set, so the first four rows fail on their address alone.
    // The row with a line break would otherwise put a second header line into the request.
    RefusalCase const cases[] = {
        { "ftp://127.0.0.1/x", "", "bad_url" },
        { "file:///etc/passwd", "", "bad_url" },
        { "not an address", "", "bad_url" },
        { "http://127.0.0.1/a b", "", "bad_url" },
        { "http://127.0.0.1/ok", "X-Test: a\r\nX-Injected: b", "bad_header" },
        { "http://127.0.0.1/ok", "no colon", "bad_header" },
    };
    // No server runs during these cases: each refusal comes from request itself, before anything
    // is sent.
    auto client = engine::make_http_client();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = get(std::string(c.url));
        if (!c.header.empty())
            request.headers = { std::string(c.header) };
        auto const started = client->request(request);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.why(), c.why);
        EXPECT_FALSE(client->busy());
    }

    // Declared after the client and so destroyed before it, while "/slow" is still being read; the
    // site's stopping flag cuts that answer short.
    TestSite site;
    ASSERT_TRUE(client->request(get(site.url("/slow"))).ok());
    auto const busy = client->request(get(site.url("/ok")));
    EXPECT_EQ(busy.why(), "busy");
}

// The completion may start the next request on the same client, or free it.
TEST(HttpClient, TheCompletionMayReuseOrFreeTheClient)
{
    TestSite site;
    auto client = engine::make_http_client();
    std::vector<int> statuses;
    // Runs twice: the first completion starts the next request, so the client must already count
    // as free by then, and the second destroys the client from inside its own poll. The reset
    // comes last because on_completed belongs to the client and its captures may go with it.
    client->on_completed = [&](engine::HttpResponse const& response) {
        statuses.push_back(response.status);
        if (statuses.size() == 1) {
            EXPECT_TRUE(client->request(get(site.url("/missing"))).ok());
        } else
            client.reset();
    };
    ASSERT_TRUE(client->request(get(site.url("/ok"))).ok());
    auto const end = std::chrono::steady_clock::now() + 10s;
    // The pointer is tested on every round because a poll may have emptied it. poll_until would
    // not do here, as it keeps a reference to the client.
    while (client && std::chrono::steady_clock::now() < end) {
        client->poll();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(statuses, (std::vector<int> { 200, 404 }));
}

// https:// checks the chain against what is trusted and the certificate's name against the host.
TEST(HttpClient, SecureRequestsCheckTheChainAndTheName)
{
    struct TlsCase {
        std::string_view certified;
        bool trusted;
        HttpResult result;
    };
    TlsCase const cases[] = {
        { "127.0.0.1", true, HttpResult::Success },
        { "127.0.0.1", false, HttpResult::TlsFailed },
        { "other.test", true, HttpResult::TlsFailed },
    };
    tavik::test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.certified);
        auto const certs = tavik::test::make_test_certificates(c.certified);
        // Both files are complete once their statements end, which matters because the TLS server
        // loads them in its constructor.
        std::ofstream(dir / "cert.pem") << certs.certificate;
        std::ofstream(dir / "key.pem") << certs.key;
        TestSite site(std::make_unique<httplib::SSLServer>((dir / "cert.pem").c_str(), (dir / "key.pem").c_str()));
        if (c.trusted) {
            ASSERT_TRUE(engine::trust_test_authority(certs.authority));
        }
        auto client = engine::make_http_client();
        auto const answer = fetch(*client, get(site.url("/ok", "https")));
        // Trust is shared by the process, so it is dropped before the checks and cannot carry over
        // into the next case.
        engine::forget_test_authorities();
        EXPECT_EQ(answer.result, c.result) << answer.detail;
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(answer.body_text(), "hello");
        }
    }
}
