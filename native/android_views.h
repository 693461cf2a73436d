#pragma once

// What the app reaches of Android's runtime through the engine's bridge to it: the current activity, its UI
// thread, its window's view tree, and a few calls on views. On Android the engine provides the runtime; off
// Android there is none. Tests hand in a runtime of their own.
//
// The activity may be asked from any thread; the views are touched only on the UI thread, from runnables
// handed to run_on_ui_thread or post_delayed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace native::android {

class View {
public:
    // The visibility value that means visible.
    static constexpr std::int64_t VISIBLE = 0;

    virtual ~View() = default;
    // getClass().getName(): the class's full name ("android.webkit.WebView").
    virtual std::string class_name() const = 0;
    // getChildCount(): none when the view does not answer with a whole number (it is no group).
    virtual std::optional<std::int64_t> child_count() const = 0;
    // getChildAt(index); nullptr when there is none.
    virtual View* child_at(std::int64_t index) const = 0;
    virtual std::int64_t visibility() const = 0;
    virtual void request_layout() = 0;
    // postDelayed(runnable, delay): whether the view's queue took the runnable.
    virtual bool post_delayed(std::function<void()> runnable, std::int64_t delay_ms) = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // getDecorView(); nullptr when the window has none yet.
    virtual View* decor_view() = 0;
};

class Activity {
public:
    virtual ~Activity() = default;
    // runOnUiThread(runnable).
    virtual void run_on_ui_thread(std::function<void()> runnable) = 0;
    // getWindow(); nullptr when there is none.
    virtual Window* window() = 0;
};

class Runtime {
public:
    virtual ~Runtime() = default;
    // The current activity (getActivity); nullptr when there is none.
    virtual Activity* activity() = 0;
};

}
