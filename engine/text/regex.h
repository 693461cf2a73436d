#pragma once

// Regular expressions over RE2: matching takes time linear in the text and never recurses on it, so a long
// sentence from outside can neither stall the frame nor blow the stack. The syntax is RE2's (Perl's, without
// back-references and look-around); patterns and texts are UTF-8.
//
// A Regex is immutable once compiled; copies share it and matches may run on any threads at once.

#include "engine/value/result.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace engine {

class Regex {
public:
    // Why word "bad_pattern", with RE2's reason in the detail.
    [[nodiscard]] static Result<Regex> compile(std::string_view pattern);

    // The groups in order when the pattern matches the whole text, each a view into `text` (empty for a group
    // that took no part); none when it does not match.
    std::optional<std::vector<std::string_view>> full_match(std::string_view text) const;
    bool matches(std::string_view text) const;

    int group_count() const;

private:
    explicit Regex(std::shared_ptr<re2::RE2 const> re);

    std::shared_ptr<re2::RE2 const> m_re;
};

}
