/*
 * Imitates the chain of Java objects that leads from an activity to a surface's frame rate, or to
 * a display's refresh modes. Each object is made when asked for and copies the part of the device
 * description it needs, while all of them write to one shared log. A call is logged before its
 * answer is worked out, so calls that give null are recorded as well. Work posted to the UI thread
 * waits in the same log until the runtime is told to run it.
 */
#include "native/hosts/android_stand_in.h"

#include <fmt/format.h>

namespace native::android {

namespace {

using LogRef = std::shared_ptr<StandInRuntime::Log>;

class StandInSurface final : public Surface {
public:
    // `view` is the class name of the view that held the surface; it labels the entries in
    // frame_rates.
    StandInSurface(LogRef log, std::string view)
        : m_log(std::move(log))
        , m_view(std::move(view))
    {
    }

    void set_frame_rate(double fps, int compatibility) override
    {
        m_log->calls.push_back(fmt::format("setFrameRate {} {}", fps, compatibility));
        m_log->frame_rates.emplace_back(m_view, fps);
    }

private:
    LogRef m_log;
    std::string m_view;
};

class StandInView final : public View {
public:
    StandInView(LogRef log, ViewSpec spec)
        : m_log(std::move(log))
        , m_spec(std::move(spec))
    {
    }

    std::string class_name() override
    {
        m_log->calls.push_back("getClass.getName");
        return m_spec.class_name;
    }

    engine::Value child_count() override
    {
        m_log->calls.push_back("getChildCount");
        // A childless view with a surface answers null instead of 0, so it differs from an empty
        // container. In the default tree the engine's view gives null and the FrameLayout above it
        // gives 1.
        if (m_spec.children.empty() && m_spec.surface)
            return {};
        return static_cast<std::int64_t>(m_spec.children.size());
    }

    std::shared_ptr<View> child_at(int index) override
    {
        m_log->calls.push_back(fmt::format("getChildAt {}", index));
        if (index < 0 || static_cast<std::size_t>(index) >= m_spec.children.size())
            return nullptr;
        // A new object over a copy of the subtree at each call, so asking twice for one child
        // gives two different pointers.
        return std::make_shared<StandInView>(m_log, m_spec.children[static_cast<std::size_t>(index)]);
    }

    std::shared_ptr<Surface> holder_surface() override
    {
        m_log->calls.push_back("getHolder.getSurface");
        return m_spec.surface ? std::make_shared<StandInSurface>(m_log, m_spec.class_name) : nullptr;
    }

private:
    LogRef m_log;
    ViewSpec m_spec;
};

class StandInWindow final : public Window {
public:
    StandInWindow(LogRef log, ViewSpec decor)
        : m_log(std::move(log))
        , m_decor(std::move(decor))
    {
    }

    std::shared_ptr<View> decor_view() override
    {
        m_log->calls.push_back("getDecorView");
        return std::make_shared<StandInView>(m_log, m_decor);
    }

private:
    LogRef m_log;
    ViewSpec m_decor;
};

class StandInDisplay final : public Display {
public:
    StandInDisplay(LogRef log, engine::Value rates)
        : m_log(std::move(log))
        , m_rates(std::move(rates))
    {
    }

    engine::Value supported_refresh_rates() override
    {
        m_log->calls.push_back("getSupportedModes");
        return m_rates;
    }

private:
    LogRef m_log;
    engine::Value m_rates;
};

class StandInActivity final : public Activity {
public:
    // `device` is only read here. Changes to the runtime's fields after this show up only in an
    // activity fetched later, and this object can outlive the runtime.
    StandInActivity(LogRef log, StandInRuntime const& device)
        : m_log(std::move(log))
        , m_has_window(device.has_window)
        , m_decor(device.decor)
        , m_rates(device.refresh_rates)
    {
    }

    std::shared_ptr<Window> window() override
    {
        m_log->calls.push_back("getWindow");
        return m_has_window ? std::make_shared<StandInWindow>(m_log, m_decor) : nullptr;
    }

    std::shared_ptr<Display> display() override
    {
        m_log->calls.push_back("getDisplay");
        return std::make_shared<StandInDisplay>(m_log, m_rates);
    }

    // Gives the same rates as display(); only the logged call tells which route was taken.
    std::shared_ptr<Display> default_display() override
    {
        m_log->calls.push_back("getWindowManager.getDefaultDisplay");
        return std::make_shared<StandInDisplay>(m_log, m_rates);
    }

    void run_on_ui_thread(std::function<void()> task) override
    {
        m_log->calls.push_back("runOnUiThread");
        m_log->tasks.push_back(std::move(task));
    }

private:
    LogRef m_log;
    bool m_has_window;
    ViewSpec m_decor;
    engine::Value m_rates;
};

}

StandInRuntime::StandInRuntime()
    : m_log(std::make_shared<Log>())
{
}

std::shared_ptr<Activity> StandInRuntime::activity()
{
    m_log->calls.push_back("getActivity");
    return has_activity ? std::make_shared<StandInActivity>(m_log, *this) : nullptr;
}

engine::Value StandInRuntime::static_field(std::string_view java_class, std::string_view field)
{
    m_log->calls.push_back(fmt::format("{}.{}", java_class, field));
    // The one field that has a value; other names give null but are still logged.
    if (java_class == "android.os.Build$VERSION" && field == "SDK_INT")
        return sdk_int;
    return {};
}

int StandInRuntime::run_ui_tasks()
{
    // The list is taken out first, so a task that posts another neither disturbs this loop nor
    // runs its new task now. With two waiting and the first posting one more, this returns 2 and
    // leaves 1 waiting.
    auto tasks = std::exchange(m_log->tasks, {});
    for (auto& task : tasks)
        task();
    return static_cast<int>(tasks.size());
}

// Posted tasks are kept and still run at the next run_ui_tasks().
void StandInRuntime::forget_calls()
{
    m_log->calls.clear();
    m_log->frame_rates.clear();
}

}
