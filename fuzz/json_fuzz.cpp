// The JSON reader against simdjson's own validating parser, and the writer's output read back.
//
// - Texts both accept must give the same value; texts only one accepts must be ones where we differ on purpose
//   (integers past 64 bits, which we read as reals; nesting past our ceiling).
// - The fast road onto a tape never takes a text the reader refuses, and where it takes one, the tape holds the
//   reader's value.
// - What the writer makes of a value must read back to that value, and be written again the same way.

#include "engine/value/json.h"
#include "engine/value/json_tape.h"
#include "tests/fakes/tape_walk.h"

#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace json = engine::json;

[[noreturn]] void fault(char const* what, std::string_view detail)
{
    std::fprintf(stderr, "json_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

engine::Value from_dom(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::ARRAY: {
        engine::Array array;
        simdjson::dom::array items = element.get_array().value_unsafe();
        for (auto item : items)
            array.push_back(from_dom(item));
        return array;
    }
    case element_type::OBJECT: {
        engine::Dict dict;
        simdjson::dom::object fields = element.get_object().value_unsafe();
        for (auto field : fields)
            dict.set(field.key, from_dom(field.value));
        return dict;
    }
    case element_type::INT64:
        return static_cast<double>(element.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return element.get_double().value_unsafe();
    case element_type::STRING:
        return element.get_string().value_unsafe();
    case element_type::BOOL:
        return element.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
        return nullptr;
    }
    return nullptr;
}

// Dicts in the same key order all the way down; the values are known to be equal.
bool same_order(engine::Value const& a, engine::Value const& b)
{
    if (auto const* array = a.if_array()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!same_order((*array)[i], (*b.if_array())[i]))
                return false;
        }
    }
    if (auto const* dict = a.if_dict()) {
        for (std::size_t i = 0; i < dict->size(); ++i) {
            auto const& mine = dict->item_at(i);
            auto const& theirs = b.if_dict()->item_at(i);
            if (mine.key != theirs.key || !same_order(mine.value, theirs.value))
                return false;
        }
    }
    return true;
}

bool has_long_digit_run(std::string_view text)
{
    std::size_t run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= 19)
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    json::ParseOptions const options { .max_depth = json::ParseOptions::MAX_DEPTH };
    auto const ours = json::parse(text, options);

    if (engine::detail::Tape* tape = json::read_tape(text, options.max_depth)) {
        if (!ours.ok())
            fault("the tape took a text the reader refuses", ours.detail());
        auto const walked = tavik::test::walk_tape(*tape);
        if (!walked)
            fault("the tape's words do not add up", text);
        json::WriteOptions const in_order { .sort_keys = false };
        if (!(*walked == ours.value()) || json::write(*walked, in_order) != json::write(ours.value(), in_order))
            fault("the tape's value differs from the reader's", json::write(*walked, in_order));
        tape->release();
    }

    static simdjson::dom::parser dom;
    static bool const deep = dom.allocate(1 << 16, 2 * json::ParseOptions::MAX_DEPTH) == simdjson::SUCCESS;
    if (!deep)
        fault("simdjson parser", "cannot allocate");
    simdjson::dom::element theirs;
    auto const error = dom.parse(text.data(), text.size()).get(theirs);

    if (ours.ok() && error && !(error == simdjson::NUMBER_ERROR && has_long_digit_run(text)))
        fault("accepted what simdjson refuses", simdjson::error_message(error));
    if (!ours.ok() && !error && ours.why() != "too_deep")
        fault("refused valid JSON", ours.detail());
    if (!ours.ok())
        return 0;
    if (!error) {
        engine::Value const expected = from_dom(theirs);
        if (!(ours.value() == expected))
            fault("value differs from simdjson's", json::write(expected));
        if (!same_order(ours.value(), expected))
            fault("key order differs from simdjson's", json::write(expected, { .sort_keys = false }));
    }

    json::ParseOptions const unlimited { .max_depth = json::ParseOptions::MAX_DEPTH, .max_bytes = SIZE_MAX };
    for (auto const& write_options :
        { json::WriteOptions {}, json::WriteOptions { .sort_keys = false, .indent = "\t" } }) {
        std::string const written = json::write(ours.value(), write_options);
        auto const back = json::parse(written, unlimited);
        if (!back.ok())
            fault("written text does not read", back.detail());
        if (!(back.value() == ours.value()))
            fault("written text reads as another value", written);
        if (json::write(back.value(), write_options) != written)
            fault("written text is not written the same again", written);
    }
    return 0;
}
