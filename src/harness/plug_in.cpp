#include "src/harness/plug_in.h"

#include "engine/scene/scene_tree.h"
#include "src/app/threaded_reads.h"
#include "src/core/core.h"
#include "src/harness/launch_words.h"
#include "src/harness/storm_words.h"
#include "src/harness/touch_loop.h"

namespace tavik::harness {

void plug_core(core::Core& core)
{
    core.touch_loop_address = [&core] { return TouchLoop::now_address(core.tree()); };
    core.make_touch_loop = [](std::string const& address, core::Core& owner) {
        auto loop = std::make_unique<TouchLoop>();
        loop->address = address;
        loop->core = &owner;
        return std::unique_ptr<engine::Node>(std::move(loop));
    };
    StormWords::picks = [&core] { return core.picks(); };
}

void plug_words()
{
    app::ThreadedReads::launch_word = [](std::string_view key) { return LaunchWords::value(key); };
}

}
