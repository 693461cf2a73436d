// The Net node's server address and server file: url() in every kind of run, the web page's rule, the release
// word, and the one fetch of the server file against a site on 127.0.0.1.

#include "engine/io/user_dir.h"
#include "engine/os/environment.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "src/net/net.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"
#include "tests/fakes/net_fakes.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using tavik::net::Net;
using tavik::net::ServerFile;
using tavik::test::ScopedRun;
using tavik::test::TempDir;

// The 64 characters are the length of a SHA-256 in hex. The text must end in a plain closing
// brace, because padded() cuts off exactly that one character.
std::string const GOOD_FILE = R"({"servers":[{"host":"s.example","ws_port":443,"quic_port":9841,"cert_sha256":")"
    + std::string(64, 'a') + R"("}],"min_client":3,"release":"7.1"})";

// GOOD_FILE with a padding key that makes it `size` bytes long.
std::string padded(std::size_t size)
{
    std::string const head = GOOD_FILE.substr(0, GOOD_FILE.size() - 1) + R"(,"pad":")";
    // The 2 is for the closing quote and brace. The size must be at least head.size() + 2, or the
    // unsigned subtraction wraps to a huge count.
    return head + std::string(size - head.size() - 2, ' ') + "\"}";
}

std::string text_of_file(std::filesystem::path const& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user data folder of one test.
class UserDir {
public:
    UserDir()
        : m_earlier(engine::user_dir())
    {
        engine::set_user_dir(m_dir.path());
    }
    // The destructor body runs before the members go, so the earlier folder is current again when
    // m_dir is destroyed.
    ~UserDir() { engine::set_user_dir(m_earlier); }
    TempDir const& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::filesystem::path m_earlier;
};

// Each block has its own ScopedRun, so launch words and variables do not leak into the next. The
// server.txt file does last across blocks, and two of them depend on it.
TEST(NetAddress, HomeAddressInEveryKindOfRun)
{
    UserDir user;
    engine::ClassRegistry none;
    {
        ScopedRun run;
        Net net(none);
        EXPECT_EQ(net.url(), "ws://127.0.0.1:9840/ws");
        // An address set on the node beats the default.
        net.address = "ws://override/ws";
        EXPECT_EQ(net.url(), "ws://override/ws");
    }
    {
        // A bare IP address becomes ws with port 9840, while the host names below become wss with
        // no port.
        ScopedRun run({ "--server=10.0.0.7" });
        Net net(none);
        EXPECT_EQ(net.url(), "ws://10.0.0.7:9840/ws");
    }
    {
        ScopedRun run;
        engine::set_env("TAVIK_SERVER", std::string("desk.example"));
        Net net(none);
        EXPECT_EQ(net.url(), "wss://desk.example/ws");
        // The platform changes after the node was made, and url() follows it: the address is
        // worked out at each call. On the web the page's own host wins over the variable, its port
        // is kept, and the path and query give way to /ws.
        engine::ScopedPlatform web({ "Web", "", false, true });
        net.web_page = [] { return tavik::net::WebPage { "https://play.example:8443/game?x=1", "", true, "" }; };
        EXPECT_EQ(net.url(), "wss://play.example:8443/ws");
    }
    {
        // An editor run takes the setting line.
        ScopedRun run;
        // The file must be there before the node is asked, as it is the only source of a server
        // name in this block.
        ASSERT_TRUE(tavik::net::ServerAddress::save(user.dir() / "server.txt", "editor.example"));
        engine::ScopedPlatform editor({ "Linux", "", false, false, true });
        Net net(none);
        EXPECT_EQ(net.url(), "wss://editor.example/ws");
        // A server named by the editor's setting keeps the home link off the device.
        engine::ClassRegistry houses;
        houses.add(std::string(native::LocalHouse::CLASS_NAME), [] {
            return std::unique_ptr<engine::Object>(
                std::make_unique<tavik::test::FakeHouse>(std::make_shared<tavik::test::HouseState>()));
        });
        EXPECT_FALSE(Net(houses).local_wanted());
        // The same call answers differently once the file is gone, so it was the named server that
        // kept the match off the device.
        std::filesystem::remove(user.dir() / "server.txt");
        EXPECT_TRUE(Net(houses).local_wanted());
        // Written again because the next block reads it.
        ASSERT_TRUE(tavik::net::ServerAddress::save(user.dir() / "server.txt", "editor.example"));
    }
    {
        // The exported app, and a test choice, take the server choice.
        ScopedRun run;
        engine::ScopedPlatform app({ "Linux", "", true });
        Net net(none);
        EXPECT_EQ(net.url(), "wss://editor.example/ws");
        EXPECT_EQ(net.choice().get("from").string_or(), "setting");
    }
    // Removed so that the test choice below stands alone.
    std::filesystem::remove(user.dir() / "server.txt");
    {
        ScopedRun run;
        Net net(none);
        net.test_choice = engine::Dict { { "address", "wss://chosen.example/ws" } };
        EXPECT_EQ(net.url(), "wss://chosen.example/ws");
    }
}

TEST(NetAddress, WebPageRule)
{
    struct Case {
        std::string_view href;
        std::string_view ws;
        bool is_public;
        std::string_view socket;
        std::string_view url;
    };
    Case const cases[] = {
        { "https://play.example:8443/a/b?c#d", "", true, "", "wss://play.example:8443/ws" },
        { "https://play.example?x", "", true, "", "wss://play.example/ws" },
        { "http://play.example:8080/", "", true, "", "ws://play.example:9840/ws" },
        { "http://[::1]:8080/", "", false, "", "ws://[::1]:9840/ws" },
        { "http://dev.example/", "ws://10.0.0.1:1/ws", false, "", "ws://10.0.0.1:1/ws" },
        { "http://play.example/", "ws://10.0.0.1:1/ws", true, "", "ws://play.example:9840/ws" },
        { "https://play.example/", "", true, "wss://sock.example/ws", "wss://sock.example/ws" },
        { "https://play.example/", "", true, "tcp://sock", "wss://play.example/ws" },
        { "", "", false, "", "ws://127.0.0.1:9840/ws" },
        { "file.html", "", false, "", "ws://127.0.0.1:9840/ws" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(Net::url_for(c.href, c.ws, c.is_public, c.socket), c.url);
    }
}

// release() reads the fetched file if there is one and the cached file otherwise; set_release()
// replaces the word and signals when it takes a new one.
TEST(NetAddress, ReleaseWords)
{
    engine::ClassRegistry none;
    Net net(none);
    int heard = 0;
    auto connection = net.file_heard.connect([&] { ++heard; });
    EXPECT_EQ(net.release(), "");
    net.cached = ServerFile::parse(GOOD_FILE);
    EXPECT_EQ(net.release(), "7.1");
    // This fetched file names no release, and the cached 7.1 does not fill the gap.
    net.fetched = engine::Dict { { "address", "a" } };
    EXPECT_EQ(net.release(), "");

    struct Case {
        std::string_view word;
        bool taken;
    };
    // The order matters: the second row is refused only because the first has just set the same
    // word. Empty text, a space, a letter outside ASCII and an overlong word are refused for
    // themselves.
    Case const cases[] = {
        { "8.0-rc", true },
        { "8.0-rc", false },
        { "", false },
        { "8 0", false },
        { "ç", false },
        { std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false },
        { "9", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.word);
        // Comparing the difference checks each row alone, and that a taken word signals exactly
        // once.
        int const before = heard;
        net.set_release(std::string(c.word));
        EXPECT_EQ(heard - before, c.taken ? 1 : 0);
    }
    EXPECT_EQ(net.release(), "9");
}

TEST(NetAddress, AnswersOfTheServerFile)
{
    // Declared before the node, so that the node's cache path lies in the temporary folder.
    UserDir user;
    engine::ClassRegistry none;
    Net net(none);
    EXPECT_EQ(net.cache_file, user.dir() / "server.json");
    int heard = 0;
    auto connection = net.file_heard.connect([&] { ++heard; });
    auto const bytes = [](std::string const& text) { return engine::Bytes(text.begin(), text.end()); };

    // Each of the three answers fails one condition: the status, the transfer, the content. The
    // first two carry a good file, so only the status or the transfer can be what refuses them.
    net.heard_file(engine::HttpResult::Success, 404, bytes(GOOD_FILE));
    net.heard_file(engine::HttpResult::ConnectionBroke, 200, bytes(GOOD_FILE));
    net.heard_file(engine::HttpResult::Success, 200, bytes("{}"));
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(net.fetched.empty());
    EXPECT_FALSE(std::filesystem::exists(net.cache_file));

    net.heard_file(engine::HttpResult::Success, 200, bytes(GOOD_FILE));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(net.fetched.get("address").string_or(), "wss://s.example/ws");
    // The cache holds the body as received, not a rewritten form of the parsed values.
    EXPECT_EQ(text_of_file(net.cache_file), GOOD_FILE);
}

// The one fetch at start, against a site on 127.0.0.1: the node joins a tree in an exported app.
class ServerFileFetch : public ::testing::Test {
protected:
    // Runs the tree until the request is no longer out (at most 10 s).
    Net& start(std::string const& url)
    {
        // The run before ends first: its end clears the arguments, which would send the fetch to the site.
        run.reset();
        run = std::make_unique<ScopedRun>(std::vector<std::string> { "--server-json=" + url });
        // Joining the tree is what sends the request, so the launch words must be in place by now.
        net = &tree.root().add_child(std::make_unique<Net>(none));
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The request moves on only while the tree is stepped; the short sleep leaves the site
        // time to answer.
        while (net->fetching() && std::chrono::steady_clock::now() < end) {
            tree.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Tells a request still out after ten seconds apart from one that ended.
        EXPECT_FALSE(net->fetching());
        return *net;
    }

    // These members come before the tree, so a node still in it is destroyed while the folder, the
    // platform, the site and the registry stand.
    UserDir user;
    engine::ScopedPlatform app { { "Linux", "", true } };
    tavik::test::TestSite site;
    engine::ClassRegistry none;
    engine::SceneTree tree;
    std::unique_ptr<ScopedRun> run;
    // Points at the node the tree owns, and start() sets it anew each time.
    Net* net { nullptr };
};

TEST_F(ServerFileFetch, AValidFileIsKeptAndChooses)
{
    // The plain file, and one of exactly the largest size taken.
    for (std::string const& body : { GOOD_FILE, padded(ServerFile::MOST_BYTES) }) {
        SCOPED_TRACE(body.size());
        site.serve("/server.json", 200, body);
        start(site.url("/server.json"));
        EXPECT_EQ(net->fetched.get("address").string_or(), "wss://s.example/ws");
        // The first pass leaves a cached file behind, so the second also shows that a fetched file
        // is chosen ahead of a cached one.
        EXPECT_EQ(net->choice().get("from").string_or(), "fetched");
        EXPECT_EQ(net->url(), "wss://s.example/ws");
        EXPECT_EQ(net->release(), "7.1");
        EXPECT_EQ(text_of_file(user.dir() / "server.json"), body);
        // Taken out before the next start, so that one node at a time is in the tree.
        tree.root().remove_child(*net);
        tree.step();
    }
    EXPECT_EQ(site.requests(), 2) << "one fetch a start";
}

TEST_F(ServerFileFetch, BadAnswersChangeNothing)
{
    struct Case {
        std::string_view name;
        int status;
        std::string body;
    };
    // The second body is one byte over the size accepted in the test above, which pins the limit
    // from both sides. The 404 carries a valid file, so the status alone refuses it.
    std::vector<Case> const cases = {
        { "not JSON", 200, "<html>gateway</html>" },
        { "over 65,536 bytes", 200, padded(ServerFile::MOST_BYTES + 1) },
        { "404", 404, GOOD_FILE },
    };
    // The kept copy of an earlier run keeps choosing.
    std::string const kept = R"({"servers":[{"host":"kept.example","ws_port":9000}]})";
    // Written before the first start, so each node finds it as its cached file.
    ASSERT_TRUE(ServerFile::keep(user.dir() / "server.json", kept));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        site.serve("/server.json", c.status, c.body);
        start(site.url("/server.json"));
        EXPECT_TRUE(net->fetched.empty());
        EXPECT_EQ(net->choice().get("from").string_or(), "cached");
        // Port 9000 is kept and gives ws, where port 443 in the good file gives wss with no port.
        EXPECT_EQ(net->url(), "ws://kept.example:9000/ws");
        // A refused answer must not overwrite the kept copy.
        EXPECT_EQ(text_of_file(user.dir() / "server.json"), kept);
        tree.root().remove_child(*net);
        tree.step();
    }
    EXPECT_EQ(site.requests(), 3) << "every case fetched from the test site";
}

TEST_F(ServerFileFetch, NoListener)
{
    // A port that was free a moment ago and has no listener now.
    std::string url;
    {
        // The inner scope lets the site claim a port and then give it up, while the address
        // outlives it.
        tavik::test::TestSite gone;
        url = gone.url("/server.json");
    }
    start(url);
    EXPECT_TRUE(net->fetched.empty());
    // This test's folder holds no cached file, so the choice falls through to the default.
    EXPECT_EQ(net->choice().get("from").string_or(), "default");
}

TEST_F(ServerFileFetch, NotFetchedWithAServerLine)
{
    site.serve("/server.json", 200, GOOD_FILE);
    // Both launch words are given, and the server word decides: the file's address is valid and
    // would answer, yet it is not asked.
    run = std::make_unique<ScopedRun>(
        std::vector<std::string> { "--server=10.0.0.5", "--server-json=" + site.url("/server.json") });
    net = &tree.root().add_child(std::make_unique<Net>(none));
    EXPECT_FALSE(net->fetching());
    // One step gives a request the chance to go out, so the zero below means something.
    tree.step();
    EXPECT_EQ(site.requests(), 0);
    EXPECT_EQ(net->url(), "ws://10.0.0.5:9840/ws");
}

}
