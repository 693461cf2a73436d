#pragma once

#include <functional>
#include <string_view>

namespace engine {

enum class Channel { Out, Error };

// One line to standard output. The text is printed as given, with a newline; never used as a format.
void say(std::string_view line);
// One line to the error channel, for faults a developer must see.
void fault(std::string_view line);

// Tests catch the lines here instead of the process's streams. An empty sink restores the streams.
using LogSink = std::function<void(Channel, std::string_view)>;
void set_log_sink(LogSink sink);

}
