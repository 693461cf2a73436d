/*
 * Feeds lists of switches to parse_arguments and looks at what comes back. The first test checks
 * that accepted words land in the server, desk and fault settings, and what an empty list leaves
 * in place. The second runs a table of refused lists, which share one error kind and differ in the
 * detail text.
 */
#include "tools/tavik-server/arguments.h"

#include <gtest/gtest.h>

namespace native::server {
namespace {

TEST(ServerArguments, TakesItsSwitches)
{
    auto c = parse_arguments({ "--port=0", "--home-matches", "--hold-s=3", "--queue-ms=10", "--map=sprint",
        "--drop-after=5", "--faults-on=both", "--faults-for=1", "--close-after=2", "--close-code=4001",
        "--close-reason=bye", "--close-keeps-open", "--freeze-after=7", "--record=/tmp/r", "--quic-port=0" });
    ASSERT_TRUE(c.ok()) << c.detail();
    EXPECT_EQ(c->server.port, 0);
    EXPECT_EQ(c->server.host, "127.0.0.1");
    EXPECT_FALSE(c->desk.match_links);
    // The switch counts in seconds and the desk in milliseconds, so 3 becomes 3000, while
    // --queue-ms=10 is kept as it is.
    EXPECT_EQ(c->desk.hold_ms, 3000);
    EXPECT_EQ(c->desk.queue_ms, 10);
    EXPECT_EQ(c->desk.map, "sprint");
    EXPECT_EQ(c->desk.record_dir, "/tmp/r");
    // Port 0 that was asked for must differ from no port at all, so the whole optional is
    // compared; without the switch it has no value, as checked further down.
    EXPECT_EQ(c->server.quic_port, std::optional<std::uint16_t>(0));
    Faults const& f = c->server.faults;
    EXPECT_EQ(f.drop_after, 5);
    EXPECT_EQ(f.close_after, 2);
    EXPECT_EQ(f.close_code, 4001);
    EXPECT_EQ(f.close_reason, "bye");
    EXPECT_TRUE(f.close_keeps_open);
    EXPECT_EQ(f.freeze_after, 7);
    EXPECT_TRUE(f.on_home && f.on_match);
    EXPECT_EQ(f.for_links, 1);
    EXPECT_TRUE(f.any());

    // The second argument is the map used when no --map= is among the words.
    auto plain = parse_arguments({}, "sprint_fault");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->server.port, 9840);
    EXPECT_EQ(plain->desk.map, "sprint_fault") << "the map of TAVIK_LOCAL_MAP";
    EXPECT_TRUE(plain->desk.match_links);
    EXPECT_FALSE(plain->server.faults.any());
    EXPECT_FALSE(plain->server.quic_port.has_value());
}

TEST(ServerArguments, RefusesWhatItCannotTake)
{
    // The detail is only a fragment, searched for within the full message, so wording around it
    // may change.
    struct Case {
        std::vector<std::string> words;
        char const* detail;
    } const cases[] = {
        { { "--port=70000" }, "--port=70000: the port" },
        { { "--port=" }, "--port=: the port" },
        { { "--quic-port=x" }, "--quic-port=x: the port" },
        { { "--drop-after=-1" }, "--drop-after=-1" },
        { { "--close-code=1005" }, "close code" },
        { { "--close-reason=" + std::string(124, 'r') }, "123 bytes" },
        { { "--faults-on=side" }, "home, match or both" },
        { { "--close-keeps-open" }, "goes with --close-after=" },
        { { "--freeze-after=x" }, "--freeze-after=x" },
        { { "--cert=a.pem" }, "TLS takes both" },
        { { "--map=moon" }, "moon: no such map" },
        { { "--loud" }, "--loud: no such switch" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.detail);
        auto r = parse_arguments(c.words);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.why(), "bad_argument");
        EXPECT_NE(r.detail().find(c.detail), std::string::npos) << r.detail();
    }
}

}
}
