#pragma once

// A read JSON document as one flat tape, which the containers read from until they are first touched (see
// value.h): a read costs one pass over the text and two blocks, however many values it holds.
//
// Every value is one 64-bit word, in document order. A word is either a finite double (a JSON number; the
// reader makes no other numbers), or a tag in the space of negative NaNs, which no finite double uses:
//
//   bits 63..52  all ones (0xfff)
//   bits 51..48  the kind, 1..6 below (0 would be -infinity)
//   bits 47..0   the payload
//
//   NUL, FALSE, TRUE   no payload
//   STRING             bits 31..0 the offset of its bytes in `strings`; bits 47..32 its length, or 0xffff for
//                      a long one, whose length is then the 4 bytes (little-endian) before its bytes
//   ARRAY, OBJECT      bits 31..0 the index of the first word after the container's last value; bits 47..32
//                      its count of values (of members for an object), or 0xffff when it has that many or more
//
// An array's values follow its word. An object's members follow its word, each a STRING word (the key, its
// escapes undone) and then the value. A key given twice is kept twice; the reader of the tape applies the rule.
// Strings hold their bytes with escapes undone, and may hold NUL.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine::detail {

struct Tape {
    enum Kind : unsigned { NUL = 1, FALSE = 2, TRUE = 3, STRING = 4, ARRAY = 5, OBJECT = 6 };

    static constexpr std::uint64_t TAG = 0xfff0'0000'0000'0000ull;
    static constexpr std::uint32_t MANY = 0xffff;

    static bool is_number(std::uint64_t word) { return (word & TAG) != TAG; }
    static Kind kind(std::uint64_t word) { return static_cast<Kind>((word >> 48) & 0xf); }
    static std::uint32_t low(std::uint64_t word) { return static_cast<std::uint32_t>(word); }
    static std::uint32_t high(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32) & 0xffff; }
    static std::uint64_t tag(Kind kind, std::uint32_t high16 = 0, std::uint32_t low32 = 0)
    {
        return TAG | (std::uint64_t { kind } << 48) | (std::uint64_t { high16 & 0xffff } << 32) | low32;
    }
    static double number(std::uint64_t word)
    {
        double d;
        std::memcpy(&d, &word, sizeof d);
        return d;
    }

    std::string_view string(std::uint64_t word) const
    {
        char const* at = strings + low(word);
        std::uint32_t size = high(word);
        if (size == MANY) {
            unsigned char const* n = reinterpret_cast<unsigned char const*>(at) - 4;
            size = std::uint32_t { n[0] } | std::uint32_t { n[1] } << 8 | std::uint32_t { n[2] } << 16
                | std::uint32_t { n[3] } << 24;
        }
        return { at, size };
    }

    // The index of the first word after the value at `at`.
    std::size_t next(std::size_t at) const
    {
        std::uint64_t const word = words[at];
        if (!is_number(word) && (kind(word) == ARRAY || kind(word) == OBJECT))
            return low(word);
        return at + 1;
    }

    // Held by every container that still reads from the tape; they may be dropped on any thread.
    std::atomic<std::size_t> count { 1 };
    std::uint64_t* words { nullptr };
    std::size_t size { 0 };
    char* strings { nullptr };
    std::size_t strings_size { 0 };

    Tape() = default;
    Tape(Tape const&) = delete;
    Tape& operator=(Tape const&) = delete;
    ~Tape()
    {
        ::operator delete(words);
        ::operator delete(strings);
    }

    void hold() { count.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

}
