#pragma once

// The moment stage: extra or changed compositions, materials and ability presentations laid over the
// presentation artifact for one replayed moment, and the core's choreography seeded again with the result.
//
// A stage is a JSON object with three optional members: "compositions" (name -> composition) and "materials"
// (name -> material), whose entries are added or replace the artifact's whole, and "presentation" (ability id
// -> {"assets", "choreography"}), whose assets are added or replace the entry's and whose choreography bindings
// are appended to the entry's. The stage does not check what the entries hold; the core does.
//
// Natively the stage is the packaged file STAGES with its name; a development web page hands the text it
// fetched beside itself. A stage name is a plain name (no "/", "\", NUL or ".."): anything else is refused
// before a path is made of it. Main thread.

#include "engine/value/value.h"
#include "native/tavik_core.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavik::core {
class Core;
}

namespace tavik::harness {

class MomentStage {
public:
    // The presentation artifact among the packaged resources.
    static constexpr std::string_view ARTIFACT = "contract.json";
    // The packaged stage of a name: NAME_MARK put in for the name.
    static constexpr std::string_view STAGES = "verify/stages/<name>.json";
    static constexpr std::string_view NAME_MARK = "<name>";
    // Numbers of this size or more are left as they are by whole().
    static constexpr double WHOLE_BELOW = 9'000'000'000'000'000.0;
    static constexpr std::uint64_t MOST_BYTES = 64u << 20;

    // Lays the stage of that name (the fetched text when not empty, else the packaged file) over the artifact
    // and reseeds the core's choreography with it; the issues found, empty when all went well.
    static native::Texts take(std::string_view name, std::string_view fetched, core::Core& core);
    // The artifact with the stage laid over it: a new object; the artifact given is not changed.
    static engine::Dict laid(engine::Dict const& artifact, engine::Dict const& stage);
    // The value with every whole-valued real below WHOLE_BELOW in size made an integer, through arrays and
    // objects.
    static engine::Value whole(engine::Value const& value);
    // The packaged path of a stage.
    static std::string path_of(std::string_view name);
};

}
