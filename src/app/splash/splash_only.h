#pragma once

// The splash-only run (`tavik --splash-only`): the launch splash alone, as the shell host would show it but with
// no page to wait for, which ends the app when the splash is gone. It prints when the splash cuts and when it
// is gone, with the cues it heard. The developer word `--splash-tap=S` taps the screen's centre S real seconds
// after the start, as a player would to skip it.
// Main thread only.

#include "engine/scene/node.h"
#include "engine/scene/signal.h"

#include <optional>
#include <string_view>

namespace tavik::app {

class LanternSplash;

class SplashOnly final : public engine::Node {
public:
    static constexpr std::string_view WORD = "--splash-only";
    static constexpr std::string_view TAP = "--splash-tap=";

    SplashOnly();

    LanternSplash* splash() const { return m_splash; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    void tap();

    LanternSplash* m_splash { nullptr };
    std::optional<double> m_tap_at;
    double m_real { 0.0 };
    bool m_started { false };
    engine::Connection m_cut;
    engine::Connection m_gone;
};

}
