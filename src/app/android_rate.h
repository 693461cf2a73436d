#pragma once

// The Android display refresh: the frame rate asked of the render surfaces, and the display's supported
// refresh rates, through the Android runtime's Java bridge (native/android_runtime.h). Without the bridge, below
// API 30, or without an activity nothing is sent.
//
// Main thread; a rate is sent as one task posted to Android's UI thread, which carries the rate and the activity
// and touches none of the state here (`asked` moves when the task is posted, not when it runs).

#include "native/android_runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class AndroidRate {
public:
    static constexpr int MIN_SDK = 30;
    // Android's default compatibility, passed with every surface frame rate.
    static constexpr int COMPATIBILITY_DEFAULT = 0;
    static constexpr std::string_view VERSION_CLASS = "android.os.Build$VERSION";
    static constexpr std::string_view SDK_FIELD = "SDK_INT";
    // The engine's own render view among the app's views.
    static constexpr std::string_view ENGINE_VIEW = "EngineView";

    // When `runtime_given`, `runtime` replaces the process's bridge (native::android::runtime()).
    static inline native::android::Runtime* runtime = nullptr;
    static inline bool runtime_given = false;
    // When 0 or more, the API level.
    static inline int sdk_given = -1;
    static inline int sdk_read = -1;
    // The rate last sent to the surfaces; -1 when none is held.
    static inline double asked = -1.0;
    static inline std::vector<double> modes;
    static inline bool modes_read = false;
    // The operating system's version text ("14", "11.0.1"), read when SDK_INT cannot be.
    static inline std::function<std::string()> os_version = [] { return std::string(); };

    // Sends the rate to the surfaces, unless it is the rate last sent, 0 or less, or cannot be sent. True when
    // sent.
    static bool ask(double fps);
    // Withdraws the surfaces' rate (sends 0: no preference) when one is held. True when it did.
    static bool clear();
    // The largest supported refresh rate; -1 when none is known.
    static double top_rate();
    // The display's supported refresh rates, read once the bridge is there.
    static std::vector<double> const& rates();
    // The surface views under a view, depth first in child order.
    static std::vector<std::shared_ptr<native::android::View>> surface_views(
        std::shared_ptr<native::android::View> const& view);
    static int sdk();

    // Puts every state back as at start.
    static void forget();

private:
    static native::android::Runtime* bridge();
    static bool send(double fps);
};

}
