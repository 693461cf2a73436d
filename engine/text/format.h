#pragma once

// Fills printf-style placeholders of a text (a translation) with values, in order, without ever handing the
// text to printf: a text that comes from outside cannot read or write memory through its placeholders.
//
//     fill("%s is out, %s.", { "Ayla", "3-cü" })   ->  "Ayla is out, 3-cü."
//     fill("%d s left", { 12 })                    ->  "12 s left"
//
// Placeholders: "%s" takes any value (a text as it is, a whole number in decimal, a real in its shortest exact
// form, a bool as true or false); "%d" and "%i" take a whole number, or a real cut toward zero; "%%" writes
// one "%". Why words: "bad_placeholder" (a "%" followed by anything else, or at the end), "not_a_number" (a
// text or anything else at "%d"), "not_a_text" (null, bytes, an array or a dict at "%s"), "too_few_parts",
// "too_many_parts".

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace engine {

[[nodiscard]] Result<std::string> fill(std::string_view text, std::span<Value const> parts);
[[nodiscard]] Result<std::string> fill(std::string_view text, std::initializer_list<Value> parts);

}
