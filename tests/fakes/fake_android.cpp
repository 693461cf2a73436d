/*
 * Models the UI thread as a queue sorted by due time, fed both by views and by run_on_ui_thread().
 * The clock moves only in run_until(), which steps it to each runnable's time.
 */
#include "tests/fakes/fake_android.h"

namespace tavik::test {

FakeAndroid::FakeAndroid()
    : m_decor(std::make_unique<View>(*this, "com.android.internal.policy.DecorView"))
{
}

FakeAndroid::View& FakeAndroid::View::add(std::string class_name)
{
    m_children.push_back(std::make_unique<View>(m_ui, std::move(class_name)));
    return *m_children.back();
}

std::optional<std::int64_t> FakeAndroid::View::child_count() const
{
    if (no_count)
        return std::nullopt;
    return static_cast<std::int64_t>(m_children.size());
}

native::android::View* FakeAndroid::View::child_at(std::int64_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size())
        return nullptr;
    return m_children[static_cast<std::size_t>(index)].get();
}

bool FakeAndroid::View::post_delayed(std::function<void()> runnable, std::int64_t delay_ms)
{
    if (!takes_posts)
        return false;
    m_ui.post_at(m_ui.m_now_ms + delay_ms, std::move(runnable));
    return true;
}

void FakeAndroid::post_at(std::int64_t ms, std::function<void()> runnable)
{
    m_queue.emplace(ms, std::move(runnable));
}

void FakeAndroid::run_until(std::int64_t ms)
{
    // The front is looked up afresh each round, as a runnable may post more: one run at 100 that
    // posts with delay 50 is followed at 150 within run_until(200).
    while (!m_queue.empty() && m_queue.begin()->first <= ms) {
        auto next = m_queue.begin();
        m_now_ms = next->first;
        // Taken out before it runs, so waiting() no longer counts it.
        std::function<void()> runnable = std::move(next->second);
        m_queue.erase(next);
        runnable();
    }
    m_now_ms = ms;
}

}
