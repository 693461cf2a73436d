/*
 * Measures a match frame by frame and presents the figures as a line, a HUD pill and a developer
 * readout. add() drives the measuring: it notices when a match starts or ends, lets report()
 * sample the frame rate for the core, then refreshes the line and hands the costs to add_detail().
 * enter_tree() must have run first, since it makes the two labels that add() writes to. sync()
 * decides what is visible from the match, switch and pill flags, and place() then positions what
 * is shown. The report, the line and the readout each keep their own clock.
 */
#include "src/app/perf_overlay.h"

#include "engine/draw/renderer.h"
#include "engine/draw/texture.h"
#include "engine/io/config_file.h"
#include "engine/io/user_dir.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "native/match_scene.h"
#include "src/app/bridge_contract.h"
#include "src/app/text_lines.h"
#include "src/core/core.h"
#include "src/core/server_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavik::app {

namespace {

constexpr double US_PER_MS = 1000.0;
constexpr double BYTES_PER_MB = 1048576.0;

// A translated text filled with its parts; the English form when there is no translation, or when it does not
// take the parts.
std::string filled(std::string_view key, std::initializer_list<engine::Value> parts, std::string fallback)
{
    std::string const translated = engine::translations().translate(key);
    if (translated == key)
        return fallback;
    auto text = engine::fill(translated, parts);
    return text.ok() ? std::move(text.value()) : std::move(fallback);
}

// A negative ping means that none is known; 0 counts as a measured value and reads "0 ms" in the
// English form.
std::string ping_text(int ping)
{
    if (ping < 0)
        return filled("HUD_PERF_NO_PING", {}, "no ping");
    return filled("HUD_PERF_PING", { ping }, fmt::format("{} ms", ping));
}

// Reads a point given as [x, y] or {"x", "y"}. Each coordinate falls back on its own, so {"x": 5}
// with a fallback of (12, 40) gives (5, 40); an array of fewer than two entries gives the whole
// fallback.
engine::Vec2 point_of(engine::Value const& value, engine::Vec2 otherwise)
{
    if (auto const* list = value.if_array(); list && list->size() >= 2)
        return { list->get(0).number_or(otherwise.x), list->get(1).number_or(otherwise.y) };
    if (auto const* d = value.if_dict())
        return { d->get("x").number_or(otherwise.x), d->get("y").number_or(otherwise.y) };
    return otherwise;
}

// The item's rectangle on screen: its transform and those of the items above it, up to its layer.
engine::Rect screen_rect(engine::CanvasItem const& item)
{
    engine::Transform2D to_screen = item.transform();
    // Each ancestor's transform is multiplied on the left, so a point passes through the nearest
    // parent first. Nodes that are not canvas items are stepped over, and the first CanvasLayer
    // ends the walk without its own transform being applied.
    for (engine::Node const* up = item.parent(); up; up = up->parent()) {
        auto const* above = dynamic_cast<engine::CanvasItem const*>(up);
        if (!above) {
            if (dynamic_cast<engine::CanvasLayer const*>(up))
                break;
            continue;
        }
        to_screen = above->transform() * to_screen;
    }
    engine::Vec2 const size = item.size();
    // All four corners are mapped because a rotation can make any of them the outermost: a 10 by
    // 20 item turned by 90 degrees comes out 20 wide and 10 high.
    engine::Vec2 const corners[] = { to_screen.apply({ 0, 0 }), to_screen.apply({ size.x, 0 }),
        to_screen.apply({ 0, size.y }), to_screen.apply(size) };
    engine::Vec2 low = corners[0];
    engine::Vec2 high = corners[0];
    for (auto const& c : corners) {
        low = { std::min(low.x, c.x), std::min(low.y, c.y) };
        high = { std::max(high.x, c.x), std::max(high.y, c.y) };
    }
    return { low, high - low };
}

bool overlap(engine::Rect const& a, engine::Rect const& b)
{
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one
    // ending at x = 100 is clear of one starting there.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

std::int64_t counter(engine::Dict const& counters, std::string_view key)
{
    return static_cast<std::int64_t>(counters.get(key).number_or(0.0));
}

}

// settings_file can be replaced before the node enters the tree: enter_tree() reads the switch
// from it and set_fps() writes to it.
PerfOverlay::PerfOverlay()
    : CanvasLayer(std::string(NAME), LAYER)
    , settings_file(engine::user_dir() / SETTINGS)
{
}

PerfOverlay::~PerfOverlay() = default;

bool PerfOverlay::saved_on(std::filesystem::path const& path)
{
    auto const file = engine::ConfigFile::load(path);
    return file.ok() && file->get(SECTION, KEY).bool_or(false);
}

engine::Result<void> PerfOverlay::save_on(std::filesystem::path const& path, bool on)
{
    return engine::ConfigFile::keep_in(path, SECTION, KEY, engine::Value(on));
}

engine::Dict PerfOverlay::summary(std::span<int const> samples)
{
    if (samples.empty())
        return engine::Dict { { "median", 0 }, { "low", 0 } };
    std::vector<int> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    // Index of the lower middle: 5 samples give 6 / 2 - 1 = 2, and 4 samples give 5 / 2 - 1 = 1.
    // The early return above matters here, as a size of 0 would wrap below zero.
    std::size_t const middle = (sorted.size() + 1) / 2 - 1;
    return engine::Dict { { "median", sorted[middle] }, { "low", sorted.front() } };
}

std::string PerfOverlay::line_text(int fps, int ping, std::string_view via)
{
    std::string const ping_part = ping_text(ping);
    // The ping part is worded first and goes in as one piece, so 60 and 42 without translations
    // give "60 fps · 42 ms".
    std::string line = filled("HUD_PERF_LINE", { fps, ping_part }, fmt::format("{} fps · {}", fps, ping_part));
    if (!via.empty())
        line += " · " + core::ServerWords::words(via);
    return line;
}

std::string PerfOverlay::pill_text(int fps, int ping)
{
    std::string const ping_part = ping_text(ping);
    return filled("HUD_PERF_PILL", { fps, ping_part }, fmt::format("{} · {}", fps, ping_part));
}

std::string PerfOverlay::device_name()
{
    auto const& facts = engine::platform();
    return facts.model.empty() ? facts.os_name : facts.model;
}

void PerfOverlay::enter_tree()
{
    add_to_group(std::string(GROUP));
    auto* const page = tree()->root().find_child_as<BridgeContract>(BridgeContract::NAME);
    m_forced = page && page->query("perf") == "1";
    // The page query wins over the stored switch and also opens the readout. Both flags are set
    // again on each entry into the tree.
    m_on = m_forced || saved_on(settings_file);
    m_detail = m_forced;
    // The labels are made once and reused if the node enters the tree again. The tree owns them
    // through add_child(); m_line and m_readout only borrow them.
    if (!m_line) {
        engine::TextStyle const style { .color = TEXT_COLOR, .outline_color = engine::colors::BLACK };
        auto line = std::make_unique<TextLines>(std::string(LINE_NAME));
        line->set_style(style);
        line->set_mouse_filter(engine::MouseFilter::Ignore);
        m_line = &add_child(std::move(line));
        auto readout = std::make_unique<TextLines>(std::string(READOUT_NAME));
        readout->set_style(style);
        readout->set_text(MEASURING);
        readout->set_mouse_filter(engine::MouseFilter::Ignore);
        m_readout = &add_child(std::move(readout));
    }
    if (auto* renderer = engine::Renderer::of(*tree())) {
        m_resized = renderer->size_changed.connect([this](engine::Vec2) {
            // Placing waits for the end of a draw, so the HUD's corner is not read in the middle
            // of a size change. Several changes before that draw share one pending connection.
            if (m_place_later.connected() || !tree())
                return;
            m_place_later = tree()->after_draw.connect([this] {
                // Disconnecting makes this run once and lets the next size change connect again.
                m_place_later.disconnect();
                place();
            });
        });
    }
    sync();
}

void PerfOverlay::exit_tree()
{
    // Both callbacks hold this object, and enter_tree() connects them afresh.
    m_resized.disconnect();
    m_place_later.disconnect();
}

std::int64_t PerfOverlay::now_us() const
{
    return tree() ? tree()->clock().now_us() : engine::default_clock().now_us();
}

int PerfOverlay::fps_counter() const
{
    return tree() ? tree()->frames_per_second() : 0;
}

// Looked up on each call and not stored, so no pointer to a HUD is held between frames. The result
// is null outside a tree, or when the first node in the group is not a MatchHud.
native::MatchHud* PerfOverlay::hud() const
{
    return tree() ? dynamic_cast<native::MatchHud*>(tree()->first_in_group(native::groups::HUD)) : nullptr;
}

void PerfOverlay::add(std::int64_t core_us, std::int64_t draw_us, engine::Dict const& frame)
{
    bool const in_match = native::shows_match(frame);
    if (in_match != m_in_match) {
        m_in_match = in_match;
        if (in_match) {
            // The median and low cover one match, so samples of the previous match must go.
            // Resetting the clock makes report() run on this same frame.
            m_fps.clear();
            m_report_since.reset();
        }
        sync();
    }
    if (!in_match)
        return;
    std::int64_t const now = now_us();
    // Comes before the check of the switches, because the core is told the frame rate even when
    // nothing is shown.
    report(now);
    if (!m_on && !m_detail)
        return;
    auto const* net = frame.get("net").if_dict();
    m_ping = net ? static_cast<int>(net->get("rtt_ms").whole().value_or(0)) : 0;
    // An empty m_line_since makes the refresh due at once; set_fps() relies on this to show a
    // current line without waiting out the second.
    if (m_on && (!m_line_since || now - *m_line_since >= EVERY_US)) {
        int const fps = fps_counter();
        m_line->set_text(line_text(fps, m_ping, transport_label ? transport_label() : std::string()));
        m_line_since = now;
        // The label gets its text even when the pill takes it over, since state() reads the line
        // from there. Only its visibility depends on the HUD's answer.
        m_carried = offer_pill(pill_text(fps, m_ping));
        m_line->set_visible(!m_carried);
        place();
    }
    if (m_detail)
        add_detail(core_us, draw_us, now);
}

void PerfOverlay::report(std::int64_t now)
{
    if (m_report_since && now - *m_report_since < EVERY_US)
        return;
    // The first call of a match only starts the clock, so the core is first told 0 and 0 with the
    // device name. A counter of 0 is left out later on, as it would pull the low down to 0.
    if (m_report_since) {
        if (int const fps = fps_counter(); fps > 0)
            m_fps.push_back(fps);
    }
    m_report_since = now;
    auto* const the_core = tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
    if (!the_core)
        return;
    engine::Dict const told = summary(m_fps);
    the_core->set_performance(told.get("median").int_or(), told.get("low").int_or(), device_name());
}

bool PerfOverlay::offer_pill(std::string const& text)
{
    native::MatchHud* const match_hud = hud();
    // The second text has the same form with three-digit figures and does not change with the
    // measured values. No HUD, or no answer from it, counts as a refusal.
    return match_hud && match_hud->perf_pill(text, pill_text(888, 888)).value_or(false);
}

void PerfOverlay::sync()
{
    // When the line is not due, the HUD is offered an empty text and m_carried is cleared, so the
    // label is visible again on the next switch-on until a HUD accepts the pill.
    if (!(m_in_match && m_on)) {
        (void)offer_pill(std::string());
        m_carried = false;
    }
    if (m_line) {
        m_line->set_visible(m_in_match && m_on && !m_carried);
        m_readout->set_visible(m_in_match && m_detail);
    }
    // Must follow the visibility changes, because place() does nothing while both labels are
    // hidden.
    place();
}

void PerfOverlay::place()
{
    if (!m_line || (!m_line->visible() && !m_readout->visible()))
        return;
    auto* const renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    double const width = renderer ? renderer->size().x : 0.0;
    double right = width - CORNER_INSET;
    double top = CORNER_INSET;
    int px = DEFAULT_PX;
    engine::Vec2 detail { CORNER_INSET, 40.0 };
    bool detail_up = false;
    // The HUD's corner replaces the defaults value by value; whatever it leaves out keeps the
    // default set above.
    if (native::MatchHud* const match_hud = hud()) {
        if (auto const corner = match_hud->perf_corner()) {
            right = corner->get("right").number_or(right);
            top = corner->get("top").number_or(top);
            px = static_cast<int>(corner->get("px").number_or(px));
            detail = point_of(corner->get("detail"), detail);
            detail_up = corner->get("detail_up").bool_or(false);
        }
    }
    engine::TextStyle style = m_line->style();
    style.size = px;
    // A third of the text size, but at least 2: 15 gives 5, while 5 gives 2 instead of 1.
    style.outline_size = std::max(2, px / 3);
    // The style is set before size() is read below, since the width at the new text size decides
    // where a right-aligned label starts. With right at 1268 and a label 100 wide, it starts at
    // 1168.
    m_line->set_style(style);
    // Whole pixels, so the labels' pictures are copied and not filtered.
    m_line->set_position({ std::round(right - m_line->size().x), std::round(top) });
    m_readout->set_style(style);
    // With detail_up the given y is the readout's bottom edge, so its height is taken off and the
    // text grows upwards.
    m_readout->set_position(
        { std::round(detail.x), std::round(detail_up ? detail.y - m_readout->size().y : detail.y) });
}

std::optional<engine::Dict> PerfOverlay::fog_counters() const
{
    auto* const fog = tree() ? dynamic_cast<native::MatchFog*>(tree()->first_in_group(native::groups::FOG)) : nullptr;
    return fog ? fog->costs() : std::nullopt;
}

void PerfOverlay::add_detail(std::int64_t core_us, std::int64_t draw_us, std::int64_t now)
{
    if (m_last)
        m_worst_us = std::max(m_worst_us, now - *m_last);
    m_last = now;
    // The first frame only marks the start and takes the fog's base; its costs are not added. The
    // frames counted afterwards thus match the intervals between them.
    if (!m_since) {
        m_since = now;
        m_counters_before = fog_counters().value_or(engine::Dict {});
        return;
    }
    ++m_frames;
    m_core_us += core_us;
    m_draw_us += draw_us;
    if (auto* choreo = tree() ? dynamic_cast<native::MatchChoreo*>(tree()->first_in_group(native::groups::CHOREO))
                              : nullptr) {
        // Effect costs are summed on each counted frame, whereas the fog's are taken as the
        // difference between two readings in text().
        engine::Dict const cost = choreo->effects_cost();
        m_rig_us += counter(cost, "rig_load");
        m_picture_us += counter(cost, "answer") + counter(cost, "vfx") + counter(cost, "apply");
    }
    if (now - *m_since < EVERY_US)
        return;
    std::string const readout = text(now - *m_since);
    m_readout->set_text(readout);
    // The new text can change the readout's height, which matters when it is placed by its bottom
    // edge.
    place();
    std::string printed = "perf=1: ";
    for (char const c : readout)
        printed += c == '\n' ? std::string_view(" | ") : std::string_view(&c, 1);
    engine::say(printed);
    // The sums may be cleared only after text() has used them. The frame that ends this second
    // then starts the next, so no interval is lost between two readouts.
    clear_detail();
    m_since = now;
    m_last = now;
}

std::string PerfOverlay::text(std::int64_t span_us)
{
    // Both divisors are kept above zero, as text() can be called with no frames counted or a span
    // of 0. For 50 frames in 1,000,000 us the line gives 20.0 ms and 50 fps.
    double const n = static_cast<double>(std::max<std::int64_t>(1, m_frames));
    double const s = std::max(1e-6, span_us / 1e6);
    engine::Dict const fps = summary(m_fps);
    std::string out = fmt::format("frame {:.1f} ms ({:.0f} fps), worst {:.0f} ms\n", span_us / US_PER_MS / n,
        static_cast<double>(m_frames) / s, m_worst_us / US_PER_MS);
    out += fmt::format("Core.frame {:.2f} ms, draw {:.2f} ms\n", m_core_us / US_PER_MS / n, m_draw_us / US_PER_MS / n);
    out += fmt::format("fps median {}, low {} over {} s; effects: picture {:.2f} ms, rig reads {:.2f} ms\n",
        fps.get("median").int_or(), fps.get("low").int_or(), m_fps.size(), m_picture_us / US_PER_MS / n,
        m_rig_us / US_PER_MS / n);
    if (auto const counters = fog_counters()) {
        // The fog's counters are running totals, so the growth since the last reading is what
        // counts. A key missing from the base reads as 0.
        auto grew = [&](std::string_view key) {
            return static_cast<double>(counter(*counters, key) - counter(m_counters_before, key));
        };
        out += fmt::format("fog {} gen/s, {} tex written, {} kept, {:.2f} MB/s, {:.1f} ms/s, {} bakes/s\n",
            std::llround(grew("uploads") / s), static_cast<std::int64_t>(grew("written")),
            static_cast<std::int64_t>(grew("skipped")), grew("bytes") / BYTES_PER_MB / s, grew("us") / US_PER_MS / s,
            std::llround(grew("bakes") / s));
        // Each call moves the base, so a call from outside add_detail() shortens the span that the
        // next fog figures cover.
        m_counters_before = *counters;
    }
    auto* const renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    engine::DrawStats const stats = renderer ? renderer->last_stats() : engine::DrawStats {};
    engine::Vec2 const size = renderer ? renderer->size() : engine::Vec2 {};
    out += fmt::format("draw calls {}, primitives {}k, textures {:.0f} MB, window {}x{}", stats.draw_calls,
        stats.primitives / 1000, static_cast<double>(engine::Texture::bytes_in_use()) / BYTES_PER_MB,
        static_cast<int>(size.x), static_cast<int>(size.y));
    return out;
}

void PerfOverlay::clear_detail()
{
    m_since.reset();
    m_last.reset();
    m_frames = 0;
    m_worst_us = 0;
    m_core_us = 0;
    m_draw_us = 0;
    m_picture_us = 0;
    m_rig_us = 0;
}

// Leaves the switches and the line's own clock alone; the next add() in a match starts the report
// and the readout anew.
void PerfOverlay::count_from_now()
{
    m_fps.clear();
    m_report_since.reset();
    clear_detail();
}

void PerfOverlay::set_fps(bool on)
{
    // A failed save is only logged, and the switch still takes effect for this run.
    if (auto const kept = save_on(settings_file, on); !kept.ok()) {
        engine::fault(fmt::format("perf: the fps line's switch is not kept in {} ({}): {}", settings_file.string(),
            kept.why(), engine::outside_text(kept.detail())));
    }
    // A forced overlay stays on for the run, while the file keeps what the player chose.
    m_on = on || m_forced;
    m_line_since.reset();
    sync();
}

void PerfOverlay::set_detail(bool on)
{
    m_detail = on;
    // Drops a partly measured second, so time spent with the readout off does not enter the
    // averages. The match's fps samples stay.
    clear_detail();
    sync();
}

engine::Dict PerfOverlay::state() const
{
    if (!m_line)
        return engine::Dict { { "on", false }, { "line", "" }, { "detail", false }, { "pill", false },
            { "rect", engine::Array { 0.0, 0.0, 0.0, 0.0 } }, { "clear", true } };
    // Means the overlay's own label. While the pill carries the line this is false, so "rect" is
    // all zeros and "clear" stays true, but "on" is still true.
    bool const line_shown = m_line->visible() && m_in_match && m_on;
    engine::Rect const rect = line_shown ? engine::Rect { m_line->position(), m_line->size() } : engine::Rect {};
    bool clear = true;
    native::MatchHud* const match_hud = hud();
    if (line_shown && match_hud) {
        for (std::string_view name : ART) {
            auto const* region = dynamic_cast<engine::CanvasItem const*>(match_hud->region(name));
            // Regions that are missing or hidden cannot be covered, so they do not affect "clear".
            if (region && region->is_visible_in_tree() && overlap(rect, screen_rect(*region)))
                clear = false;
        }
    }
    return engine::Dict {
        { "on", line_shown || m_carried },
        { "line", m_on ? m_line->text() : std::string() },
        { "detail", m_readout->visible() && m_in_match && m_detail },
        { "pill", m_carried },
        { "rect", engine::Array { rect.position.x, rect.position.y, rect.size.x, rect.size.y } },
        { "clear", clear },
    };
}

}
