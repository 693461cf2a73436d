/*
 * Turns payloads into frames of a four-byte length and a body, and rebuilds them from a stream cut
 * at arbitrary points, keeping a half-read header or body from one feed to the next.
 */
#include "native/link/framing.h"

#include <algorithm>

namespace native {

engine::Bytes encode_frame(std::span<std::uint8_t const> payload)
{
    engine::Bytes out;
    out.reserve(FRAME_HEADER_BYTES + payload.size());
    auto const size = static_cast<std::uint32_t>(payload.size());
    // Highest byte first: a payload of 300 bytes gets the header 0, 0, 1, 44.
    out.push_back(static_cast<std::uint8_t>(size >> 24));
    out.push_back(static_cast<std::uint8_t>(size >> 16));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool FrameReader::feed(std::span<std::uint8_t const> bytes, std::vector<engine::Bytes>& out)
{
    // After an oversized header the next frame's start is unknown, so the refusal is permanent.
    if (m_over_limit > 0)
        return false;
    while (!bytes.empty()) {
        if (m_header_have < FRAME_HEADER_BYTES) {
            std::size_t const take = std::min(FRAME_HEADER_BYTES - m_header_have, bytes.size());
            std::copy_n(bytes.begin(), take, m_header + m_header_have);
            m_header_have += take;
            bytes = bytes.subspan(take);
            if (m_header_have < FRAME_HEADER_BYTES)
                return true;
            std::uint64_t const size = (std::uint64_t { m_header[0] } << 24) | (std::uint64_t { m_header[1] } << 16)
                | (std::uint64_t { m_header[2] } << 8) | std::uint64_t { m_header[3] };
            // Checked before the reserve below, so an announced length can't claim memory beyond
            // the limit; a frame of exactly m_limit passes.
            if (size > m_limit) {
                m_over_limit = size;
                return false;
            }
            m_body_size = static_cast<std::size_t>(size);
            m_body.clear();
            m_body.reserve(m_body_size);
            // Delivered here because the loop may end with the header, which would hold an empty
            // frame back until more bytes came.
            if (m_body_size == 0) {
                out.emplace_back();
                m_header_have = 0;
                continue;
            }
        }
        // Stops at the frame's end; what remains starts the next header.
        std::size_t const take = std::min(m_body_size - m_body.size(), bytes.size());
        m_body.insert(m_body.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (m_body.size() == m_body_size) {
            out.push_back(std::move(m_body));
            m_body = {};
            m_header_have = 0;
        }
    }
    return true;
}

}
