#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class Channel { Out, Error };

// One line to standard output. The text is printed as given, with a newline; never used as a format.
void say(std::string_view line);
// One line to the error channel, for faults a developer must see.
void fault(std::string_view line);

// A text from outside (file contents, a peer's message, a page's text, a server's word) made fit for one log
// line: control characters and bytes that are not UTF-8 are escaped (\n, \t, \r, \xNN), so nothing reaches the
// terminal raw, and a text longer than `most` bytes is cut at a character and marked with how much was left.
inline constexpr std::size_t OUTSIDE_TEXT_MOST = 1024;
std::string outside_text(std::string_view text, std::size_t most = OUTSIDE_TEXT_MOST);

// Tests catch the lines here instead of the process's streams. An empty sink restores the streams.
using LogSink = std::function<void(Channel, std::string_view)>;
void set_log_sink(LogSink sink);

}
