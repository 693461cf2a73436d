#pragma once

// How the `Core` node hears of content packs mounted over the packaged resources: the `Packs` node under the
// root implements this and emits `mounted_one` once per pack mounted, with the pack's path.

#include "engine/scene/signal.h"

#include <string>

namespace tavik::core {

class PacksSignal {
public:
    virtual ~PacksSignal() = default;
    virtual engine::Signal<std::string const&>& mounted_one() = 0;
};

}
