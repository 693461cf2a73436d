// The site's answer to the launch report ("POST /api/update") over any bytes, and the plan made from it, for an
// app holding three packs. An answer is taken whole or not at all; what is taken keeps its rules (one of the
// three words, a site path that cannot leave the site, a fast address that cannot change what it names, every
// pack's file name fit for the packs folder); the plan is one of the four actions,
// fetches only packs the answer names, keeps only held packs it does not name, gives a known failure code, and
// its words and byte counts come out of any sizes without overflow.

#include "fuzz/fuzz_support.h"
#include "src/packs/held_packs.h"
#include "src/packs/launch.h"
#include "src/packs/pack_manifest.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using tavik::packs::Launch;
using tavik::packs::Pack;
using tavik::packs::PackMap;

PackMap const& held()
{
    static PackMap const made = [] {
        PackMap map;
        for (std::string_view id : { "scripts", "base", "page" }) {
            Pack pack;
            pack.id = std::string(id);
            pack.hash = "0123456789abcdef";
            pack.file = pack.id + "-" + pack.hash + ".pck";
            pack.size = 1000;
            pack.sha256 = std::string(64, 'a');
            map.set(pack.key(), pack);
        }
        return map;
    }();
    return made;
}

bool named(std::vector<Pack> const& packs, Pack const& pack)
{
    return std::find(packs.begin(), packs.end(), pack) != packs.end();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "launch_answer_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);

    auto const answer = Launch::_answer(text);
    if (answer) {
        fuzz::check(answer->answer == Launch::UP_TO_DATE || answer->answer == Launch::DOWNLOAD
                || answer->answer == Launch::STORE,
            "an answer of no known word", answer->answer);
        if (answer->answer == Launch::DOWNLOAD) {
            fuzz::check(Launch::_path(answer->from) && answer->from.find("..") == std::string::npos,
                "a site path that leaves the site", answer->from);
            fuzz::check(answer->fast.empty() || Launch::fast(answer->fast), "a fast address that breaks its rule",
                answer->fast);
            for (auto const& pack : answer->packs) {
                fuzz::check(!pack.file.empty() && pack.file != "." && pack.file != "..", "a pack file of no name");
                for (char const c : pack.file)
                    fuzz::check(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                        "a pack file that leaves the packs folder", pack.file);
                fuzz::check(pack.size >= 0 && pack.size < tavik::packs::PackManifest::WHOLE_LIMIT, "a pack's size");
            }
        }
    }

    for (bool pinned : { false, true }) {
        auto const plan = Launch::obey(text, held(), 3, pinned ? 5 : 0, engine::Dict {}, pinned, false);
        fuzz::check(plan.answered == answer.has_value(), "a plan that misreads whether the site answered");
        fuzz::check(plan.action == Launch::PLAY || plan.action == Launch::FETCH || plan.action == Launch::UPDATE
                || plan.action == Launch::NEWER,
            "a plan of no known action", plan.action);
        fuzz::check(plan.why_code.empty()
                || std::find(Launch::WHY_CODES.begin(), Launch::WHY_CODES.end(), plan.why_code)
                    != Launch::WHY_CODES.end(),
            "a failure code that is none", plan.why_code);
        fuzz::check(!plan.restart || !plan.reload_page, "a plan that restarts and reloads the page");
        for (auto const& pack : plan.fetch)
            fuzz::check(answer && named(answer->packs, pack), "a pack fetched that the answer does not name", pack.id);
        for (auto const& pack : plan.later)
            fuzz::check(answer && named(answer->packs, pack) && Launch::optional(pack.id), "a later pack", pack.id);
        for (auto const& pack : plan.keep)
            fuzz::check(held().contains(pack.key()) && !(answer && named(answer->packs, pack)),
                "a pack kept that is not held or is named", pack.id);
        std::int64_t const total = plan.bytes();
        fuzz::check(total >= 0, "a download of fewer than no bytes");
        (void)Launch::bytes_label(total / 2, total);
        (void)Launch::label(static_cast<std::int64_t>(plan.fetch.size()), static_cast<std::int64_t>(plan.fetch.size()));
        for (auto const& pack : plan.fetch) {
            std::int64_t const got = Launch::arrived(pack.size / 3, pack.size, pack.size);
            fuzz::check(got >= 0 && got <= pack.size, "more bytes arrived than the pack holds", pack.id);
        }
        (void)Launch::why_words(plan.why_code);
    }
    return 0;
}
