/*
 * Carries a server link's traffic between the core's port and an in-process house. Lines sent
 * through the port reach `say`, whose answers `heard` stores as bytes in the inbox until the
 * port's drain takes them. `poll` completes a pending opening and otherwise turns elapsed clock
 * time into house ticks, so it has to run before each drain for fresh frames to arrive.
 */
#include "tests/fakes/house_link.h"

#include "engine/os/environment.h"
#include "engine/value/json.h"
#include "native/house/wire_text.h"
#include "views/contract/flow_input.h"

namespace tavik::test {

namespace {

engine::Bytes bytes(std::string const& text)
{
    return engine::Bytes(text.begin(), text.end());
}

}

HouseLink::HouseLink(core::Core& core, engine::Clock const& clock)
    : m_core(core)
    , m_clock(clock)
{
    m_port.drain = [this] { return std::exchange(m_inbox, {}); };
    m_port.send = [this](std::string const& line) {
        // A line sent between the port's open and the next `poll` is dropped, since `m_open` is
        // still false then.
        if (m_open)
            say(line);
    };
    m_port.open = [this](std::string const&) {
        m_house.close();
        m_open = false;
        m_opening = true;
    };
    m_port.close = [this] {
        m_house.close();
        m_open = false;
        m_opening = false;
    };
}

void HouseLink::poll()
{
    // The opening takes up this whole poll: the core hears of the socket before any house tick
    // runs.
    if (m_opening) {
        m_opening = false;
        m_open = true;
        m_core.set_transport("local");
        m_core.flow(tavik::contract::FlowInput::socket_opened());
        return;
    }
    std::int64_t now = m_clock.now_us();
    if (!m_house.is_open()) {
        // Forgetting the last time keeps the gap while no match ran from being owed to the next
        // one.
        m_last_us = -1;
        return;
    }
    // A gap above half a second adds nothing, and the debt itself stops at half a second.
    if (m_last_us >= 0 && now - m_last_us <= 500'000)
        m_owed_us = std::min<std::int64_t>(500'000, m_owed_us + std::max<std::int64_t>(0, now - m_last_us));
    m_last_us = now;
    // Whatever isn't ticked stays owed: with 50 ms ticks, 120 ms gives two ticks and leaves 20 ms.
    // A refused tick keeps its time for the next poll.
    for (; m_owed_us >= native::LocalHouse::TICK_US && m_house.tick_later(); m_owed_us -= native::LocalHouse::TICK_US) {
    }
    heard(m_house.take());
}

void HouseLink::say(std::string const& text)
{
    auto frame = engine::json::parse_dict(text);
    if (!frame.ok())
        return;
    std::string_view type = frame->get("type").string_or();
    if (type == "hello") {
        if (auto name = frame->get("name").string_or(); !name.empty())
            m_name = std::string(name);
        heard({ native::wire_text(engine::Dict { { "type", "welcome" }, { "protocol_version", m_core.wire() },
            { "client_id", 1 }, { "name", m_name }, { "session_token", "dwell" } }) });
    } else if (type == "queue") {
        engine::Array bots = frame->get("bots").if_array() ? *frame->get("bots").if_array() : engine::Array {};
        if (bots.empty())
            bots.push_back(engine::Dict { { "hero", "cirdtan" }, { "side", "theirs" } });
        auto map = engine::env("TAVIK_LOCAL_MAP");
        engine::Dict options { { "seed", 7 }, { "match_id", 1 }, { "name", m_name }, { "hero", frame->get("hero") },
            { "tent", frame->get("tent") }, { "skin", frame->get("skin") }, { "bots", bots },
            { "map", map && !map->empty() ? engine::Value(*map) : engine::Value(nullptr) },
            { "practice", frame->get("practice").bool_or() } };
        m_owed_us = 0;
        heard(m_house.open(engine::json::write(options)));
        // Read after the house opened, so that time spent opening isn't owed as ticks.
        m_last_us = m_clock.now_us();
    } else if (type == "leave_game") {
        m_house.close();
    } else if (type == "command") {
        m_house.say_later(text);
        heard(m_house.take());
    }
}

void HouseLink::heard(native::LocalHouse::Frames const& frames)
{
    for (auto const& f : frames)
        m_inbox.push_back(bytes(f));
}

}
