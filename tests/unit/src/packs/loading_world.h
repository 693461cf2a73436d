#pragma once

// The world the loading screen's tests run it in: a scene tree on a manual clock, a site that answers each
// request as the test says (writing a pack's bytes into the request's download file, as the real client
// does), an exported app with build facts and a `Packs` node, and the log lines caught.

#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/net/http_client.h"
#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/packs/held_packs.h"
#include "src/packs/launch.h"
#include "src/packs/loading.h"
#include "src/packs/packs.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

// What the site answers to one request.
struct SiteReply {
    int status { 200 };
    std::string body;
    engine::HttpResult result { engine::HttpResult::Success };
    // Never completes: the request hangs, its bytes at `Site::received`.
    bool hold { false };
};

inline SiteReply held_reply()
{
    SiteReply reply;
    reply.hold = true;
    return reply;
}

struct Site {
    std::vector<engine::HttpRequest> requests;
    // The answer by address; the default is 404.
    std::function<SiteReply(engine::HttpRequest const&)> answer;
    // The bytes a held request has received.
    std::int64_t received { 0 };
    // Pack bodies by file name; a GET of an address that ends with one is answered with its bytes.
    std::map<std::string, std::string> files;
    // The launch answer, for a POST.
    std::string launch_answer;
};

class SiteHttp final : public engine::HttpClient {
public:
    explicit SiteHttp(std::shared_ptr<Site> site)
        : m_site(std::move(site))
    {
    }

    engine::Result<void> request(engine::HttpRequest request) override
    {
        if (m_busy)
            return engine::Result<void>::failure("busy");
        m_site->requests.push_back(request);
        m_request = std::move(request);
        m_busy = true;
        m_received = 0;
        if (m_request.download_to)
            std::ofstream(*m_request.download_to, std::ios::binary | std::ios::trunc);
        return {};
    }

    void poll() override
    {
        if (!m_busy)
            return;
        SiteReply reply = reply_for(m_request);
        if (reply.hold) {
            m_received = m_site->received;
            return;
        }
        engine::HttpResponse response;
        response.status = reply.status;
        response.result = reply.result;
        std::string body = std::move(reply.body);
        if (m_request.body_limit >= 0 && static_cast<std::int64_t>(body.size()) > m_request.body_limit) {
            response.result = engine::HttpResult::BodyTooBig;
            body.resize(static_cast<std::size_t>(m_request.body_limit));
        }
        if (m_request.download_to)
            std::ofstream(*m_request.download_to, std::ios::binary | std::ios::trunc) << body;
        else
            response.body.assign(body.begin(), body.end());
        m_received = static_cast<std::int64_t>(body.size());
        m_busy = false;
        if (on_completed)
            on_completed(response);
    }

    bool busy() const override { return m_busy; }
    void cancel() override { m_busy = false; }
    std::int64_t bytes_received() const override { return m_received; }
    std::int64_t body_size() const override { return -1; }

private:
    SiteReply reply_for(engine::HttpRequest const& request) const
    {
        if (m_site->answer)
            return m_site->answer(request);
        if (request.method == engine::HttpMethod::Post)
            return { 200, m_site->launch_answer };
        for (auto const& [file, bytes] : m_site->files) {
            if (request.url.ends_with("/" + file))
                return { 200, bytes };
        }
        return { 404, "" };
    }

    std::shared_ptr<Site> m_site;
    engine::HttpRequest m_request;
    bool m_busy { false };
    std::int64_t m_received { 0 };
};

inline std::string pack_json(packs::Pack const& pack)
{
    return engine::json::write(engine::Dict {
        { "id", pack.id },
        { "flavour", pack.flavour },
        { "file", pack.file },
        { "size", pack.size },
        { "sha256", pack.sha256 },
        { "hash", pack.hash },
        { "source", pack.source },
    });
}

// A "download" answer of the packs from "/packs/", with more keys when given.
inline std::string download_answer(std::vector<packs::Pack> const& list, std::string_view extra = {})
{
    std::string text = R"({"answer": "download", "from": "/packs/", "packs": [)";
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i ? "," : "") + pack_json(list[i]);
    return text + "]" + std::string(extra) + "}";
}

inline std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoadingWorld : public ::testing::Test {
protected:
    static constexpr std::string_view ORIGIN = "https://site.test:8443";
    static constexpr std::string_view FACTS = R"({"extension": "native-3", "wire": 11, "engine_version": "0.1.0"})";

    LoadingWorld()
        : m_platform(exported())
    {
        std::filesystem::create_directories(temp / "content/engine");
        std::ofstream(temp / "content/build.json") << FACTS;
        std::ofstream(temp / "content/engine/class_cache.txt") << "Loading\tNode\n";
        engine::set_content_dir(temp / "content");
        engine::set_user_dir(temp / "user");
        engine::set_default_clock(&clock);
        tree = std::make_unique<engine::SceneTree>(clock);
        tree->set_headless(true);
        tree->exec = [this](std::string const&, std::vector<std::string> const& argv) {
            exec_argv = argv;
            return 0;
        };
    }

    ~LoadingWorld() override
    {
        tree.reset();
        engine::set_default_clock(nullptr);
        engine::set_user_dir({});
        engine::set_content_dir({});
    }

    static engine::Platform exported()
    {
        engine::Platform facts;
        facts.os_name = "Linux";
        facts.exported = true;
        facts.headless = true;
        return facts;
    }

    std::filesystem::path packs_dir() const { return packs::HeldPacks::dir(); }

    // The `Packs` node of an exported app, as main makes it first.
    packs::Packs& packs_node()
    {
        if (!m_packs)
            m_packs = &tree->root().add_child(std::make_unique<packs::Packs>(packs::Packs::Setup { {}, {} }));
        return *m_packs;
    }

    // A pack the site serves, made from files, with its record.
    packs::Pack site_pack(std::string id, PackFiles const& files, std::string flavour = "")
    {
        packs::Pack pack = held_pack(temp / "site", std::move(id), std::move(flavour), files);
        site->files[pack.file] = file_text(temp / "site" / pack.file);
        return pack;
    }

    // A pack already in the packs folder, recorded in "held.json" beside the others held this way.
    packs::Pack hold(std::string id, PackFiles const& files, std::string flavour = "")
    {
        // The node first: at its making it prunes the folder of files no record names.
        (void)packs_node();
        packs::Pack pack = held_pack(packs_dir(), std::move(id), std::move(flavour), files);
        held.push_back(pack);
        EXPECT_TRUE(packs::HeldPacks::write(packs_dir(), packs_node().binary(), held));
        return pack;
    }

    // The screen as the main scene makes it, on the site, with the settings changed by `setup`; added under
    // a parent of its own (so the optional packs node has a place beside it).
    packs::Loading& make(std::function<void(packs::Loading&)> const& setup = {})
    {
        (void)packs_node();
        auto made = std::make_unique<packs::Loading>();
        made->dir = packs_dir();
        made->args = { "--manifest=" + std::string(ORIGIN) + "/tavik/manifest.json" };
        made->os_name = "Linux";
        made->make_http = [site = site] { return std::make_unique<SiteHttp>(site); };
        made->own_pack = [] { return std::string(); };
        made->open_address = [this](std::string const& address) { opened.push_back(address); };
        made->ports.wire = [this] { return wire; };
        made->ports.fetching = [this] { return fetching; };
        made->ports.choice = [this] { return choice; };
        made->ports.set_release = [this](std::string const& release) { releases.push_back(release); };
        made->finished.connect([this](std::string const& action) { finished.push_back(action); }).release();
        if (setup)
            setup(*made);
        if (!m_main)
            m_main = &tree->root().add_child(std::make_unique<engine::Node>("Main"));
        return m_main->add_child(std::move(made));
    }

    packs::Loading* screen() const { return tree->find_as<packs::Loading>(packs::Loading::NAME); }

    // Frames of a 60th of a second until `seconds` have passed.
    void run_for(double seconds)
    {
        for (double t = 0.0; t < seconds - 1e-9; t += 1.0 / 60.0) {
            clock.advance_us(1'000'000 / 60);
            tree->step();
        }
    }

    // Frames until the condition holds, at most ten simulated seconds (a pack's check runs on a worker).
    bool run_until(std::function<bool()> const& done)
    {
        for (int i = 0; i < 600; ++i) {
            if (done())
                return true;
            clock.advance_us(1'000'000 / 60);
            tree->step();
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool said(std::string_view line) const
    {
        return std::find(log.out.begin(), log.out.end(), line) != log.out.end();
    }

    TempDir temp;
    ScopedResources kept_resources;
    engine::ManualClock clock;
    std::unique_ptr<engine::SceneTree> tree;
    std::shared_ptr<Site> site { std::make_shared<Site>() };
    CaughtLog log;
    std::vector<packs::Pack> held;
    std::vector<std::string> finished;
    std::vector<std::string> opened;
    std::vector<std::string> releases;
    std::optional<std::vector<std::string>> exec_argv;
    std::int64_t wire { 11 };
    bool fetching { false };
    engine::Dict choice;

private:
    engine::ScopedPlatform m_platform;
    packs::Packs* m_packs { nullptr };
    engine::Node* m_main { nullptr };
};

}
