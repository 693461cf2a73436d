#pragma once

// A Net node over fake transports, a fake house and a logging core, on a manual clock, with the log caught.

#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "src/net/net.h"
#include "tests/fakes/net_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

inline std::string const TEST_PIN(64, 'e');

class NetTest : public ::testing::Test {
protected:
    NetTest()
    {
        engine::set_default_clock(&clock);
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            (channel == engine::Channel::Error ? faults : said).emplace_back(line);
        });
        houses.add(std::string(native::LocalHouse::CLASS_NAME), [] {
            return std::unique_ptr<engine::Object>(std::make_unique<FakeHouse>(std::make_shared<HouseState>()));
        });
    }
    ~NetTest() override
    {
        net.reset();
        engine::set_log_sink({});
        engine::set_default_clock(nullptr);
    }

    net::Net& make()
    {
        net = std::make_unique<net::Net>(houses);
        net->core = core.port();
        net->make_socket = sockets.factory();
        net->make_link = quics.factory();
        net->has_link = [this] { return quic_exists; };
        net->make_seed = [] { return std::int64_t { 5 }; };
        net->make_local = [this](std::int64_t wire, std::int64_t seed) {
            auto state = std::make_shared<HouseState>();
            house_states.push_back(state);
            return std::make_unique<net::LocalLink>(
                std::make_unique<FakeHouse>(state), wire, seed, std::vector<std::string> {});
        };
        return *net;
    }

    // Opens the home link on a WebSocket and forgets what the core was told.
    void open_websocket(std::string const& to = {})
    {
        net->open(to);
        sockets.last().next = engine::WebSocketState::Open;
        frame();
        (void)core.take();
    }

    // Opens the home link on QUIC to a pinned test choice and forgets what the core was told.
    void open_quic()
    {
        net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN);
        net->open();
        quics.last().state = "open";
        frame();
        (void)core.take();
    }

    // A node on an app whose play setting is "device", without QUIC.
    net::Net& make_app()
    {
        quic_exists = false;
        make();
        net->platform_word = "app";
        net->setting_word = "device";
        return *net;
    }

    // A test choice that applies the chosen-server rules.
    static engine::Dict choice(std::string_view address, std::int64_t quic_port, std::string_view pin,
        bool quic_only = false, std::int64_t min_client = 0)
    {
        return engine::Dict { { "address", address }, { "from", "line" }, { "min_client", min_client },
            { "quic_port", quic_port }, { "pin", pin }, { "quic_only", quic_only } };
    }

    // The node's frame: poll the home link, then the match link.
    void frame(std::int64_t advance_us = 16'000)
    {
        clock.advance_us(advance_us);
        net->poll();
    }

    std::vector<std::string> drained()
    {
        std::vector<std::string> out;
        for (auto const& frame : net->drain())
            out.push_back(text_of(frame));
        return out;
    }

    engine::ManualClock clock { 5'000'000 };
    ScopedRun run;
    CoreLog core;
    SocketMaker sockets;
    QuicMaker quics;
    bool quic_exists { true };
    engine::ClassRegistry houses;
    std::vector<std::shared_ptr<HouseState>> house_states;
    std::unique_ptr<net::Net> net;
    std::vector<std::string> said;
    std::vector<std::string> faults;
};

}
