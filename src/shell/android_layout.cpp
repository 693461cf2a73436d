/*
 * Lays a raised Android web view out again by polling until the view reports itself visible.
 * after_raise() takes a new number from the shared counter and sends the first look to the UI
 * thread; each look searches the view tree afresh, then finishes or posts the next look with one
 * fewer left. The counter is what ends an older chain: its number no longer matches.
 */
#include "src/shell/android_layout.h"

#include "engine/os/log.h"

#include <fmt/format.h>

#include <string_view>

namespace tavik::shell {

namespace {

bool holds_any(std::string_view name, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words) {
        if (name.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

}

bool AndroidLayout::after_raise()
{
    native::android::Runtime* const given = runtime_given ? runtime : (engine_runtime ? engine_runtime() : nullptr);
    if (!given)
        return false;
    native::android::Activity* const activity = given->activity();
    if (!activity)
        return false;
    // Counted only once an activity is found, so a raise that returns false leaves an earlier
    // chain running.
    int const raise = ++watching;
    activity->run_on_ui_thread([activity, raise] { look(activity, raise, LOOKS); });
    return true;
}

void AndroidLayout::look(native::android::Activity* activity, int raise, int looks_left)
{
    if (watching.load() != raise)
        return;
    native::android::Window* const window = activity->window();
    native::android::View* const found = web_view(window ? window->decor_view() : nullptr);
    if (!found) {
        engine::say("android: no web view under the window: nothing to lay out");
        return;
    }
    if (found->visibility() == VISIBLE) {
        found->request_layout();
        ++laid;
        // The first look has looks_left 60 and reports 60 - 60 + 1 = 1; the last has 1 and reports
        // 60.
        engine::say(fmt::format(
            "android: the page's web view shows after {} looks: its window is laid out again", LOOKS - looks_left + 1));
        return;
    }
    if (looks_left <= 1) {
        engine::say(fmt::format("android: the page's web view still hidden after {} looks: not laid out", LOOKS));
        return;
    }
    bool const taken = found->post_delayed(
        [activity, raise, looks_left] { look(activity, raise, looks_left - 1); }, LOOK_MS);
    if (!taken)
        engine::say("android: the web view took no next look (postDelayed: false): not laid out");
}

native::android::View* AndroidLayout::web_view(native::android::View* view)
{
    if (!view)
        return nullptr;
    std::string const name = view->class_name();
    if (name.ends_with("WebView"))
        return view;
    // Only classes named like containers are searched further; a child count that is absent ends
    // the branch too.
    if (!holds_any(name, { "Layout", "ViewGroup", "DecorView" }))
        return nullptr;
    std::optional<std::int64_t> const count = view->child_count();
    for (std::int64_t i = 0; count && i < *count; ++i) {
        if (auto* found = web_view(view->child_at(i)))
            return found;
    }
    return nullptr;
}

}
