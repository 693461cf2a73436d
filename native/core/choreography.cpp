/*
 * Reads a choreography artifact from JSON text and lists each shape error as a line of text
 * instead of stopping at the first. ChoreographySeed::of parses the text, then hands sections of
 * the artifact to the two helpers, which append to the same issue list in reading order. The
 * artifact is kept even when issues were found, so a caller has to look at the list before taking
 * it.
 */
#include "native/core/choreography.h"

#include "engine/value/json.h"

#include <fmt/format.h>

namespace native::core {

namespace {

void entries_are_objects(engine::Dict const& artifact, std::string_view member, Texts& issues)
{
    engine::Value const& section = artifact.get(member);
    // An absent section is accepted here, whereas a missing "presentation" is an issue in
    // ChoreographySeed::of.
    if (section.is_null())
        return;
    engine::Dict const* entries = section.if_dict();
    if (!entries) {
        issues.push_back(fmt::format("{} is no object", member));
        return;
    }
    for (auto const& [name, entry] : *entries) {
        if (!entry.is_dict())
            issues.push_back(fmt::format("{} {} is no object", member, name));
    }
}

void check_presentation(std::string const& ability, engine::Value const& value, Texts& issues)
{
    engine::Dict const* entry = value.if_dict();
    if (!entry) {
        issues.push_back(fmt::format("presentation {} is no object", ability));
        return;
    }
    // Missing assets do not end the check: the bindings are still looked at, and only the asset
    // lookup below is skipped, so the one fault is not repeated for each track.
    engine::Dict const* assets = entry->get("assets").if_dict();
    if (!assets)
        issues.push_back(fmt::format("presentation {}: assets is no object", ability));
    engine::Array const* bindings = entry->get("choreography").if_array();
    if (!bindings) {
        issues.push_back(fmt::format("presentation {}: choreography is no list", ability));
        return;
    }
    for (std::size_t i = 0; i < bindings->size(); ++i) {
        engine::Dict const* binding = (*bindings)[i].if_dict();
        if (!binding) {
            issues.push_back(fmt::format("presentation {}: binding {} is no object", ability, i));
            continue;
        }
        engine::Array const* tracks = binding->get("tracks").if_array();
        // A binding without a track list counts as having no tracks, and a track that is no object
        // or names no asset passes without an issue.
        for (engine::Value const& track : tracks ? *tracks : engine::Array {}) {
            engine::Dict const* record = track.if_dict();
            std::string_view const asset = record ? record->get("asset").string_or() : std::string_view {};
            if (!asset.empty() && assets && !assets->contains(asset)) {
                issues.push_back(
                    fmt::format("presentation {}: binding {} plays the asset \"{}\" it does not hold", ability, i, asset));
            }
        }
    }
}

}

ChoreographySeed ChoreographySeed::of(std::string_view text)
{
    ChoreographySeed seed;
    auto parsed = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!parsed.ok()) {
        seed.issues.push_back(fmt::format("the choreography is no JSON object ({})", parsed.detail()));
        return seed;
    }
    seed.artifact = std::move(parsed.value());
    entries_are_objects(seed.artifact, "compositions", seed.issues);
    entries_are_objects(seed.artifact, "materials", seed.issues);
    engine::Value const& presentation = seed.artifact.get("presentation");
    if (engine::Dict const* abilities = presentation.if_dict()) {
        for (auto const& [ability, entry] : *abilities)
            check_presentation(ability, entry, seed.issues);
    } else {
        seed.issues.emplace_back("presentation is no object");
    }
    return seed;
}

}
