// The QUIC link's stream framing over any bytes, fed in pieces of any size. Whatever the cut, the reader gives
// the same frames as when fed the bytes at once; each frame is exactly what its header announced, so the frames
// encoded again are the bytes they came from; a header over the limit stops the reader, which tells that size
// and takes nothing more. The first byte picks the limit and the second the size of the pieces.

#include "fuzz/fuzz_support.h"
#include "native/link/framing.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

struct Read {
    std::vector<engine::Bytes> frames;
    bool ok { true };
    std::uint64_t over { 0 };
    bool mid { false };
};

Read read_in_pieces(std::span<std::uint8_t const> bytes, std::size_t limit, std::size_t piece)
{
    native::FrameReader reader(limit);
    Read read;
    while (!bytes.empty()) {
        std::size_t const take = std::min(piece, bytes.size());
        bool const ok = reader.feed(bytes.first(take), read.frames);
        bytes = bytes.subspan(take);
        if (!ok) {
            read.ok = false;
            std::vector<engine::Bytes> none;
            fuzz::check(!reader.feed(bytes, none) && none.empty(), "the reader takes bytes after a fault");
            break;
        }
    }
    read.over = reader.over_limit();
    read.mid = reader.mid_frame();
    return read;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "quic_framing_fuzz";
    if (size < 2)
        return 0;
    constexpr std::size_t LIMITS[] = { 0, 1, 16, 255, 4096, native::MAX_FRAME_BYTES };
    std::size_t const limit = LIMITS[data[0] % std::size(LIMITS)];
    std::size_t const piece = 1 + data[1] % 7;
    std::span<std::uint8_t const> const stream(data + 2, size - 2);

    Read const whole = read_in_pieces(stream, limit, stream.size() + 1);
    Read const cut = read_in_pieces(stream, limit, piece);
    fuzz::check(whole.frames == cut.frames && whole.ok == cut.ok && whole.over == cut.over,
        "the cut of the bytes changed the frames");
    fuzz::check(whole.ok == (whole.over == 0), "a fault without the size that caused it");
    fuzz::check(whole.over == 0 || whole.over > limit, "a size within the limit refused");

    engine::Bytes again;
    for (auto const& frame : whole.frames) {
        fuzz::check(frame.size() <= limit, "a frame over the limit");
        auto const encoded = native::encode_frame(frame);
        again.insert(again.end(), encoded.begin(), encoded.end());
    }
    fuzz::check(again.size() <= stream.size() && std::equal(again.begin(), again.end(), stream.begin()),
        "the frames encoded again are not the bytes they came from");
    if (whole.ok)
        fuzz::check(whole.mid == (again.size() < stream.size()), "a part of a frame held or lost");
    else
        fuzz::check(stream.size() - again.size() >= native::FRAME_HEADER_BYTES, "a fault without its header");
    return 0;
}
