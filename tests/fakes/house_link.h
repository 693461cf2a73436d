#pragma once

// A server link for tests that carries the house in process, as the on-device link does: an opening is told at
// the next poll, a hello is answered with the welcome, a queue opens a match on the house (the sparring bot when
// it names none; the map of TAVIK_LOCAL_MAP), commands go to the house, a leave closes the match, and the
// house's clock runs on the given clock: one tick for each 50 ms owed, at most ten at once.

#include "engine/scene/clock.h"
#include "native/house/device_house.h"
#include "src/core/core.h"
#include "src/core/net_contract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavik::test {

class HouseLink : public core::NetContract {
public:
    HouseLink(core::Core& core, engine::Clock const& clock);

    // Once a frame, before the Core node drains the link.
    void poll();

    core::NetPort const& net_port() const override { return m_port; }
    native::house::DeviceHouse& house() { return m_house; }
    bool is_open() const { return m_open; }

private:
    void say(std::string const& text);
    void heard(native::LocalHouse::Frames const& frames);

    core::Core& m_core;
    engine::Clock const& m_clock;
    native::house::DeviceHouse m_house;
    core::NetPort m_port;
    std::vector<engine::Bytes> m_inbox;
    bool m_opening { false };
    bool m_open { false };
    std::string m_name { "Player" };
    std::int64_t m_last_us { -1 };
    std::int64_t m_owed_us { 0 };
};

}
