#pragma once

// `LaterPacks` fetches the optional packs of a launch plan (the shader packs) beside the main download, with
// nobody waiting for them. Each pack that arrives whole is moved into the packs folder, recorded in
// "held-extra.json" and announced by `landed`; the loading screen mounts those announced before it settles,
// and the `Packs` node mounts the rest at the next start. A pack that fails is given up for this run (the next
// start's launch check asks for it again). The loading screen adds the node to its own parent, so it outlives
// the screen; it frees itself when its list is done.
//
// Main thread; the check of a downloaded file runs on the worker pool (src/packs/pack_fetch.h).

#include "engine/net/http_client.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_fetch.h"
#include "src/packs/pack_manifest.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::packs {

class LaterPacks final : public engine::Node {
public:
    static constexpr std::string_view NAME = "LaterPacks";
    static constexpr double STALL_SECONDS = StallWatch::STALL_SECONDS;
    static constexpr std::size_t DOWNLOAD_CHUNK = std::size_t { 1 } << 20;

    LaterPacks();
    ~LaterPacks() override;

    // Settings, given before fetch().
    std::filesystem::path dir { HeldPacks::dir() };
    // False sends no request; the addresses are still listed.
    bool online { true };
    // Verify downloaded packs on the worker pool.
    bool check_off_thread { false };
    // Makes the node's HTTP client, on first use.
    std::function<std::unique_ptr<engine::HttpClient>()> make_http { engine::make_http_client };

    // Every address asked, in order; the packs that landed; the file names given up.
    std::vector<std::string> asked;
    std::vector<Pack> kept;
    std::vector<std::string> left;

    // The full path of a pack that was verified, moved into place and recorded.
    engine::Signal<std::string const&> landed;

    // Fetches the packs in order from the base; on a failure there, from the fall-back address (the site box).
    void fetch(std::string base, std::vector<Pack> packs, std::string binary, std::string fallback = {});
    // The packs of the folder's optional packs record for the binary key whose files lie there at their size.
    static PackMap held(std::filesystem::path const& folder, std::string_view binary);
    // The outcome of the current request.
    void heard(bool good);
    // The stall watch, once a frame.
    void watch(std::int64_t got, double delta);

protected:
    void process(double delta) override;
    void exit_tree() override;

private:
    Pack const* current() const;
    void fetch_current();
    void verdict(bool verified);
    bool record(Pack const& pack) const;

    std::vector<Pack> m_packs;
    std::size_t m_index { 0 };
    std::string m_base;
    std::string m_fallback;
    std::string m_binary;
    std::unique_ptr<engine::HttpClient> m_http;
    StallWatch m_stall;
    std::unique_ptr<PackCheck> m_check;
    bool m_checking { false };
};

}
