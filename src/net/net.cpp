// The Net node: the home link and the node's meeting with the core. The match link is in net_match.cpp, the
// server address and file in net_address.cpp.

#include "src/net/net.h"

#include "engine/io/resources.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/ascii.h"
#include "engine/value/json.h"
#include "src/core/core.h"
#include "src/net/net_inputs.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"
#include "src/packs/packs.h"
#include "views/contract/flow_input.h"

#include <fmt/format.h>

#include <random>
#include <utility>

namespace tavik::net {

namespace {

// Lets send() pass a command frame on without parsing it. The match is byte for byte, so "type"
// must be the first key and no spaces may stand around it; a command written otherwise still goes
// out, at the cost of one parse in switched().
constexpr std::string_view COMMAND_PREFIX = R"({"type":"command")";
constexpr std::string_view HELLO_MARK = R"("type":"hello")";
constexpr std::string_view ACCOUNT = "account";

using contract::FlowInput;
using detail::append;
using detail::move_messages;

// A plain substring search, cheap enough to run on each text sent. It can match words deeper in
// the frame, so without_key() parses the text before it removes anything.
bool is_hello_with_account(std::string_view text)
{
    return text.find(HELLO_MARK) != std::string_view::npos && text.find(R"("account")") != std::string_view::npos;
}

}

// ---- The core

CorePort CorePort::of(core::Core& core)
{
    // The lambdas hold the core by reference, so a port must not outlive its core. core_port()
    // builds a new one at each call instead of keeping it.
    CorePort port;
    port.flow = [&core](engine::Dict const& input) { (void)core.flow(input); };
    port.set_transport = [&core](std::string const& word) { core.set_transport(word); };
    port.set_quic_why = [&core](std::string const& word) { core.set_quic_why(word); };
    port.hear = [&core](engine::Bytes const& frame, double wall_ms) { (void)core.hear(frame, wall_ms); };
    port.hear_match = [&core](engine::Bytes const& frame, double wall_ms) { (void)core.hear_match(frame, wall_ms); };
    port.wire = [&core] { return core.wire(); };
    return port;
}

// The default factories and the port's functions capture this, so the node must stay at one
// address while they are in use. They read m_registry when called, not when built, which is why
// its place at the end of the list does no harm.
Net::Net(engine::ClassRegistry const& registry)
    : Node(std::string(NAME))
    , make_link([this] { return m_registry.make<native::Link>(native::Link::CLASS_NAME); })
    , make_socket(&Net::new_websocket)
    , has_link([this] { return !engine::platform().web && m_registry.has(native::Link::CLASS_NAME); })
    , make_local([this](std::int64_t wire, std::int64_t seed) { return LocalLink::create(wire, seed, m_registry); })
    , make_seed([] {
        // One generator for the whole process, seeded at first use, so several links made in one
        // run draw successive seeds.
        static std::mt19937 draw { std::random_device {}() };
        return static_cast<std::int64_t>(draw());
    })
    , cache_file(ServerFile::cache_path())
    , make_http([] { return engine::make_http_client(); })
    , web_page([] { return WebPage {}; })
    , m_registry(registry)
{
    m_port.drain = [this] { return drain(); };
    m_port.send = [this](std::string const& line) { send(line); };
    m_port.open = [this](std::string const& to) { open(to); };
    m_port.close = [this] { close(); };
    m_port.match_drain = [this] { return match_drain(); };
    m_port.match_connect = [this](std::string const& ws, std::string const& host, std::int64_t port,
                               std::string const& pin) { match_connect(ws, host, port, pin); };
    m_port.match_send = [this](std::string const& line) { match_send(line); };
    m_port.match_close = [this] { match_close(); };
}

Net::~Net() = default;

std::optional<CorePort> Net::core_port() const
{
    // A port set by hand wins over the tree. Without one the node must be in a tree with a Core
    // child of the root; a child of that name but another type gives no port either.
    if (core)
        return core;
    if (!tree())
        return std::nullopt;
    auto* found = dynamic_cast<core::Core*>(tree()->root().find_child(core::Core::NAME));
    if (!found)
        return std::nullopt;
    return CorePort::of(*found);
}

void Net::hand(engine::Dict const& input)
{
    // With no core the input is dropped, not kept for later.
    if (auto port = core_port(); port && port->flow)
        port->flow(input);
}

void Net::tell_transport(std::string const& word, std::string const& why)
{
    auto port = core_port();
    if (!port)
        return;
    if (port->set_transport)
        port->set_transport(word);
    if (port->set_quic_why)
        port->set_quic_why(why);
}

std::int64_t Net::wire() const
{
    auto port = core_port();
    // 0 stands for "no core to ask"; dial_server() and make_local_link() pass it on as it is.
    return port && port->wire ? port->wire() : 0;
}

std::int64_t Net::now_us() const
{
    engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
    return clock.now_us();
}

// ---- The frame

void Net::enter_tree()
{
    // Once a run, even when the node enters a tree again.
    if (m_started || !ServerAddress::applies())
        return;
    m_started = true;
    cached = ServerFile::read(cache_file);
    std::vector<std::string> const& args = engine::arguments().user();
    if (ServerAddress::fetches(args, ServerAddress::beside_line()))
        fetch(ServerFile::url_from(args));
}

void Net::process(double)
{
    poll();
}

void Net::poll()
{
    // The home link goes first. Either call may run core code, which may open or close links
    // before the next step.
    poll_home();
    poll_match();
    if (m_http && m_fetching)
        m_http->poll();
}

// ---- Home link

Net::Frames Net::drain()
{
    // Leaves an empty inbox behind, so a frame is handed out once.
    return std::exchange(m_inbox, {});
}

void Net::close_home()
{
    // Raised at every call, even with nothing open. Code that calls into the core notes the number
    // first and compares it afterwards: a change means the link it held may be destroyed. m_inbox,
    // m_pending and m_hello are left alone on purpose, since frames already heard must still reach
    // the core and a switch needs the other two after closing.
    ++m_home_epoch;
    if (m_local) {
        m_local->close();
        m_local.reset();
    }
    if (m_quic) {
        m_quic->close();
        m_quic.reset();
    }
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
    m_socket_url.clear();
    m_opened = false;
    m_local_opening = false;
}

void Net::close()
{
    close_home();
}

void Net::open(std::string const& to)
{
    // A new open also forgets a frame that an earlier switch left waiting, so that it cannot go
    // out on this link.
    close_home();
    m_pending.reset();
    if (local_wanted()) {
        // Keeps switched() from moving the run off the device when a room or another queue frame
        // is sent.
        m_forced_local = true;
        make_local_link();
        // The opening is put off to the next poll_home(), so the core is not told of it while
        // still inside its own call to open().
        m_local_opening = true;
        return;
    }
    m_forced_local = false;
    if (to == "server") {
        dial_server();
        return;
    }
    if (platform() == LocalLink::APP && play_setting() == LocalLink::DEVICE) {
        make_local_link();
        m_local_opening = true;
        return;
    }
    dial_server();
}

void Net::make_local_link()
{
    // record_opening() measures open_ms from here. The mask keeps the seed's low 32 bits, so a
    // factory that returns -1 gives the link 4294967295.
    m_dial_ms = now_ms();
    m_local = make_local(wire(), make_seed() & 0xFFFFFFFF);
    if (!m_local)
        return;
    // A loop build opens every mode.
    if (tree()) {
        if (auto const* packs = tree()->root().find_child_as<packs::Packs>(core::Core::PACKS))
            m_local->packs_loop = packs->loop();
    }
    // Each link starts with a new house, so the goods are handed over again every time.
    m_local->own(owned);
}

bool Net::rules_apply() const
{
    return ServerAddress::applies() || !test_choice.empty();
}

void Net::dial_server()
{
    bool only = false;
    if (rules_apply()) {
        engine::Dict const chosen = choice();
        // A choice refused for this wire number fails before anything is dialled, and the core
        // hears of it through fail_dial().
        if (ServerAddress::refused(chosen, wire())) {
            fail_dial(std::string(failures::OLDER_BUILD));
            return;
        }
        only = chosen.get("quic_only").bool_or(false);
    }
    engine::Dict const target = quic_target();
    dial(target, only);
}

engine::Dict Net::quic_target()
{
    // An empty result means that QUIC cannot be tried, and quic_why then says why; dial() picks
    // its failure text by that word. The old reason is cleared first so it cannot be taken for
    // this dial's.
    quic_why.clear();
    if (engine::platform().web) {
        quic_why = "web";
        return {};
    }
    if (!has_link || !has_link()) {
        quic_why = "no_link";
        return {};
    }
    std::vector<std::string> const& args = engine::arguments().user();
    engine::Dict chosen;
    std::string written;
    if (rules_apply()) {
        chosen = choice();
        // A choice set by a test has no written pin to look up, so the message about a bad pin is
        // not printed for it.
        if (test_choice.empty())
            written = ServerAddress::written_pin(
                args, ServerAddress::read(ServerAddress::setting_path()), ServerAddress::beside_line());
    } else if (!ServerAddress::from_line(args).empty()) {
        chosen = ServerAddress::choose(args, {}, {}, {}, {});
        written = ServerAddress::written_pin(args, {}, {});
    } else {
        quic_why = "no_pin";
        return {};
    }
    if (chosen.get("pin").string_or().empty()) {
        // A pin written but refused by the pin rule must not drop QUIC without a word.
        if (!written.empty())
            engine::say(fmt::format("net: the pin {} is not a SHA-256 of 64 hexadecimal digits; QUIC is not tried",
                engine::outside_text(written)));
        quic_why = "no_pin";
        return {};
    }
    // A missing port reads as 0 and so falls out of the range together with negative numbers and
    // those above 65535.
    std::int64_t const port = chosen.get("quic_port").int_or(0);
    if (port < 1 || port > 65535) {
        quic_why = "no_port";
        return {};
    }
    engine::Dict target = ServerAddress::quic_target(chosen);
    // The builder has the last word and may still return nothing; a reason is set here too, so
    // that an empty target does not leave without one.
    if (target.empty())
        quic_why = "no_pin";
    return target;
}

void Net::dial(engine::Dict const& target, bool only)
{
    // Drops whatever link is there, so at most one home link exists at a time. This raises the
    // epoch a second time when open() has already closed.
    close_home();
    m_dial_ms = now_ms();
    m_quic_only = only;
    std::string const host(target.get("host").string_or());
    std::int64_t const port = target.get("port").int_or(0);
    std::string const pin(target.get("pin").string_or());
    // The QUIC-only path never falls back to the WebSocket, and it tries QUIC even when quic_spent
    // is set.
    if (only) {
        // Kept in members because the dial may fail many polls later, when poll_home_quic() needs
        // them for its message.
        m_tried_host = host;
        m_tried_port = port;
        if (target.empty()) {
            if (quic_why.empty())
                quic_why = "no_pin";
            // "no_link" and "web" mean this build has no QUIC at all, "no_port" means the address
            // lacks a usable port, and any other reason is told as a missing pin.
            std::string_view const text = quic_why == "no_link" || quic_why == "web" ? failures::NO_QUIC
                : quic_why == "no_port"                                              ? failures::NO_QUIC_PORT
                                                                                     : failures::NO_PIN;
            fail_dial(std::string(text));
            return;
        }
        std::unique_ptr<native::Link> link = make_link ? make_link() : nullptr;
        // A true open() means the dial has begun, not that the link is up; poll_home_quic() waits
        // for OPEN before it records the opening.
        if (link && link->open(host, port, pin)) {
            m_quic = std::move(link);
            return;
        }
        quic_why = "dial_failed";
        fail_dial(fmt::format(fmt::runtime(failures::NO_UDP_ANSWER), m_tried_host, m_tried_port));
        return;
    }
    // "spent" replaces any reason from quic_target(): once QUIC has been given up, that is why the
    // WebSocket is used.
    if (quic_spent)
        quic_why = "spent";
    else if (target.empty() && quic_why.empty())
        quic_why = "no_pin";
    if (!quic_spent && !target.empty()) {
        std::unique_ptr<native::Link> link = make_link ? make_link() : nullptr;
        if (link && link->open(host, port, pin)) {
            m_quic = std::move(link);
            return;
        }
        // Reached both when no link could be made, with an empty reason, and when open() returned
        // false. The WebSocket is then dialled within the same call.
        give_quic_up(link ? link->reason() : std::string());
    }
    dial_websocket();
}

void Net::give_quic_up(std::string const& reason)
{
    // From here on dial() goes straight to the WebSocket unless the choice is QUIC-only. Call this
    // before dial_websocket(), which restarts m_dial_ms and would spoil the time in the log line.
    quic_spent = true;
    quic_why = "dial_failed";
    engine::say(fmt::format(
        "net: QUIC given up after {} ms ({}); the WebSocket until the app restarts", now_ms() - m_dial_ms, reason));
}

void Net::dial_websocket()
{
    // Restarted so that open_ms counts the WebSocket alone and not the QUIC attempt before it.
    m_dial_ms = now_ms();
    std::unique_ptr<engine::WebSocketClient> client = make_socket();
    std::string const to = url();
    // Not negative when the last polled WebSocket closed without opening. Closed at 12000 ms and
    // dialled again at 14500 ms, the line says 2.5 s.
    if (m_unopened_ms >= 0) {
        engine::say(fmt::format("net: dialling {} again, {:.1f} s after the last dial did not open", to,
            static_cast<double>(m_dial_ms - m_unopened_ms) / 1000.0));
    }
    // A factory that returns null is treated as NoTls, so the core gets a failure as with any
    // other refused start.
    engine::WebSocketStart const start = client ? client->connect(to) : engine::WebSocketStart::NoTls;
    if (start != engine::WebSocketStart::Started) {
        hand(FlowInput::socket_failed(fmt::format(fmt::runtime(failures::CANNOT_OPEN), to, static_cast<int>(start))));
        return;
    }
    // Stored after a successful start, so poll_home() never meets a client that did not begin to
    // connect.
    m_socket = std::move(client);
    m_socket_url = to;
}

void Net::fail_dial(std::string text)
{
    // Both fields are set before the core is called, as the core may read them or open another
    // link from inside hand().
    failure_text = text;
    ++failure_count;
    hand(FlowInput::socket_failed(text));
}

void Net::poll_home()
{
    if (m_local) {
        // The first poll after open() does nothing but report the opening. It must return at once,
        // because the core may have closed or replaced m_local during that call.
        if (m_local_opening) {
            m_local_opening = false;
            record_opening(LOCAL);
            return;
        }
        m_local->advance();
        move_local_heard();
        return;
    }
    if (m_quic) {
        poll_home_quic();
        return;
    }
    if (m_socket)
        poll_home_socket();
}

void Net::poll_home_quic()
{
    // A bare pointer into m_quic: close_home() destroys the link, so its state, reason and last
    // frames are read before each close below.
    native::Link* const link = m_quic.get();
    std::string const state = link->state();
    if (state == native::Link::OPEN) {
        std::uint64_t const epoch = m_home_epoch;
        if (!m_opened)
            record_opening(QUIC);
        // record_opening() may let the core close or redial. With another epoch the pointer above
        // is stale and must not be polled.
        if (epoch == m_home_epoch) {
            append(link->poll(), m_inbox);
        }
    } else if (state == native::Link::REFUSED) {
        // A refusal ends the attempt for good: unlike FAILED, it leads to no WebSocket dial,
        // whatever the setting.
        engine::say(fmt::format("net: QUIC refused ({}); nothing else is dialled", link->reason()));
        close_home();
        fail_dial(std::string(failures::NOT_KNOWN));
    } else if (state == native::Link::FAILED) {
        std::string const why = "failed: " + link->reason();
        // Read before close_home(), which clears m_opened. It decides whether the core hears of a
        // lost link or of one that never opened.
        bool const had_opened = m_opened;
        // What the link heard before it failed is kept for the core.
        append(link->poll(), m_inbox);
        close_home();
        if (m_quic_only) {
            engine::say(fmt::format("net: QUIC for the setting got no answer ({}); no WebSocket is dialled", why));
            quic_why = "dial_failed";
            if (had_opened)
                report_loss(true);
            else
                fail_dial(fmt::format(fmt::runtime(failures::NO_UDP_ANSWER), m_tried_host, m_tried_port));
            return;
        }
        give_quic_up(why);
        if (!had_opened) {
            dial_websocket();
            return;
        }
        // A link lost after it opened: the core hears it closed first, then the WebSocket is dialled unless the
        // core dialled something itself meanwhile.
        std::uint64_t const epoch = m_home_epoch;
        // The epoch is noted after close_home(), or it could never match. If it is 7 and the core
        // answers the loss with open("server"), open() and dial() each close once and make it 9,
        // so no second dial is made here.
        report_loss(true);
        if (epoch == m_home_epoch)
            dial_websocket();
    } else if (state == native::Link::CLOSED) {
        // An orderly close: the last frames are kept and the loss is reported, but nothing is
        // dialled from here.
        append(link->poll(), m_inbox);
        bool const had_opened = m_opened;
        close_home();
        report_loss(had_opened);
    }
}

void Net::poll_home_socket()
{
    engine::WebSocketClient* const client = m_socket.get();
    // Polled before its state is read, so the switch acts on the state after this frame's traffic.
    client->poll();
    switch (client->state()) {
    case engine::WebSocketState::Open: {
        std::uint64_t const epoch = m_home_epoch;
        if (!m_opened)
            record_opening(WEBSOCKET);
        if (epoch == m_home_epoch)
            move_messages(*client, m_inbox);
        break;
    }
    case engine::WebSocketState::Closing:
        // Frames can still arrive while the socket closes, so they are moved here as well.
        move_messages(*client, m_inbox);
        break;
    case engine::WebSocketState::Closed: {
        move_messages(*client, m_inbox);
        // loss refers into the client, and the messages use m_socket_url and m_opened; all of it
        // must be used before close_home() below.
        if (std::string const& loss = client->loss(); loss == "message_too_big" || loss == "queue_full")
            engine::say(fmt::format("net: the server sent more than the link holds ({}); the link is closed", loss));
        else if (!loss.empty())
            engine::say(detail::loss_line(m_opened ? "the home link to {} was lost ({})"
                                                   : "the WebSocket to {} did not open ({})",
                m_socket_url, *client));
        bool const had_opened = m_opened;
        // A socket that had opened sets this to -1, so the next dial is not described as a retry
        // of one that did not open.
        m_unopened_ms = had_opened ? -1 : now_ms();
        close_home();
        report_loss(had_opened);
        break;
    }
    case engine::WebSocketState::Connecting:
        break;
    }
}

void Net::record_opening(std::string_view word)
{
    m_opened = true;
    m_unopened_ms = -1;
    // close_home() leaves connected and transport as they are, so transport_label() goes on naming
    // the last transport after the link is gone.
    connected = true;
    // Going to the device does not wipe the text of an earlier server failure.
    if (word != LOCAL)
        failure_text.clear();
    transport = std::string(word);
    if (word == QUIC)
        quic_why.clear();
    else if (word == LOCAL)
        quic_why = std::string(LOCAL);
    // Dialled at 1000 ms and opened at 1180 ms, this gives 180.
    open_ms = now_ms() - m_dial_ms;
    if (!match_is_open())
        tell_transport(transport, quic_why);
    // Set when switched() left the device for the server. The core was never told that its link
    // had closed, so it is not told of an opening either: the remembered hello introduces the
    // player on the new link, and the waiting frame follows.
    if (m_pending) {
        // Taken out before sending, so a later opening cannot send it again.
        std::string const pending = std::exchange(m_pending, std::nullopt).value();
        if (!m_hello.empty())
            send_on_transport(m_hello);
        send_on_transport(pending);
        return;
    }
    hand(FlowInput::socket_opened());
}

void Net::report_loss(bool had_opened)
{
    // The core hears the remaining frames before the loss itself, so a last message from the
    // server is not overtaken by the closing. Without a core to hear them they stay in the inbox.
    if (auto port = core_port(); port && port->hear) {
        // Taken out of the inbox first, so the next drain cannot hand them to the core again.
        Frames const frames = std::exchange(m_inbox, {});
        // Read once, so frames delivered together carry the same time.
        double const now = wall_ms();
        for (engine::Bytes const& frame : frames)
            port->hear(frame, now);
    }
    hand(had_opened ? FlowInput::socket_closed() : FlowInput::socket_failed(failures::NO_ANSWER));
}

bool Net::is_open() const
{
    // The socket is asked directly because it may already be Closing while m_opened is still true.
    // The other links have m_opened alone to go by.
    if (m_socket)
        return m_socket->state() == engine::WebSocketState::Open;
    return (m_local || m_quic) && m_opened;
}

bool Net::server_link_open() const
{
    return (m_socket || m_quic) && is_open();
}

void Net::send(std::string const& text)
{
    // switched() runs before the check for an open link, so a hello is remembered even when it
    // cannot be sent yet. When it returns true it has dealt with the frame, and sending it here
    // would double it.
    if (!std::string_view(text).starts_with(COMMAND_PREFIX) && switched(text))
        return;
    if (m_local) {
        if (!m_opened)
            return;
        m_local->say(without_key(text));
        move_local_heard();
        return;
    }
    // A frame sent while nothing is open is dropped, not queued.
    if (!is_open())
        return;
    send_on_transport(text);
}

void Net::send_on_transport(std::string const& text)
{
    if (m_quic) {
        m_quic->send(text);
    } else if (m_socket) {
        if (is_hello_with_account(text) && plain_to_public(m_socket_url)) {
            // The account would cross the open internet in plain text: the server sees a guest instead.
            engine::say(fmt::format(
                "net: {} is plain text to a public host; the hello goes without its account", m_socket_url));
            (void)m_socket->send_text(without_key(text));
            return;
        }
        (void)m_socket->send_text(text);
    } else if (m_local) {
        m_local->say(without_key(text));
        move_local_heard();
    }
}

// True means the frame was taken over together with a change of link; false means the caller sends
// it on the current link. Text that does not parse is left to the caller too.
bool Net::switched(std::string const& text)
{
    auto frame = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!frame.ok())
        return false;
    std::string_view const type = frame->get("type").string_or();
    if (type == "hello") {
        // Kept whole, account included, to be repeated whenever a switch brings up another link.
        m_hello = text;
        return false;
    }
    if ((type != "queue" && type != "create_room" && type != "join_room") || m_forced_local)
        return false;
    // Rooms need the server, so only a queue frame can play here. A join_room sent on the device
    // therefore gives false and takes the branch below: close, hold the frame, dial the server.
    bool const plays_here = type == "queue" && LocalLink::local_wanted(frame.value(), platform(), play_setting());
    if (plays_here && !m_local && server_link_open()) {
        close_home();
        make_local_link();
        if (!m_local)
            return false;
        // Marked open here and not by a poll, since record_opening() would tell the core of a
        // second opening on what it sees as one unbroken link.
        m_opened = true;
        transport = std::string(LOCAL);
        if (auto port = core_port(); port && port->set_transport)
            port->set_transport(transport);
        if (!m_hello.empty()) {
            // The device answers the hello with a welcome the core already had from the server.
            m_local->say(without_key(m_hello));
            (void)m_local->take_heard();
        }
        m_local->say(text);
        move_local_heard();
        return true;
    }
    if (!plays_here && m_local) {
        close_home();
        // Must outlast the dial, which calls close_home() again; record_opening() sends it once
        // the server link is up.
        m_pending = text;
        dial_server();
        return true;
    }
    return false;
}

void Net::move_local_heard()
{
    if (!m_local)
        return;
    append(m_local->take_heard(), m_inbox);
}

void Net::forget_account()
{
    // A later change of link then sends no hello until the core has sent a new one.
    m_hello.clear();
}

std::string Net::label_of(std::string_view word, std::string_view why)
{
    if (word == QUIC)
        return "QUIC";
    // With the reason "no_pin" this reads "WebSocket (no_pin)"; with none it is the bare name.
    if (word == WEBSOCKET)
        return why.empty() ? std::string("WebSocket") : fmt::format("WebSocket ({})", why);
    if (word == LOCAL)
        return "This device";
    return std::string(word);
}

std::string Net::transport_label() const
{
    // An open match link hides the home link here, as it does in link_rtt_ms().
    if (match_is_open())
        return label_of(match_transport, match_quic_why);
    if (!connected)
        return {};
    return label_of(transport, quic_why);
}

double Net::link_rtt_ms()
{
    // -1 means no measurement. A match over the WebSocket gives -1 even if the home link is QUIC,
    // so the two are never mixed.
    if (match_is_open())
        return m_match_quic ? m_match_quic->rtt_ms() : -1.0;
    if (m_quic && m_opened)
        return m_quic->rtt_ms();
    return -1.0;
}

void Net::page_hidden(bool hidden)
{
    if (hidden)
        app_paused();
    else
        app_resumed();
}

void Net::app_paused()
{
    hand(FlowInput::app_paused());
}

void Net::app_resumed()
{
    hand(FlowInput::app_resumed());
}

std::string Net::platform() const
{
    if (!platform_word.empty())
        return platform_word;
    // "web" also covers a build without the house's class, since neither can play on the device.
    if (!LocalLink::available(m_registry))
        return std::string(LocalLink::WEB);
    if (engine::platform().exported)
        return std::string(LocalLink::APP);
    return std::string(LocalLink::OTHER);
}

std::string Net::play_setting() const
{
    // The order is the rule: the word set on the node, the saved file, a server given on the
    // command line or in the environment, then the platform's default. A saved setting thus
    // outranks the command line, and an environment value of blanks counts as unset.
    if (!setting_word.empty())
        return setting_word;
    if (std::string saved = LocalLink::saved(); !saved.empty())
        return saved;
    std::optional<std::string> const env = engine::env(ServerAddress::DESK_ENV);
    if (!ServerAddress::from_line(engine::arguments().user()).empty() || (env && !engine::ascii::trim(*env).empty()))
        return std::string(LocalLink::SERVER);
    return std::string(platform() == LocalLink::APP ? LocalLink::DEVICE : LocalLink::SERVER);
}

bool Net::server_named() const
{
    std::vector<std::string> const& args = engine::arguments().user();
    if (!ServerAddress::from_line(args).empty())
        return true;
    if (std::optional<std::string> const env = engine::env(ServerAddress::DESK_ENV);
        env && !engine::ascii::trim(*env).empty())
        return true;
    // The setting file and the local environment file count only in an editor run; elsewhere a
    // server is named by the command line or the environment alone.
    if (!ServerAddress::from_editor())
        return false;
    auto const local_env = engine::resources().read_text(ServerAddress::LOCAL_ENV);
    // An environment file that cannot be read counts as an empty one.
    return !ServerAddress::chosen(args, ServerAddress::read(ServerAddress::setting_path()),
        local_env.ok() ? std::string_view(local_env.value()) : std::string_view())
                .empty();
}

bool Net::local_wanted() const
{
    return LocalLink::wanted(engine::arguments().user(), server_named(), m_registry);
}

std::string Net::without_key(std::string const& text)
{
    if (!is_hello_with_account(text))
        return text;
    auto frame = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    // A match found deeper in the frame ends here, and the text goes back unchanged.
    if (!frame.ok() || !frame->contains(ACCOUNT))
        return text;
    engine::Dict copy = frame.value();
    copy.erase(ACCOUNT);
    engine::json::WriteOptions options;
    // Keeps the keys in the order they came in, so the hello differs from the original by the
    // missing account.
    options.sort_keys = false;
    return engine::json::write(copy, options);
}

// Needs no node, as the constructor stores its plain address in make_socket. Both limits bound
// what a client holds before the next poll moves its messages to the inbox.
std::unique_ptr<engine::WebSocketClient> Net::new_websocket()
{
    engine::WebSocketOptions options;
    options.inbound_buffer_bytes = INBOUND_BUFFER_BYTES;
    options.max_queued_messages = MAX_QUEUED_PACKETS;
    return engine::make_websocket_client(options);
}

}
