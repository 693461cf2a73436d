// The Net node beside a `Core` node in one tree: each finds the other by name. The core drains the node's
// frames and routes its effects to it; the node hands the core its flow inputs and transport words, and the
// core may answer an input with an effect that reaches the node again inside the call.

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/core/core.h"
#include "src/net/net.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/net_fakes.h"
#include "tests/fakes/scripted_core.h"

#include <gtest/gtest.h>

namespace {

using tavik::test::ScriptedCore;

engine::Dict send_effect(std::string_view frame)
{
    return engine::Dict { { "kind", "effect" }, { "effect", "send" }, { "frame", frame } };
}

TEST(NetWithCore, EachFindsTheOtherByName)
{
    engine::ManualClock clock(2'000'000);
    engine::SceneTree tree(clock);
    auto scripted = std::make_unique<ScriptedCore>();
    ScriptedCore& native = *scripted;
    native.answer("wire", 40);
    auto& core = tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
    engine::ClassRegistry none;
    auto& net = tree.root().add_child(std::make_unique<tavik::net::Net>(none));
    tavik::test::SocketMaker sockets;
    net.make_socket = sockets.factory();

    // The core's connect effect dials; the opening is told to the core, which answers with a hello to send.
    native.answer_next("flow", engine::Array { engine::Dict { { "kind", "effect" }, { "effect", "connect" } } });
    (void)core.flow(engine::Dict { { "kind", "play" } });
    ASSERT_EQ(sockets.made.size(), 1u);
    native.forget_calls();
    native.answer_next("flow", engine::Array { send_effect(R"({"type":"hello"})") });
    sockets.last().next = engine::WebSocketState::Open;
    tree.step();
    EXPECT_EQ(native.methods(), (std::vector<std::string> { "set_transport", "set_quic_why", "flow", "page_replies" }));
    EXPECT_EQ(native.last("set_transport")->args[0], engine::Value("websocket"));
    EXPECT_EQ(native.last("flow")->args[0].if_dict()->get("kind"), engine::Value("socket_opened"));
    EXPECT_EQ(sockets.last().sent, std::vector<std::string> { R"({"type":"hello"})" });

    // Frames the node took in one frame are heard by the core at its next drain, in order.
    sockets.last().arriving = { "one", "two" };
    tree.step();
    native.forget_calls();
    tree.step();
    ASSERT_EQ(native.count("hear"), 2u);
    EXPECT_EQ(native.calls()[0].args[0], engine::Value(tavik::test::bytes_of("one")));
    EXPECT_EQ(net.transport_label(), "WebSocket (no_link)");
}

}
