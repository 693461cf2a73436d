#pragma once

// The touch loop: a developer tunes the game's live settings from a desk while someone plays on a device, and
// marks moments of play as wrong. It speaks HTTP to a loop server outside the app (address A):
// - GET A/controls once a second, with the build key and the last entity tag: a 200 answer names the settings'
//   values and a version; 304 (or anything else) changes nothing;
// - POST A/client: the client's live settings and the version last heard, as JSON with sorted keys;
// - POST A/wrong: the core's recording of the player's inputs, when the button "that was wrong" (or the smoke
//   run) marks a moment.
//
// The `Core` node makes it as its child "TouchLoop" when now_address() is not empty, and sets `address` and
// `core` before it enters the tree. Entering, it starts the core's input recording, raises the button and the
// badge on a canvas layer, and reports. Only settings the core lists as live are applied: a server cannot set
// any other setting. A report is counted only once the server answered it with 200; a report cut short by a
// press of the button is sent again after the press's own post.
//
// Main thread. At most one poll and one post are out at a time; both clients are polled once a frame.

#include "engine/draw/canvas_item.h"
#include "engine/net/http_client.h"
#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SceneTree;
}

namespace tavik::core {
class Core;
}

namespace tavik::harness {

class TouchLoop final : public engine::Node {
public:
    static constexpr std::string_view NAME = "TouchLoop";
    static constexpr std::string_view ARG = "--touch-loop=";
    static constexpr double POLL_S = 1.0;
    static constexpr std::string_view BADGE = "LOOP · PC";
    static constexpr std::string_view WRONG = "that was wrong";
    static constexpr double SAID_S = 4.0;
    static constexpr std::string_view CONTROLS = "/controls";
    static constexpr std::string_view CLIENT = "/client";
    static constexpr std::string_view WRONG_PATH = "/wrong";
    static constexpr std::string_view NO_BINARY = "editor-or-headless";
    static constexpr int LAYER = 120;
    static constexpr std::string_view BADGE_NAME = "LoopBadge";
    static constexpr std::string_view BUTTON_NAME = "LoopWrong";
    // Limits of the answers read and of the bodies printed.
    static constexpr std::int64_t CONTROLS_LIMIT = std::int64_t { 1 } << 20;
    static constexpr std::int64_t ANSWER_LIMIT = std::int64_t { 64 } << 10;
    static constexpr std::size_t PRINTED_LIMIT = 512;

    struct Job {
        std::string path;
        std::string body;
        // The version a "/client" report carries.
        std::optional<std::int64_t> version;
    };

    struct Change {
        std::string key;
        std::string before;
        std::string after;
        friend bool operator==(Change const&, Change const&) = default;
    };

    TouchLoop();
    ~TouchLoop() override;

    // Set by the `Core` node before the loop enters the tree: the server's base address and the core.
    std::string address;
    core::Core* core { nullptr };
    // Makes the two HTTP clients (the engine's by default).
    std::function<std::unique_ptr<engine::HttpClient>()> make_http;
    // The build key sent with each poll; build() of the tree by default.
    std::function<std::string()> build_key;

    // The build facts' loop value when set (also in an exported build); else, outside exported builds, the
    // first non-empty "--touch-loop=" value; trimmed, one trailing "/" cut.
    static std::string address_of(std::span<std::string const> args, bool exported, std::string_view build_loop);
    // address_of this run's user arguments, whether it is exported and the `loop` of the tree's `Packs` node.
    static std::string now_address(engine::SceneTree const* tree);
    // The settings to change for the server's values, the core's live settings and what the loop applied: each
    // listed key whose value differs, then each applied key the server no longer sends, back to its default.
    static std::vector<Change> changes(
        engine::Dict const& values, engine::Array const& live, engine::Dict const& applied);
    // The keys of `values` that the live settings do not list, in order.
    static std::vector<std::string> unlisted(engine::Dict const& values, engine::Array const& live);
    static std::string_view badge() { return BADGE; }
    // A post's outcome in words: "sent", "not sent (404)", "not sent (no connection)", "not sent (error 5)".
    static std::string outcome(engine::HttpResult result, int code);
    // The `Packs` node's binary key, else NO_BINARY.
    static std::string build(engine::SceneTree const* tree);
    // A setting's value as text: strings as they are, whole numbers without ".0", true and false, else JSON.
    static std::string text_of(engine::Value const& value);
    // At most PRINTED_LIMIT bytes of an answer body, cut at a letter, with "…" when cut.
    static std::string capped(std::string_view body);

    // Marks the moment as wrong and posts the recording.
    void wrong(std::string const& why);

    // State the smoke run and tests read.
    std::deque<Job> const& queue() const { return m_queue; }
    bool posting() const { return m_posting; }
    std::optional<Job> const& in_flight() const { return m_job; }
    bool poll_out() const { return m_poll_out; }
    std::string const& etag() const { return m_etag; }
    std::int64_t version_heard() const { return m_heard; }
    std::int64_t version_reported() const { return m_reported; }
    engine::Dict const& applied() const { return m_applied; }
    std::string const& button_text() const;
    engine::CanvasItem* button() const;
    engine::CanvasLayer* layer() const { return m_layer; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    void raise_layer();
    void set_button(std::string text, double seconds);
    void send_poll();
    void heard_controls(engine::HttpResponse const& response);
    void report();
    void queue_post(Job job);
    void send_next();
    void post_answered(engine::HttpResponse const& response);
    void finish(Job const& job, std::string const& outcome);
    bool report_pending(std::int64_t version) const;
    std::string url_of(std::string_view path) const;
    double now_ms() const;

    std::unique_ptr<engine::HttpClient> m_polls;
    std::unique_ptr<engine::HttpClient> m_posts;
    engine::CanvasLayer* m_layer { nullptr };
    class Button;
    Button* m_button { nullptr };

    std::string m_etag;
    engine::Dict m_applied;
    std::set<std::string, std::less<>> m_told;
    std::int64_t m_heard { 0 };
    std::int64_t m_reported { -1 };
    bool m_poll_out { false };
    bool m_posting { false };
    double m_to_poll { 0.0 };
    std::deque<Job> m_queue;
    std::optional<Job> m_job;
    double m_said { 0.0 };
};

}
