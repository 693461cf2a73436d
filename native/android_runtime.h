#pragma once

// The Android runtime's bridge to Java: the app's activity, its windows and views, its display's refresh
// modes, and static fields of Java classes. The frame-rate policy asks the render surfaces for a frame rate
// through it. Each interface stands for one Java class and holds only the calls the app makes on it; a Java
// call that answers null is nullptr here, and a call whose answer the app checks the type of answers a Value.
//
// Only Android has a runtime; elsewhere runtime() is nullptr. Every call is made on the main thread except
// those of a task given to run_on_ui_thread, which runs later on Android's UI thread.

#include "engine/value/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace native::android {

// android.view.Surface
class Surface {
public:
    virtual ~Surface() = default;
    virtual void set_frame_rate(double fps, int compatibility) = 0;
};

// android.view.View and its subclasses
class View {
public:
    virtual ~View() = default;
    // getClass().getName()
    virtual std::string class_name() = 0;
    // getChildCount(): a whole number on a view group, anything else (null) on a plain view.
    virtual engine::Value child_count() = 0;
    virtual std::shared_ptr<View> child_at(int index) = 0;
    // getHolder().getSurface(): nullptr when the view has no holder or the holder no surface.
    virtual std::shared_ptr<Surface> holder_surface() = 0;
};

// android.view.Window
class Window {
public:
    virtual ~Window() = default;
    virtual std::shared_ptr<View> decor_view() = 0;
};

// android.view.Display
class Display {
public:
    virtual ~Display() = default;
    // getSupportedModes(), each mode read through getRefreshRate(): a list of those answers in the display's
    // order, or anything else when getSupportedModes() answered no list.
    virtual engine::Value supported_refresh_rates() = 0;
};

// android.app.Activity
class Activity {
public:
    virtual ~Activity() = default;
    virtual std::shared_ptr<Window> window() = 0;
    // getDisplay(), from API 30.
    virtual std::shared_ptr<Display> display() = 0;
    // getWindowManager().getDefaultDisplay(), before API 30.
    virtual std::shared_ptr<Display> default_display() = 0;
    // runOnUiThread(Runnable): the task runs later on the UI thread.
    virtual void run_on_ui_thread(std::function<void()> task) = 0;
};

class Runtime {
public:
    virtual ~Runtime() = default;
    virtual std::shared_ptr<Activity> activity() = 0;
    // A static field of a Java class through the Java class bridge ("android.os.Build$VERSION", "SDK_INT");
    // null when the class or field is not there.
    virtual engine::Value static_field(std::string_view java_class, std::string_view field) = 0;
};

// The runtime of this process: nullptr off Android. Whoever sets one keeps it alive while it is set (tests set
// the stand-in of native/hosts/android_stand_in.h).
inline Runtime*& runtime_slot()
{
    static Runtime* slot = nullptr;
    return slot;
}
inline Runtime* runtime()
{
    return runtime_slot();
}
inline void set_runtime(Runtime* runtime)
{
    runtime_slot() = runtime;
}

}
