// The .po reader and the plural rules over tables from outside (a mounted pack may bring them).

#include "engine/text/plural_rule.h"
#include "engine/text/po.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto table = engine::read_po(text);
    if (table.ok()) {
        for (std::uint64_t n : { 0ull, 1ull, 2ull, 5ull, 11ull, 21ull, 101ull, ~0ull })
            (void)table->find_plural("A", n);
        (void)table->find("A");
    }
    // The same bytes as a Plural-Forms header.
    if (auto rule = engine::PluralRule::parse(text); rule.ok())
        for (std::uint64_t n : { 0ull, 1ull, 2ull, 3ull, 7ull, 100ull, ~0ull })
            (void)rule->form(n);
    return 0;
}
