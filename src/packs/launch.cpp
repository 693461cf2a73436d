// The launch report and the reading of the site's answer.

#include "src/packs/launch.h"

#include "engine/text/regex.h"
#include "engine/value/json.h"
#include "src/packs/pack_rules.h"

#include <algorithm>
#include <cctype>

namespace tavik::packs {

namespace {

std::string_view metal_flavour(std::string_view os_name)
{
    for (auto const& [name, flavour] : Launch::METAL) {
        if (name == os_name)
            return flavour;
    }
    // Empty means no Metal flavour for this system; flavours() then adds nothing and metal_ok()
    // says no.
    return {};
}

bool holds_any(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

// The first match's groups of a pattern searched anywhere in the text.
std::optional<std::vector<std::string_view>> search(std::string_view pattern, std::string_view text)
{
    // Lazy on the left, so the leftmost match decides.
    static auto const compile = [](std::string_view p) {
        // full_match() must cover the whole text, so the pattern is wrapped to act as a search: in
        // "Apple A14 GPU" the lazy part takes "Apple " and the group is "14". (?s) lets the dots
        // cross line breaks.
        auto re = engine::Regex::compile("(?s).*?" + std::string(p) + ".*");
        return re.ok() ? std::optional<engine::Regex>(std::move(re.value())) : std::nullopt;
    };
    // The word bounds and the two-digit limit keep longer words out: "A14" matches, "A140" and
    // "RA14" do not.
    static std::optional<engine::Regex> const a_word = compile(R"(\bA(\d{1,2})\b)");
    static std::optional<engine::Regex> const m_word = compile(R"(\bM(\d{1,2})\b)");
    // `pattern` is a selector, not an expression: "A" picks the first and anything else the
    // second. An expression that did not compile reads as no match.
    auto const& regex = pattern == "A" ? a_word : m_word;
    if (!regex)
        return std::nullopt;
    return regex->full_match(text);
}

}

std::string Launch::platform(std::string_view os_name)
{
    for (auto const& [name, word] : PLATFORMS) {
        if (name == os_name)
            return std::string(word);
    }
    std::string word(os_name);
    // The parameter is unsigned because std::tolower() is undefined for a negative char, which a
    // byte above 127 can be.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word;
}

std::vector<std::string> Launch::flavours(std::string_view os_name, std::string_view flavour, bool metal)
{
    std::vector<std::string> out { std::string(flavour) };
    // The given flavour stays first; the Metal one is added only when it is asked for and the
    // system has one.
    if (std::string_view const own = metal_flavour(os_name); metal && !own.empty())
        out.emplace_back(own);
    return out;
}

engine::Dict Launch::report(std::string_view binary, std::string_view os_name, std::string_view engine_version,
    bool pinned, std::int64_t wire, std::string_view flavour, PackMap const& held, engine::Dict const& shipped,
    bool metal)
{
    engine::Array packs;
    for (auto const& [key, pack] : held) {
        if (key != IDENTITY)
            packs.push_back(engine::Dict { { "key", key }, { "source", pack.source } });
    }
    for (auto const& [key, source] : shipped) {
        // A held pack hides the shipped one of the same key: held a=1 with shipped a=0, b=0
        // reports a=1, b=0. The identity pack is left out of both lists.
        if (key != IDENTITY && !held.contains(key))
            packs.push_back(engine::Dict { { "key", key }, { "source", PackRules::value_text(source) } });
    }
    engine::Array flavour_list;
    for (auto& word : flavours(os_name, flavour, metal))
        flavour_list.push_back(std::move(word));
    return engine::Dict {
        { "format", REPORT_FORMAT },
        { "app",
            engine::Dict {
                { "binary", binary },
                { "platform", platform(os_name) },
                { ENGINE_KEY, engine_version },
                { "pin_scripts", pinned },
            } },
        { "wire", wire },
        { "flavour", flavour },
        { "flavours", flavour_list },
        { "packs", packs },
    };
}

std::string Launch::report_text(engine::Dict const& report)
{
    // Sorted keys give equal reports the same text, whatever order their dicts were filled in.
    return engine::json::write(report, { .sort_keys = true });
}

bool Launch::metal_ok(std::string_view os_name, bool shipped_cache, std::string_view adapter)
{
    std::string_view const flavour = metal_flavour(os_name);
    return !flavour.empty() && shipped_cache && readable(flavour, shipped_cache) && metal_gpu(adapter);
}

bool Launch::readable(std::string_view flavour, bool shipped_cache)
{
    if (!shipped_cache)
        return false;
    // The question is settled by trial: a record of this flavour is put to
    // PackManifest::pack_of(), so no second list of flavours has to be kept in step. The other
    // fields must go on meeting the manifest's rules, or every flavour would come out as
    // unreadable.
    std::string const zeros(PackManifest::HASH_LEN, '0');
    engine::Dict const sample {
        { "id", "shaders" },
        { "flavour", flavour },
        { "file", "shaders." + std::string(flavour) + "-" + zeros + ".pck" },
        { "size", 0 },
        { "hash", zeros },
        { "source", "" },
        { "sha256", std::string(64, '0') },
    };
    return PackManifest::pack_of(sample).has_value();
}

bool Launch::metal_gpu(std::string_view adapter)
{
    // A chip of the A series decides alone: A14 and later draw with the shipped cache.
    if (auto const a = search("A", adapter)) {
        std::string_view const digits = (*a)[0];
        // The group is one or two digits, so stoi() can neither throw nor overflow. "Apple A13
        // GPU" gives false here, even if an M word follows.
        return std::stoi(std::string(digits)) >= 14;
    }
    // Any M number will do, so "Apple M1" passes; a name with neither word gives false.
    return search("M", adapter).has_value();
}

std::string Launch::origin(std::string_view address)
{
    std::size_t const scheme = address.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::size_t const slash = address.find('/', scheme + 3);
    return std::string(slash == std::string_view::npos ? address : address.substr(0, slash));
}

std::string Launch::engine_version(EngineFacts const& facts)
{
    std::string text = std::to_string(facts.major) + "." + std::to_string(facts.minor);
    // A zero patch is left out: 4, 2, 0 starts "4.2." and 4, 2, 1 starts "4.2.1.". The revision is
    // cut to nine characters, and a shorter one is taken whole.
    if (facts.patch != 0)
        text += "." + std::to_string(facts.patch);
    text += "." + facts.status + "." + facts.build + "." + facts.revision.substr(0, 9);
    return text;
}

bool Launch::_path(std::string_view text)
{
    // Only a path rooted on the same host passes: "/packs/" does, while "//h/x" would name another
    // host. Two dots are refused anywhere, even in "/a..b".
    return text.starts_with("/") && !text.starts_with("//") && !holds_any(text, "\\:")
        && text.find("..") == std::string_view::npos;
}

bool Launch::fast(std::string_view text)
{
    constexpr std::string_view SCHEME = "https://";
    if (!text.starts_with(SCHEME) || !text.ends_with("/") || text.find("..") != std::string_view::npos
        || holds_any(text, "\\"))
        return false;
    std::string_view const rest = text.substr(SCHEME.size());
    return !rest.starts_with("/") && rest.find("//") == std::string_view::npos
        && !holds_any(rest, std::string_view("@?# \"'<>\t\n\r"));
}

// Required fields are all or nothing: an unknown answer word, a missing "play" for a store answer,
// or a bad "from" or pack list for a download gives no answer at all. An up-to-date answer carries
// only the release.
std::optional<SiteAnswer> Launch::_answer(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    auto parsed = engine::json::parse(text, { .max_bytes = engine::json::RECORD_BYTES });
    if (!parsed.ok() || !parsed->is_dict())
        return std::nullopt;
    engine::Dict const& object = *parsed->if_dict();
    std::string const* word = object.get("answer").if_string();
    if (!word || (*word != UP_TO_DATE && *word != DOWNLOAD && *word != STORE))
        return std::nullopt;

    SiteAnswer answer;
    answer.answer = *word;
    answer.release = PackManifest::text_rule(object.get("release"));
    if (answer.answer == STORE) {
        bool const* play = object.get("play").if_bool();
        if (!play)
            return std::nullopt;
        answer.play = *play;
        answer.why = PackManifest::text_rule(object.get("why"));
    } else if (answer.answer == DOWNLOAD) {
        std::string const* from = object.get("from").if_string();
        engine::Array const* packs = object.get("packs").if_array();
        if (!from || !packs || !_path(*from))
            return std::nullopt;
        answer.from = *from;
        answer.packs.reserve(packs->size());
        for (auto const& element : *packs) {
            auto pack = PackManifest::pack_of(element);
            // One refused pack refuses the whole answer; skipping it would pass on a short list
            // that looks complete.
            if (!pack)
                return std::nullopt;
            answer.packs.push_back(std::move(*pack));
        }
        // "fast" is optional: a refused address is left unset and the answer still stands with its
        // "from" path.
        if (std::string const* faster = object.get("fast").if_string(); faster && fast(*faster))
            answer.fast = *faster;
    }
    return answer;
}

}
