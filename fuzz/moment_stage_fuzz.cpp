// A moment's stage over any bytes: the stage's name (the first line) and the text a development page fetched
// for it (the rest), laid over the packaged presentation artifact and handed to the stand-in core. A name that
// could leave its folder is refused before any path is made; a stage that is no JSON object is refused whole;
// a stage laid never changes the artifact it was laid over, keeps every entry it does not name and holds every
// entry it does; the core keeps the seed only when it finds nothing wrong with it.

#include "engine/io/resources.h"
#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "src/app/moment.h"
#include "src/core/core.h"
#include "src/harness/moment_stage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using engine::Dict;
using tavik::harness::MomentStage;

Dict const& artifact()
{
    static Dict const read = [] {
        auto const text = engine::resources().read_text(MomentStage::ARTIFACT);
        fuzz::check(text.ok(), "no packaged artifact", text.why());
        return engine::json::parse_dict(text.value()).value();
    }();
    return read;
}

void check_laid(Dict const& stage)
{
    std::string const before = engine::json::write(artifact());
    Dict const merged = MomentStage::laid(artifact(), stage);
    fuzz::check(engine::json::write(artifact()) == before, "laying a stage changed the artifact");
    for (std::string_view member : { "compositions", "materials" }) {
        Dict const* given = stage.get(member).if_dict();
        Dict const* old = artifact().get(member).if_dict();
        Dict const* now = merged.get(member).if_dict();
        if (!given) {
            fuzz::check(merged.get(member) == artifact().get(member), "a member the stage leaves changed", member);
            continue;
        }
        fuzz::check(now != nullptr, "a member the stage names is gone", member);
        for (auto const& item : *given)
            fuzz::check(now->get(item.key) == item.value, "a staged entry not held", item.key);
        if (old) {
            for (auto const& item : *old) {
                if (!given->contains(item.key))
                    fuzz::check(now->get(item.key) == item.value, "an entry the stage leaves changed", item.key);
            }
        }
    }
    engine::Value const once = MomentStage::whole(merged);
    fuzz::check(MomentStage::whole(once) == once, "whole numbers made twice differ");
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "moment_stage_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    std::size_t const cut = text.find('\n');
    std::string_view const name = text.substr(0, cut);
    std::string_view const fetched = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

    auto made = std::make_unique<native::core::CoreStandIn>();
    native::core::CoreStandIn* stand_in = made.get();
    tavik::core::Core core(std::move(made));
    std::string const held = engine::json::write(stand_in->choreography_seed());

    auto const issues = MomentStage::take(name, fetched, core);
    auto const stage = engine::json::parse_dict(fetched);
    if (!tavik::app::Moment::plain_name(name)) {
        fuzz::check(issues.size() == 1, "a name that is not plain read all the same");
    } else if (!fetched.empty() && !stage.ok()) {
        fuzz::check(issues.size() == 1, "a stage that is no object laid all the same");
    }
    if (!issues.empty()) {
        fuzz::check(engine::json::write(stand_in->choreography_seed()) == held, "a faulty seed was kept");
    } else {
        fuzz::check(stage.ok(), "a seed kept of no stage");
        fuzz::check(fuzz::same_json(stand_in->choreography_seed(), MomentStage::laid(artifact(), stage.value())),
            "the seed kept is not the stage laid over the artifact");
    }
    if (stage.ok())
        check_laid(stage.value());
    return 0;
}
