/*
 * Plays the server's side of the link on the device: JSON frames come in through say(), and
 * answers gather in m_heard until take_heard() hands them over. A hello is answered here, a queue
 * request opens a match in the house, and commands pass to the house as raw text. advance() turns
 * elapsed clock time into ticks and collects the frames that result. The static rules decide
 * whether a match is played here and build the options it opens with.
 */
#include "src/net/local_link.h"

#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/value/json.h"
#include "src/net/server_address.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavik::net {

namespace {

constexpr std::string_view COMMAND_PREFIX = R"({"type":"command")";
constexpr std::string_view DEFAULT_MODE = "tavik";
constexpr std::string_view SESSION_TOKEN = "dwell";

// Keys keep the dict's own order instead of being sorted.
std::string compact(engine::Value const& value)
{
    engine::json::WriteOptions options;
    options.sort_keys = false;
    return engine::json::write(value, options);
}

engine::Bytes bytes_of(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

engine::Value value_or_null(engine::Dict const& record, std::string_view key)
{
    engine::Value const* value = record.find(key);
    return value ? *value : engine::Value();
}

}

// One set of hooks shared by every link and by the static rules, returned by reference so that a
// harness can replace them. The initializers go by position and several have the same type, so
// reordering the members of Harness could swap meanings and still compile.
LocalLink::Harness& LocalLink::harness()
{
    static Harness words {
        [] { return !engine::platform().exported; },
        [] { return false; },
        [] { return false; },
        [] { return engine::Dict {}; },
        [] { return STORM_SEED; },
    };
    return words;
}

std::unique_ptr<LocalLink> LocalLink::create(
    std::int64_t wire, std::int64_t seed, engine::ClassRegistry const& registry)
{
    return create(wire, seed, engine::arguments().user(), registry);
}

std::unique_ptr<LocalLink> LocalLink::create(
    std::int64_t wire, std::int64_t seed, Args args, engine::ClassRegistry const& registry)
{
    return std::make_unique<LocalLink>(
        registry.make<native::LocalHouse>(native::LocalHouse::CLASS_NAME), wire, seed, args);
}

LocalLink::LocalLink(std::unique_ptr<native::LocalHouse> house, std::int64_t wire, std::int64_t seed, Args args)
    : clock([] { return engine::default_clock().now_us(); })
    , cost_said(&LocalLink::log_cost)
    , m_house(std::move(house))
    , m_wire(wire)
    , m_seed(seed)
{
    // Decided once for the link's life: advance() and close() read tick costs only when
    // m_measuring was set here.
    if (m_house && perf_wanted(args)) {
        m_measuring = true;
        m_house->measure_ticks();
    }
}

LocalLink::~LocalLink() = default;

void LocalLink::own(std::vector<std::string> const& goods)
{
    if (m_house)
        m_house->own(goods);
}

void LocalLink::say(std::string_view text)
{
    // Match commands go straight on; only the lobby's few frames are read here.
    if (text.starts_with(COMMAND_PREFIX)) {
        if (m_house) {
            m_house->say_later(std::string(text));
            take();
        }
        return;
    }
    auto frame = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!frame.ok())
        return;
    std::string_view const type = frame->get("type").string_or();
    if (type == "hello") {
        // A name that is missing or not a string keeps the earlier one. m_name also goes into the
        // match options, so a hello has to come before the queue request to count there.
        if (std::string const* name = frame->get("name").if_string())
            m_name = *name;
        m_heard.push_back(bytes_of(welcome_frame(m_wire, m_name)));
    } else if (type == "queue") {
        open_match(frame.value());
    } else if (type == "leave_game") {
        close();
    } else if (type == "command") {
        // A command whose "type" is not the first key, such as {"id":1,"type":"command"}, misses
        // the prefix test and is handled here in the same way.
        if (m_house) {
            m_house->say_later(std::string(text));
            take();
        }
    }
}

void LocalLink::open_match(engine::Dict const& queue)
{
    // A refusal returns before any state changes; the caller hears it as an ordinary frame.
    if (!opens_here(queue, modes_open(packs_loop))) {
        m_heard.push_back(bytes_of(refused_frame()));
        return;
    }
    Harness& words = harness();
    bool const parade = words.parade_wanted && words.parade_wanted();
    // The storm's settings are fetched only when a storm is wanted; an empty dict means no storm
    // to options_of(). Each hook is tested first because calling an empty std::function throws.
    engine::Dict const storm
        = words.storm_wanted && words.storm_wanted() && words.storm ? words.storm() : engine::Dict {};
    std::int64_t const storm_seed = words.storm_seed ? words.storm_seed() : STORM_SEED;
    std::string const options = options_of(queue, m_name, m_seed, parade, storm, storm_seed);
    m_owed_us = 0;
    if (!m_house) {
        m_last_advance_us = clock();
        engine::fault("local match: the on-device match server is missing");
        return;
    }
    native::LocalHouse::Frames const frames = m_house->open(options);
    // Stamped after open() returns, so the time spent opening is not owed as ticks.
    m_last_advance_us = clock();
    // A match that opens without any frame counts as failed, and the house's error is reported.
    if (frames.empty())
        engine::fault("local match: " + m_house->error());
    hear(frames);
}

void LocalLink::advance()
{
    m_ticks_asked = 0;
    if (!m_house || !m_house->is_open()) {
        m_last_advance_us = -1;
        return;
    }
    std::int64_t const now = clock();
    // A negative stamp means there is no earlier moment to measure from, so this call only sets
    // it. A clock that steps back counts as no time passed.
    if (m_last_advance_us >= 0) {
        std::int64_t const gap = std::max<std::int64_t>(now - m_last_advance_us, 0);
        // A stall longer than the most owed is forgotten, not caught up.
        if (gap <= MOST_OWED_US)
            m_owed_us = std::min(m_owed_us + gap, MOST_OWED_US);
    }
    m_last_advance_us = now;
    take();
    while (m_owed_us >= TICK_US) {
        // When the house takes no more ticks, the unpaid time stays owed for the next call.
        if (!m_house->tick_later())
            break;
        m_owed_us -= TICK_US;
        ++m_ticks_asked;
    }
    take();
    // Waiting is kept for when ticks were asked but no frame has come for longer than QUIET_US;
    // otherwise the frames are picked up by a later take().
    bool const quiet = m_last_heard_us < 0 || now - m_last_heard_us > QUIET_US;
    if (m_ticks_asked > 0 && quiet)
        settle();
    if (!m_fault_said) {
        // The fault is said once, not on every advance.
        if (std::string const fault = m_house->fault(); !fault.empty()) {
            m_fault_said = true;
            engine::fault("local match: " + fault);
        }
    }
    if (m_measuring)
        say_costs();
}

void LocalLink::settle()
{
    if (m_house)
        hear(m_house->wait());
}

void LocalLink::close()
{
    if (m_house) {
        m_house->close();
        // Costs are read once more after closing, so those since the last advance are said too.
        if (m_measuring)
            say_costs();
    }
    m_owed_us = 0;
    m_last_advance_us = -1;
    m_last_heard_us = -1;
}

// Empties m_heard while returning it, so each frame is handed over once.
LocalLink::Frames LocalLink::take_heard()
{
    return std::exchange(m_heard, {});
}

// Uses m_house unchecked, as say_costs() does; callers must have tested it.
void LocalLink::take()
{
    hear(m_house->take());
}

void LocalLink::hear(native::LocalHouse::Frames const& frames)
{
    if (frames.empty())
        return;
    // Only a batch with frames moves this stamp, which the quiet test in advance() relies on.
    m_last_heard_us = clock();
    for (std::string const& frame : frames)
        m_heard.push_back(bytes_of(frame));
}

void LocalLink::say_costs()
{
    for (std::string const& line : m_house->tick_costs())
        cost_said(line);
}

// ---- Rules

bool LocalLink::available(engine::ClassRegistry const& registry)
{
    return !engine::platform().web && registry.has(native::LocalHouse::CLASS_NAME);
}

bool LocalLink::perf_wanted(Args args)
{
    return std::find(args.begin(), args.end(), PERF_TICKS) != args.end();
}

// The local argument, a parade or a storm wins even when a server is named. Without them, only a
// debugger run outside an exported build with no server named plays here.
bool LocalLink::wanted(Args args, bool server_named, engine::ClassRegistry const& registry)
{
    if (!available(registry))
        return false;
    Harness& words = harness();
    bool const parade = words.parade_wanted && words.parade_wanted();
    bool const storm = words.storm_wanted && words.storm_wanted();
    if (std::find(args.begin(), args.end(), LOCAL_ARG) != args.end() || parade || storm)
        return true;
    engine::Platform const& facts = engine::platform();
    return facts.debugger && !facts.exported && !server_named;
}

// Only practice, or a queue against "bots" that lists at least one, can be local. The app then
// plays here unless the setting is SERVER, while other platforms need DEVICE; the web never does.
bool LocalLink::local_wanted(engine::Dict const& queue, std::string_view platform, std::string_view setting)
{
    if (platform == WEB)
        return false;
    bool const practice = queue.get("practice").bool_or(false);
    engine::Array const* bots = queue.get("bots").if_array();
    bool const named_bots = queue.get("opponents").string_or() == "bots" && bots && !bots->empty();
    if (!practice && !named_bots)
        return false;
    if (platform == APP)
        return setting != SERVER;
    return setting == DEVICE;
}

std::filesystem::path LocalLink::play_path()
{
    return engine::user_dir() / PLAY_FILE;
}

std::string LocalLink::saved()
{
    return ServerAddress::read(play_path());
}

bool LocalLink::save(std::string_view setting)
{
    return ServerAddress::save(play_path(), setting);
}

// An unset and an empty variable both give a null value.
engine::Value LocalLink::map_id()
{
    std::optional<std::string> map = engine::env(MAP_ENV);
    if (!map || map->empty())
        return {};
    return *map;
}

// An override of 0 closes and 1 opens; any other value leaves it to the harness or to a non-empty
// packs loop.
bool LocalLink::modes_open(std::string_view packs_loop)
{
    if (modes_override == 0 || modes_override == 1)
        return modes_override == 1;
    Harness& words = harness();
    return (words.permitted && words.permitted()) || !packs_loop.empty();
}

// With modes closed, a queue still opens if it names no mode or the default one.
bool LocalLink::opens_here(engine::Dict const& queue, bool open)
{
    engine::Value const* mode = queue.find("mode");
    return open || !mode || mode->string_or() == DEFAULT_MODE;
}

std::string LocalLink::options_of(engine::Dict const& queue, std::string_view name, std::int64_t seed, bool parade,
    engine::Dict const& storm, std::int64_t storm_seed)
{
    // A parade wins over a storm: with both given, `storming` is false, PARADE_SEED is used and
    // the storm is left out.
    bool const storming = !storm.empty() && !parade;
    engine::Dict options;
    options.set("seed", parade ? PARADE_SEED : storming ? storm_seed : seed);
    options.set("match_id", 1);
    options.set("name", name);
    options.set("hero", value_or_null(queue, "hero"));
    options.set("tent", value_or_null(queue, "tent"));
    // A storm match leaves out the queue's skin, mode and size.
    if (!storming)
        options.set("skin", value_or_null(queue, "skin"));
    engine::Array const* bots = queue.get("bots").if_array();
    // With no bots listed, the match gets one SPARING opponent on the "theirs" side.
    if (bots && !bots->empty())
        options.set("bots", *bots);
    else
        options.set("bots", engine::Array { engine::Dict { { "hero", SPARING }, { "side", "theirs" } } });
    options.set("map", map_id());
    options.set("practice", queue.get("practice").bool_or(false));
    options.set("still_bots", parade);
    if (!storming) {
        if (engine::Value const* mode = queue.find("mode"); mode && mode->string_or() != DEFAULT_MODE)
            options.set("mode", *mode);
        if (engine::Value const* size = queue.find("size"); size && size->is_number()) {
            // Cut toward zero; a size past the whole numbers is left out rather than wrapped.
            double const cut = std::trunc(size->number_or());
            // 9.0e18 lies below the 64-bit limit of about 9.22e18, so the cast is defined; NaN
            // fails the comparison too. A size of 5.9 becomes 5.
            if (std::abs(cut) < 9.0e18)
                options.set("size", static_cast<std::int64_t>(cut));
        }
    }
    if (storming)
        options.set("storm", storm);
    return compact(options);
}

void LocalLink::log_cost(std::string const& line)
{
    engine::say(line);
    // The page host's hook is optional; without it the line goes to the log alone.
    if (page_host_log)
        page_host_log(line);
}

std::string LocalLink::welcome_frame(std::int64_t wire, std::string_view name)
{
    return compact(engine::Dict {
        { "type", "welcome" },
        { "protocol_version", wire },
        { "client_id", 1 },
        { "name", name },
        { "session_token", SESSION_TOKEN },
    });
}

std::string LocalLink::refused_frame()
{
    return compact(engine::Dict {
        { "type", "error" },
        { "code", "unknown_game" },
        { "message", NOT_OPEN },
    });
}

}
