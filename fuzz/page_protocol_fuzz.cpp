// Texts from outside into both parse functions. Besides not crashing:
// - a text parses exactly when it is a JSON object that its family's check passes;
// - what parses still passes, and differs from the plain JSON only where a whole number held as a real became
//   the whole number itself: every key kept, in its order, undeclared ones untouched;
// - a reason names the type, or begins at the message's word.

#include "engine/value/json.h"
#include "engine/view/meta.h"
#include "src/shell/page_protocol.h"
#include "views/page_protocol/meta.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using engine::Dict;
using engine::Value;
namespace shell = tavik::shell;

[[noreturn]] void fault(char const* what, std::string_view detail)
{
    std::fprintf(stderr, "page_protocol_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Equal, or a real on the plain side that became the same whole number on the parsed side.
bool same_but_whole(Value const& plain, Value const& parsed)
{
    if (plain.is_real() && parsed.is_int())
        return *plain.if_real() == static_cast<double>(*parsed.if_int());
    if (auto const* a = plain.if_array()) {
        auto const* b = parsed.if_array();
        if (!b || a->size() != b->size())
            return false;
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (!same_but_whole((*a)[i], (*b)[i]))
                return false;
        }
        return true;
    }
    if (auto const* a = plain.if_dict()) {
        auto const* b = parsed.if_dict();
        if (!b || a->size() != b->size())
            return false;
        for (std::size_t i = 0; i < a->size(); ++i) {
            auto const& mine = a->item_at(i);
            auto const& theirs = b->item_at(i);
            if (mine.key != theirs.key || !same_but_whole(mine.value, theirs.value))
                return false;
        }
        return true;
    }
    return plain == parsed;
}

// Every declared whole-number field of a parsed message holds an int, at any depth.
bool whole_everywhere(engine::view::ClassMeta const& c, Dict const& m);

bool whole_value(engine::view::Shape shape, engine::view::Field const& f, Value const& v)
{
    using engine::view::Shape;
    switch (shape) {
    case Shape::Int:
        return v.is_int();
    case Shape::List:
        for (auto const& item : *v.if_array()) {
            if (!whole_value(f.item, f, item))
                return false;
        }
        return true;
    case Shape::Map:
        for (auto const& item : *v.if_dict()) {
            if (!whole_value(f.item, f, item.value))
                return false;
        }
        return true;
    case Shape::Record:
        return whole_everywhere(*f.record, *v.if_dict());
    default:
        return true;
    }
}

bool whole_everywhere(engine::view::ClassMeta const& c, Dict const& m)
{
    for (auto const& f : c.fields) {
        auto const* v = m.find(f.key);
        if (v && !v->is_null() && !whole_value(f.shape, f, *v))
            return false;
    }
    return true;
}

void check(std::string_view text, engine::view::Union const& family, Dict (*parse)(std::string_view),
    std::string (*wrong)(Dict const&))
{
    Dict const parsed = parse(text);
    engine::json::ParseOptions options;
    options.max_depth = shell::MAX_MESSAGE_DEPTH;
    options.max_bytes = shell::MAX_MESSAGE_BYTES;
    auto const plain = engine::json::parse_dict(text, options);
    if (!plain.ok()) {
        if (!parsed.empty())
            fault("parsed a text that is no JSON object", text);
        return;
    }
    std::string const reason = wrong(plain.value());
    if (reason.empty() == parsed.empty())
        fault(parsed.empty() ? "refused a message that passes" : "parsed a message that fails", reason);
    if (!reason.empty()) {
        auto const word = plain.value().get(family.tag).string_or();
        auto const rest = std::string_view(reason).substr(std::min(word.size(), reason.size()));
        bool const at_word = reason.starts_with(word) && (rest.starts_with(":") || rest.starts_with("."));
        if (!reason.starts_with("`" + std::string(family.tag) + "` ") && !at_word)
            fault("a reason that names no place", reason);
        return;
    }
    if (!wrong(parsed).empty())
        fault("a parsed message fails its own check", wrong(parsed));
    auto const* variant = engine::view::find_variant(family, parsed.get(family.tag).string_or());
    if (variant->view && !whole_everywhere(*variant->view, parsed))
        fault("a whole-number field left as it was", engine::json::write(parsed, { .sort_keys = false }));
    if (!same_but_whole(plain.value(), parsed))
        fault("parsing changed more than whole numbers", engine::json::write(parsed, { .sort_keys = false }));
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const& module = tavik::page::module_meta();
    static auto const* commands = engine::view::find_union(module, "PageCommand");
    static auto const* replies = engine::view::find_union(module, "PageReply");
    check(text, *commands, shell::parse_command, shell::wrong_command);
    check(text, *replies, shell::parse_reply, shell::wrong_reply);
    return 0;
}
