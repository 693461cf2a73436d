#pragma once

// The `Bridge` node of a run outside the browser: there is no page around the game, so the page address is
// empty (every query key reads as empty) unless a developer hook sets a native address, and the boot loader,
// the page's language and the published dumps have nowhere to go. A dump is kept, as the last one published,
// only while a native address is set.

#include "src/app/bridge_contract.h"

#include <string>

namespace tavik::app {

class NativeBridge final : public BridgeContract {
public:
    // The developer hook: a page address whose query the app reads as the page's.
    void set_native_address(std::string address) { m_address = std::move(address); }

    std::string location() const override { return m_address; }
    std::string shell_language() const override { return {}; }
    bool public_build() const override { return false; }
    void splash_done() override { ++m_splash_done; }
    bool dumping() const override;
    engine::Dict dump(std::string const& hello, std::string const& version, engine::Dict const& frame,
        engine::Dict const& camera, engine::Dict const& moment) const override;
    // A match dump gets "render" (empty when it had none: nothing here counts draw calls), "marker" (empty: no
    // order marker is drawn) and "vfx" from the effects' pictures when the match has them.
    engine::Dict complete(engine::Dict dump) const override;
    void publish(engine::Dict const& dump) override;
    std::string version() const override;
    // {"render": {"frames", "draw_calls", "primitives"}} of the renderer drawing the tree (zeros without one).
    engine::Dict drawn_state() const override;
    // There is no parent page here: the gallery is only remembered, never answered.
    void listen_gallery(std::function<std::string(std::string const& message)> answer, std::string ready) override;

    // How often splash_done() was called; the last dump kept.
    int splash_done_calls() const { return m_splash_done; }
    engine::Dict const& published() const { return m_published; }
    // The ready text of the last listen_gallery(), and its answer callable (tests speak to the gallery with it).
    std::string const& gallery_ready() const { return m_gallery_ready; }
    std::function<std::string(std::string const&)> const& gallery_answer() const { return m_gallery_answer; }

private:
    std::string m_address;
    int m_splash_done { 0 };
    engine::Dict m_published;
    std::string m_gallery_ready;
    std::function<std::string(std::string const&)> m_gallery_answer;
};

}
