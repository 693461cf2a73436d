// The Core node with the stand-in core, over real WebSockets to tavik-server on 127.0.0.1: the player's walk
// from the guest screen into a match frame with units, played on its own match link, and home again. The
// server program's path comes in TAVIK_SERVER_PROGRAM.

#include "engine/scene/scene_tree.h"
#include "native/core/core_stand_in.h"
#include "src/core/core.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/lobby_walk.h"
#include "tests/fakes/socket_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string program()
{
    char const* path = std::getenv("TAVIK_SERVER_PROGRAM");
    return path ? path : "tavik-server";
}

tavik::test::Walked walk(std::vector<std::string> server_args, bool on_match_link, tavik::test::Leave const& leave = {})
{
    tavik::test::Walked walked;
    server_args.insert(server_args.begin(), { "--port=0", "--queue-ms=100" });
    tavik::test::ChildProcess server(program(), server_args);
    auto line = server.line(10s);
    EXPECT_TRUE(line.has_value());
    int port = line ? tavik::test::port_in(*line) : 0;
    EXPECT_NE(port, 0);
    if (port == 0)
        return walked;

    engine::SceneTree tree;
    auto& core
        = tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
    tavik::test::SocketLink link(core, "ws://127.0.0.1:" + std::to_string(port) + "/ws");
    core.net = &link;
    walked = tavik::test::walk_into_a_match_and_home(
        tree, core,
        [&] {
            std::this_thread::sleep_for(5ms);
            link.poll();
        },
        4000, leave);

    EXPECT_EQ(walked.seen,
        (std::vector<std::string> {
            "guest/", "connecting/", "home/", "page/opponents", "page/pick_hero", "queueing/", "match/", "home/" }));
    EXPECT_GE(walked.most_units, 4U);
    EXPECT_EQ(walked.on_match_link, on_match_link);
    EXPECT_TRUE(walked.home_again);
    EXPECT_EQ(server.terminate(5s), 0);
    return walked;
}

TEST(CoreWalkOverWebSocket, IntoAMatchOnItsMatchLinkAndHome)
{
    walk({}, true);
}

TEST(CoreWalkOverWebSocket, IntoAMatchOnTheHomeLinkAndHome)
{
    walk({ "--home-matches" }, false);
}

TEST(CoreWalkOverWebSocket, AMatchLinkCutMidwayIsRedialledAndTheMatchResumes)
{
    // The first match link is cut after 20 frames (a second of the match); the core holds the match, dials
    // again, and the walk leaves only from a match frame that is no longer held.
    auto walked = walk({ "--faults-on=match", "--drop-after=20", "--faults-for=1" }, true,
        [](engine::Dict const& frame, tavik::test::Walked const& so_far) {
            return so_far.held && !frame.contains("reconnecting");
        });
    EXPECT_TRUE(walked.held);
}

}
