#pragma once

// An Android runtime for tests (native/android_views.h): an activity whose window holds a view tree the test
// builds, and a UI thread that is a queue of runnables with due times on a clock of its own. run_until() runs
// what is due, in time order; nothing runs by itself.

#include "native/android_views.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

class FakeAndroid final : public native::android::Runtime,
                          public native::android::Activity,
                          public native::android::Window {
public:
    class View final : public native::android::View {
    public:
        View(FakeAndroid& ui, std::string class_name)
            : m_ui(ui)
            , m_class(std::move(class_name))
        {
        }

        // Adds a child view and gives it back.
        View& add(std::string class_name);

        std::int64_t shown { 8 }; // GONE until the test shows it
        bool takes_posts { true };
        int layouts { 0 };
        // When set, child_count() answers nothing (the view is no group as far as the bridge can tell).
        bool no_count { false };

        std::string class_name() const override { return m_class; }
        std::optional<std::int64_t> child_count() const override;
        native::android::View* child_at(std::int64_t index) const override;
        std::int64_t visibility() const override { return shown; }
        void request_layout() override { ++layouts; }
        bool post_delayed(std::function<void()> runnable, std::int64_t delay_ms) override;

    private:
        FakeAndroid& m_ui;
        std::string m_class;
        std::vector<std::unique_ptr<View>> m_children;
    };

    FakeAndroid();

    // The decor view, the root of the window's tree.
    View& decor() { return *m_decor; }
    // No activity: the runtime answers none.
    bool has_activity { true };

    // Runs every runnable due until `ms` of the UI clock, in time order (ties in the order posted).
    void run_until(std::int64_t ms);
    std::int64_t now_ms() const { return m_now_ms; }
    std::size_t waiting() const { return m_queue.size(); }

    native::android::Activity* activity() override { return has_activity ? this : nullptr; }
    void run_on_ui_thread(std::function<void()> runnable) override { post_at(m_now_ms, std::move(runnable)); }
    native::android::Window* window() override { return this; }
    native::android::View* decor_view() override { return m_decor.get(); }

private:
    void post_at(std::int64_t ms, std::function<void()> runnable);

    std::unique_ptr<View> m_decor;
    std::multimap<std::int64_t, std::function<void()>> m_queue;
    std::int64_t m_now_ms { 0 };
};

}
