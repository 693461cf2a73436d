#pragma once

// Frames on the link's stream: each one is a 4-byte big-endian length and then that many bytes, so frames keep
// their boundaries on a byte stream. A frame longer than the limit is a fault of the sender.

#include "engine/value/value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace native {

inline constexpr std::size_t FRAME_HEADER_BYTES = 4;
// The same bound as a WebSocket message of the server link: 4 MiB.
inline constexpr std::size_t MAX_FRAME_BYTES = std::size_t { 1 } << 22;

// The header and the payload, ready for the stream.
engine::Bytes encode_frame(std::span<std::uint8_t const> payload);

// Cuts a byte stream, fed in pieces of any size, back into frames.
class FrameReader {
public:
    explicit FrameReader(std::size_t limit = MAX_FRAME_BYTES)
        : m_limit(limit)
    {
    }

    // Appends the frames the bytes complete to `out`. False when a header announces a frame over the limit;
    // the reader takes nothing after that (over_limit() tells the size announced).
    bool feed(std::span<std::uint8_t const> bytes, std::vector<engine::Bytes>& out);

    // The size of the frame that broke the limit, or 0.
    std::uint64_t over_limit() const { return m_over_limit; }
    // Part of a frame is held, waiting for the rest.
    bool mid_frame() const { return m_header_have > 0; }

private:
    std::size_t m_limit;
    std::uint8_t m_header[FRAME_HEADER_BYTES] {};
    std::size_t m_header_have { 0 };
    engine::Bytes m_body;
    std::size_t m_body_size { 0 };
    std::uint64_t m_over_limit { 0 };
};

}
