/*
 * Finds the render surfaces in the activity's view tree and sets a frame rate on them, and reads
 * the refresh rates the display offers. A request goes from ask() or clear() through send(), which
 * posts a task to Android's UI thread; the tree is walked there. The API level gates the sending
 * and is cached once found, as are the display's rates.
 */
#include "src/app/android_rate.h"

#include <algorithm>
#include <charconv>

namespace tavik::app {

namespace {

using native::android::View;

bool holds(std::string const& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Appends to the caller's list while recursing. A matching view ends its branch, so surfaces
// nested inside another surface are not listed.
void collect_surfaces(std::shared_ptr<View> const& view, std::vector<std::shared_ptr<View>>& found)
{
    if (!view)
        return;
    std::string const name = view->class_name();
    if (name.ends_with("SurfaceView") || holds(name, "RenderView") || holds(name, AndroidRate::ENGINE_VIEW)) {
        found.push_back(view);
        return;
    }
    // Views are told apart by class name alone; one that does not look like a container is not
    // asked for children.
    if (!holds(name, "Layout") && !holds(name, "ViewGroup") && !holds(name, "DecorView"))
        return;
    auto const count = view->child_count().whole();
    if (!count)
        return;
    for (std::int64_t i = 0; i < *count; ++i)
        collect_surfaces(view->child_at(static_cast<int>(i)), found);
}

// The whole number before the first dot of a version text; -1 when there is none.
int major_of(std::string_view version)
{
    std::string_view const head = version.substr(0, version.find('.'));
    int major = -1;
    auto const [end, error] = std::from_chars(head.data(), head.data() + head.size(), major);
    // The whole head must be digits: "11.0.1" gives 11, while "11beta" stops early and gives -1,
    // as does an empty text.
    return error == std::errc() && end == head.data() + head.size() ? major : -1;
}

}

native::android::Runtime* AndroidRate::bridge()
{
    // The separate flag lets a null `runtime` stand for a missing bridge instead of falling back
    // to the process's own.
    return runtime_given ? runtime : native::android::runtime();
}

bool AndroidRate::ask(double fps)
{
    // send() comes last, so a rate that could not be sent leaves `asked` alone and can be tried
    // again.
    if (fps == asked || fps <= 0.0 || !send(fps))
        return false;
    asked = fps;
    return true;
}

bool AndroidRate::clear()
{
    if (asked <= 0.0)
        return false;
    (void)send(0.0);
    // With no rate held, a later ask() for the same rate is sent again.
    asked = -1.0;
    return true;
}

bool AndroidRate::send(double fps)
{
    auto* const runtime_now = bridge();
    // The bridge is tested before sdk(), because a level found without a bridge would be cached
    // too.
    if (!runtime_now || sdk() < MIN_SDK)
        return false;
    auto activity = runtime_now->activity();
    if (!activity)
        return false;
    // The task holds the activity itself, so it runs whatever the main thread does meanwhile.
    activity->run_on_ui_thread([activity, fps] {
        auto window = activity->window();
        if (!window)
            return;
        // The tree is walked when the task runs, so it finds the surfaces present then, not those
        // at posting time.
        for (auto const& view : surface_views(window->decor_view())) {
            if (auto surface = view->holder_surface())
                surface->set_frame_rate(fps, COMPATIBILITY_DEFAULT);
        }
    });
    return true;
}

std::vector<std::shared_ptr<View>> AndroidRate::surface_views(std::shared_ptr<View> const& view)
{
    std::vector<std::shared_ptr<View>> found;
    collect_surfaces(view, found);
    return found;
}

std::vector<double> const& AndroidRate::rates()
{
    if (modes_read)
        return modes;
    auto* const runtime_now = bridge();
    if (!runtime_now)
        return modes;
    // Set only past the bridge check, so calls made before the bridge exists try again.
    modes_read = true;
    auto activity = runtime_now->activity();
    if (!activity)
        return modes;
    auto display = sdk() >= MIN_SDK ? activity->display() : activity->default_display();
    if (!display)
        return modes;
    engine::Value const answer = display->supported_refresh_rates();
    if (auto const* list = answer.if_array()) {
        for (auto const& rate : *list) {
            if (rate.is_number() && rate.number_or(0.0) > 0.0)
                modes.push_back(rate.number_or(0.0));
        }
    }
    return modes;
}

double AndroidRate::top_rate()
{
    auto const& known = rates();
    return known.empty() ? -1.0 : *std::max_element(known.begin(), known.end());
}

int AndroidRate::sdk()
{
    if (sdk_given >= 0)
        return sdk_given;
    if (sdk_read >= 0)
        return sdk_read;
    auto* const runtime_now = bridge();
    engine::Value const field = runtime_now ? runtime_now->static_field(VERSION_CLASS, SDK_FIELD) : engine::Value();
    if (auto const level = field.whole(); level && *level >= 0 && *level <= 10'000)
        sdk_read = static_cast<int>(*level);
    else
        sdk_read = major_of(os_version ? os_version() : std::string()) >= 11 ? MIN_SDK : 0;
    return sdk_read;
}

void AndroidRate::forget()
{
    runtime = nullptr;
    runtime_given = false;
    sdk_given = -1;
    sdk_read = -1;
    asked = -1.0;
    modes.clear();
    modes_read = false;
    os_version = [] { return std::string(); };
}

}
