#include "src/app/frame_measure.h"

#include "src/packs/held_packs.h"

namespace tavik::app {

bool FrameMeasure::due(engine::Dict const& device, std::string_view binary_now, std::string_view scripts_now)
{
    auto const* measured = device.get("fps_measured").if_dict();
    if (!measured)
        return true;
    return measured->get("binary").string_or() != binary_now || measured->get("scripts").string_or() != scripts_now;
}

std::string FrameMeasure::scripts_now()
{
    auto const record = packs::HeldPacks::record(packs::HeldPacks::dir());
    if (record) {
        for (auto const& pack : record->packs) {
            if (pack.id == "scripts")
                return pack.hash;
        }
    }
    return std::string(SHIPPED);
}

}
