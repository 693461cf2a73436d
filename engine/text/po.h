#pragma once

// The gettext .po reader.
//
//     # a comment
//     msgctxt "menu"
//     msgid "RECONNECTING_LEFT"
//     msgid_plural "RECONNECTING_LEFT"
//     msgstr[0] "%d saniyə "
//     "qaldı"
//     msgstr[1] "%d saniyə qaldı"
//
// Each entry is an optional msgctxt, a msgid, and a msgstr, or for a plural message a msgid_plural and
// msgstr[0], msgstr[1], ... in order. A keyword's text may go on over the lines that follow, each one quoted
// string; the pieces are joined. Strings take C's escapes: \n \t \r \a \b \f \v \\ \" \' \?, octal \NNN and
// hex \xHH. The entry with the empty msgid is the header: its "Language:" names the table's locale and its
// "Plural-Forms:" the plural rule (engine/text/plural_rule.h); without one, the rule is English's.
//
// What gettext leaves out of a compiled table is left out here too: entries whose every msgstr is empty (not
// yet translated), entries flagged "#, fuzzy" (a guess awaiting review), and obsolete "#~" lines.
//
// Why words:
//   "bad_utf8"    a text that is not UTF-8
//   "bad_syntax"  a line that is none of the above, or keywords out of order
//   "bad_string"  an unterminated string, an unknown escape, or text after the closing quote
//   "duplicate"   a second entry with the same msgid and msgctxt
//   "charset"     the header names a charset other than UTF-8
//   "bad_plural"  the header's Plural-Forms cannot be read
// The detail starts with "line N: ". load_po() also fails with the why words of Resources::read_text.

#include "engine/io/resources.h"
#include "engine/text/translation.h"
#include "engine/value/result.h"

#include <cstdint>
#include <string_view>

namespace engine {

// Larger tables are refused: the game's are some tens of kilobytes.
inline constexpr std::uint64_t MAX_PO_BYTES = 16u << 20;

[[nodiscard]] Result<Translation> read_po(std::string_view text);

// A table from the resources ("i18n/ru.po"); its locale is the header's "Language:", else the file's name
// without its extension.
[[nodiscard]] Result<Translation> load_po(Resources const& resources, std::string_view path);

}
