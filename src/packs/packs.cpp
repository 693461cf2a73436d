/*
 * Settles at construction which packs lie over the app's resources, and mounts later ones through
 * the same `mount`. Arguments are handled first; only an exported app off the web goes on to read
 * its build facts, derive its binary key and mount the packs held under that key. The static
 * helpers keep no state, so the constructor stores what they return. A pack that fails to mount is
 * recorded and the rest still follow.
 */
#include "src/packs/packs.h"

#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "engine/io/pack.h"
#include "engine/io/resources.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_manifest.h"

#include <fmt/format.h>

namespace tavik::packs {

namespace {

// A missing argument and one with nothing after the prefix both give empty text.
std::string value_of_first(std::vector<std::string> const& args, std::string_view prefix)
{
    for (auto const& arg : args) {
        if (arg.starts_with(prefix))
            return arg.substr(prefix.size());
    }
    return {};
}

}

Packs::Packs()
    : Packs(Setup { engine::arguments().user(), {} })
{
}

Packs::Packs(Setup setup)
    : engine::Node(std::string(NAME))
{
    // Asked before any mount here, so a shader cache folder brought by one of these packs does not
    // count.
    m_boot_shader_cache = engine::resources().list(SHADER_CACHE).ok();
    m_flavour = flavour_from(setup.args);
    if (setup.before_mounts)
        setup.before_mounts(*this);
    for (auto const& path : paths_from(setup.args))
        mount(path);

    std::string const device = device_flavour();
    // A mismatch is only reported: the chosen flavour is kept and the start goes on.
    if (!m_flavour.empty() && m_flavour != device)
        engine::fault(fmt::format("packs: the page chose {} textures, this device draws {}", m_flavour, device));

    if (!is_app(engine::platform().exported, engine::platform().web))
        return;
    m_binary = own_binary();
    if (engine::resources().exists(BUILD)) {
        m_pinned = PackManifest::build_pins(build_text());
        m_carries_all = PackManifest::build_carries_all(build_text());
        m_loop = PackManifest::build_loop(build_text());
        m_release = PackManifest::build_release(build_text());
    }
    if (m_carries_all)
        engine::say(
            "packs: carry_all: this app carries every pack (CARRY_ALL=1, a device test build, never a player's)");
    if (!m_loop.empty())
        engine::say(fmt::format("packs: loop: a loop build (TOUCH_LOOP={}, a dev build, never a player's): its packs "
                                "come from there, keyed {}",
            m_loop, m_binary));
    // Pruning comes before listing, so a pack it removes is not mounted; both calls need the key
    // set above.
    std::filesystem::path const folder = HeldPacks::dir();
    HeldPacks::prune(folder, m_binary);
    for (auto const& path : HeldPacks::paths(folder, m_binary))
        mount(path);
}

bool Packs::mount(std::string const& path)
{
    if (auto mounted = engine::pack::mount(path); !mounted.ok()) {
        m_refused.push_back(path);
        engine::fault(fmt::format("packs: could not mount {}", engine::outside_text(path)));
        // Why, on the output: the error channel keeps the one refusal line that callers look for.
        engine::say(fmt::format("packs: {} ({})", engine::outside_text(mounted.detail()), mounted.why()));
        return false;
    }
    // Listed before the signal fires, so a listener that reads `mounted()` already finds the path.
    m_mounted.push_back(path);
    m_mounted_one.emit(path);
    return true;
}

std::string Packs::own_binary()
{
    auto& resources = engine::resources();
    if (!resources.exists(BUILD))
        return {};
    auto cache = resources.read_bytes(CLASS_CACHE);
    if (!cache.ok())
        return {};
    return PackManifest::binary_key(build_text(), engine::md5_hex(cache.value()));
}

std::string Packs::build_text()
{
    // Noted before the read, so a failed read counts too, and a failed append is ignored. With
    // tracing on, an app start that finds both the build facts and the class cache adds five
    // lines: one through own_binary and four from the constructor.
    if (auto trace = engine::env(TRACE_READS); trace && !trace->empty())
        (void)engine::append_to(*trace, "-\t@build-json\n");
    auto text = engine::resources().read_text(BUILD);
    return text.ok() ? std::move(text.value()) : std::string();
}

std::vector<std::string> Packs::paths_from(std::vector<std::string> const& args)
{
    std::vector<std::string> paths;
    for (auto const& arg : args) {
        if (!arg.starts_with(ARG_PACKS))
            continue;
        std::string_view rest = std::string_view(arg).substr(ARG_PACKS.size());
        // "--packs=a,,b" gives "a", an empty part that is dropped, and "b"; with no comma left,
        // substr takes the whole rest and the loop ends.
        for (;;) {
            std::size_t const comma = rest.find(',');
            if (std::string_view const part = rest.substr(0, comma); !part.empty())
                paths.emplace_back(part);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        break;
    }
    return paths;
}

std::string Packs::flavour_from(std::vector<std::string> const& args)
{
    return value_of_first(args, ARG_FLAVOUR);
}

std::string Packs::device_flavour()
{
    auto const& os = engine::platform().os_name;
    bool const phone = os == engine::os_names::ANDROID || os == engine::os_names::IOS;
    return phone ? "etc2" : "s3tc";
}

}
