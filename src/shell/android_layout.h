#pragma once

// On Android, each time the page's web view is put on top of the game, its window is laid out again once the
// web view actually shows: the first look goes to the UI thread at once, and later looks follow on the web view,
// 16 ms apart, at most 60 in all. Only the newest raise's looks go on; an older chain stops at its next look.
//
// A stateless module of static functions and a few counters. after_raise() runs on the main thread; the looks
// run on Android's UI thread (native/android_views.h).

#include "native/android_views.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tavik::shell {

class AndroidLayout {
public:
    static constexpr std::int64_t VISIBLE = native::android::View::VISIBLE;
    static constexpr int LOOKS = 60;
    static constexpr std::int64_t LOOK_MS = 16;

    // A runtime handed in from outside (tests); used instead of the engine's while `runtime_given`.
    static inline native::android::Runtime* runtime = nullptr;
    static inline bool runtime_given = false;
    // The engine's Android runtime; this engine has none off Android.
    static inline std::function<native::android::Runtime*()> engine_runtime = [] {
        return static_cast<native::android::Runtime*>(nullptr);
    };
    // Raises counted so far; layouts asked so far.
    static inline std::atomic<int> watching { 0 };
    static inline std::atomic<int> laid { 0 };

    // Starts the looks of this raise: false when there is no runtime or it has no activity, true once the first
    // look went to the UI thread.
    static bool after_raise();
    // The first web view under `view`, depth first; nullptr when none.
    static native::android::View* web_view(native::android::View* view);

private:
    static void look(native::android::Activity* activity, int raise, int looks_left);
};

}
