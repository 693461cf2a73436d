/*
 * Checks how ServerAddress turns what a user, a command line or a file says into the one server to
 * dial. Most tests are tables of input and expected text run through static functions, so they
 * share no state and need no order. choose weighs the sources and gives a dictionary, and
 * quic_target reads such a dictionary to find the QUIC endpoint. The address, port and word
 * helpers are also checked on their own. Only the last test touches the disk, in a temporary
 * directory.
 */
#include "src/net/server_address.h"

#include "engine/value/json.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tavik::net::ServerAddress;

// The shortest form of a valid pin: 64 hex digits with nothing between them.
std::string const PIN(64, 'a');
// Also 64 hex digits, but with upper case and a colon, 65 characters in all. A choice carries it
// on exactly as written.
std::string const COLON_PIN = "AB:" + std::string(62, 'c');

// Keys stay in the order they were set, so comparing the text also fixes the key order of a
// choice.
std::string json_of(engine::Dict const& choice)
{
    engine::json::WriteOptions options;
    options.sort_keys = false;
    return engine::json::write(choice, options);
}

struct ChooseCase {
    std::string_view name;
    std::vector<std::string> args;
    std::string setting;
    std::string beside;
    // Whether choose is given the fetched file, and below it the cached one; without the flag it
    // gets an empty dictionary, which counts as no file.
    bool fetched;
    bool cached;
    std::string choice; // JSON, keys in order
};

// The release key is there to be left out: no expected choice contains it. The floor in
// min_client, by contrast, is carried over from a file.
engine::Dict file_of(std::string_view address, std::int64_t min_client)
{
    return engine::Dict { { "address", address }, { "min_client", min_client }, { "quic_port", 9841 }, { "pin", PIN },
        { "release", "r1" } };
}

TEST(ServerAddress, ChoosesFromEverySourceInItsOrder)
{
    // The first source with something in it wins: line, setting, beside, fetched, cached, then the
    // site. QUIC needs a valid pin; without one both port and pin are dropped. With a pin, the
    // QUIC port is the quic word if given, otherwise one above the address's explicit port (7000
    // gives 7001), or 9841 when the address names none. A setting makes the choice QUIC only, even
    // when it has no pin.
    std::vector<ChooseCase> const cases = {
        { "a bare IPv4 line", { "--server=203.0.113.7" }, "", "", true, true,
            R"({"address":"ws://203.0.113.7:9840/ws","from":"line","min_client":0,"quic_port":0,"pin":"","quic_only":false})" },
        { "a line with a port and a pin", { "--server=203.0.113.7:7000 pin=" + PIN }, "", "", false, false,
            R"({"address":"ws://203.0.113.7:7000/ws","from":"line","min_client":0,"quic_port":7001,"pin":")" + PIN
                + R"(","quic_only":false})" },
        { "a line's quic word wins over its port", { "--server=h.example:8443 quic=9000 pin=" + COLON_PIN }, "", "",
            false, false,
            R"({"address":"wss://h.example:8443/ws","from":"line","min_client":0,"quic_port":9000,"pin":")" + COLON_PIN
                + R"(","quic_only":false})" },
        { "a bad pin drops port and pin", { "--server=h.example:8443 pin=" + PIN.substr(1) }, "", "", false, false,
            R"({"address":"wss://h.example:8443/ws","from":"line","min_client":0,"quic_port":0,"pin":"","quic_only":false})" },
        { "the first non-blank line counts", { "--server=  ", "--server=10.1.2.3", "--server=10.9.9.9" }, "", "", false,
            false,
            R"({"address":"ws://10.1.2.3:9840/ws","from":"line","min_client":0,"quic_port":0,"pin":"","quic_only":false})" },
        { "a line takes the beside pin of its own host", { "--server=h.example:7000" }, "", "h.example:7000 pin=" + PIN,
            false, false,
            R"({"address":"wss://h.example:7000/ws","from":"line","min_client":0,"quic_port":7001,"pin":")" + PIN
                + R"(","quic_only":false})" },
        { "a line ignores the beside pin of another host", { "--server=g.example:7000" }, "",
            "h.example:7000 pin=" + PIN, false, false,
            R"({"address":"wss://g.example:7000/ws","from":"line","min_client":0,"quic_port":0,"pin":"","quic_only":false})" },
        { "a setting host alone", {}, "play.h.example", "", true, true,
            R"({"address":"wss://play.h.example/ws","from":"setting","min_client":0,"quic_port":0,"pin":"","quic_only":true})" },
        { "a setting takes the beside pin of any host", {}, "g.example", "h.example pin=" + PIN, false, false,
            R"({"address":"wss://g.example/ws","from":"setting","min_client":0,"quic_port":9841,"pin":")" + PIN
                + R"(","quic_only":true})" },
        { "a beside line", {}, "  ", "10.0.0.5 pin=" + PIN + " quic=9999", true, false,
            R"({"address":"ws://10.0.0.5:9840/ws","from":"beside","min_client":0,"quic_port":9999,"pin":")" + PIN
                + R"(","quic_only":false})" },
        { "the fetched file", {}, "", "", true, true,
            R"({"address":"wss://f.example/ws","from":"fetched","min_client":3,"quic_port":9841,"pin":")" + PIN
                + R"(","quic_only":false})" },
        { "the cached file", {}, "", "", false, true,
            R"({"address":"ws://c.example:9000/ws","from":"cached","min_client":5,"quic_port":9841,"pin":")" + PIN
                + R"(","quic_only":false})" },
        { "the site", {}, "", "", false, false,
            R"({"address":")" + ServerAddress::site_address()
                + R"(","from":"default","min_client":0,"quic_port":0,"pin":"","quic_only":false})" },
    };
    engine::Dict const fetched = file_of("wss://f.example/ws", 3);
    engine::Dict const cached = file_of("ws://c.example:9000/ws", 5);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are on offer in the first case too, so it shows that a line beats them and
        // takes neither their floor nor their pin.
        engine::Dict const choice = ServerAddress::choose(
            c.args, c.setting, c.beside, c.fetched ? fetched : engine::Dict {}, c.cached ? cached : engine::Dict {});
        EXPECT_EQ(json_of(choice), c.choice);
    }
}

TEST(ServerAddress, TypedAddresses)
{
    struct Case {
        std::string_view typed;
        std::string_view url;
    };
    Case const cases[] = {
        { "", "" },
        { "   ", "" },
        { "localhost", "ws://localhost:9840/ws" },
        { " localhost:8000/ignored/path ", "ws://localhost:8000/ws" },
        { "10.0.0.2", "ws://10.0.0.2:9840/ws" },
        { "10.0.0.2:77", "ws://10.0.0.2:77/ws" },
        { "play.example", "wss://play.example/ws" },
        { "play.example:8443", "wss://play.example:8443/ws" },
        { "wss://kept.example/any", "wss://kept.example/any" },
        { "2001:db8::1", "ws://[2001:db8::1]:9840/ws" },
        { "::1", "ws://[::1]:9840/ws" },
        { "[::1]", "ws://[::1]:9840/ws" },
        { "[::1]:9000", "ws://[::1]:9000/ws" },
        { "256.1.1.1", "wss://256.1.1.1/ws" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ServerAddress::address_url(c.typed), c.url);
    }
    // Only the first word becomes a URL. The rest are kept in order, with each run of spaces or
    // tabs cut down to one space, and the pin is not checked here.
    EXPECT_EQ(ServerAddress::normal("  10.0.0.2   pin=x\tquic=3 "), "ws://10.0.0.2:9840/ws pin=x quic=3");
    EXPECT_EQ(ServerAddress::normal(" \t "), "");
    // The address alone, with the words after it dropped.
    EXPECT_EQ(ServerAddress::address_of("h.example pin=x"), "wss://h.example/ws");
}

TEST(ServerAddress, HostsAndPorts)
{
    struct Case {
        std::string_view url;
        std::string_view host;
        std::int64_t explicit_port;
        std::int64_t port;
    };
    // explicit_port is 0 when the URL names no port, and port_of then falls back on the scheme:
    // 443 for wss, 80 for ws. A port that is not a number counts as none. An IPv6 host keeps its
    // brackets, and a missing scheme does not hinder the reading.
    Case const cases[] = {
        { "wss://h.example/ws", "h.example", 0, 443 },
        { "ws://h.example/ws", "h.example", 0, 80 },
        { "ws://10.0.0.2:9840/ws", "10.0.0.2", 9840, 9840 },
        { "wss://[fe80::1]:8443/ws", "[fe80::1]", 8443, 8443 },
        { "ws://[fe80::1]/ws", "[fe80::1]", 0, 80 },
        { "h.example:12", "h.example", 12, 12 },
        { "wss://h.example:port/ws", "h.example", 0, 443 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServerAddress::host_of(c.url), c.host);
        EXPECT_EQ(ServerAddress::explicit_port(c.url), c.explicit_port);
        EXPECT_EQ(ServerAddress::port_of(c.url), c.port);
    }
}

TEST(ServerAddress, WordsPinsAndShownLines)
{
    EXPECT_EQ(ServerAddress::word_of("h pin=abc quic=1", "pin"), "abc");
    // The key must match in full up to the equals sign, so pinx does not answer for pin.
    EXPECT_EQ(ServerAddress::word_of("h pinx=abc pin=def", "pin"), "def");
    // The first match wins even when it is empty. A word without a value and a missing word thus
    // look the same to the caller.
    EXPECT_EQ(ServerAddress::word_of("h pin= pin=def", "pin"), "");
    EXPECT_EQ(ServerAddress::word_of("h", "pin"), "");

    EXPECT_TRUE(ServerAddress::pin_ok(PIN));
    // Spaces around the pin and colons within it are ignored before the digits are counted.
    EXPECT_TRUE(ServerAddress::pin_ok(" " + COLON_PIN + " "));
    // 65 digits are one too many; below, the length is right but g is no hex digit.
    EXPECT_FALSE(ServerAddress::pin_ok(PIN + "a"));
    EXPECT_FALSE(ServerAddress::pin_ok(std::string(63, 'a') + "g"));
    EXPECT_FALSE(ServerAddress::pin_ok(""));

    struct Case {
        std::string_view line;
        std::string_view shown;
    };
    Case const cases[] = {
        { "ws://10.0.0.2:9840/ws pin=x", "10.0.0.2 pin=x" },
        { "wss://h.example/ws", "h.example" },
        { "wss://h.example:8443/ws", "h.example:8443" },
        { "ws://h.example:9000/ws", "ws://h.example:9000/ws" },
        { "ws://[::1]:9840/ws", "ws://[::1]:9840/ws" },
        { "wss:///ws", "wss:///ws" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ServerAddress::shown(c.line), c.shown);
    }
}

TEST(ServerAddress, QuicTargetsFloorsAndFetching)
{
    engine::Dict const pinned
        = ServerAddress::choose(std::vector<std::string> { "--server=[fe80::2]:7000 pin=" + PIN }, "", "", {}, {});
    // The brackets belong to the URL form only, so the target's host goes without them. The port
    // is 7000 + 1, as the line has no quic word.
    EXPECT_EQ(json_of(ServerAddress::quic_target(pinned)), R"({"host":"fe80::2","port":7001,"pin":")" + PIN + "\"}");

    // A deep copy, so that each broken choice differs from the good one in a single key.
    engine::Dict no_port = pinned.deep_copy();
    // Above 65535, the highest UDP port. A bad port or a bad pin gives an empty target, not a
    // partly filled one.
    no_port.set("quic_port", 70000);
    EXPECT_TRUE(ServerAddress::quic_target(no_port).empty());
    engine::Dict bad_pin = pinned.deep_copy();
    bad_pin.set("pin", "zz");
    EXPECT_TRUE(ServerAddress::quic_target(bad_pin).empty());

    engine::Dict floor { { "min_client", 12 } };
    // The floor itself is still accepted: 11 is below 12 and refused, 12 is not. A choice without
    // a floor refuses nobody, not even client 0.
    EXPECT_TRUE(ServerAddress::refused(floor, 11));
    EXPECT_FALSE(ServerAddress::refused(floor, 12));
    EXPECT_FALSE(ServerAddress::refused(engine::Dict {}, 0));

    std::vector<std::string> const none;
    std::vector<std::string> const line { "--server=h" };
    std::vector<std::string> const blank_line { "--server= " };
    // Fetching makes sense only when neither a line nor a setting would win over the file anyway.
    // Blank ones do not count, just as in choose.
    EXPECT_TRUE(ServerAddress::fetches(none, " "));
    EXPECT_TRUE(ServerAddress::fetches(blank_line, ""));
    EXPECT_FALSE(ServerAddress::fetches(line, ""));
    EXPECT_FALSE(ServerAddress::fetches(none, "h"));
}

TEST(ServerAddress, EditorAndDeskServers)
{
    std::vector<std::string> const none;
    std::vector<std::string> const line { "--server=10.0.0.9" };
    // Holds what the reader must step over: a comment, another key, a SERVER with a blank value
    // and spaces before a key. The first SERVER with a value wins, so later.example is never used.
    std::string const env = "# editor\n  OTHER=1\nSERVER=  \n SERVER=h.example \nSERVER=later.example\n";
    EXPECT_EQ(ServerAddress::chosen(line, "s.example", env), "ws://10.0.0.9:9840/ws");
    EXPECT_EQ(ServerAddress::chosen(none, "s.example pin=x", env), "wss://s.example/ws");
    EXPECT_EQ(ServerAddress::chosen(none, "", env), "wss://h.example/ws");
    // Here nothing chosen gives an empty text; unlike choose, this does not fall back on the site.
    EXPECT_EQ(ServerAddress::chosen(none, "", "SERVER="), "");
    EXPECT_EQ(ServerAddress::desk(line, "d.example"), "ws://10.0.0.9:9840/ws");
    EXPECT_EQ(ServerAddress::desk(none, "d.example"), "wss://d.example/ws");
    // desk knows only the line and the given default, and also ends empty. build_default below is
    // the one that falls back on the site.
    EXPECT_EQ(ServerAddress::desk(none, ""), "");
    EXPECT_EQ(ServerAddress::build_default(""), ServerAddress::site_address());
    EXPECT_EQ(ServerAddress::build_default("10.0.0.3 pin=x"), "ws://10.0.0.3:9840/ws");
}

TEST(ServerAddress, SettingFilesKeepOneLine)
{
    tavik::test::TempDir dir;
    auto const path = dir / "server.txt";
    // A file that does not exist reads as empty, the same as no setting.
    EXPECT_EQ(ServerAddress::read(path), "");

    ASSERT_TRUE(ServerAddress::save(path, "  h.example pin=x  "));
    // whole gives the file's bytes, which shows the trimmed line and the newline that save adds.
    // read would have hidden both.
    EXPECT_EQ(ServerAddress::whole(path), "h.example pin=x\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "server.txt.tmp"));
    {
        std::ofstream out(path);
        // Written by hand to include what save never writes: a blank first line, outer spaces, a
        // carriage return and a second line. read takes the first line with text and trims it.
        out << "\n  first line  \r\nsecond\n";
    }
    EXPECT_EQ(ServerAddress::read(path), "first line");

    // Saving blank text removes the file, so that clearing a setting brings back the state of
    // never having had one.
    ASSERT_TRUE(ServerAddress::save(path, " \t "));
    EXPECT_FALSE(std::filesystem::exists(path));
    // There is no file left to remove now, and that still counts as success.
    EXPECT_TRUE(ServerAddress::save(path, ""));
}

}
