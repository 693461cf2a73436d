#pragma once

// The `Packs` node, made once at start under the root and reached by that name, before any other node that
// reads the packaged resources. Its constructor mounts the packs this run is to see over the app's resources:
// first those named by "--packs=", then, in an exported app outside the browser, those held in the packs folder
// for this build (after pruning it). Of two packs that hold one file the one mounted later wins, so held packs
// win over packs named on the command line. It keeps the build facts other subsystems read and the lists of
// mounted and refused pack paths.
//
// `mounted_one(path)` fires once for every pack mounted. The packs mounted by the constructor fire before anyone
// can connect, by design: a node made afterwards (the Core node) reads the resources with those packs already
// in place, and `mounted()` lists them. Only packs mounted later (the loading screen's `mount`) reach
// listeners. Tests connect early through `Setup::before_mounts`.
//
// Main thread only.

#include "engine/io/pack.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "src/core/packs_signal.h"
#include "src/packs/pack_rules.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::packs {

class Packs final : public engine::Node, public core::PacksSignal {
public:
    static constexpr std::string_view NAME = "Packs";
    static constexpr std::string_view ARG_PACKS = "--packs=";
    static constexpr std::string_view ARG_FLAVOUR = "--flavour=";
    // Resource paths: the app paths without "content/" (docs/packs.md).
    static constexpr std::string_view BUILD = PackRules::BUILD_FILE.substr(engine::pack::CONTENT.size());
    // The folder, without its closing "/".
    static constexpr std::string_view SHADER_CACHE = PackRules::SHADER_CACHE.substr(
        engine::pack::CONTENT.size(), PackRules::SHADER_CACHE.size() - engine::pack::CONTENT.size() - 1);
    static constexpr std::string_view CLASS_CACHE = PackRules::CLASS_CACHE.substr(engine::pack::CONTENT.size());
    // Names a file that gets one line for every read of the build facts.
    static constexpr std::string_view TRACE_READS = "DORNAVAL_TRACE_READS";

    struct Setup {
        // The user arguments of this run.
        std::vector<std::string> args;
        // Called before the first mount, so a test can connect to `mounted_one`.
        std::function<void(Packs&)> before_mounts;
    };

    // From this run's user arguments.
    Packs();
    explicit Packs(Setup setup);

    // Mounts the pack over the app's resources. True: the path joins `mounted()` and `mounted_one` fires. False:
    // it joins `refused()`, the resources are as they were, and "packs: could not mount <path>" goes to the
    // error channel.
    bool mount(std::string const& path);

    std::vector<std::string> const& mounted() const { return m_mounted; }
    std::vector<std::string> const& refused() const { return m_refused; }
    // "--flavour=", as written.
    std::string const& flavour() const { return m_flavour; }
    // This app's binary key; empty outside an exported app, in the browser, or without build facts or class
    // cache.
    std::string const& binary() const { return m_binary; }
    bool pinned() const { return m_pinned; }
    bool carries_all() const { return m_carries_all; }
    std::string const& loop() const { return m_loop; }
    bool boot_shader_cache() const { return m_boot_shader_cache; }
    std::string const& release() const { return m_release; }

    engine::Signal<std::string const&>& mounted_one() override { return m_mounted_one; }

    static bool is_app(bool exported, bool web) { return exported && !web; }
    // The binary key of the build facts and the class cache among the packaged resources, or empty.
    static std::string own_binary();
    // The text of the build facts file, empty when missing; each call adds a line to the trace file when the
    // trace variable names one.
    static std::string build_text();
    // The first "--packs=" value split at ",", empty parts dropped.
    static std::vector<std::string> paths_from(std::vector<std::string> const& args);
    // The first "--flavour=" value, as written.
    static std::string flavour_from(std::vector<std::string> const& args);
    // "s3tc" where the device draws S3TC textures (desktops and the web), else "etc2" (phones).
    static std::string device_flavour();

private:
    engine::Signal<std::string const&> m_mounted_one;
    std::vector<std::string> m_mounted;
    std::vector<std::string> m_refused;
    std::string m_flavour;
    std::string m_binary;
    bool m_pinned { false };
    bool m_carries_all { false };
    std::string m_loop;
    bool m_boot_shader_cache { false };
    std::string m_release;
};

}
