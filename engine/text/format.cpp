/*
 * Scans the text once from left to right, copying plain bytes and putting the next value in place
 * of each placeholder that takes one. Any failure drops the output built so far, so a caller gets
 * the whole text or an error, never a part.
 */
#include "engine/text/format.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace engine {

namespace {

// Writes one value, or fails with nothing appended. fill() has already made sure that the
// conversion is 's', 'd' or 'i'.
Result<void> write_part(std::string& out, char conversion, Value const& part)
{
    if (conversion == 's') {
        switch (part.type()) {
        case Type::String:
            out.append(*part.if_string());
            return {};
        case Type::Int:
            fmt::format_to(std::back_inserter(out), "{}", *part.if_int());
            return {};
        case Type::Real:
            fmt::format_to(std::back_inserter(out), "{}", *part.if_real());
            return {};
        case Type::Bool:
            out.append(*part.if_bool() ? "true" : "false");
            return {};
        default:
            return Result<void>::failure("not_a_text", fmt::format("a {} has no text form", part.type_name()));
        }
    }
    if (auto const* whole = part.if_int()) {
        fmt::format_to(std::back_inserter(out), "{}", *whole);
        return {};
    }
    if (auto const* real = part.if_real()) {
        // Cuts toward zero: 3.7 gives 3 and -3.7 gives -3.
        double const cut = std::trunc(*real);
        // Outside the int64 range (and NaN) there is no whole number to write.
        if (!(cut >= -0x1p63 && cut < 0x1p63))
            return Result<void>::failure("not_a_number", fmt::format("{} is no whole number", *real));
        fmt::format_to(std::back_inserter(out), "{}", static_cast<std::int64_t>(cut));
        return {};
    }
    return Result<void>::failure(
        "not_a_number", fmt::format("%{} takes a number, not a {}", conversion, part.type_name()));
}

}

Result<std::string> fill(std::string_view text, std::span<Value const> parts)
{
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char const c = text[at];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // A "%" at the very end reads as '\0', which is no conversion and so fails as a bad
        // placeholder.
        char const conversion = at + 1 < text.size() ? text[at + 1] : '\0';
        // Steps onto the conversion letter, and the loop's own step then passes it. This is why
        // the message below reports at - 1: in "5%x" the "%" is at 1.
        ++at;
        if (conversion == '%') {
            out.push_back('%');
            continue;
        }
        if (conversion != 's' && conversion != 'd' && conversion != 'i')
            return Result<std::string>::failure(
                "bad_placeholder", fmt::format("\"%\" at {} is not %s, %d, %i or %%", at - 1));
        // Has to come before parts[next++], which would otherwise read past the last value.
        if (next == parts.size())
            return Result<std::string>::failure(
                "too_few_parts", fmt::format("the text wants more than {} parts", parts.size()));
        auto written = write_part(out, conversion, parts[next++]);
        if (!written.ok())
            return Result<std::string>::failure(written.why(), written.detail());
    }
    // Values left over are an error too: "%s" with two values fails with "2 parts for 1
    // placeholders". "%%" uses up no value.
    if (next != parts.size())
        return Result<std::string>::failure(
            "too_many_parts", fmt::format("{} parts for {} placeholders", parts.size(), next));
    return out;
}

Result<std::string> fill(std::string_view text, std::initializer_list<Value> parts)
{
    // The explicit span picks the other overload; passing the list itself would call this one
    // again.
    return fill(text, std::span<Value const>(parts.begin(), parts.size()));
}

}
