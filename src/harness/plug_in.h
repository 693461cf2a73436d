#pragma once

// Where the harnesses plug into the app: the `Core` node's touch-loop child, and the launch words other parts
// ask for. main() calls these before the tree starts.

namespace tavik::core {
class Core;
}

namespace tavik::harness {

// The touch loop as the core's child when it has an address, and the core's offered heroes for the storm.
void plug_core(core::Core& core);
// The launch words behind the background reads' "threaded_reads".
void plug_words();

}
