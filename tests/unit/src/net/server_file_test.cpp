/*
 * Checks how a JSON list of servers becomes the small dictionary a client connects from, and how
 * that text is located and kept on disk. A table of texts goes through ServerFile::parse, and each
 * result is compared as a JSON string, so a single column can say both what an accepted text gives
 * and that a text is rejected. The later tests cover the number, address and release rules on
 * their own, then write a copy into a temporary folder and read it back.
 */
#include "src/net/server_file.h"

#include "engine/value/json.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tavik::net::ServerFile;

// Has the 64 hex digits of a SHA-256, so it passes as cert_sha256, while "abc" in the table does
// not. The expected texts want it back unchanged, capitals included.
std::string const PIN(64, 'F');

// Sorting is off so that the comparison also fixes the order in which parse sets its keys:
// quic_port comes before pin, which sorting would swap.
std::string json_of(engine::Dict const& parsed)
{
    engine::json::WriteOptions options;
    options.sort_keys = false;
    return engine::json::write(parsed, options);
}

// The tail lands after the servers list but inside the outer object, so a tail that is not empty
// has to bring its own leading comma.
std::string file_with(std::string_view server, std::string_view tail = "")
{
    return std::string(R"({"servers":[)") + std::string(server) + "]" + std::string(tail) + "}";
}

TEST(ServerFile, ParsesTheFirstServer)
{
    struct Case {
        std::string_view name;
        std::string text;
        std::string parsed; // empty: rejected
    };
    // A bad host, ws_port or min_client rejects the whole text, while a bad quic_port, pin or
    // release only falls back to 0, to "" or to no key at all. The QUIC port also depends on the
    // pin: 9841 without one gives 0, but a good pin stays when the port is bad. Numbers may be
    // written as reals if they are whole, so 9000.0 passes and 80.5 does not.
    std::vector<Case> const cases = {
        { "TLS port",
            file_with(R"({"host":"s.example","ws_port":443,"quic_port":9841,"cert_sha256":")" + PIN + "\"}",
                R"(,"min_client":7,"release":"2.3-b")"),
            R"({"address":"wss://s.example/ws","min_client":7,"quic_port":9841,"pin":")" + PIN
                + R"(","release":"2.3-b"})" },
        { "a whole real port", file_with(R"({"host":"10.0.0.4","ws_port":9000.0})"),
            R"({"address":"ws://10.0.0.4:9000/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "only the first server", file_with(R"({"host":"a","ws_port":1},{"host":"b/","ws_port":0})"),
            R"({"address":"ws://a:1/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "a QUIC port without a pin", file_with(R"({"host":"a","ws_port":80,"quic_port":9841})"),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "a QUIC port over 65535",
            file_with(R"({"host":"a","ws_port":80,"quic_port":65536,"cert_sha256":")" + PIN + "\"}"),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":")" + PIN + "\"}" },
        { "a QUIC port past int64 never wraps",
            file_with(R"({"host":"a","ws_port":80,"quic_port":1.8446744073709552e19,"cert_sha256":")" + PIN + "\"}"),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":")" + PIN + "\"}" },
        { "a bad pin", file_with(R"({"host":"a","ws_port":80,"quic_port":9841,"cert_sha256":"abc"})"),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "a bad release is ignored", file_with(R"({"host":"a","ws_port":80})", R"(,"release":"1 2")"),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "a release of 65 letters",
            file_with(R"({"host":"a","ws_port":80})", R"(,"release":")" + std::string(65, 'r') + "\""),
            R"({"address":"ws://a:80/ws","min_client":0,"quic_port":0,"pin":""})" },
        { "the highest floor", file_with(R"({"host":"a","ws_port":80})", R"(,"min_client":1073741824)"),
            R"({"address":"ws://a:80/ws","min_client":1073741824,"quic_port":0,"pin":""})" },
        { "a port with a fraction", file_with(R"({"host":"a","ws_port":80.5})"), "" },
        { "port 0", file_with(R"({"host":"a","ws_port":0})"), "" },
        { "no port", file_with(R"({"host":"a"})"), "" },
        { "a port as text", file_with(R"({"host":"a","ws_port":"80"})"), "" },
        { "a port past int64", file_with(R"({"host":"a","ws_port":1e19})"), "" },
        { "a floor too high", file_with(R"({"host":"a","ws_port":80})", R"(,"min_client":1073741825)"), "" },
        { "a negative floor", file_with(R"({"host":"a","ws_port":80})", R"(,"min_client":-1)"), "" },
        { "a floor past int64", file_with(R"({"host":"a","ws_port":80})", R"(,"min_client":-1e19)"), "" },
        { "a host with a colon", file_with(R"({"host":"a:1","ws_port":80})"), "" },
        { "a host with an at sign", file_with(R"({"host":"u@a","ws_port":80})"), "" },
        { "a host with a backslash", file_with(R"({"host":"a\\b","ws_port":80})"), "" },
        { "an empty host", file_with(R"({"host":"","ws_port":80})"), "" },
        { "no servers", R"({"servers":[]})", "" },
        { "a server that is no object", file_with(R"("a")"), "" },
        { "not JSON", "<html>", "" },
        { "a list", "[1]", "" },
        { "too large", file_with(R"({"host":"a","ws_port":80})", R"(,"pad":")" + std::string(65536, ' ') + "\""), "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Dict const parsed = ServerFile::parse(c.text);
        // A rejected text gives an empty dictionary, which json_of would not write as an empty
        // string, so it is mapped to "" by hand to match the table.
        EXPECT_EQ(parsed.empty() ? std::string() : json_of(parsed), c.parsed);
    }
}

TEST(ServerFile, Rules)
{
    EXPECT_EQ(ServerFile::whole(engine::Value(3.0), 0, 5), 3);
    EXPECT_EQ(ServerFile::whole(engine::Value(6), 0, 5), -1);
    // 9.3e18 is above the int64 maximum of about 9.22e18, so even the widest range must refuse it
    // instead of converting it. The refusal value -1 cannot be mistaken for a result here, as
    // these ranges start at 0.
    EXPECT_EQ(ServerFile::whole(engine::Value(9.3e18), 0, INT64_MAX), -1);
    EXPECT_EQ(ServerFile::whole(engine::Value("3"), 0, 5), -1);
    EXPECT_EQ(ServerFile::dial("h", 443), "wss://h/ws");
    // Of the ports tried here, 443 alone turns into wss with no port in the address; 8443 stays
    // plain ws and is written out.
    EXPECT_EQ(ServerFile::dial("h", 8443), "ws://h:8443/ws");
    EXPECT_EQ(ServerFile::plain_release(engine::Value("A.b-9")), "A.b-9");
    EXPECT_EQ(ServerFile::plain_release(engine::Value("")), "");
    EXPECT_EQ(ServerFile::plain_release(engine::Value(3)), "");

    std::vector<std::string> const none;
    // The first argument holds nothing but a space after the equals sign and must not win over the
    // second, whose surrounding space is trimmed.
    std::vector<std::string> const given { "--server-json= ", "--server-json= http://127.0.0.1:1/s.json " };
    EXPECT_EQ(ServerFile::url_from(none), ServerFile::site_file());
    EXPECT_EQ(ServerFile::url_from(given), "http://127.0.0.1:1/s.json");
}

TEST(ServerFile, KeptCopy)
{
    tavik::test::TempDir dir;
    auto const path = dir / "server.json";
    EXPECT_TRUE(ServerFile::read(path).empty());

    std::string const text = file_with(R"({"host":"k","ws_port":443})");
    ASSERT_TRUE(ServerFile::keep(path, text));
    EXPECT_FALSE(std::filesystem::exists(dir / "server.json.tmp"));
    // read gives the parsed dictionary and not the raw text: host k and port 443 come back as the
    // finished address.
    EXPECT_EQ(ServerFile::read(path).get("address").string_or(), "wss://k/ws");

    // A kept copy grown past the limit is not read.
    {
        // Appending leaves the good JSON in front, and JSON allows spaces after a value, so the
        // size is the one reason left to refuse the file.
        std::ofstream out(path, std::ios::app);
        out << std::string(65536, ' ');
    }
    EXPECT_TRUE(ServerFile::read(path).empty());
}

}
