#pragma once

// A stand-in of the iOS extension class `DisplayRate` (native/display_rate.h): it takes every rate from 1 to
// its panel rate and refuses the rest, and records each rate asked in a list its maker can read, so a test can
// register it by name and see what the app asked of a class it only makes by that name.

#include "native/display_rate.h"

#include <memory>
#include <vector>

namespace native {

class DisplayRateStandIn final : public DisplayRate {
public:
    static constexpr int PANEL = 120;

    using Asked = std::vector<int>;

    explicit DisplayRateStandIn(std::shared_ptr<Asked> asked = std::make_shared<Asked>(), int panel = PANEL)
        : m_asked(std::move(asked))
        , m_panel(panel)
    {
    }

    bool set_rate(int fps) override
    {
        m_asked->push_back(fps);
        return fps > 0 && fps <= m_panel;
    }

private:
    std::shared_ptr<Asked> m_asked;
    int m_panel;
};

}
