// Peak memory of reading the densest shapes of text at the frame limit, counted by replacing the global
// allocator. It is a program of its own so that no other test runs under the counting allocator, and so that
// the sanitizers' own allocator is left alone in their builds.

#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> in_use { 0 };
std::atomic<std::size_t> peak { 0 };

void* counted(std::size_t size, std::size_t alignment = 0)
{
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size ? size : 1) != 0)
            p = nullptr;
    } else {
        p = std::malloc(size ? size : 1);
    }
    if (!p)
        return nullptr;
    std::size_t const now = in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    return p;
}

void uncounted(void* p)
{
    if (!p)
        return;
    in_use.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}

void* operator new(std::size_t size)
{
    if (void* p = counted(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return counted(size); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return counted(size); }
void* operator new(std::size_t size, std::align_val_t al)
{
    if (void* p = counted(size, static_cast<std::size_t>(al)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) { return operator new(size, al); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

namespace json = engine::json;

// `[item,item,...]` of exactly `size` bytes, the last few made up with spaces.
std::string filled(std::string_view item, std::size_t size)
{
    std::string text = "[";
    text.reserve(size);
    while (text.size() + item.size() + 2 <= size) {
        if (text.size() > 1)
            text += ',';
        text += item;
    }
    text += ']';
    text.resize(size, ' ');
    return text;
}

// Bytes in use at the highest point of reading `text`, with the value read still held, over the text's size.
double peak_over_size(std::string const& text)
{
    std::size_t const before = in_use.load();
    peak.store(before);
    auto value = json::parse(text, { .max_bytes = json::MESSAGE_BYTES });
    EXPECT_TRUE(value.ok()) << value.why() << ": " << value.detail();
    return static_cast<double>(peak.load() - before) / static_cast<double>(text.size());
}

}

TEST(JsonMemory, DenseShapesAtTheFrameLimit)
{
    // A read holds its tape and strings until its containers are used, whatever the shape.
    constexpr double MOST = 8.0;
    for (std::string_view const item : { "{}", "[]", "0", "\"\"", "\"a\"", "[0]", "{\"a\":0}", "true", "1.5" }) {
        std::string const text = filled(item, json::MESSAGE_BYTES);
        double const ratio = peak_over_size(text);
        std::printf("%-10s peak %.1f times the text\n", std::string(item).c_str(), ratio);
        EXPECT_LE(ratio, MOST) << "shape " << item;
    }
}
