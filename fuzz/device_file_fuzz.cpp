// The device file ("page.json") over any bytes, and what start-up reads from it: the kept client settings, the
// frame-rate choice and the due measure. The reader gives the file's object or an empty map, never part of one;
// a key kept into it leaves every other key as it was and reads back as it was kept; the rate chosen from it is
// always one the panel offers.

#include "engine/os/platform.h"
#include "fuzz/fuzz_support.h"
#include "src/app/buses.h"
#include "src/app/client_kept.h"
#include "src/app/device_file.h"
#include "src/app/frame_measure.h"
#include "src/app/frame_rate.h"
#include "src/shell/shell_host.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using engine::Dict;
using engine::Value;
using tavik::app::DeviceFile;
using tavik::app::FrameRate;

void check_rates(Dict const& device)
{
    for (std::string_view os : { engine::os_names::ANDROID, engine::os_names::IOS, std::string_view("Linux") }) {
        for (double refresh : { -1.0, 0.0, 59.94, 90.0, 120.0, 144.0, 1e300 }) {
            int const rate = FrameRate::of(device, os, refresh);
            if (!FrameRate::phone(os)) {
                fuzz::check(rate == 0, "a rate chosen off the phones");
                continue;
            }
            auto const offered = FrameRate::options(refresh);
            fuzz::check(std::find(offered.begin(), offered.end(), rate) != offered.end(),
                "a rate the panel does not offer", std::to_string(rate));
            int const cap = FrameRate::boot_cap(os, device, refresh, {});
            fuzz::check(cap == 0 || std::find(offered.begin(), offered.end(), cap) != offered.end(),
                "a cap the panel does not offer", std::to_string(cap));
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "device_file_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    auto const path = fuzz::scratch() / DeviceFile::NAME;
    fuzz::put(path, text);

    Dict const device = DeviceFile::device_of(path);
    auto const plain = engine::json::parse_dict(text, { .max_bytes = DeviceFile::MAX_BYTES });
    fuzz::check(plain.ok() ? device == plain.value() : device.empty(), "the record is not the file's object");
    fuzz::check(tavik::shell::ShellHost::device_of(path) == device, "the shell host reads another record");

    check_rates(device);
    (void)tavik::app::FrameMeasure::due(device, "binary", "scripts");
    tavik::app::ClientKept::file = path;
    tavik::app::ClientKept::boot();
    Dict const* settings = device.get("settings").if_dict();
    fuzz::check(
        tavik::app::ClientKept::adopted == (settings ? *settings : Dict {}), "the settings adopted are not the file's");

    // One key kept, from the file itself where it has one: the rest stays, the key reads back.
    std::string const key = device.empty() ? std::string("settings") : std::string(device.item_at(0).key);
    Value const value = device.empty() ? Value(Dict { { "fps", 60 }, { "fps_chosen", true } })
                                       : device.item_at(device.size() - 1).value;
    fuzz::check(DeviceFile::keep_at(path, key, value), "a key cannot be kept");
    Dict const after = DeviceFile::device_of(path);
    fuzz::check(fuzz::same_json(after.get(key), value), "the kept key reads back as another value", key);
    for (auto const& item : device) {
        if (item.key != key)
            fuzz::check(fuzz::same_json(after.get(item.key), item.value), "keeping one key changed another", item.key);
    }
    fuzz::check(after.size() == device.size() + (device.contains(key) ? 0 : 1), "keeping one key added others");
    fuzz::check(!std::filesystem::exists(path.string() + std::string(DeviceFile::PART)), "the part file stayed");

    // A kept bus's share, kept from outside the range, reads back held to it; the rest of the record stays.
    for (auto const& [bus, share_key] : tavik::app::Buses::KEPT)
        tavik::app::ClientKept::volume(std::string(bus), 250);
    Dict const shared = DeviceFile::device_of(path);
    Dict const* kept_settings = shared.get("settings").if_dict();
    fuzz::check(kept_settings != nullptr, "the shares kept no settings record");
    for (auto const& [bus, share_key] : tavik::app::Buses::KEPT)
        fuzz::check(kept_settings->get(share_key).whole() == 100, "a share kept outside 0..100", share_key);
    for (auto const& item : after) {
        if (item.key != "settings")
            fuzz::check(
                fuzz::same_json(shared.get(item.key), item.value), "keeping a share changed another key", item.key);
    }
    return 0;
}
