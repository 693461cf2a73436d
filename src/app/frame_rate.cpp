/*
 * Works out how many frames a second the game should draw and passes that limit on. A requested
 * rate first goes through options(), which lists what the current panel divides into, then fit(),
 * then cap_for(), so a stored number is refitted to the display in use whenever it is read. At
 * launch boot_cap() takes the rate from of(), which weighs the player's choice against the
 * measurement. A choice made while running enters through choose(), which stores it when storing
 * is on. The static display fields remember what was last asked of the iOS display, so apply()
 * depends on its earlier calls.
 */
#include "src/app/frame_rate.h"

#include "engine/os/class_registry.h"
#include "engine/os/platform.h"
#include "src/app/android_rate.h"
#include "src/app/device_file.h"
#include "src/app/shell_host_contract.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavik::app {

namespace {

bool on_android()
{
    return engine::platform().os_name == engine::os_names::ANDROID;
}

std::string_view running_or(std::string_view os_name)
{
    return os_name.empty() ? std::string_view(engine::platform().os_name) : os_name;
}

// The quotients of the rate by every k that divides it evenly, as long as they stay at FLOOR or above.
void add_divisors(int rate, std::vector<int>& into)
{
    // The quotient shrinks as k grows, so the loop ends at the first one below FLOOR. For 144 it
    // adds 144, 72, 48 and 36, then stops because 144 / 5 is 28. A rate below FLOOR adds nothing.
    for (int k = 1; rate / k >= FrameRate::FLOOR; ++k) {
        if (rate % k == 0)
            into.push_back(rate / k);
    }
}

// A JSON number as a whole number, the fraction cut off; anything else counts as 0.
std::int64_t whole_of(engine::Value const& value)
{
    double const number = value.number_or(0.0);
    // Casting a double that does not fit the integer type is undefined, so NaN, infinities and
    // huge numbers are turned away before the cast.
    if (!std::isfinite(number) || std::abs(number) > 1e15)
        return 0;
    return static_cast<std::int64_t>(number);
}

int clamped(std::int64_t rate)
{
    return static_cast<int>(std::min<std::int64_t>(rate, std::numeric_limits<int>::max()));
}

}

bool FrameRate::phone(std::string_view os_name)
{
    return os_name == engine::os_names::ANDROID || os_name == engine::os_names::IOS;
}

int FrameRate::panel_hz(double refresh)
{
    // Written as a negated test so that NaN, which fails every comparison, also lands on the first
    // panel.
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
    double const top = on_android() ? AndroidRate::top_rate() : -1.0;
    std::vector<int> rates;
    // The mode list belongs to the device's own display, so it is used only when refresh rounds to
    // the same panel as the top mode. With modes 60 and 90 and a refresh of 90 the result is 30,
    // 45, 60, 90.
    if (!(top > 0.0) || panel_hz(top) != hz) {
        add_divisors(hz, rates);
    } else {
        for (double mode : AndroidRate::rates())
            add_divisors(static_cast<int>(std::lround(mode)), rates);
    }
    std::sort(rates.begin(), rates.end());
    // unique() drops only neighbouring duplicates, so the sort has to come first.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

int FrameRate::fit(int choice, double refresh)
{
    auto const rates = options(refresh);
    if (rates.empty())
        return 0;
    int fitted = rates.front();
    for (int rate : rates) {
        // Relies on the ascending order: the last rate that passes is the highest. On a 120 panel
        // the options are 30, 40, 60 and 120, so a choice of 50 gives 40 and a choice of 20 keeps
        // 30.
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

double FrameRate::p75(std::span<double const> samples)
{
    if (samples.empty())
        return 0.0;
    std::vector<double> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    auto const n = sorted.size();
    // With 60 samples the index is 45, the 46th smallest. The min keeps the index inside the
    // vector.
    return sorted[std::min(n - 1, static_cast<std::size_t>(0.75 * static_cast<double>(n)))];
}

int FrameRate::decide(std::span<double const> samples, double refresh)
{
    double const busy = p75(samples);
    auto const rates = options(refresh);
    if (rates.empty())
        return 0;
    int answer = rates.front();
    for (int rate : rates) {
        // At 60 a frame may be busy for 0.7 * 1000 / 60, about 11.67 ms, and at 120 about 5.83 ms.
        // A busy time of 8 ms on a 120 panel therefore gives 60. No samples means a busy time of
        // 0, which passes every rate and gives the highest.
        if (busy <= BUSY_SHARE * 1000.0 / rate)
            answer = rate;
    }
    return answer;
}

int FrameRate::recommended(std::string_view os_name, double refresh, engine::Value const& measured)
{
    if (!phone(os_name))
        return 0;
    bool const ios = os_name == engine::os_names::IOS;
    if (auto const* record = measured.if_dict()) {
        auto const rate = record->get("rate").whole();
        if (rate && *rate > 0)
            return fit(clamped(ios ? *rate : std::min<std::int64_t>(*rate, ANDROID_TOP)), refresh);
    }
    return ios ? panel_hz(refresh) : fit(ANDROID_TOP, refresh);
}

int FrameRate::of(engine::Dict const& device, std::string_view os_name, double refresh)
{
    int const rec = recommended(os_name, refresh, device.get(DeviceFile::MEASURED_KEY));
    auto const* settings = device.get("settings").if_dict();
    // A recommendation of 0 ends it here, so off phones a stored choice has no effect.
    if (rec == 0 || !settings)
        return rec;
    std::int64_t const fps = whole_of(settings->get("fps"));
    auto const* chosen = settings->get("fps_chosen").if_bool();
    // A number in "fps" without the flag does not count as the player's choice, and the
    // recommendation stands.
    if (fps > 0 && chosen && *chosen)
        return fit(clamped(fps), refresh);
    return rec;
}

engine::Dict FrameRate::merged(engine::Dict const& device, int choice)
{
    auto const* settings = device.get("settings").if_dict();
    // The other settings are carried along because the result is stored as the whole "settings"
    // value.
    engine::Dict copy = settings ? settings->deep_copy() : engine::Dict {};
    copy.set("fps", static_cast<std::int64_t>(choice));
    copy.set("fps_chosen", true);
    return copy;
}

bool FrameRate::launched_capped(std::span<std::string const> all_args)
{
    return std::find(all_args.begin(), all_args.end(), MAX_FPS) != all_args.end();
}

double FrameRate::panel(std::string_view os_name)
{
    if (panel_given > 0.0)
        return panel_given;
    if (running_or(os_name) == engine::os_names::ANDROID) {
        if (double const top = AndroidRate::top_rate(); top > 0.0)
            return top;
    }
    return display_refresh ? display_refresh() : -1.0;
}

int FrameRate::boot_cap(
    std::string_view os_name, engine::Dict const& device, double refresh, std::span<std::string const> all_args)
{
    // -1 is kept apart from 0, which is a real answer meaning no cap.
    if (launched_capped(all_args))
        return -1;
    return cap_for(of(device, os_name, refresh), refresh);
}

int FrameRate::chosen(int choice)
{
    return choose(choice, host, DeviceFile::path());
}

int FrameRate::choose(int choice, ShellHostContract* shell, std::filesystem::path const& device_file)
{
    int const cap = cap_for(choice, panel());
    if (shell) {
        if (!kept)
            return pace(choice, shell);
        engine::Dict const record = DeviceFile::device_of(shell->device_file());
        shell->keep("settings", merged(record, choice));
        return cap;
    }
    if (kept) {
        std::filesystem::path const path = device_file.empty() ? DeviceFile::path() : device_file;
        // A failed write leaves the old file; the rate still applies for this run.
        (void)DeviceFile::keep_at(path, "settings", merged(DeviceFile::device_of(path), choice));
    }
    return pace(choice, nullptr);
}

int FrameRate::pace(int choice, ShellHostContract* shell)
{
    int const cap = cap_for(choice, panel());
    if (shell)
        shell->set_cap(cap);
    else
        apply(cap);
    return cap;
}

void FrameRate::apply(int cap, std::string_view os_name, bool page_glass, double refresh)
{
    std::string_view const os = running_or(os_name);
    // -1 is a legitimate "unknown" refresh and becomes 60 in panel_hz(); only the default of -2
    // falls below the threshold and has the panel read.
    int const hz = panel_hz(refresh < -1.5 ? panel(os) : refresh);
    if (os == engine::os_names::ANDROID) {
        if (page_glass)
            AndroidRate::clear();
        else
            AndroidRate::ask(cap > 0 ? cap : hz);
    }
    if (os == engine::os_names::IOS && !display_sought) {
        // Set before the object is made, so a platform without the extension is asked once and not
        // on every apply().
        display_sought = true;
        display = engine::classes().make<native::DisplayRate>(native::DisplayRate::CLASS_NAME);
    }
    if (os != engine::os_names::IOS || !display) {
        if (engine_cap)
            engine_cap(cap);
        return;
    }
    int const want = page_glass ? PAGE_RATE : (cap > 0 ? cap : hz);
    // An unchanged rate is not asked for again; display_took still holds the answer to the last
    // request.
    if (want != display_rate) {
        display_rate = want;
        display_took = display->set_rate(want);
    }
    // Once the display holds the rate the engine's cap is lifted, so only one of them limits the
    // frames; if it refused, the engine's cap does the work.
    if (engine_cap)
        engine_cap(display_took ? 0 : cap);
}

void FrameRate::forget_display()
{
    display.reset();
    display_sought = false;
    display_rate = -1;
    display_took = false;
}

}
