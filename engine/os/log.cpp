#include "engine/os/log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {

std::mutex g_log_mutex;
LogSink g_sink;

void emit(Channel channel, std::string_view line)
{
    std::lock_guard lock(g_log_mutex);
    if (g_sink) {
        g_sink(channel, line);
        return;
    }
    FILE* stream = channel == Channel::Out ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}

void say(std::string_view line) { emit(Channel::Out, line); }
void fault(std::string_view line) { emit(Channel::Error, line); }

void set_log_sink(LogSink sink)
{
    std::lock_guard lock(g_log_mutex);
    g_sink = std::move(sink);
}

}
