/*
 * Shows web pages in a GTK window through WebKitGTK and makes its asynchronous answers look like
 * plain calls. start() comes first: it opens the display and makes the one web context that the
 * views share, with a scheme handler that answers from the table serve() fills. Each load builds a
 * new web view and content manager inside the View's lasting window, and messages from the page's
 * script handlers queue there until take(). evaluate() and snapshot() run the GTK loop themselves
 * until the answer or a timer comes, so other events are handled while they wait.
 */
#include "engine/web/webkit_view.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace engine::webkit {

namespace {

// Shared by the whole process: the outcome of the single start, the context, and the served
// documents keyed by address without query or fragment.
struct Global {
    bool tried { false };
    std::string why;
    WebKitWebContext* context { nullptr };
    std::map<std::string, std::string, std::less<>> documents;
};

Global& global()
{
    static Global g;
    return g;
}

std::string without_query(std::string_view address)
{
    return std::string(address.substr(0, address.find_first_of("?#")));
}

void answer_scheme(WebKitURISchemeRequest* request, gpointer)
{
    auto const& docs = global().documents;
    // The query is left out of the lookup, so a page can be given parameters and still be found;
    // its own script still sees them in its address.
    auto const found = docs.find(without_query(webkit_uri_scheme_request_get_uri(request)));
    if (found == docs.end()) {
        GError* error = g_error_new_literal(g_quark_from_static_string("tavik"), 404, "no such document");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new copies the text, so serve() may replace or erase the document while WebKit still
    // reads the stream.
    GBytes* bytes = g_bytes_new(found->second.data(), found->second.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(
        request, stream, static_cast<gint64>(found->second.size()), "text/html; charset=utf-8");
    // The request keeps its own reference to the stream, and the stream to the bytes; these two
    // calls give up ours.
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Waits for one asynchronous answer while GTK runs; shared so an answer after the wait ended finds it alive.
struct Waiting {
    bool done { false };
    bool timed_out { false };
    std::optional<std::string> value;
    std::string error;
};

gboolean time_is_up(gpointer data)
{
    static_cast<Waiting*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

// Each turn blocks until some event is ready, and the timer makes sure one comes even if the
// answer never does. Message and load signals also fire in here, so a View's inbox and loaded flag
// can change during a wait.
void wait_for(Waiting& waiting, std::chrono::milliseconds most)
{
    guint const timer = g_timeout_add(static_cast<guint>(most.count()), time_is_up, &waiting);
    while (!waiting.done && !waiting.timed_out)
        g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself by its return value. One that has not must go
    // now, since it holds a bare pointer to `waiting`.
    if (!waiting.timed_out)
        g_source_remove(timer);
}

// A string comes out as its bare characters and anything else as JSON: 'ok' gives ok without
// quotes, { a: 1 } gives {"a":1}. The game's document posts text it has already made into JSON,
// which therefore arrives without a second layer of quoting.
std::string text_of(JSCValue* value)
{
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    char* json = jsc_value_to_json(value, 0);
    std::string out = json ? json : "null";
    g_free(json);
    return out;
}

}

std::string start()
{
    Global& g = global();
    if (g.tried)
        return g.why;
    // Set before the outcome is known, so a failed start is not tried again: later calls return
    // the same reason.
    g.tried = true;
    char const* x = std::getenv("DISPLAY");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) {
        g.why = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return g.why;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        // The check above leaves at least one of the two names non-empty, so `wayland` is set
        // whenever `x` is not.
        g.why = std::string("no display (") + (x && *x ? x : wayland) + " does not open)";
        return g.why;
    }
    // Ephemeral: the pages keep nothing on the disk between runs.
    g.context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(g.context, SCHEME.data(), answer_scheme, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(g.context), SCHEME.data());
    return {};
}

bool started()
{
    return global().tried && global().why.empty();
}

void pump(int most)
{
    if (!started())
        return;
    // The count bounds the work of one call, so a steady stream of events cannot hold the caller;
    // the iteration itself does not block.
    for (int i = 0; i < most && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

void serve(std::string const& address, std::string const& html)
{
    auto& docs = global().documents;
    // An empty text withdraws the document, and requests for that address then fail.
    if (html.empty())
        docs.erase(without_query(address));
    else
        docs.insert_or_assign(without_query(address), html);
}

std::string js_string(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Closing a script element or starting a comment inside one cannot happen through a literal.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    // The two line separators end a line inside an older script's string literal.
    for (std::string_view sep : { std::string_view("\xE2\x80\xA8"), std::string_view("\xE2\x80\xA9") }) {
        // The search resumes at the same place because the replacement is plain ASCII and cannot
        // match again; adjacent separators are all found.
        for (auto at = out.find(sep); at != std::string::npos; at = out.find(sep, at))
            out.replace(at, sep.size(), sep[2] == '\xA8' ? "\\u2028" : "\\u2029");
    }
    out += '"';
    return out;
}

// The window and options last as long as the View, while `view` and `content` belong to one page
// and are set and cleared together by fresh() and drop(). It lives on the heap because signal
// handlers keep its address.
struct View::State {
    Options options;
    GtkWidget* window { nullptr };
    WebKitWebView* view { nullptr };
    WebKitUserContentManager* content { nullptr };
    bool loaded { false };
    bool shown { false };
    bool inspectable { false };
    std::deque<Message> inbox;

    using Named = std::pair<State*, std::string>;

    static void message_heard(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data)
    {
        auto* named = static_cast<Named*>(data);
        // Only the current page's manager counts, so a message from a replaced page does not land
        // in the new page's inbox.
        if (manager == named->first->content)
            named->first->inbox.push_back({ named->second, text_of(webkit_javascript_result_get_js_value(result)) });
    }

    static void forget_name(gpointer data, GClosure*)
    {
        delete static_cast<Named*>(data);
    }

    static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (view == state->view && event == WEBKIT_LOAD_FINISHED)
            state->loaded = true;
    }

    void fresh(std::optional<std::string> const& ground)
    {
        drop();
        content = webkit_user_content_manager_new();
        for (auto const& name : options.handlers) {
            // One closure per handler, so each message knows whose it is.
            auto* named = new Named(this, name);
            std::string const signal = "script-message-received::" + name;
            // The closure owns `named` and frees it through forget_name when it is disconnected or
            // its manager goes, so nothing here deletes it.
            g_signal_connect_data(content, signal.c_str(), G_CALLBACK(message_heard), named, forget_name,
                GConnectFlags(0));
            webkit_user_content_manager_register_script_message_handler(content, name.c_str());
        }
        // Both properties can be given only at construction, which is why the manager and its
        // handlers are made before the view.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", global().context,
            "user-content-manager", content, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        // Taken from the state, so a choice made through inspectable() carries over to each new
        // page.
        webkit_settings_set_enable_developer_extras(settings, inspectable);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
        GdkRGBA fill {};
        // Without a colour, or with one that does not parse, the view keeps its default
        // background.
        if (ground && gdk_rgba_parse(&fill, ground->c_str()))
            webkit_web_view_set_background_color(view, &fill);
        g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), this);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        loaded = false;
    }

    // Ends the current page along with its unread messages. Calling it with no page is harmless,
    // as both pointers are null then; the View can load another page afterwards.
    void drop()
    {
        inbox.clear();
        loaded = false;
        if (view) {
            // Disconnected before the widget is destroyed, so load_changed cannot be called for a
            // view on its way out.
            g_signal_handlers_disconnect_by_data(view, this);
            gtk_widget_destroy(GTK_WIDGET(view));
            view = nullptr;
        }
        if (content) {
            for (auto const& name : options.handlers)
                webkit_user_content_manager_unregister_script_message_handler(content, name.c_str());
            // The closures free their data as the manager goes.
            g_object_unref(content);
            content = nullptr;
        }
    }
};

// Needs a successful start(), since GTK must be running before a window can be made. The window
// stays hidden until show(true).
View::View(Options options)
    : m_state(std::make_unique<State>())
{
    m_state->options = std::move(options);
    m_state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_state->window), m_state->options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_state->window), m_state->options.width, m_state->options.height);
    // Closing the window by hand hides it: the page is the game's to drop.
    g_signal_connect(m_state->window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}

View::~View()
{
    // The page goes before the window that contains it, so drop() still has a live view to
    // disconnect and destroy.
    m_state->drop();
    if (m_state->window)
        gtk_widget_destroy(m_state->window);
    pump();
}

void View::load_html(std::string const& html, std::string const& base, std::optional<std::string> const& ground)
{
    m_state->fresh(ground);
    // An empty base is passed as null, which leaves the page without an address of its own to
    // resolve relative links against.
    webkit_web_view_load_html(m_state->view, html.c_str(), base.empty() ? nullptr : base.c_str());
}

void View::load_address(std::string const& address)
{
    m_state->fresh(std::nullopt);
    webkit_web_view_load_uri(m_state->view, address.c_str());
}

void View::drop()
{
    m_state->drop();
}

bool View::has_page() const
{
    return m_state->view != nullptr;
}

bool View::loaded() const
{
    return m_state->loaded;
}

void View::run(std::string const& script)
{
    // No callback is given, so neither the value nor an error of the script is reported;
    // evaluate() is the one that waits for them.
    if (m_state->view)
        webkit_web_view_evaluate_javascript(
            m_state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> View::evaluate(std::string const& script, std::chrono::milliseconds most, std::string* error)
{
    if (!m_state->view) {
        if (error)
            *error = "no page";
        return std::nullopt;
    }
    // Two owners share the result: this call through `mine`, and the callback through the
    // heap-held pointer it deletes. If the wait ends first, a late answer still writes into live
    // memory and the last owner frees it.
    auto* waiting = new std::shared_ptr<Waiting>(std::make_shared<Waiting>());
    std::shared_ptr<Waiting> const mine = *waiting;
    webkit_web_view_evaluate_javascript(m_state->view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Waiting>*>(data);
            Waiting& w = **held;
            GError* failed = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failed);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                // Unlike text_of(), this keeps a string's quotes, so 'true' and true stay apart as
                // "true" with quotes and true without. A value with no JSON form, such as
                // undefined, becomes null.
                w.value = json ? json : "null";
                g_free(json);
                g_object_unref(value);
            } else {
                w.error = failed ? failed->message : "no value";
                if (failed)
                    g_error_free(failed);
            }
            w.done = true;
            delete held;
        },
        waiting);
    wait_for(*mine, most);
    // Three endings are told apart: no answer in time, an answer with a value, and an answer
    // without one, which carries WebKit's message.
    if (!mine->done) {
        if (error)
            *error = "no answer in " + std::to_string(most.count()) + " ms";
        return std::nullopt;
    }
    if (!mine->value && error)
        *error = mine->error;
    return mine->value;
}

std::optional<View::Message> View::take()
{
    if (m_state->inbox.empty())
        return std::nullopt;
    Message message = std::move(m_state->inbox.front());
    m_state->inbox.pop_front();
    return message;
}

std::size_t View::waiting() const
{
    return m_state->inbox.size();
}

void View::show(bool on)
{
    // Records what was last asked for here; fresh() and drop() leave it alone, so it holds across
    // page changes.
    m_state->shown = on;
    GtkWindow* window = GTK_WINDOW(m_state->window);
    if (on) {
        gtk_widget_show(m_state->window);
        gtk_window_set_keep_above(window, TRUE);
        gtk_window_present(window);
    } else {
        gtk_window_set_keep_above(window, FALSE);
        gtk_widget_hide(m_state->window);
    }
}

bool View::shown() const
{
    return m_state->shown;
}

void View::inspectable(bool on)
{
    m_state->inspectable = on;
    if (m_state->view)
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(m_state->view), on);
}

bool View::is_inspectable() const
{
    return m_state->inspectable;
}

bool View::snapshot(std::filesystem::path const& path, std::chrono::milliseconds most)
{
    if (!m_state->view)
        return false;
    struct Shot {
        Waiting waiting;
        cairo_surface_t* surface { nullptr };
    };
    // Shared between this call and the callback as in evaluate(), so the shot outlives whichever
    // of them finishes first.
    auto* held = new std::shared_ptr<Shot>(std::make_shared<Shot>());
    std::shared_ptr<Shot> const mine = *held;
    webkit_web_view_get_snapshot(m_state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* shot = static_cast<std::shared_ptr<Shot>*>(data);
            GError* failed = nullptr;
            (*shot)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &failed);
            if (failed)
                g_error_free(failed);
            (*shot)->waiting.done = true;
            if ((*shot)->waiting.timed_out && (*shot)->surface)
                cairo_surface_destroy((*shot)->surface);
            delete shot;
        },
        held);
    wait_for(mine->waiting, most);
    // An answer can come without a surface when WebKit reports an error, so both are checked
    // before writing the file.
    if (!mine->waiting.done || !mine->surface)
        return false;
    bool const written = cairo_surface_write_to_png(mine->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(mine->surface);
    return written;
}

}
