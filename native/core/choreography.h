#pragma once

// The stand-in core's choreography seed: the presentation artifact (content/contract.json, or a moment's stage
// laid over it) handed to reseed_choreography as JSON text. The core plays no choreography; it checks that the
// seed is one it could play from and keeps it.

#include "engine/value/value.h"
#include "native/tavik_core.h"

#include <string_view>

namespace native::core {

struct ChoreographySeed {
    // The seed read from the text; empty when it was no JSON object.
    engine::Dict artifact;
    // What is wrong with it, in order: a text that is no JSON object; compositions and materials that are no
    // objects; per ability of "presentation", an entry, its "assets" or its "choreography" of the wrong kind,
    // a binding that is no object, and a track that plays an asset the entry does not hold.
    Texts issues;

    static ChoreographySeed of(std::string_view text);
};

}
