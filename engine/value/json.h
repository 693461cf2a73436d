#pragma once

// JSON text to Value and back.
//
// The reader is strict JSON: one value, then only whitespace; UTF-8 checked throughout; no comments, single
// quotes, trailing commas, leading zeros, NaN or Infinity. Every number reads as a real (double), whole ones too,
// and integers past the int64 range become the nearest real; a number too large for a double (1e400) is
// refused. Object keys keep document order. A key given twice keeps its first place and takes the last value:
// {"a": 1, "b": 2, "a": 3} reads as {"a": 3, "b": 2}. A \u0000 escape reads as a NUL inside the string.
//
// Failures carry one of these why words, with a sentence in detail() that gives the byte offset where known:
//   "too_big"     the text is longer than max_bytes
//   "empty"       nothing but whitespace
//   "too_deep"    arrays and objects nest deeper than max_depth
//   "bad_utf8"    bytes that are not UTF-8, or a \u escape of a lone surrogate
//   "bad_number"  a malformed number, or one too large for a double
//   "bad_json"    anything else that is not JSON
//   "trailing"    more than whitespace after the value
//   "not_object"  parse_dict() only: the value is not an object
//   "no_memory"   the value could not be stored
//
// The writer never fails and always writes valid UTF-8 JSON:
// - an int as `3`; a real in its shortest form that reads back to the same double, with `.0` when it would
//   otherwise read as a whole number (`3.0`, `-0.0`; `1e+20` stays as it is); NaN and infinities as `null`;
// - bytes as an array of whole numbers 0..255;
// - in strings, `"`, `\` and control characters escaped (\n, \t, ... or \u00XX); every other character as is;
//   bytes that are not UTF-8 become U+FFFD, one per broken sequence;
// - keys sorted by their bytes, or in insertion order when asked.
//
// A read first lays the text onto a tape (tape.h), about five times the text's size, which its containers read
// from when first used; a text that is not plainly valid goes to a full reader, which says what is wrong.
// Both sides are reentrant and may run on several threads at once; each thread keeps the full reader's buffers
// for the next call, unless the text was over 2 MiB. Values handed to write() must not contain themselves.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::json {

// Bounds for ParseOptions::max_bytes by what a text is, so that no reader takes the default's memory for
// granted: one message on a network link or from the page (the links' own bound on a message), and a record
// that the program keeps or is sent whole (a pack record, a manifest, a table in a pack).
inline constexpr std::size_t MESSAGE_BYTES = std::size_t { 4 } << 20;
inline constexpr std::size_t RECORD_BYTES = std::size_t { 16 } << 20;

struct ParseOptions {
    // Values are destroyed, compared, copied and written by recursion, so a limit above this counts as this.
    static constexpr std::size_t MAX_DEPTH = 1024;

    // Nesting of arrays and objects: a scalar is 0 deep, `[]` 1, `[[]]` 2.
    std::size_t max_depth { 128 };
    // The longest text read, in bytes.
    std::size_t max_bytes { std::size_t { 64 } << 20 };
};

struct WriteOptions {
    // Keys in byte order; false keeps each dict's insertion order.
    bool sort_keys { true };
    // One level's indentation, such as "  ", "    " or "\t": each item then goes on a line of its own.
    // Empty writes compact text. Characters other than spaces and tabs are left out.
    std::string_view indent {};
};

Result<Value> parse(std::string_view text, ParseOptions options = {});

// As parse(), for the many callers that want a record: a top level that is not an object is "not_object".
Result<Dict> parse_dict(std::string_view text, ParseOptions options = {});

std::string write(Value const& value, WriteOptions const& options = {});

}
