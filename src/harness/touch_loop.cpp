/*
 * Polls a loop server for setting values, applies them to the core, reports the settings back, and
 * posts the core's recording when the button is pressed. Polls and posts have separate HTTP
 * clients, so a long post does not hold up the polls. process() drives both clients once a frame;
 * their answers arrive in heard_controls() and post_answered(). Posts wait in m_queue and leave
 * one at a time, with m_posting and m_job describing the one under way. ready() already uses
 * `core`, `address` and `make_http`, so these need their values before it runs.
 */
#include "src/harness/touch_loop.h"

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/ascii.h"
#include "engine/value/json.h"
#include "src/core/core.h"
#include "src/harness/word_text.h"
#include "src/packs/packs.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace tavik::harness {

namespace {

// A poll that hangs must not stop the polls for good; a recording may take a while to post.
constexpr std::chrono::milliseconds POLL_TIMEOUT { 10000 };
constexpr std::chrono::milliseconds POST_TIMEOUT { 30000 };

// The button: its text on a dark plate, pressed with a click or a tap. It takes pointer input only (the engine
// has no keyboard focus to take).
constexpr engine::Vec2 BUTTON_AT { 8.0, 8.0 };
constexpr engine::Vec2 BADGE_AT { 10.0, 36.0 };
// Counts on each side: the label starts this far in, and set_text() makes the button twice this
// much larger than the label.
constexpr double BUTTON_PAD = 6.0;
constexpr double BUTTON_ALPHA = 0.75;

// The words of a request that failed.
std::optional<std::string_view> failed_words(engine::HttpResult result)
{
    switch (result) {
    case engine::HttpResult::CannotConnect:
        return "no connection";
    case engine::HttpResult::CannotResolve:
        return "no address";
    case engine::HttpResult::ConnectionBroke:
        return "connection broke";
    case engine::HttpResult::NoResponse:
        return "no answer";
    case engine::HttpResult::RequestFailed:
        return "request failed";
    case engine::HttpResult::TimedOut:
        return "timeout";
    // Leaves results without words to outcome(), which prints their number instead.
    default:
        return std::nullopt;
    }
}

// A request the client would not start, as a number for the log: the order of the engine's why words.
int refusal_number(std::string_view why)
{
    constexpr std::string_view WORDS[] = { "busy", "bad_url", "bad_header", "unwritable" };
    auto const found = std::find(std::begin(WORDS), std::end(WORDS), why);
    // The position counted from 1, so "bad_url" gives 2 and an unknown word gives 0. Reordering
    // WORDS would change the numbers in the log and on the button.
    return found == std::end(WORDS) ? 0 : static_cast<int>(found - std::begin(WORDS)) + 1;
}

// The first setting of that name wins. The pointer leads into `live`, so the array has to outlive
// its use.
engine::Dict const* live_named(engine::Array const& live, std::string_view name)
{
    for (engine::Value const& item : live) {
        engine::Dict const* setting = item.if_dict();
        if (setting && setting->get("name").string_or() == name)
            return setting;
    }
    return nullptr;
}

// Takes the version as a number or as text with blanks around it. With none, heard_controls()
// keeps the version it had.
std::optional<std::int64_t> version_in(engine::Value const& said)
{
    if (auto whole = said.whole())
        return whole;
    if (std::string const* text = said.if_string())
        return whole_of(engine::ascii::trim(*text));
    return std::nullopt;
}

// A plain search for the quoted word, without parsing. It only decides whether post_answered()
// prints the body, not whether the post counts as sent.
bool says_saved(std::string_view body)
{
    return body.find("\"saved\"") != std::string_view::npos;
}

}

// A box whose size follows its label and which calls m_pressed when a pointer is released on it.
// The label is a child node, so m_label only borrows it.
class TouchLoop::Button final : public engine::CanvasItem {
public:
    explicit Button(std::function<void()> pressed)
        : CanvasItem(std::string(BUTTON_NAME))
        , m_pressed(std::move(pressed))
    {
        set_position(BUTTON_AT);
        set_alpha(BUTTON_ALPHA);
        set_mouse_filter(engine::MouseFilter::Stop);
        m_label = &add_child(std::make_unique<engine::Label>());
        m_label->set_position({ BUTTON_PAD, BUTTON_PAD });
        m_input = gui_input.connect([this](engine::InputEvent const& event) { heard(event); });
    }

    std::string const& text() const { return m_label->text(); }

    void set_text(std::string text)
    {
        // The label has to shrink to the new text before its size is read, or the button would
        // keep the old text's width. A label 100 wide gives a button 112 wide.
        m_label->set_text(std::move(text));
        m_label->shrink_to_text();
        set_size(m_label->size() + engine::Vec2 { 2 * BUTTON_PAD, 2 * BUTTON_PAD });
    }

    void draw(engine::Canvas& canvas) override
    {
        engine::BoxStyle style;
        style.fill = engine::Color { 0.1, 0.1, 0.12, 1.0 };
        style.edge = engine::Color { 1.0, 1.0, 1.0, 0.6 };
        style.edge_width = 1.0;
        style.corner_radius = 4.0;
        canvas.draw_box(rect(), style);
    }

private:
    void heard(engine::InputEvent const& event)
    {
        // The press acts on release. Other kinds of event can also come with `pressed` unset, so
        // the kind is checked as well.
        bool const released = !event.pressed
            && ((event.kind == engine::InputEvent::Kind::MouseButton && event.button == 1)
                || event.kind == engine::InputEvent::Kind::Touch);
        // A tap also comes as an emulated click: one press is enough.
        if (released && !event.emulated)
            m_pressed();
    }

    std::function<void()> m_pressed;
    engine::Label* m_label { nullptr };
    engine::Connection m_input;
};

TouchLoop::TouchLoop()
    : Node(std::string(NAME))
    , make_http(engine::make_http_client)
{
    // The build is asked for at each request and not stored, so the header and the report follow
    // the binary in use at that moment.
    build_key = [this] { return build(tree()); };
}

TouchLoop::~TouchLoop() = default;

// ---- Statics

std::string TouchLoop::address_of(std::span<std::string const> args, bool exported, std::string_view build_loop)
{
    std::string_view chosen = engine::ascii::trim(build_loop);
    // An address in the build wins over the arguments, and an exported build does not look at the
    // arguments at all.
    if (chosen.empty() && !exported) {
        for (std::string_view arg : args) {
            if (!arg.starts_with(ARG))
                continue;
            std::string_view const value = engine::ascii::trim(arg.substr(ARG.size()));
            // An argument with a blank value is passed over, and a later one may still give the
            // address.
            if (!value.empty()) {
                chosen = value;
                break;
            }
        }
    }
    // url_of() joins address and path without a separator, so a closing slash is dropped here.
    if (chosen.ends_with('/'))
        chosen.remove_suffix(1);
    return std::string(chosen);
}

// Without a tree or a Packs node only the arguments can give an address, and the result may be
// empty.
std::string TouchLoop::now_address(engine::SceneTree const* tree)
{
    std::string_view loop;
    if (tree) {
        if (auto const* packs = tree->find_as<packs::Packs>(packs::Packs::NAME))
            loop = packs->loop();
    }
    return address_of(engine::arguments().user(), engine::platform().exported, loop);
}

std::string TouchLoop::build(engine::SceneTree const* tree)
{
    if (tree) {
        auto const* packs = tree->find_as<packs::Packs>(packs::Packs::NAME);
        if (packs && !packs->binary().empty())
            return packs->binary();
    }
    return std::string(NO_BINARY);
}

// Brings values to one text form so that changes() can compare them: the number 5 and the text "5"
// are equal, and null equals empty text.
std::string TouchLoop::text_of(engine::Value const& value)
{
    if (std::string const* text = value.if_string())
        return *text;
    if (bool const* flag = value.if_bool())
        return *flag ? "true" : "false";
    if (auto whole = value.whole())
        return std::to_string(*whole);
    if (value.is_null())
        return {};
    return engine::json::write(value);
}

// Works in two passes: first the values the server gives, then those applied earlier that it no
// longer gives, which return to their default. With speed applied as 7, a default of 5 and no
// speed in `values`, the result holds speed from 7 to 5.
std::vector<TouchLoop::Change> TouchLoop::changes(
    engine::Dict const& values, engine::Array const& live, engine::Dict const& applied)
{
    std::vector<Change> found;
    for (auto const& [key, value] : values) {
        engine::Dict const* setting = live_named(live, key);
        if (!setting)
            continue;
        std::string after = text_of(value);
        engine::Value const* current = setting->find("value");
        std::string before = current ? text_of(*current) : std::string();
        // A setting without a current value is listed even when the new text is empty, where
        // comparing the texts alone would find no difference.
        if (!current || before != after)
            found.push_back({ key, std::move(before), std::move(after) });
    }
    for (auto const& item : applied) {
        if (values.contains(item.key))
            continue;
        engine::Dict const* setting = live_named(live, item.key);
        engine::Value const* fallback = setting ? setting->find("default") : nullptr;
        // With no live setting or no default there is nothing to return to. The key stays in
        // m_applied and is looked at again with the next answer.
        if (!fallback)
            continue;
        engine::Value const* current = setting->find("value");
        std::string before = current ? text_of(*current) : std::string();
        std::string after = text_of(*fallback);
        if (before != after)
            found.push_back({ item.key, std::move(before), std::move(after) });
    }
    return found;
}

std::vector<std::string> TouchLoop::unlisted(engine::Dict const& values, engine::Array const& live)
{
    std::vector<std::string> keys;
    for (auto const& item : values) {
        if (!live_named(live, item.key))
            keys.push_back(item.key);
    }
    return keys;
}

// post_answered() compares with the exact word "sent", so changing it here alone would stop
// reports from being marked as delivered. Only status 200 counts: a 204 gives "not sent (204)".
std::string TouchLoop::outcome(engine::HttpResult result, int code)
{
    if (result == engine::HttpResult::Success)
        return code == 200 ? std::string("sent") : fmt::format("not sent ({})", code);
    if (auto words = failed_words(result))
        return fmt::format("not sent ({})", *words);
    return fmt::format("not sent (error {})", static_cast<int>(result));
}

std::string TouchLoop::capped(std::string_view body)
{
    if (body.size() <= PRINTED_LIMIT)
        return std::string(body);
    // The limit counts bytes. If it falls inside a letter of three bytes, the cut moves back to
    // that letter's first byte and the whole letter is left out.
    std::size_t cut = PRINTED_LIMIT;
    // Back to the start of a letter, so the line stays UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(body.substr(0, cut)) + "…";
}

// ---- The node

std::string const& TouchLoop::button_text() const
{
    // Gives the returned reference something to refer to while there is no button.
    static std::string const none;
    return m_button ? m_button->text() : none;
}

engine::CanvasItem* TouchLoop::button() const
{
    return m_button;
}

void TouchLoop::ready()
{
    if (core)
        core->loop_record();
    // Both clients and their callbacks have to be in place before report() below, which posts at
    // once. Without m_posts that first report would end as not sent.
    m_polls = make_http();
    m_posts = make_http();
    if (m_polls)
        m_polls->on_completed = [this](engine::HttpResponse const& response) { heard_controls(response); };
    if (m_posts)
        m_posts->on_completed = [this](engine::HttpResponse const& response) { post_answered(response); };
    raise_layer();
    report();
    engine::say(fmt::format("touch-loop: recording; the loop server is {}", address));
}

void TouchLoop::raise_layer()
{
    // The nodes belong to their parents; m_layer and m_button only borrow them.
    m_layer = &add_child(std::make_unique<engine::CanvasLayer>("LoopLayer", LAYER));
    m_button = &m_layer->add_child(std::make_unique<Button>([this] { wrong("button"); }));
    m_button->set_text(std::string(WRONG));
    auto& label = m_layer->add_child(std::make_unique<engine::Label>(std::string(BADGE_NAME), std::string(BADGE)));
    label.set_mouse_filter(engine::MouseFilter::Ignore);
    label.set_position(BADGE_AT);
    label.style().size = 14.0;
    label.style().color = engine::Color { 1.0, 0.85, 0.3, 1.0 };
    label.style().outline_color = engine::Color { 0.05, 0.05, 0.08, 1.0 };
    label.style().outline_size = 4.0;
    label.shrink_to_text();
}

// `seconds` is how long the text stays before process() puts the usual one back; 0 keeps it until
// the next call.
void TouchLoop::set_button(std::string text, double seconds)
{
    if (m_button)
        m_button->set_text(std::move(text));
    m_said = seconds;
}

void TouchLoop::process(double delta)
{
    if (m_polls)
        m_polls->poll();
    if (m_posts)
        m_posts->poll();
    if (m_said > 0.0) {
        m_said -= delta;
        if (m_said <= 0.0)
            set_button(std::string(WRONG), 0.0);
    }
    // The countdown runs on below zero while a poll is out, so after a late answer the next poll
    // leaves without another full wait.
    m_to_poll -= delta;
    if (m_to_poll > 0.0 || m_poll_out)
        return;
    // Set anew instead of added to, so a long frame does not lead to several polls in a row.
    m_to_poll = POLL_S;
    send_poll();
}

void TouchLoop::send_poll()
{
    if (!m_polls)
        return;
    engine::HttpRequest request;
    request.url = url_of(CONTROLS);
    request.headers.push_back("X-Loop-Build: " + (build_key ? build_key() : build(tree())));
    // Lets the server answer 304 without a body when nothing changed since the last tag.
    if (!m_etag.empty())
        request.headers.push_back("If-None-Match: " + m_etag);
    request.body_limit = CONTROLS_LIMIT;
    request.timeout = POLL_TIMEOUT;
    // Stays false when the client refuses the request, so process() tries again after POLL_S
    // instead of waiting for an answer that was never due.
    m_poll_out = m_polls->request(std::move(request)).ok();
}

void TouchLoop::heard_controls(engine::HttpResponse const& response)
{
    // Cleared before any early return, since a failed answer would otherwise block all later
    // polls.
    m_poll_out = false;
    // Any other answer, a 304 among them, leaves the settings and the known version as they are.
    if (!response.ok_200())
        return;
    m_etag = std::string(engine::ascii::trim(response.header("etag").value_or("")));
    auto answer = engine::json::parse_dict(response.body_text(), { .max_bytes = std::size_t { ANSWER_LIMIT } });
    if (!answer.ok())
        return;
    engine::Dict const* given = answer->get("values").if_dict();
    // A missing "values" counts as an empty set, so settings applied earlier go back to their
    // defaults.
    engine::Dict const values = given ? *given : engine::Dict {};
    if (auto version = version_in(answer->get("version")))
        m_heard = *version;

    engine::Array const live = core ? core->live_settings() : engine::Array {};
    for (std::string const& key : unlisted(values, live)) {
        // insert() reports true only for a new key, so an unknown name is logged once and not with
        // every answer.
        if (m_told.insert(key).second)
            engine::say(
                fmt::format("touch-loop: {} is not a live setting here; left alone", engine::outside_text(key)));
    }
    // Names the server has dropped are forgotten, so one that comes back later is logged again.
    std::erase_if(m_told, [&](std::string const& key) { return !values.contains(key); });

    // The list is complete before the loop starts, so the loop can edit m_applied. The old values
    // come from the snapshot in `live`, taken before any setting was changed.
    std::vector<Change> const changed = changes(values, live, m_applied);
    for (Change const& change : changed) {
        bool const taken = core && core->set_setting(change.key, engine::Value(change.after));
        engine::say(fmt::format("touch-loop: {} {} -> {}{}", engine::outside_text(change.key),
            engine::outside_text(change.before), engine::outside_text(change.after), taken ? "" : " (refused)"));
        // A refused value is entered too. As long as the setting still differs, it is listed and
        // tried again with the next 200 answer.
        if (values.contains(change.key))
            m_applied.set(change.key, change.after);
        else
            m_applied.erase(change.key);
    }
    // A new version is reported even when it changed nothing. With version 8 heard, 7 reported and
    // a report for 8 still waiting, no second one is queued; without that check a slow post would
    // gather a report per answer. After a failed report m_reported stays behind, so the next 200
    // answer queues another.
    if (!changed.empty() || (m_heard != m_reported && !report_pending(m_heard)))
        report();
}

bool TouchLoop::report_pending(std::int64_t version) const
{
    auto const carries = [version](Job const& job) { return job.path == CLIENT && job.version == version; };
    return (m_job && carries(*m_job)) || std::any_of(m_queue.begin(), m_queue.end(), carries);
}

// The settings are read and written out now, so a report that waits in the queue carries the
// values of this moment. The version travels with the job for post_answered() to note.
void TouchLoop::report()
{
    engine::Dict body {
        { "fields", core ? core->live_settings() : engine::Array {} },
        { "build", build_key ? build_key() : build(tree()) },
        { "commit", "" },
        { "version", m_heard },
    };
    queue_post({ std::string(CLIENT), engine::json::write(body), m_heard });
}

// Takes the recording, stops the post under way and queues the recording. A stopped report is kept
// and queued again behind the press, while a stopped earlier press is given up for the new one.
// Without a core the recording is empty but is still posted.
void TouchLoop::wrong(std::string const& why)
{
    double const now = now_ms();
    std::string const note = why + " on " + engine::platform().model;
    std::string text = core ? core->loop_recording(now, note) : std::string();
    engine::say(fmt::format("touch-loop: that was wrong at {:.0f} ms, {} bytes recorded", now, text.size()));
    std::optional<Job> again;
    if (m_posting) {
        if (m_posts)
            m_posts->cancel();
        // send_next() does nothing while this is set, so it has to be cleared before the press is
        // queued.
        m_posting = false;
        if (m_job) {
            if (m_job->path == CLIENT) {
                engine::say(
                    fmt::format("touch-loop: {} was still sending; it goes again after the press", m_job->path));
                again = std::move(m_job);
            } else {
                engine::say(fmt::format("touch-loop: {} was still sending; a new press replaces it", m_job->path));
            }
        }
        // Moving from an optional leaves it engaged, so m_job has to be emptied explicitly, or
        // report_pending() would still look at a job that is gone.
        m_job.reset();
    }
    // Comes before queue_post(), which may fail at once and let finish() show the outcome; set
    // afterwards, "sending" would cover that outcome and stay.
    set_button(fmt::format("{} · {}", WRONG, "sending"), 0.0);
    queue_post({ std::string(WRONG_PATH), std::move(text), std::nullopt });
    if (again)
        queue_post(std::move(*again));
}

void TouchLoop::queue_post(Job job)
{
    m_queue.push_back(std::move(job));
    send_next();
}

void TouchLoop::send_next()
{
    // Goes on past jobs that cannot be started and stops at the first one accepted.
    // post_answered() calls this again for the rest.
    while (!m_queue.empty() && !m_posting) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_posts) {
            // Without a client the job ends here, so the queue does not grow. The 0 is also what
            // refusal_number() gives for an unknown word.
            finish(job, "not sent (request 0)");
            continue;
        }
        engine::HttpRequest request;
        request.method = engine::HttpMethod::Post;
        request.url = url_of(job.path);
        request.headers.push_back("Content-Type: application/json");
        // Copied, not moved, because the job is kept in m_job and wrong() may have to send the
        // same body again.
        request.body = job.body;
        request.body_limit = ANSWER_LIMIT;
        request.timeout = POST_TIMEOUT;
        auto const sent = m_posts->request(std::move(request));
        if (!sent.ok()) {
            engine::say(fmt::format("touch-loop: {} could not be sent: {}", job.path, sent.detail()));
            finish(job, fmt::format("not sent (request {})", refusal_number(sent.why())));
            continue;
        }
        m_posting = true;
        m_job = std::move(job);
    }
}

void TouchLoop::post_answered(engine::HttpResponse const& response)
{
    m_posting = false;
    // The job is taken out and the state cleared first, so that send_next() at the end can start
    // another post.
    std::optional<Job> job = std::move(m_job);
    m_job.reset();
    std::string const said = outcome(response.result, response.status);
    if (said != "sent") {
        engine::say(fmt::format("touch-loop: the loop server did not take {}: {} ({}, {})", job ? job->path : "?", said,
            static_cast<int>(response.result), response.status));
    } else if (says_saved(response.body_text())) {
        engine::say(fmt::format("touch-loop: saved {}", engine::outside_text(capped(response.body_text()))));
    }
    if (job) {
        // Only a delivered report moves m_reported on. The version is the one stored with the job,
        // as m_heard may have changed since it was queued.
        if (said == "sent" && job->path == CLIENT && job->version)
            m_reported = *job->version;
        finish(*job, said);
    }
    // Runs after a failure too: the failed job is not put back, and the next one gets its turn.
    send_next();
}

void TouchLoop::finish(Job const& job, std::string const& outcome)
{
    // Only a press shows its outcome on the button; a report ends without touching the text.
    if (job.path == WRONG_PATH)
        set_button(fmt::format("{} · {}", WRONG, outcome), SAID_S);
}

std::string TouchLoop::url_of(std::string_view path) const
{
    return address + std::string(path);
}

double TouchLoop::now_ms() const
{
    // Uses the tree's clock while the node is in a tree, else the engine's default one.
    // Microseconds become milliseconds with their fraction: 1234567 gives 1234.567.
    engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
    return static_cast<double>(clock.now_us()) / 1000.0;
}

}
