#pragma once

// Background resource reads: a reader asks for packaged resources to be read on the loader's worker threads
// ahead of need, and later takes them on the main thread. The book of every read started here makes sure each
// one is collected exactly once (taken, dropped, or swept up after its reader let go of it), and lets all of
// them be ended at once before content packs are mounted (finish).
//
// One state for the whole app. All of it runs on the main thread; collect, take, settle and finish may block
// it until a running read ends.

#include "engine/io/resource_loader.h"
#include "engine/scene/signal.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SceneTree;
}

namespace tavik::app {

class ThreadedReads {
public:
    static constexpr std::string_view OFF = "--threaded-reads=off";
    // The page query key and the launch word.
    static constexpr std::string_view WORD = "threaded_reads";

    // The tree whose per-frame signal the sweep hooks to, and whose root holds the `Bridge`; the main scene
    // sets it. The loader reads go through (the app's own unless a test sets one).
    static inline engine::SceneTree* tree = nullptr;
    static inline engine::ResourceLoader* loader = nullptr;
    // The value of a launch word; by default the user arguments' "--<key>=<value>" in builds that are not
    // exported.
    static std::function<std::string(std::string_view key)> launch_word;

    // Decided at the first call, then fixed until forget().
    static bool on();
    // Not in a browser, and the display is not "headless".
    static bool allowed(bool web, std::string_view display);
    // "--threaded-reads=off" among the engine or user arguments, the page query or the launch word
    // `threaded_reads` being "off".
    static bool switched_off();

    // True when a background read of the path is now under way for the caller. False when off, already
    // asked, already in memory, not there for the type, or refused by the loader.
    static bool ask(std::string const& path, std::string_view type_hint = {});
    // collect(), or when that gives nothing a blocking read on the spot.
    static engine::ResourceRef take(std::string const& path, std::string_view type_hint = {});
    // The result of an asked read (waiting for it while it runs); nullptr when the path was never asked, and
    // when the read failed (with the line "threaded reads: %s failed on its worker; read on the main thread").
    static engine::ResourceRef collect(std::string const& path);
    // The caller no longer wants an asked read; a read still running is swept up once it ends.
    static void release(std::string const& path);
    // Waits for every asked read and keeps its result for collect().
    static void settle();
    // Waits for every asked or released read, drops every result, empties the book and stops the sweep.
    static void finish();
    static std::vector<std::string> asked();
    static std::vector<std::string> released();
    // finish(), then the on/off decision is made again at the next call.
    static void forget();

    // The loader in use.
    static engine::ResourceLoader& reader();

private:
    static void sweep();
    static void hook_sweep();

    static inline int s_on = -1;
    static inline std::map<std::string, std::string, std::less<>> s_asked;
    static inline std::map<std::string, engine::ResourceRef, std::less<>> s_done;
    static inline std::set<std::string, std::less<>> s_released;
    static inline engine::Connection s_sweep;
};

}
