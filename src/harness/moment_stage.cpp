/*
 * Lays a stage, a JSON document of overrides and additions, over the packaged artifact and reseeds
 * the core's choreography with the result. take() drives it: it checks the name, finds the stage
 * text, parses both documents, merges them with laid(), turns whole reals into integers with
 * whole() and passes the written JSON on. A failure before that last step returns one message and
 * leaves the core untouched.
 */
#include "src/harness/moment_stage.h"

#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "src/app/moment.h"
#include "src/core/core.h"

#include <fmt/format.h>

#include <cmath>

namespace tavik::harness {

namespace {

engine::Dict dict_at(engine::Dict const& record, std::string_view key)
{
    engine::Dict const* found = record.get(key).if_dict();
    return found ? *found : engine::Dict {};
}

// The stage's entries written over the artifact's, by name.
void write_over(engine::Dict& merged, engine::Dict const& stage, std::string_view member)
{
    engine::Dict const* given = stage.get(member).if_dict();
    if (!given)
        return;
    engine::Dict entries = dict_at(merged, member);
    // An entry of the same name is replaced as a whole; its fields are not merged.
    for (auto const& item : *given)
        entries.set(item.key, item.value.deep_copy());
    merged.set(member, entries);
}

// Cuts at the first mark: "hero_tavik_strike" gives "hero", and a name without the mark is
// returned unchanged.
std::string package_of(std::string_view ability)
{
    constexpr std::string_view MARK = "_tavik_";
    auto const at = ability.find(MARK);
    return std::string(at == std::string_view::npos ? ability : ability.substr(0, at));
}

}

std::string MomentStage::path_of(std::string_view name)
{
    std::string path(STAGES);
    // STAGES has to contain NAME_MARK, because replace() throws std::out_of_range when find()
    // gives npos.
    return path.replace(path.find(NAME_MARK), NAME_MARK.size(), name);
}

engine::Dict MomentStage::laid(engine::Dict const& artifact, engine::Dict const& stage)
{
    // Working on a deep copy leaves the caller's artifact as it was.
    engine::Dict merged = artifact.deep_copy();
    write_over(merged, stage, "compositions");
    write_over(merged, stage, "materials");
    engine::Dict const* staged = stage.get("presentation").if_dict();
    if (!staged)
        return merged;
    engine::Dict presentation = dict_at(merged, "presentation");
    for (auto const& [ability, given] : *staged) {
        engine::Dict const* entry = presentation.get(ability).if_dict();
        // An ability the artifact lacks starts from an empty entry with its package taken from its
        // name. From the stage's own entry only "assets" and "choreography" are read.
        engine::Dict made = entry ? *entry
                                  : engine::Dict { { "package", package_of(ability) }, { "assets", engine::Dict {} },
                                        { "choreography", engine::Array {} } };
        engine::Dict const* part = given.if_dict();
        // A stage entry that is not an object adds nothing, but the ability is still present in
        // the result.
        if (!part) {
            presentation.set(ability, made);
            continue;
        }
        engine::Dict assets = dict_at(made, "assets");
        for (auto const& item : dict_at(*part, "assets"))
            assets.set(item.key, item.value.deep_copy());
        made.set("assets", assets);
        // Assets are overwritten by key, but bindings are appended after the artifact's own: [a,
        // b] with a stage's [c] gives [a, b, c].
        engine::Array bindings;
        if (engine::Array const* own = made.get("choreography").if_array())
            bindings = *own;
        if (engine::Array const* more = part->get("choreography").if_array()) {
            for (engine::Value const& binding : *more)
                bindings.push_back(binding.deep_copy());
        }
        made.set("choreography", bindings);
        presentation.set(ability, made);
    }
    merged.set("presentation", presentation);
    return merged;
}

engine::Value MomentStage::whole(engine::Value const& value)
{
    if (double const* real = value.if_real()) {
        // 3.0 becomes 3, while 2.5, NaN, infinities and magnitudes from WHOLE_BELOW up stay real.
        // The range is tested before the cast because converting a double outside the int64 range
        // is undefined.
        if (std::isfinite(*real) && std::fabs(*real) < WHOLE_BELOW && std::trunc(*real) == *real)
            return engine::Value(static_cast<std::int64_t>(*real));
        return value;
    }
    if (engine::Array const* list = value.if_array()) {
        engine::Array made;
        for (engine::Value const& item : *list)
            made.push_back(whole(item));
        return made;
    }
    if (engine::Dict const* record = value.if_dict()) {
        engine::Dict made;
        for (auto const& item : *record)
            made.set(item.key, whole(item.value));
        return made;
    }
    return value;
}

native::Texts MomentStage::take(std::string_view name, std::string_view fetched, core::Core& core)
{
    // Checked before path_of(), so a refused name does not become part of a path.
    if (!app::Moment::plain_name(name))
        return { fmt::format("\"{}\" is not a plain stage name; no stage is read", name) };
    std::string const path = path_of(name);
    engine::Resources const& packaged = engine::resources();
    // Fetched text takes precedence over the packaged stage, which then need not exist.
    if (fetched.empty() && !packaged.exists(path))
        return { fmt::format("no stage at {} (natively verify/; a dev page fetches stages/<name>.json beside itself)",
            path) };
    auto const artifact_text = packaged.read_text(ARTIFACT, MOST_BYTES);
    std::string stage_text(fetched);
    if (fetched.empty()) {
        auto const read = packaged.read_text(path, MOST_BYTES);
        // A failed read leaves an empty text, to be reported by the shared parse message below.
        stage_text = read.ok() ? read.value() : std::string();
    }
    auto const artifact = artifact_text.ok() ? engine::json::parse_dict(artifact_text.value(), { .max_bytes = MOST_BYTES })
                                             : engine::Result<engine::Dict>::failure("missing");
    auto const stage = engine::json::parse_dict(stage_text, { .max_bytes = MOST_BYTES });
    if (!artifact.ok() || !stage.ok())
        return { fmt::format("the artifact or the stage {} does not parse", path) };
    // whole() runs after the merge so that numbers from both documents pass through it.
    engine::Value const seed = whole(laid(artifact.value(), stage.value()));
    return core.reseed_choreography(engine::json::write(seed, { .sort_keys = false }));
}

}
