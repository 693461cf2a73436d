/*
 * Reads resources on the loader's workers and books each accepted request until its result is
 * fetched from the loader. A wanted path sits in s_asked, with its result in s_done once settle()
 * has fetched it; a path let go while its read runs moves to s_released, and is never in both. The
 * frame signal then drives sweep(), which drops released reads as they end. The on/off decision
 * guards ask() alone, so booked reads can still be collected.
 */
#include "src/app/threaded_reads.h"

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "src/app/bridge_contract.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::app {

namespace {

bool holds(std::vector<std::string> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string word_from_args(std::string_view key)
{
    if (engine::platform().exported)
        return {};
    for (std::string_view word : engine::arguments().user()) {
        // The dashes are optional: for the key "threaded_reads", both "--threaded_reads=off" and
        // "threaded_reads=off" give "off".
        if (word.starts_with("--"))
            word.remove_prefix(2);
        // The size test comes first so that word[key.size()] exists; the '=' test keeps a longer
        // word that merely starts with the key from matching.
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
            return std::string(word.substr(key.size() + 1));
    }
    return {};
}

}

std::function<std::string(std::string_view)> ThreadedReads::launch_word = word_from_args;

engine::ResourceLoader& ThreadedReads::reader()
{
    return loader ? *loader : engine::loader();
}

bool ThreadedReads::allowed(bool web, std::string_view display)
{
    return !web && display != "headless";
}

bool ThreadedReads::switched_off()
{
    auto const& args = engine::arguments();
    if (holds(args.all(), OFF) || holds(args.user(), OFF))
        return true;
    if (tree) {
        if (auto* bridge = tree->root().find_child_as<BridgeContract>(BridgeContract::NAME);
            bridge && bridge->query(WORD) == "off")
            return true;
    }
    return launch_word && launch_word(WORD) == "off";
}

bool ThreadedReads::on()
{
    // -1 is undecided, 0 off, 1 on. Set `tree` before the first call, or the page query has no say
    // in the fixed answer.
    if (s_on < 0) {
        auto const& facts = engine::platform();
        s_on = allowed(facts.web, facts.headless ? "headless" : "screen") && !switched_off() ? 1 : 0;
    }
    return s_on == 1;
}

bool ThreadedReads::ask(std::string const& path, std::string_view type_hint)
{
    if (!on() || s_asked.contains(path))
        return false;
    if (auto it = s_released.find(path); it != s_released.end()) {
        // Its earlier read still runs: taken back without a second request.
        s_released.erase(it);
        s_asked.emplace(path, std::string(type_hint));
        return true;
    }
    auto& loader = reader();
    // Only a request the loader accepted is booked, since every booked path is later taken from
    // the loader.
    if (loader.cached(path) || !loader.exists(path, type_hint) || !loader.request(path, type_hint))
        return false;
    s_asked.emplace(path, std::string(type_hint));
    return true;
}

engine::ResourceRef ThreadedReads::collect(std::string const& path)
{
    bool const was_asked = s_asked.erase(path) > 0;
    bool const was_released = s_released.erase(path) > 0;
    if (!was_asked && !was_released)
        return nullptr;
    engine::ResourceRef result;
    // settle() has already taken this read from the loader, so its stored result is used; a stored
    // null is reported as a failure like any other.
    if (auto it = s_done.find(path); it != s_done.end()) {
        result = std::move(it->second);
        s_done.erase(it);
    } else {
        auto taken = reader().take(path);
        result = taken.ok() ? taken.value() : nullptr;
    }
    if (!result)
        engine::say(fmt::format("threaded reads: {} failed on its worker; read on the main thread", path));
    return result;
}

engine::ResourceRef ThreadedReads::take(std::string const& path, std::string_view type_hint)
{
    // Null covers both a path never asked and a failed read, so either one ends in the blocking
    // load below.
    if (auto collected = collect(path))
        return collected;
    auto loaded = reader().load(path, type_hint);
    return loaded.ok() ? loaded.value() : nullptr;
}

void ThreadedReads::release(std::string const& path)
{
    if (s_asked.erase(path) == 0)
        return;
    if (s_done.erase(path) > 0)
        return;
    auto& loader = reader();
    // An ended read is dropped at once. A running one is booked for the sweep, because taking it
    // here would block the main thread.
    if (loader.status(path) != engine::ResourceLoader::Status::InProgress) {
        (void)loader.take(path);
        return;
    }
    s_released.insert(path);
    hook_sweep();
}

void ThreadedReads::hook_sweep()
{
    // Without a tree the released paths stay booked until a later release() can hook the sweep, or
    // until ask(), collect() or finish() removes them.
    if (s_sweep.connected() || !tree)
        return;
    s_sweep = tree->frame_started.connect([] { sweep(); });
}

void ThreadedReads::sweep()
{
    auto& loader = reader();
    for (auto it = s_released.begin(); it != s_released.end();) {
        // Running reads are left for a later frame, so the sweep does not wait on a worker.
        if (loader.status(*it) == engine::ResourceLoader::Status::InProgress) {
            ++it;
            continue;
        }
        (void)loader.take(*it);
        it = s_released.erase(it);
    }
    if (s_released.empty())
        s_sweep.disconnect();
}

void ThreadedReads::settle()
{
    auto& loader = reader();
    for (auto const& [path, hint] : s_asked) {
        if (s_done.contains(path))
            continue;
        auto taken = loader.take(path);
        // A failed read is stored as null and the path stays in s_asked, so collect() still finds
        // and reports it.
        s_done.emplace(path, taken.ok() ? taken.value() : nullptr);
    }
}

void ThreadedReads::finish()
{
    auto& loader = reader();
    for (auto const& [path, hint] : s_asked) {
        if (!s_done.contains(path))
            (void)loader.take(path);
    }
    for (auto const& path : s_released)
        (void)loader.take(path);
    s_asked.clear();
    s_done.clear();
    s_released.clear();
    s_sweep.disconnect();
}

std::vector<std::string> ThreadedReads::asked()
{
    std::vector<std::string> paths;
    for (auto const& [path, hint] : s_asked)
        paths.push_back(path);
    return paths;
}

std::vector<std::string> ThreadedReads::released()
{
    return { s_released.begin(), s_released.end() };
}

void ThreadedReads::forget()
{
    finish();
    s_on = -1;
}

}
