// Outside text of the launch check: the site's answer to the launch report. Whatever the text, the reader never
// crashes, and what it takes keeps its promises: one of the three words, a "download" whose site path and fast
// address pass their rules and whose every pack has a file name fit for the packs folder, and a plan of it that
// is one of the four actions.

#include "src/packs/launch.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tavik::packs::Launch;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const answer = Launch::_answer(text);
    if (answer) {
        check(answer->answer == Launch::UP_TO_DATE || answer->answer == Launch::DOWNLOAD
            || answer->answer == Launch::STORE);
        if (answer->answer == Launch::DOWNLOAD) {
            check(Launch::_path(answer->from));
            check(answer->fast.empty() || Launch::fast(answer->fast));
            for (auto const& pack : answer->packs) {
                check(!pack.file.empty() && pack.file != "." && pack.file != "..");
                for (char const c : pack.file)
                    check(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
                check(pack.size >= 0);
            }
        }
    }
    tavik::packs::Plan const plan = Launch::obey(text, {}, 3, 0);
    check(plan.action == Launch::PLAY || plan.action == Launch::FETCH || plan.action == Launch::UPDATE
        || plan.action == Launch::NEWER);
    check(plan.answered == answer.has_value());
    return 0;
}
