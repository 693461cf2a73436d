#include "src/app/frame_rate.h"

#include "engine/os/platform.h"
#include "src/app/shell_host_contract.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavik::app {

bool FrameRate::phone(std::string_view os_name)
{
    return os_name == engine::os_names::ANDROID || os_name == engine::os_names::IOS;
}

int FrameRate::panel_hz(double refresh)
{
    if (!(refresh > 0.0))
        return PANELS.front();
    int best = PANELS.front();
    for (int panel : PANELS) {
        if (std::abs(refresh - panel) < std::abs(refresh - best))
            best = panel;
    }
    return best;
}

std::vector<int> FrameRate::options(double refresh)
{
    int const hz = panel_hz(refresh);
    std::vector<int> rates;
    for (int k = 1; hz / k >= FLOOR; ++k) {
        if (hz % k == 0)
            rates.push_back(hz / k);
    }
    std::sort(rates.begin(), rates.end());
    return rates;
}

int FrameRate::fit(int choice, double refresh)
{
    auto const rates = options(refresh);
    if (rates.empty())
        return 0;
    int fitted = rates.front();
    for (int rate : rates) {
        if (rate <= choice)
            fitted = rate;
    }
    return fitted;
}

int FrameRate::cap_for(int choice, double refresh)
{
    if (choice <= 0)
        return 0;
    int const fitted = fit(choice, refresh);
    return fitted == panel_hz(refresh) ? 0 : fitted;
}

namespace {

// A JSON number as a whole number, the fraction cut off; anything else counts as 0.
std::int64_t whole_of(engine::Value const& value)
{
    double const number = value.number_or(0.0);
    if (!std::isfinite(number) || std::abs(number) > 1e15)
        return 0;
    return static_cast<std::int64_t>(number);
}

}

int FrameRate::recommended(std::string_view os_name, double refresh, engine::Value const& measured)
{
    if (!phone(os_name))
        return 0;
    bool const ios = os_name == engine::os_names::IOS;
    if (auto const* record = measured.if_dict()) {
        auto const rate = record->get("rate").whole();
        if (rate && *rate > 0) {
            auto const capped = std::min<std::int64_t>(*rate, ios ? std::numeric_limits<int>::max() : ANDROID_TOP);
            return fit(static_cast<int>(capped), refresh);
        }
    }
    return ios ? panel_hz(refresh) : fit(ANDROID_TOP, refresh);
}

int FrameRate::of(engine::Dict const& device, std::string_view os_name, double refresh)
{
    int const rec = recommended(os_name, refresh, device.get("fps_measured"));
    auto const* settings = device.get("settings").if_dict();
    if (rec == 0 || !settings)
        return rec;
    std::int64_t const fps = whole_of(settings->get("fps"));
    auto const* chosen = settings->get("fps_chosen").if_bool();
    if (fps > 0 && chosen && *chosen)
        return fit(static_cast<int>(std::min<std::int64_t>(fps, std::numeric_limits<int>::max())), refresh);
    return rec;
}

bool FrameRate::launched_capped(std::span<std::string const> all_args)
{
    return std::find(all_args.begin(), all_args.end(), MAX_FPS) != all_args.end();
}

double FrameRate::panel(std::string_view os_name)
{
    (void)os_name;
    if (panel_given > 0.0)
        return panel_given;
    return display_refresh ? display_refresh() : -1.0;
}

int FrameRate::boot_cap(
    std::string_view os_name, engine::Dict const& device, double refresh, std::span<std::string const> all_args)
{
    if (launched_capped(all_args))
        return -1;
    return cap_for(of(device, os_name, refresh), refresh);
}

int FrameRate::pace(int choice, ShellHostContract* shell)
{
    int const cap = cap_for(choice, panel(engine::platform().os_name));
    if (shell)
        shell->set_cap(cap);
    else
        apply(cap);
    return cap;
}

void FrameRate::apply(int cap, std::string_view os_name, bool page_glass, double refresh)
{
    (void)os_name;
    (void)page_glass;
    (void)refresh;
    if (engine_cap)
        engine_cap(cap);
}

}
