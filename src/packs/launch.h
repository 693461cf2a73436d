#pragma once

// The launch check's pure half: the launch report the app sends the site ("POST /api/update"), the strict
// reading of the site's answer, the plan made from it (or from its silence), and the words that tell the
// player and the log what the plan is. No state, nothing logged, no file touched: the loading screen
// (src/packs/loading.h) gathers the running app's facts and hands them in.

#include "engine/value/value.h"
#include "src/net/server_address.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_manifest.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::packs {

// What the launch check decided.
struct Plan {
    std::string action { "play" };
    // The site's answer passed every rule.
    bool answered { false };
    // The packs to download now, in the answer's order.
    std::vector<Pack> fetch;
    // The optional packs, fetched beside the download and never waited for.
    std::vector<Pack> later;
    // Every held pack whose key the answer does not name, in held-table order.
    std::vector<Pack> keep;
    // The held record is written as packs land.
    bool records { false };
    // The fetched packs need a fresh start of the app; or only the page loaded again.
    bool restart { false };
    bool reload_page { false };
    // The site path of the pack folder, and the faster address of the same files.
    std::string from;
    std::string fast;
    std::string release;
    // One line of plain English: the log prints it, a failure shows it.
    std::string why;
    std::string why_code;
    std::string store_why;

    // The sizes of `fetch` (optional packs do not count).
    std::int64_t bytes() const;
};

// The site's answer once it passed every rule; only the fields of its word are set.
struct SiteAnswer {
    std::string answer;
    std::string release;
    // "store": this app may still play.
    bool play { false };
    std::string why;
    // "download".
    std::string from;
    std::vector<Pack> packs;
    std::string fast;
};

// The facts of the engine that a report names.
struct EngineFacts {
    int major { 0 };
    int minor { 0 };
    int patch { 0 };
    std::string status;
    std::string build;
    std::string revision;
};

class Launch {
public:
    // The report.
    static constexpr std::int64_t REPORT_FORMAT = 1;
    static constexpr std::string_view ROUTE = "/api/update";
    // The key of the engine's version text in the report's "app".
    static constexpr std::string_view ENGINE_KEY = "engine";
    static constexpr std::int64_t MOST_ANSWER = std::int64_t { 1 } << 20;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PLATFORMS { {
        { "Android", "android" },
        { "iOS", "ios" },
        { "Linux", "linux" },
        { "Windows", "windows" },
        { "macOS", "macos" },
        { "Web", "web" },
    } };

    // Answer words.
    static constexpr std::string_view UP_TO_DATE = "up_to_date";
    static constexpr std::string_view DOWNLOAD = "download";
    static constexpr std::string_view STORE = "store";

    // Plan actions.
    static constexpr std::string_view PLAY = "play";
    static constexpr std::string_view FETCH = "fetch";
    static constexpr std::string_view UPDATE = "update";
    static constexpr std::string_view NEWER = "newer";

    // Store reasons, in order.
    static constexpr std::string_view STORE_WIRE = "wire";
    static constexpr std::string_view STORE_BINARY = "binary";
    static constexpr std::string_view STORE_SCRIPTS = "scripts";
    static constexpr std::array<std::string_view, 3> STORE_CODES { STORE_WIRE, STORE_BINARY, STORE_SCRIPTS };

    // Failure codes, in order.
    static constexpr std::string_view WHY_NO_SITE = "no_site";
    static constexpr std::string_view WHY_NEWER = "newer";
    static constexpr std::string_view WHY_BROKEN = "broken";
    static constexpr std::string_view WHY_NO_ROOM = "no_room";
    static constexpr std::string_view WHY_WIRE = "wire";
    static constexpr std::string_view WHY_NO_MATCH = "no_match";
    static constexpr std::string_view WHY_OTHER = "other";
    static constexpr std::array<std::string_view, 7> WHY_CODES { WHY_NO_SITE, WHY_NEWER, WHY_BROKEN, WHY_NO_ROOM,
        WHY_WIRE, WHY_NO_MATCH, WHY_OTHER };

    // Pack groups.
    static constexpr std::array<std::string_view, 4> BOOT { "scripts", "shell", "match", "base" };
    static constexpr std::string_view IDENTITY = "build";
    static constexpr std::string_view PAGE = "page";
    static constexpr std::array<std::string_view, 1> OPTIONAL { "shaders" };
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> METAL { {
        { "iOS", "metal-ios" },
        { "macOS", "metal-macos" },
    } };
    static constexpr std::string_view EXTRA_RECORD = HeldPacks::EXTRA;
    static constexpr std::int64_t MB = 1'000'000;

    // Fresh-start ways.
    static constexpr std::string_view RESTART_SELF = "self";
    static constexpr std::string_view RESTART_CLOSE = "close";
    static constexpr std::string_view RESTART_SWIPE = "swipe";
    static constexpr bool IOS_CLOSE_ON = true;

    // The site's home page, a setting of the build (its host); "Get it" opens it.
    static inline std::string const SITE = "https://" + std::string(net::ServerAddress::site_host()) + "/";

    // The report and the answer.
    static std::string platform(std::string_view os_name);
    static engine::Dict report(std::string_view binary, std::string_view os_name, std::string_view engine_version,
        bool pinned, std::int64_t wire, std::string_view flavour, PackMap const& held, engine::Dict const& shipped,
        bool metal = false);
    // The report as the site gets it: compact JSON, keys in alphabetical order.
    static std::string report_text(engine::Dict const& report);
    static std::vector<std::string> flavours(std::string_view os_name, std::string_view flavour, bool metal);
    static bool metal_ok(std::string_view os_name, bool shipped_cache, std::string_view adapter);
    static bool readable(std::string_view flavour, bool shipped_cache);
    static bool metal_gpu(std::string_view adapter);
    // The scheme and host part of an address ("https://site:8443" of "https://site:8443/tavik/manifest.json");
    // empty without "://".
    static std::string origin(std::string_view address);
    // Major, minor, the patch when not 0, status, build and the revision's first nine characters, by full stops.
    static std::string engine_version(EngineFacts const& facts);
    // The validated answer, or none when the text breaks any rule.
    static std::optional<SiteAnswer> _answer(std::string_view text);
    // A site path: begins with one "/", holds no "\", ".." or ":".
    static bool _path(std::string_view text);
    // A fast address: "https://", a host and a folder path that ends with "/", nothing that could change what
    // it names.
    static bool fast(std::string_view text);

    // The plan.
    static Plan obey(std::string_view answer, PackMap const& held, std::int64_t wire = 0, std::int64_t min_client = 0,
        engine::Dict const& shipped = {}, bool pinned = false, bool loop = false);
    static void fresh_or_restart(
        Plan& plan, PackMap const& held, engine::Dict const& shipped, bool pinned = false, bool loop = false);
    static bool optional(std::string_view id);
    static bool carried(std::string_view id, bool pinned, bool loop = false);
    static bool platform_pack(Pack const& pack);
    static std::vector<Pack> held_part(std::span<Pack const> packs);
    static std::string fresh_start(std::string_view os_name, bool restarted, bool native_close = false);

    // Words for the player and the log.
    static std::string label(std::int64_t i, std::int64_t n);
    static std::string bytes_label(std::int64_t loaded, std::int64_t total);
    static std::string mb(std::int64_t bytes, std::int64_t total);
    static std::int64_t arrived(std::int64_t got, std::int64_t body, std::int64_t size);
    static std::string why_words(std::string_view why);
    // The store word ("IOS", "ANDROID" or "SITE") and the site's home page.
    static std::pair<std::string, std::string> where(std::string_view os_name);

    // The app's boot splash picture among the packaged resources (content/splash/, carried in the build's own
    // "splash" pack). The app sets one picture for every platform and feature.
    static constexpr std::string_view BOOT_SPLASH = "splash/boot.png";
    // The boot splash picture's resource path: as set for the running platform with no features, as
    // overridden for the features named otherwise.
    static std::string splash_image(std::span<std::string const> features = {});
};

}
