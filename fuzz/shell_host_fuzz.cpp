// The shell page's messages through the shell host, over any bytes: up to sixteen texts (the input cut at NUL
// bytes) that an Android page host hands over, eight a frame, to a host over the stand-in core in a tree on a
// manual clock, each frame shown the core's frame as the main scene shows it. Whatever the page says, nothing
// crashes or hangs, every reply posted to the page passes the page protocol, no line printed shows the page's
// bytes raw, only the site's own pages are opened, and the device file stays one JSON object.

#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "native/html_shell.h"
#include "src/core/core.h"
#include "src/shell/page_protocol.h"
#include "src/shell/shell_host.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavik::shell::ShellHost;

struct PageRecord {
    std::deque<std::string> inbox;
    std::vector<std::string> posted;
};

class Page final : public native::HtmlShell {
public:
    explicit Page(std::shared_ptr<PageRecord> record)
        : m_record(std::move(record))
    {
    }
    void show(std::string const&, std::optional<std::string> const&) override { }
    void unload() override { }
    void front(std::string_view) override { }
    void post(std::string const& text) override { m_record->posted.push_back(text); }
    std::string poll() override
    {
        if (m_record->inbox.empty())
            return {};
        std::string text = std::move(m_record->inbox.front());
        m_record->inbox.pop_front();
        return text;
    }
    void inspectable(bool) override { }
    void probe(bool) override { }
    std::int64_t footprint_mb() override { return 100; }
    void log(std::string const&) override { }
    void close() override { }

private:
    std::shared_ptr<PageRecord> m_record;
};

// The main scene's part of a frame: the core ticked, its frame shown to the host, the packs in play.
class Driver final : public engine::Node {
public:
    Driver(tavik::core::Core& core, ShellHost*& host)
        : Node("Main")
        , m_core(core)
        , m_host(host)
    {
    }

protected:
    void process(double) override
    {
        if (!m_host)
            return;
        (void)m_core.flow(engine::Dict { { "kind", "tick" } });
        m_host->see(m_core.frame(), 16.0);
        m_host->packs(engine::Dict { { "state", "play" } });
    }

private:
    tavik::core::Core& m_core;
    ShellHost*& m_host;
};

void set_up()
{
    auto const content = fuzz::scratch() / "content";
    fuzz::put(content / ShellHost::PAGE, "<!doctype html><html lang=\"az\"><body>page</body></html>");
    engine::resources().push(engine::folder_layer(content));
    engine::set_user_dir(fuzz::scratch() / "user");
    engine::Platform facts;
    facts.os_name = std::string(engine::os_names::ANDROID);
    engine::set_platform(facts);
    engine::set_arguments(engine::Arguments::parse("tavik", { std::string(ShellHost::NO_SPLASH_ARG) }).value());
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "shell_host_fuzz";
    static bool const ready = (fuzz::quiet_log(), set_up(), true);
    (void)ready;
    auto const texts = fuzz::pieces(fuzz::text_of(data, size), '\0');
    if (texts.size() > 16)
        return 0;

    auto record = std::make_shared<PageRecord>();
    engine::ClassRegistry registry;
    registry.add(std::string(native::HtmlShell::ANDROID_CLASS),
        [record] { return std::unique_ptr<engine::Object>(new Page(record)); });
    auto const device_file = fuzz::scratch() / "user" / "page.json";
    fuzz::drop(device_file);

    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree { clock };
    auto& core
        = tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
    ShellHost* host = nullptr;
    auto& driver = tree.root().add_child(std::make_unique<Driver>(core, host));
    auto made = std::make_unique<ShellHost>(registry);
    made->set_device_file(device_file);
    std::vector<std::string> opened;
    made->site_open = [&opened](std::string const& address) { opened.push_back(address); };
    made->store = [&opened] { opened.emplace_back("store"); };
    host = &driver.add_child(std::move(made));

    for (auto const& text : texts)
        record->inbox.emplace_back(text);
    for (int frame = 0; frame < 6; ++frame) {
        clock.advance_us(16'000);
        tree.step();
    }

    for (auto const& reply : record->posted)
        fuzz::check(!tavik::shell::parse_reply(reply).empty(), "a reply posted that the page protocol refuses", reply);
    std::string const home = ShellHost::site_home();
    for (auto const& address : opened)
        fuzz::check(address == "store" || address.starts_with(home), "a page opened that is not the site's", address);
    if (std::filesystem::exists(device_file)) {
        auto const text = engine::read_text(device_file, 1 << 20);
        fuzz::check(text.ok() && engine::json::parse_dict(text.value()).ok(), "the device file is no JSON object");
    }
    driver.remove_child(*host);
    host = nullptr;
    tree.step();
    return 0;
}
