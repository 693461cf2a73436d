#pragma once

// The checks and parsing of the page protocol's messages: the page's commands and the game's replies, each a JSON
// object whose "type" names its word. The tables they check against are the generated views' own
// (views/page_protocol/meta.h); the views themselves check nothing.
//
// Commands are checked leniently: keys that the word does not declare pass and travel on untouched. Replies are
// checked strictly: an undeclared key fails the reply, at any depth. The first failure wins, and its reason names
// where it lies, as the message's word followed by ".key", "[i]" and ".k" steps ("result.result.mine[0].k").
// A lenient reason shows the value as compact JSON; a strict one never shows it, only its kind ("a String").
//
// Everything here is pure: no state, no log line, no exception; any thread may call it. A parsed message belongs
// to its caller.

#include "engine/value/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::view {
struct Union;
}

namespace tavik::shell {

// The longest message text that parses, and how deep its arrays and objects may nest. The deepest message the
// tables declare nests six levels; the rest is room for the values of "any" fields.
inline constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t { 4 } << 20;
inline constexpr std::size_t MAX_MESSAGE_DEPTH = 32;

// A JSON text from the page to the command it holds, checked leniently, its whole-number fields converted to
// whole numbers; an empty map when the text is no JSON object or the command fails its check. Ask wrong_command()
// of the plain JSON object for the reason.
engine::Dict parse_command(std::string_view text);

// As parse_command(), for a reply (the native core hands some over as text), checked strictly.
engine::Dict parse_reply(std::string_view text);

// "" when the command passes the lenient check, else the first reason. Converts nothing.
std::string wrong_command(engine::Dict const& command);

// "" when the reply passes the strict check, else the first reason. Converts nothing.
std::string wrong_reply(engine::Dict const& reply);

// Why a text does not parse as a command (or a reply), for the log: whether the text holds a JSON object at all,
// and the reason. Unlike wrong_command() of the plain object, it also names the size and depth limits, so a
// refused text always has a reason. Empty when the text parses.
struct Refusal {
    bool object { false };
    std::string reason;
};
Refusal command_refusal(std::string_view text);
Refusal reply_refusal(std::string_view text);

// The check behind wrong_command() and wrong_reply(), against any union of messages whose tables say how it is
// checked (Check::None checks as Lenient).
std::string wrong_message(engine::view::Union const& family, engine::Dict const& message);

}
