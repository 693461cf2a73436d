// The web plug-in: the browser stand-in of a web run on WebKitGTK, offered as the service "browser".

#include "engine/os/plugin.h"
#include "engine/web/browser.h"
#include "engine/web/webkit_view.h"

#include <chrono>
#include <memory>
#include <thread>

namespace engine::webkit {

namespace {

// The first open() that gets past start() makes one View, and later calls reuse it. Until then
// eval() answers "no page", take() and snapshot() give nothing and show() does nothing.
class WebKitBrowser final : public Browser {
public:
    std::string open(Page const& page, int wait_ms) override
    {
        std::string const why = start();
        if (!why.empty())
            return why;
        // Both documents enter the table before the load below, because the scheme handler answers
        // from that table and fails a request for an address it lacks.
        serve(page.game_address, page.game_html);
        serve(page.address, page.html);
        m_game_address = page.game_address.substr(0, page.game_address.find_first_of("?#"));
        if (!m_view) {
            View::Options options;
            options.title = "Tavik";
            options.handlers.emplace_back(HANDLER);
            m_view = std::make_unique<View>(std::move(options));
        }
        m_view->load_address(page.address);
        m_view->show(true);
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (std::chrono::steady_clock::now() < end) {
            std::string error;
            // The frame may be absent, still loading or showing another document, so all three are
            // asked on each turn. A script that throws gives no value and counts as not up yet.
            auto const up = m_view->evaluate("(() => { const w = " + finder()
                    + "; return !!w && w.document.readyState === 'complete' && !!w.__engine; })()",
                std::chrono::milliseconds(1000), &error);
            if (up == "true")
                return {};
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "no game frame (" + m_game_address + ") came up in the hosting page in " + std::to_string(wait_ms)
            + " ms";
    }

    std::optional<std::string> eval(Where where, std::string const& script, std::string* error) override
    {
        if (!m_view) {
            if (error)
                *error = "no page";
            return std::nullopt;
        }
        if (where == Where::Page)
            return m_view->evaluate(script, std::chrono::milliseconds(5000), error);
        // The script travels as a string literal and runs through the frame's own eval, so its
        // globals are those of the game's window and its last expression is the value. The throw
        // reports a missing frame as an error rather than as null.
        return m_view->evaluate("(() => { const w = " + finder()
                + "; if (!w) throw new Error('no game frame'); return w.eval(" + js_string(script) + "); })()",
            std::chrono::milliseconds(5000), error);
    }

    std::optional<std::string> take() override
    {
        if (!m_view)
            return std::nullopt;
        while (auto message = m_view->take()) {
            if (message->handler == HANDLER)
                return std::move(message->text);
        }
        return std::nullopt;
    }

    void serve(std::string const& address, std::string const& html) override { webkit::serve(address, html); }

    void show(bool on) override
    {
        if (m_view)
            m_view->show(on);
    }

    bool snapshot(std::string const& path) override
    {
        return m_view && m_view->snapshot(path, std::chrono::milliseconds(5000));
    }

private:
    // The window of the hosting page's frame that holds the game's document, or null.
    std::string finder() const
    {
        // Reading the address of another origin's frame throws; the catch sits inside the loop so
        // that the search goes on to the next frame.
        return "(() => { for (let i = 0; i < window.frames.length; ++i) { try { const w = window.frames[i]; "
               "if (w.location.href.split(/[?#]/)[0] === "
            + js_string(m_game_address) + ") return w; } catch (e) {} } return null; })()";
    }

    std::unique_ptr<View> m_view;
    std::string m_game_address;
};

WebKitBrowser& browser()
{
    // Never destroyed: its window goes with the process, not with GTK torn down under it at exit.
    static auto* the_browser = new WebKitBrowser;
    return *the_browser;
}

void* service(char const* name)
{
    // The cast to Browser* comes before the pointer becomes void*, because the bridge casts it
    // straight back to Browser*.
    return name && Browser::SERVICE == name ? static_cast<Browser*>(&browser()) : nullptr;
}

void run_pump()
{
    pump();
}

PluginTable const g_table { PluginTable::VERSION, nullptr, run_pump, service };

}

}

extern "C" __attribute__((visibility("default"))) engine::PluginTable const* tavik_plugin(engine::PluginHost const*)
{
    return &engine::webkit::g_table;
}
