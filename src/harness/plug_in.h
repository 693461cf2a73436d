#pragma once

// Where the harnesses plug into the app: the developer runs the main scene may start, the `Core` node's
// touch-loop child, and the launch words other parts ask for. main() calls these before the tree starts.

#include "src/app/main_scene.h"

namespace tavik::core {
class Core;
}

namespace tavik::harness {

// The makers of the developer runs, and the parade's and the storm's wishes, for the main scene.
void plug_runs(app::MainScene::Setup& setup);
// The touch loop as the core's child when it has an address, and the core's offered heroes for the storm.
void plug_core(core::Core& core);
// The launch words behind the background reads' "threaded_reads" and the on-device link's harness words; the
// parade's and the storm's lines go out through the link's cost lines.
void plug_words();

}
