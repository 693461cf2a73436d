/*
 * Writes whole lines to a stream or a sink, and escapes foreign text for such lines. say and fault
 * both go through emit, which shares one mutex with set_log_sink. outside_text writes nothing
 * itself: it walks the text one UTF-8 sequence at a time, and callers pass its result on.
 */
#include "engine/os/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace engine {

namespace {

std::mutex g_log_mutex;
LogSink g_sink;

void emit(Channel channel, std::string_view line)
{
    // Held across the sink call too, so a sink must not log or set a sink itself: the mutex is not
    // recursive and the thread would block on itself.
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

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF included).
std::size_t utf8_length(std::string_view s)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    // Read before any size check, so `s` must not be empty; the loop in outside_text guarantees
    // that.
    std::uint8_t const lead = byte(0);
    std::size_t n = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    // The shift leaves the lead's payload bits: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. E2 82 AC
    // starts as 2, becomes 0x82, then 0x20AC.
    std::uint32_t code = lead & (0x7f >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    // C1 controls are as unsafe on a terminal as C0 ones.
    if (code >= 0x80 && code <= 0x9f)
        return 0;
    return n;
}

}

std::string outside_text(std::string_view text, std::size_t most)
{
    std::string out;
    out.reserve(std::min(text.size(), most) + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t const n = utf8_length(text.substr(i));
        std::string piece;
        char const c = text[i];
        if (n == 1 && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            piece.assign(1, c);
        else if (n > 1)
            piece.assign(text.substr(i, n));
        else if (c == '\n')
            piece = "\\n";
        else if (c == '\t')
            piece = "\\t";
        else if (c == '\r')
            piece = "\\r";
        else
            piece = fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        // The limit counts escaped bytes and the count left is in source bytes; the marker comes
        // on top. With `most` 4, "ab", a newline and "cd" give "ab\n" with the newline escaped,
        // then "... (2 more bytes)".
        if (out.size() + piece.size() > most) {
            out += fmt::format("... ({} more bytes)", text.size() - i);
            return out;
        }
        out += piece;
        // An invalid sequence has length 0; stepping one byte escapes that byte alone and tries
        // again at the next.
        i += std::max<std::size_t>(n, 1);
    }
    return out;
}

void say(std::string_view line) { emit(Channel::Out, line); }
void fault(std::string_view line) { emit(Channel::Error, line); }

void set_log_sink(LogSink sink)
{
    std::lock_guard lock(g_log_mutex);
    g_sink = std::move(sink);
}

}
