#pragma once

// A stand-in of the Android runtime's Java bridge (native/android_runtime.h): a device described by plain
// fields (its API level, its display's refresh modes, its view tree), which records every Java call made on it
// in order and every surface frame rate set. Its UI thread is whoever calls run_ui_tasks(): the tasks posted
// with runOnUiThread wait until then, so a test sees what was posted before it runs.
//
// One owner, one thread at a time (the caller of run_ui_tasks() counts as Android's UI thread).

#include "native/android_runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native::android {

struct ViewSpec {
    std::string class_name;
    std::vector<ViewSpec> children;
    // The view's holder has a surface.
    bool surface { false };
};

class StandInRuntime final : public Runtime {
public:
    // The device. SDK_INT is null when unset.
    engine::Value sdk_int { std::int64_t { 30 } };
    bool has_activity { true };
    bool has_window { true };
    // What getSupportedModes() gives, each mode as its getRefreshRate() answer.
    engine::Value refresh_rates { engine::Array { 60.0, 90.0, 120.0 } };
    // The window's decor view and what lies under it: the engine's view holding its render surface.
    ViewSpec decor { "com.android.internal.policy.DecorView",
        { ViewSpec { "android.widget.FrameLayout", { ViewSpec { "org.tavik.EngineView", {}, true } } } } };

    StandInRuntime();

    std::shared_ptr<Activity> activity() override;
    engine::Value static_field(std::string_view java_class, std::string_view field) override;

    // Runs the posted tasks in order; how many ran.
    int run_ui_tasks();
    std::size_t tasks_waiting() const { return m_log->tasks.size(); }
    // Every Java call, in order ("getActivity", "getWindow", "setFrameRate 60 0", ...).
    std::vector<std::string> const& calls() const { return m_log->calls; }
    // Each setFrameRate: the view's class and the rate.
    std::vector<std::pair<std::string, double>> const& frame_rates() const { return m_log->frame_rates; }
    void forget_calls();

    struct Log {
        std::vector<std::string> calls;
        std::vector<std::pair<std::string, double>> frame_rates;
        std::vector<std::function<void()>> tasks;
    };

private:
    std::shared_ptr<Log> m_log;
};

}
