#pragma once

// The `Net` node: the client's links to the game server. The app adds one under the root, named `Net`, at
// start, and keeps it for the whole run. It holds no game logic: the `Core` node drives it through its port
// (src/core/net_contract.h, docs/shell.md "The Net contract"), and it reports what happens to its links as flow
// inputs handed to the core.
//
// Two links:
// - the home link carries the lobby and every match without a link of its own. It runs on one transport at a
//   time: QUIC (the native `Link` class, native/link.h, under the server certificate's pin), a WebSocket, or
//   the on-device match server (src/net/local_link.h). A QUIC dial that fails gives QUIC up for the run
//   ("spent") and falls back to the WebSocket, unless the server choice is QUIC only. A bots or practice queue
//   frame may switch an open server link to the device, and a room or server queue frame switches back.
// - the match link, beside it, dials the match's own QUIC target or WebSocket address; while it is open the
//   core's transport word is the match link's.
// Neither link dials again by itself: every failure reaches the core as a flow input, and the core decides.
//
// At start (entering the tree) in an exported app the node reads its kept copy of the site's server file and
// fetches the file once (src/net/server_file.h); url() is the home link's WebSocket address for this run
// (src/net/server_address.h).
//
// Everything runs on the main thread and is polled once a frame (process, or poll() for drivers and tests):
// the home link, then the match link, then the server file's request. Flow inputs are handed to the core
// synchronously, and the core may call back into the node (send, open, close, match_*) before the call
// returns: the node brings its own state up to date before it hands any input, and takes frames only from a
// transport that is still its own afterwards.

#include "engine/net/http_client.h"
#include "engine/net/websocket_client.h"
#include "engine/os/class_registry.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "native/link.h"
#include "src/core/net_contract.h"
#include "src/net/local_link.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::core {
class Core;
}

namespace tavik::net {

// Transport words: the value of `transport`, also told to the core.
inline constexpr std::string_view QUIC = "quic";
inline constexpr std::string_view WEBSOCKET = "websocket";
inline constexpr std::string_view LOCAL = "local";

// Failure texts of the home link, handed to the core as the why of `socket_failed`.
namespace failures {
inline constexpr std::string_view OLDER_BUILD = "this build is older than the server's; please download the new one";
inline constexpr std::string_view NO_QUIC = "this build has no QUIC support";
inline constexpr std::string_view NO_QUIC_PORT = "the server address has no usable QUIC port; add quic=<port>";
inline constexpr std::string_view NO_PIN = "this app has no pin for QUIC; add pin=<sha256> to the server address";
// With the tried host and port.
inline constexpr std::string_view NO_UDP_ANSWER = "the server did not answer over UDP (QUIC) at {}:{}";
inline constexpr std::string_view NOT_KNOWN = "the server is not the one this app knows";
// With the address and the WebSocket client's start number.
inline constexpr std::string_view CANNOT_OPEN = "cannot open {} ({})";
inline constexpr std::string_view NO_ANSWER = "no answer";
}

// What the node hands to the core: flow inputs, transport words and, on a loss, the frames still waiting. An
// empty member is a method the core lacks; `hear` and `hear_match` may be missing, the rest are expected.
struct CorePort {
    std::function<void(engine::Dict const& input)> flow;
    std::function<void(std::string const& word)> set_transport;
    std::function<void(std::string const& word)> set_quic_why;
    std::function<void(engine::Bytes const& frame, double wall_ms)> hear;
    std::function<void(engine::Bytes const& frame, double wall_ms)> hear_match;
    // The core's wire number: the version floor and the on-device house's protocol.
    std::function<std::int64_t()> wire;

    // The port of a `Core` node, which must outlive it.
    static CorePort of(core::Core& core);
};

// What the web page tells about itself (the page bridge fills it); outside the web it stays empty.
struct WebPage {
    // The page's own address.
    std::string href;
    // The page's query key "ws".
    std::string ws;
    // The page is served to the public (not a developer page).
    bool is_public { false };
    // A socket address the page hands over.
    std::string socket;
};

class Net : public engine::Node, public core::NetContract {
public:
    static constexpr std::string_view NAME = "Net";
    // Every WebSocket client the node makes holds a burst of server frames between two polls.
    static constexpr std::size_t INBOUND_BUFFER_BYTES = std::size_t { 1 } << 22;
    static constexpr std::size_t MAX_QUEUED_PACKETS = 4096;

    using Frames = std::vector<engine::Bytes>;

    // `registry` makes `Link` and `LocalHouse` by class name and must outlive the node.
    explicit Net(engine::ClassRegistry const& registry = engine::classes());
    ~Net() override;

    core::NetPort const& net_port() const override { return m_port; }

    // ---- Home link: fields

    // The transport word of the last opening.
    std::string transport { WEBSOCKET };
    // Why the home link is not on QUIC: "", "web", "no_link", "no_pin", "no_port", "spent", "dial_failed",
    // "local".
    std::string quic_why;
    // QUIC failed once this run: every later home dial goes to the WebSocket.
    bool quic_spent { false };
    // The home link has opened at least once in this run; never cleared.
    bool connected { false };
    // The last dial-decision failure text; cleared when a server link opens.
    std::string failure_text;
    std::int64_t failure_count { 0 };
    // Milliseconds from the last dial to the last opening; -1 before one.
    std::int64_t open_ms { -1 };
    // When not empty, url() gives it unchanged (tests and tools).
    std::string address;
    // The receiver of flow inputs and transport words; when unset, the `Core` node under the root.
    std::optional<CorePort> core;
    // Makes a `Link` (nullptr when the class is missing).
    std::function<std::unique_ptr<native::Link>()> make_link;
    // Makes a configured WebSocket client (new_websocket), for the home link and the match link.
    std::function<std::unique_ptr<engine::WebSocketClient>()> make_socket;
    // QUIC can exist: not on the web and the `Link` class exists.
    std::function<bool()> has_link;
    // When not empty, replaces the server choice and makes the chosen-server rules apply.
    engine::Dict test_choice;
    // When not empty, platform() gives it.
    std::string platform_word;
    // When not empty, play_setting() gives it (the shell host sets "device" outside the web).
    std::string setting_word;
    // The owned goods handed to every new on-device house.
    std::vector<std::string> owned;
    // Makes the on-device link for a wire number and a seed.
    std::function<std::unique_ptr<LocalLink>(std::int64_t wire, std::int64_t seed)> make_local;
    // A fresh random 32-bit seed for each on-device link.
    std::function<std::int64_t()> make_seed;

    // ---- Home link: operations

    // The frames received since the last call, in arrival order; starts a new empty inbox.
    Frames drain();
    // One client frame on the home link; may switch between the server and the device (a queue or room
    // frame). A frame that cannot be sent is dropped.
    void send(std::string const& text);
    // Opens the home link: "server" forces the server; anything else lets the play setting choose.
    void open(std::string const& to = {});
    // Closes the home transport, whichever it is, without a flow input. The match link is not touched.
    void close();
    bool is_open() const;
    // Forgets the remembered hello, so no later switch replays it.
    void forget_account();
    // The label of the fps and ping line: the match link's while it is open, else empty before the home link
    // first opened, else the home link's.
    std::string transport_label() const;
    // The open QUIC link's round trip: the match link's while it is open (-1 on a WebSocket), else the home
    // link's when it is open on QUIC, else -1.
    double link_rtt_ms();
    // The web page's visibility: app_paused when hidden, else app_resumed.
    void page_hidden(bool hidden);
    // The app was paused, or resumed (or its window gained focus).
    void app_paused();
    void app_resumed();
    // "web", "app" or "other" (or platform_word).
    std::string platform() const;
    // "device" or "server" (or setting_word, or the saved play setting).
    std::string play_setting() const;
    // Every home link of the run is forced onto the device.
    bool local_wanted() const;
    // The QUIC target {host, port, pin} of the home link, or empty; sets quic_why.
    engine::Dict quic_target();
    // Dials the server with a QUIC target (possibly empty) and the QUIC-only flag.
    void dial(engine::Dict const& target, bool only);

    // A hello frame without its "account" key; any other text unchanged.
    static std::string without_key(std::string const& text);
    // A WebSocket client with the node's buffer sizes.
    static std::unique_ptr<engine::WebSocketClient> new_websocket();
    // "QUIC", "WebSocket (why)", "WebSocket", "This device", or the word itself.
    static std::string label_of(std::string_view word, std::string_view why);

    // ---- Match link

    // "quic" or "websocket" while the match link is open, else empty.
    std::string match_transport;
    // "web", "no_link", "no_pin", "spent", "dial_failed", or empty on QUIC.
    std::string match_quic_why;
    // QUIC is spent for match links for the rest of the run.
    bool match_quic_spent { false };

    // Dials the match: its WebSocket address (may be empty) and QUIC target (may be empty or 0).
    void match_connect(std::string const& ws, std::string const& host, std::int64_t port, std::string const& pin);
    // One frame on the open match link; dropped while it is not open.
    void match_send(std::string const& text);
    // Closes the match link, without a flow input.
    void match_close();
    Frames match_drain();
    bool match_is_open() const;

    // A plain "ws://" address to a host that is not near.
    static bool plain_to_public(std::string_view url);
    // "localhost", loopback, private and link-local addresses; false for names.
    static bool near_host(std::string_view host);

    // ---- Server address and server file

    // The server file parsed from this run's fetch, or empty.
    engine::Dict fetched;
    // The kept copy parsed at start, or empty.
    engine::Dict cached;
    // The kept copy's path.
    std::filesystem::path cache_file;
    // The release word the launch check named, or empty.
    std::string answered_release;
    // Makes the HTTP client of the server file's fetch.
    std::function<std::unique_ptr<engine::HttpClient>()> make_http;
    // The web page (the page bridge sets it); the default is no page.
    std::function<WebPage()> web_page;
    // A server file arrived, or the launch check named a new release.
    engine::Signal<> file_heard;

    // One GET of the server file; its answer goes to heard_file(). Nothing happens while one is out.
    void fetch(std::string const& url);
    // Takes the server file's answer (also callable directly).
    void heard_file(engine::HttpResult result, int code, engine::Bytes const& body);
    bool fetching() const;
    // test_choice when set, else the choice made now (a changed setting file counts at the next dial).
    engine::Dict choice() const;
    // The launch check's release word, else the fetched file's, else the cached one's.
    std::string release() const;
    void set_release(std::string const& text);
    // The home link's WebSocket address for this run.
    std::string url() const;
    // The web page's rule.
    static std::string url_for(
        std::string_view href, std::string_view override_ws, bool is_public, std::string_view socket);

    // ---- The frame

    // Polls the home link, then the match link, then the server file's request. process() calls it.
    void poll();

    // The microseconds of the node's clock: the tree's, else the default clock.
    std::int64_t now_us() const;

protected:
    void enter_tree() override;
    void process(double delta) override;

private:
    // Home link.
    void close_home();
    void make_local_link();
    void dial_server();
    void dial_websocket();
    void give_quic_up(std::string const& reason);
    void fail_dial(std::string text);
    void poll_home();
    void poll_home_quic();
    void poll_home_socket();
    void record_opening(std::string_view word);
    void report_loss(bool had_opened);
    void send_on_transport(std::string const& text);
    bool switched(std::string const& text);
    void move_local_heard();
    bool server_link_open() const;
    bool rules_apply() const;
    bool server_named() const;

    // Match link.
    void match_dial_websocket();
    void poll_match();
    void record_match_opening(std::string_view word);
    void end_match(bool had_opened);
    void report_match_loss(bool had_opened);

    // The core.
    std::optional<CorePort> core_port() const;
    void hand(engine::Dict const& input);
    void tell_transport(std::string const& word, std::string const& why);
    std::int64_t wire() const;
    std::int64_t now_ms() const { return now_us() / 1000; }
    double wall_ms() const { return static_cast<double>(now_us()) / 1000.0; }

    engine::ClassRegistry const& m_registry;
    core::NetPort m_port;

    // Home link: at most one transport at a time.
    std::unique_ptr<LocalLink> m_local;
    std::unique_ptr<native::Link> m_quic;
    std::unique_ptr<engine::WebSocketClient> m_socket;
    std::string m_socket_url;
    bool m_opened { false };
    bool m_local_opening { false };
    bool m_forced_local { false };
    std::string m_hello;
    std::optional<std::string> m_pending;
    Frames m_inbox;
    std::int64_t m_dial_ms { 0 };
    // When the last WebSocket dial ended without opening; -1 once one opened. The next dial says so.
    std::int64_t m_unopened_ms { -1 };
    std::string m_tried_host;
    std::int64_t m_tried_port { 0 };
    bool m_quic_only { false };
    // Counts every change of the home transport, so a step can tell whether the core replaced it meanwhile.
    std::uint64_t m_home_epoch { 0 };

    // Match link.
    std::unique_ptr<native::Link> m_match_quic;
    std::unique_ptr<engine::WebSocketClient> m_match_socket;
    bool m_match_opened { false };
    std::string m_match_ws;
    std::int64_t m_match_dial_ms { 0 };
    Frames m_match_inbox;
    std::uint64_t m_match_epoch { 0 };

    // Server file.
    std::unique_ptr<engine::HttpClient> m_http;
    bool m_fetching { false };
    bool m_started { false };
};

}
