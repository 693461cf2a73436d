#pragma once

// A read tape turned into plain values, as the containers over it would show them, for tests and fuzz targets
// that compare it with the full reader's value. Each container's word (its end and its count) and each key's
// kind is checked on the way: a wrong one gives nullopt.

#include "engine/value/tape.h"
#include "engine/value/value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tavik::test {

namespace tape_walk_detail {

using engine::detail::Tape;

// The string of a STRING word, if its bytes lie within the strings block.
inline std::optional<std::string> string_of(Tape const& tape, std::uint64_t word)
{
    if (Tape::is_number(word) || Tape::kind(word) != Tape::STRING)
        return std::nullopt;
    std::size_t const at = Tape::low(word);
    if (Tape::high(word) == Tape::MANY && (at < 4 || at > tape.strings_size))
        return std::nullopt;
    std::size_t const size = at <= tape.strings_size ? tape.string(word).size() : 0;
    if (at + size > tape.strings_size)
        return std::nullopt;
    return std::string(tape.strings + at, size);
}

inline std::optional<engine::Value> walk(Tape const& tape, std::size_t& at)
{
    if (at >= tape.size)
        return std::nullopt;
    std::uint64_t const word = tape.words[at++];
    if (Tape::is_number(word))
        return Tape::number(word);
    std::size_t const end = Tape::low(word);
    auto const counted
        = [&](std::size_t count) { return at == end && Tape::high(word) == std::min<std::size_t>(count, Tape::MANY); };
    switch (Tape::kind(word)) {
    case Tape::NUL:
        return engine::Value {};
    case Tape::FALSE:
        return false;
    case Tape::TRUE:
        return true;
    case Tape::STRING:
        if (auto string = string_of(tape, word))
            return *string;
        return std::nullopt;
    case Tape::ARRAY: {
        engine::Array::Storage items;
        while (at < end) {
            auto item = walk(tape, at);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        if (!counted(items.size()))
            return std::nullopt;
        return engine::Array(std::move(items));
    }
    case Tape::OBJECT: {
        engine::Dict::Items members;
        while (at < end) {
            auto key = at < tape.size ? string_of(tape, tape.words[at++]) : std::nullopt;
            auto value = key ? walk(tape, at) : std::nullopt;
            if (!value)
                return std::nullopt;
            members.push_back(engine::Dict::Item { std::move(*key), std::move(*value) });
        }
        if (!counted(members.size()))
            return std::nullopt;
        // The duplicate-key rule applies here, as when the containers take the members over.
        return engine::Dict(std::move(members));
    }
    }
    return std::nullopt;
}

}

// The value of the whole tape, which must take up its every word.
inline std::optional<engine::Value> walk_tape(engine::detail::Tape const& tape)
{
    std::size_t at = 0;
    auto value = tape_walk_detail::walk(tape, at);
    if (at != tape.size)
        return std::nullopt;
    return value;
}

}
