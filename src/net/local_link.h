#pragma once

// The on-device link: bot and practice matches played on the device, with no server. It speaks to the
// on-device match server (native/local_house.h) in the game server's own JSON frames: the home link hands it
// the client's frames (say), advances its clock once a frame (advance) and takes what it heard.
//
// The link answers a hello itself with a welcome, opens a match for a queue frame, hands command frames to the
// house and closes the match on "leave_game". Time is owed to the house in ticks of TICK_US: a frame gap adds
// to the owed time, at most MOST_OWED_US in all, and a single gap longer than that is forgotten rather than
// caught up.
//
// This file also holds the rules that decide when a queue frame plays on the device, and the play setting
// file. Main thread only.

#include "engine/os/class_registry.h"
#include "engine/value/value.h"
#include "native/local_house.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::net {

class LocalLink {
public:
    using Args = std::span<std::string const>;
    using Frames = std::vector<engine::Bytes>;

    static constexpr std::int64_t TICK_US = native::LocalHouse::TICK_US;
    static constexpr std::int64_t MOST_OWED_US = 500'000;
    static constexpr std::int64_t QUIET_US = 150'000;
    static constexpr std::string_view PERF_TICKS = "--perf-ticks";
    // The user argument that puts every home link of the run on the device.
    static constexpr std::string_view LOCAL_ARG = "--local";
    // The hero of the sparring bot a queue without bots gets.
    static constexpr std::string_view SPARING = "cirdtan";
    static constexpr std::string_view PLAY_FILE = "play.txt";
    static constexpr std::string_view DEVICE = "device";
    static constexpr std::string_view SERVER = "server";
    static constexpr std::string_view WEB = "web";
    static constexpr std::string_view APP = "app";
    static constexpr std::string_view OTHER = "other";
    static constexpr std::string_view NOT_OPEN = "This mode is not open yet.";
    // The seed of every ability parade.
    static constexpr std::int64_t PARADE_SEED = 923;
    static constexpr std::int64_t STORM_SEED = 1058;
    static constexpr std::string_view MAP_ENV = "TAVIK_LOCAL_MAP";

    // Tests: -1 decides normally, 0 closes every mode but the default, 1 opens every mode.
    static inline int modes_override = -1;

    // What the link asks of the harness words: the ability parade, the storm, and whether launch words are
    // taken. Until the harnesses set these, no parade or storm is asked and launch words are taken outside
    // exported builds.
    struct Harness {
        std::function<bool()> permitted;
        std::function<bool()> parade_wanted;
        std::function<bool()> storm_wanted;
        // The storm's {"heroes", "keys"}.
        std::function<engine::Dict()> storm;
        std::function<std::int64_t()> storm_seed;
    };
    static Harness& harness();

    // A link over a house made by class name (none when the class is missing), with this run's user arguments
    // unless others are given. Measuring is turned on when "--perf-ticks" is among them and a house exists.
    static std::unique_ptr<LocalLink> create(
        std::int64_t wire, std::int64_t seed, engine::ClassRegistry const& registry = engine::classes());
    static std::unique_ptr<LocalLink> create(
        std::int64_t wire, std::int64_t seed, Args args, engine::ClassRegistry const& registry);
    LocalLink(std::unique_ptr<native::LocalHouse> house, std::int64_t wire, std::int64_t seed, Args args);
    ~LocalLink();
    LocalLink(LocalLink const&) = delete;
    LocalLink& operator=(LocalLink const&) = delete;

    // The player's owned goods, for the house's matches from now on.
    void own(std::vector<std::string> const& goods);
    // One client frame (JSON text).
    void say(std::string_view text);
    // Runs the house's clock; once a frame while the link carries the home link.
    void advance();
    // Waits for the ticks asked and hears what they said.
    void settle();
    // Closes the house's match.
    void close();
    // The frames heard and not yet taken, in order; the list is emptied.
    Frames take_heard();

    // The microsecond clock (the engine's default clock unless replaced).
    std::function<std::int64_t()> clock;
    // Takes each tick-cost line while measuring (log_cost unless replaced).
    std::function<void(std::string const&)> cost_said;
    // The Packs node's loop build, which opens every mode when set.
    std::string packs_loop;

    bool has_house() const { return m_house != nullptr; }
    bool measuring() const { return m_measuring; }
    std::string const& name() const { return m_name; }
    std::int64_t owed_us() const { return m_owed_us; }
    // Ticks asked by the last advance().
    int ticks_asked() const { return m_ticks_asked; }

    // The house can run here: not on the web, and the class exists.
    static bool available(engine::ClassRegistry const& registry = engine::classes());
    static bool perf_wanted(Args args);
    // Every home link of the run is forced onto the device.
    static bool wanted(Args args, bool server_named, engine::ClassRegistry const& registry = engine::classes());
    // A queue frame plays on the device for this platform word and play setting.
    static bool local_wanted(engine::Dict const& queue, std::string_view platform, std::string_view setting);
    // The play setting file's path in the user data folder.
    static std::filesystem::path play_path();
    // The play file's first line, trimmed; empty when missing.
    static std::string saved();
    // Writes the setting, or deletes the file for a blank one. False when that failed.
    static bool save(std::string_view setting);
    // TAVIK_LOCAL_MAP, or null when it is empty or unset.
    static engine::Value map_id();
    static bool modes_open(std::string_view packs_loop = {});
    static bool opens_here(engine::Dict const& queue, bool open);
    // The options handed to the house's open(), keys in their fixed order, as JSON text.
    static std::string options_of(engine::Dict const& queue, std::string_view name, std::int64_t seed, bool parade,
        engine::Dict const& storm, std::int64_t storm_seed);
    // Prints the line, and hands it to the iOS page host's log when the app has one (`page_host_log`).
    static void log_cost(std::string const& line);
    // Set at start to reach the page host the shell host holds on iOS; empty elsewhere.
    static inline std::function<void(std::string const&)> page_host_log;

    static std::string welcome_frame(std::int64_t wire, std::string_view name);
    static std::string refused_frame();

private:
    void open_match(engine::Dict const& queue);
    void take();
    void hear(native::LocalHouse::Frames const& frames);
    void say_costs();

    std::unique_ptr<native::LocalHouse> m_house;
    std::int64_t m_wire;
    std::int64_t m_seed;
    bool m_measuring { false };
    std::string m_name { "Player" };
    Frames m_heard;
    std::int64_t m_owed_us { 0 };
    std::int64_t m_last_advance_us { -1 };
    std::int64_t m_last_heard_us { -1 };
    bool m_fault_said { false };
    int m_ticks_asked { 0 };
};

}
