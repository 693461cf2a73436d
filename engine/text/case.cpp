/*
 * Maps case and finds the first visible character of a UTF-8 text with ICU. The mappings go
 * through a UTF-16 copy and back, while the character search reads the UTF-8 in place and returns
 * a view into the caller's text, which must outlive it. The root locale is used throughout, so
 * results do not depend on the system's language.
 */
#include "engine/text/case.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace engine {

namespace {

std::string to_utf8(icu::UnicodeString const& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString from_utf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}

std::string to_upper(std::string_view text)
{
    auto unicode = from_utf8(text);
    return to_utf8(unicode.toUpper(icu::Locale::getRoot()));
}

std::string to_lower(std::string_view text)
{
    auto unicode = from_utf8(text);
    return to_utf8(unicode.toLower(icu::Locale::getRoot()));
}

std::string_view first_character(std::string_view text)
{
    if (text.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // One break iterator a thread: making one reads ICU's rules, which costs more than the break itself.
    thread_local std::unique_ptr<icu::BreakIterator> const characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    std::int32_t end = 0;
    // An iterator that could not be made stays null for the thread's life, and its calls take the
    // fallback below.
    if (characters && U_SUCCESS(status)) {
        // Over UTF-8 the iterator counts in bytes, so the first boundary after the start is the
        // length to cut.
        characters->setText(&utext, status);
        if (U_SUCCESS(status))
            end = characters->next();
    }
    utext_close(&utext);
    if (end <= 0 || static_cast<std::size_t>(end) > text.size()) {
        // Without ICU's rules, one code point: its lead byte and the continuation bytes after it.
        std::size_t length = 1;
        while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            ++length;
        return text.substr(0, length);
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

}
