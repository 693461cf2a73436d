/*
 * Wraps a compiled RE2 pattern. compile() hands out a Regex only once RE2 has accepted the
 * pattern, so the matching methods use m_re without checking it. Both of them anchor at both ends,
 * so a pattern that fits just part of the text does not match.
 */
#include "engine/text/regex.h"

#include <re2/re2.h>

namespace engine {

Regex::Regex(std::shared_ptr<re2::RE2 const> re)
    : m_re(std::move(re))
{
}

Result<Regex> Regex::compile(std::string_view pattern)
{
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<re2::RE2 const>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re->ok())
        return Result<Regex>::failure("bad_pattern", re->error());
    return Regex(std::move(re));
}

int Regex::group_count() const
{
    return m_re->NumberOfCapturingGroups();
}

std::optional<std::vector<std::string_view>> Regex::full_match(std::string_view text) const
{
    auto const groups = static_cast<std::size_t>(m_re->NumberOfCapturingGroups());
    // Slot 0 is the whole match.
    std::vector<re2::StringPiece> pieces(groups + 1);
    re2::StringPiece const input(text.data(), text.size());
    if (!m_re->Match(input, 0, input.size(), RE2::ANCHOR_BOTH, pieces.data(), static_cast<int>(pieces.size())))
        return std::nullopt;
    std::vector<std::string_view> out;
    out.reserve(groups);
    // RE2 leaves a null piece for a group that took no part: (a)|(b) on "b" gives "" and "b".
    for (std::size_t i = 1; i < pieces.size(); ++i)
        out.emplace_back(pieces[i].data() ? std::string_view(pieces[i].data(), pieces[i].size()) : std::string_view {});
    return out;
}

bool Regex::matches(std::string_view text) const
{
    re2::StringPiece const input(text.data(), text.size());
    // With no pieces asked for, RE2 need not work out where the groups lie.
    return m_re->Match(input, 0, input.size(), RE2::ANCHOR_BOTH, nullptr, 0);
}

}
