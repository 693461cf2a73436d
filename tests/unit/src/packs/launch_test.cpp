/*
 * Checks the start-up exchange about packs: the report a client sends, the reading of the site's
 * answer, and the plan made from it, which is to play, to download, or to ask for a newer build.
 * Launch::_answer accepts or refuses the text, and Launch::obey joins the answer with the held and
 * shipped packs into a Plan. The other tests cover what the player sees meanwhile: megabyte
 * figures, progress, reasons and the way to restart. Nothing is downloaded; packs are made up in
 * memory, and most tests are tables of inputs with their expected results.
 */
#include "src/packs/launch.h"

#include "engine/value/json.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tavik::packs::Launch;
using tavik::packs::Pack;
using tavik::packs::PackMap;
using tavik::packs::Plan;

// Nothing here compares it with real bytes, so just its form counts: 64 hex digits. One answer
// case drops the first digit to get 63, which must be refused.
constexpr std::string_view SHA = "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef";

Pack pack_of(std::string id, std::string source = "", std::int64_t size = 100, std::string flavour = "")
{
    Pack pack;
    pack.id = std::move(id);
    pack.flavour = std::move(flavour);
    pack.hash = "0123456789abcdef";
    // The key is made from the id and the flavour, so both have to be set before this line. For id
    // shaders with flavour metal-ios the name becomes shaders.metal-ios-0123456789abcdef.pck.
    pack.file = pack.key() + "-" + pack.hash + ".pck";
    pack.size = size;
    pack.sha256 = std::string(SHA);
    pack.source = std::move(source);
    return pack;
}

// Entries are filed by key, so two flavours of one id stay apart, while a second pack of the same
// key would replace the first.
PackMap held_of(std::vector<Pack> const& packs)
{
    PackMap map;
    for (auto const& pack : packs)
        map.set(pack.key(), pack);
    return map;
}

// Spells a pack out with the field names the answer parser reads, so that the tests can break a
// single field of an otherwise good pack.
engine::Dict pack_value(Pack const& pack)
{
    return {
        { "id", pack.id },
        { "flavour", pack.flavour },
        { "file", pack.file },
        { "size", pack.size },
        { "sha256", pack.sha256 },
        { "hash", pack.hash },
        { "source", pack.source },
    };
}

// A "download" answer of the packs.
std::string download(std::vector<Pack> const& packs, std::string_view extra = {})
{
    // The extra text goes in after the packs list and before the closing brace, so it has to start
    // with a comma when it is given.
    engine::Array list;
    for (auto const& pack : packs)
        list.push_back(pack_value(pack));
    return R"({"answer": "download", "from": "/packs/7/", "packs": )" + engine::json::write(list)
        + std::string(extra) + "}";
}

// Parses a good answer, lets the caller spoil one thing and writes it back, so a refusal can be
// put down to that one change. The text passed in must itself be a valid JSON object.
std::string changed(std::string_view text, std::function<void(engine::Dict&)> const& change)
{
    engine::Dict object = engine::json::parse_dict(text).value();
    change(object);
    return engine::json::write(object);
}

// The table is in force as long as the returned object lives, so a test has to keep it in a
// variable even if it never uses that variable again. The text for a record that could not be
// written is left out on purpose, for the test that looks up a missing key.
tavik::test::ScopedTranslations english()
{
    return tavik::test::ScopedTranslations { { "en",
        {
            { "LOADING_DOWNLOADING", "Downloading pack %d of %d" },
            { "LOADING_BYTES", "%s / %s MB" },
            { "LOADING_WHY_NO_SITE", "the site is quiet" },
            { "LOADING_WHY_NOT_WHOLE", "%s came broken" },
            { "LOADING_WHY_NOT_KEPT", "%s could not stay" },
        } } };
}

}

TEST(Launch, ReportTextHasItsKeysInAlphabeticalOrder)
{
    // The same map is also in the shipped table below with another source. The report has to show
    // this one, ending in aa, because a held pack stands in front of the shipped one.
    Pack held = pack_of("map.dunes", "00000000000000aa");
    PackMap const table = held_of({ held, pack_of("build", "00000000000000bb") });
    // The build entry is in both tables and still appears nowhere in the expected report, so it is
    // left out whichever table it comes from. Scripts is not held, so its shipped hash is
    // reported.
    engine::Dict const shipped {
        { "scripts", "1111111111111111" },
        { "map.dunes", "2222222222222222" },
        { "build", "3333333333333333" },
    };
    engine::Dict const report
        = Launch::report("0011223344556677", "iOS", "4.2.stable.x.abcdef012", true, 12, "etc2", table, shipped, true);
    // Compared as exact text, so the key order counts at each level: app before flavour outside,
    // binary before engine inside. The platform name is put in lower case, and the true at the end
    // of the call adds metal-ios after etc2.
    EXPECT_EQ(Launch::report_text(report),
        R"({"app":{"binary":"0011223344556677","engine":"4.2.stable.x.abcdef012","pin_scripts":true,)"
        R"("platform":"ios"},"flavour":"etc2","flavours":["etc2","metal-ios"],"format":1,)"
        R"("packs":[{"key":"map.dunes","source":"00000000000000aa"},{"key":"scripts","source":"1111111111111111"}],)"
        R"("wire":12})");

    // The last argument is left out and no metal flavour is listed, so its default is off. Empty
    // tables give an empty packs list, not a missing one.
    engine::Dict const bare = Launch::report("", "Linux", "v", false, 0, "s3tc", {}, {});
    EXPECT_EQ(Launch::report_text(bare),
        R"({"app":{"binary":"","engine":"v","pin_scripts":false,"platform":"linux"},"flavour":"s3tc",)"
        R"("flavours":["s3tc"],"format":1,"packs":[],"wire":0})");
}

TEST(Launch, PlatformWords)
{
    // Each expected word is the system's name in lower case, the form the report carries as its
    // platform.
    std::pair<std::string_view, std::string_view> const cases[] = {
        { "Android", "android" },
        { "iOS", "ios" },
        { "Linux", "linux" },
        { "Windows", "windows" },
        { "macOS", "macos" },
        { "Web", "web" },
        { "FreeBSD", "freebsd" },
    };
    for (auto const& [name, word] : cases)
        EXPECT_EQ(Launch::platform(name), word) << name;
}

TEST(Launch, MetalFlavourOnlyWithACacheAndAStrongGpu)
{
    struct Case {
        std::string_view os;
        bool cache;
        std::string_view adapter;
        std::size_t flavours;
    };
    // The chip name has to stand as a word of its own: neither A140 nor MA14 is read as A14. A13
    // is too low and A14 is enough, while M1 already passes. In "Apple A12 and M2" the later M2
    // does not make up for the A12. Without a cache, or on Android and Linux, the name of the GPU
    // makes no difference.
    Case const cases[] = {
        { "iOS", true, "Apple A13 GPU", 1 },
        { "iOS", true, "Apple A14 GPU", 2 },
        { "iOS", true, "Apple M1", 2 },
        { "iOS", true, "Apple A12 and M2", 1 },
        { "iOS", true, "Apple A140", 1 },
        { "iOS", true, "Apple MA14", 1 },
        { "iOS", false, "Apple A14 GPU", 1 },
        { "macOS", true, "Apple M2 Pro", 2 },
        { "Android", true, "Apple A17", 1 },
        { "Linux", true, "M1", 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + std::string(c.adapter));
        bool const metal = Launch::metal_ok(c.os, c.cache, c.adapter);
        auto const list = Launch::flavours(c.os, "etc2", metal);
        // Stops the test on a wrong length, since the check below reads the second element.
        ASSERT_EQ(list.size(), c.flavours);
        if (c.flavours == 2) {
            EXPECT_EQ(list[1], c.os == "iOS" ? "metal-ios" : "metal-macos");
        }
    }
    EXPECT_TRUE(Launch::readable("metal-ios", true));
    // The flag is what opens a metal flavour. It does nothing for astc, which stays unreadable
    // even with the flag set.
    EXPECT_FALSE(Launch::readable("metal-ios", false));
    EXPECT_FALSE(Launch::readable("astc", true));
}

TEST(Launch, EngineVersionDropsAPatchOfZero)
{
    // A patch of 0 is skipped, so 4, 2, 0 starts with "4.2.stable" and 4, 2, 1 with
    // "4.2.1.stable". The commit is cut to nine characters: abcdef0123456789 becomes abcdef012.
    EXPECT_EQ(Launch::engine_version({ 4, 2, 0, "stable", "custom", "abcdef0123456789" }), "4.2.stable.custom.abcdef012");
    EXPECT_EQ(Launch::engine_version({ 4, 2, 1, "stable", "custom", "abcdef0123456789" }),
        "4.2.1.stable.custom.abcdef012");
}

TEST(Launch, OriginIsTheSchemeAndHost)
{
    // The port belongs to the origin and the closing slash does not, so a path starting with a
    // slash can be added directly. An address with no scheme has no origin and gives an empty
    // text.
    std::pair<std::string_view, std::string_view> const cases[] = {
        { "https://site.example:8443/tavik/manifest.json", "https://site.example:8443" },
        { "http://127.0.0.1:9", "http://127.0.0.1:9" },
        { "tavik/manifest.json", "" },
        { "", "" },
    };
    for (auto const& [address, origin] : cases)
        EXPECT_EQ(Launch::origin(address), origin) << address;
}

TEST(Launch, AnswerRules)
{
    std::string const good = download({ pack_of("map.dunes") });
    struct Case {
        std::string_view name;
        std::string text;
        bool valid;
    };
    // An answer is taken whole or not at all: one pack with an empty id refuses the good one next
    // to it. An empty packs list is still a valid download answer, but a missing list is not. For
    // a store answer, play has to be a real boolean, since the string "true" is refused, whereas
    // why may be absent.
    Case const cases[] = {
        { "empty", "", false },
        { "not JSON", "up_to_date", false },
        { "not an object", R"(["up_to_date"])", false },
        { "no answer", R"({"release": "1"})", false },
        { "answer not a string", R"({"answer": 1})", false },
        { "another word", R"({"answer": "later"})", false },
        { "up to date", R"({"answer": "up_to_date"})", true },
        { "store without play", R"({"answer": "store"})", false },
        { "store with play as a string", R"({"answer": "store", "play": "true"})", false },
        { "store without why", R"({"answer": "store", "play": false})", true },
        { "download", good, true },
        { "download without from", changed(good, [](engine::Dict& d) { d.erase("from"); }), false },
        { "download without packs", changed(good, [](engine::Dict& d) { d.erase("packs"); }), false },
        { "download packs not a list", changed(good, [](engine::Dict& d) { d.set("packs", engine::Dict {}); }),
            false },
        { "from not a string", changed(good, [](engine::Dict& d) { d.set("from", 7); }), false },
        { "from with two slashes", changed(good, [](engine::Dict& d) { d.set("from", "//evil/"); }), false },
        { "from with a parent step", changed(good, [](engine::Dict& d) { d.set("from", "/a/../b/"); }), false },
        { "from with a colon", changed(good, [](engine::Dict& d) { d.set("from", "/a:b/"); }), false },
        { "from with a backslash", changed(good, [](engine::Dict& d) { d.set("from", "/a\\b/"); }), false },
        { "from without a slash first", changed(good, [](engine::Dict& d) { d.set("from", "packs/"); }), false },
        { "empty packs", download({}), true },
        { "a sha256 of 63 digits",
            changed(good,
                [](engine::Dict& d) {
                    engine::Array packs = *d.get("packs").if_array();
                    packs[0].if_dict()->set("sha256", std::string(SHA.substr(1)));
                }),
            false },
        { "a second pack refused", download({ pack_of("map.dunes"), pack_of("") }), false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Launch::_answer(c.text).has_value(), c.valid) << c.name;

    // Optional fields of the wrong type do not refuse the answer. The number in from does no harm
    // either, as a store answer downloads nothing; in a download answer it would be refused.
    auto const store = Launch::_answer(R"({"answer": "store", "play": true, "why": 3, "release": 4, "from": 5})");
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->play);
    EXPECT_EQ(store->why, "");
    EXPECT_EQ(store->release, "") << "a release that is no string reads as empty";

    auto const listed = Launch::_answer(download({ pack_of("map.dunes"), pack_of("shaders") }, R"(, "release": "r9")"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->release, "r9");
    EXPECT_EQ(listed->from, "/packs/7/");
    // Checked with ASSERT because the next line reads the second pack, which also shows that the
    // listed order is kept.
    ASSERT_EQ(listed->packs.size(), 2u);
    EXPECT_EQ(listed->packs[1].id, "shaders");
}

TEST(Launch, FastAddressRules)
{
    std::pair<std::string_view, bool> const cases[] = {
        { "https://cdn.example/tavik/7/", true },
        { "https://cdn.example:8443/", true },
        { "http://cdn.example/tavik/", false },
        { "https://cdn.example/tavik", false },
        { "https://user@cdn.example/tavik/", false },
        { "https://cdn.example//tavik/", false },
        { "https:///tavik/", false },
        { "https://cdn.example/tavik/?x=/", false },
        { "https://cdn.example/#/", false },
        { "https://cdn.example/a b/", false },
        { "https://cdn.example/a\"b/", false },
        { "https://cdn.example/a'b/", false },
        { "https://cdn.example/<a>/", false },
        { "https://cdn.example/a\tb/", false },
        { "https://cdn.example/a\nb/", false },
        { "https://cdn.example/a\rb/", false },
        { "https://cdn.example/../", false },
        { "https://cdn.example\\x/", false },
    };
    for (auto const& [text, ok] : cases)
        EXPECT_EQ(Launch::fast(text), ok) << text;

    std::string const good = download({ pack_of("map.dunes") });
    auto kept = Launch::_answer(changed(good, [](engine::Dict& d) { d.set("fast", "https://cdn.example/t/"); }));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fast, "https://cdn.example/t/");
    // One value has the wrong scheme and the other the wrong type. Both just empty the field,
    // unlike a bad from, because the download can still go by the ordinary address.
    for (engine::Value bad : { engine::Value("http://cdn.example/t/"), engine::Value(7) }) {
        auto dropped = Launch::_answer(changed(good, [&](engine::Dict& d) { d.set("fast", bad); }));
        ASSERT_TRUE(dropped) << "a bad fast address alone leaves the answer standing";
        EXPECT_EQ(dropped->fast, "");
    }
}

TEST(Launch, ObeyMakesThePlan)
{
    Pack const page = pack_of("page");
    Pack const match = pack_of("match");
    Pack const map = pack_of("map.dunes", "", 300);
    Pack const shaders = pack_of("shaders", "", 900, "metal-ios");
    // The match pack is the held one, so the cases can compare replacing a pack that is already in
    // use with fetching one that is new.
    PackMap const held_match = held_of({ match });
    struct Case {
        std::string_view name;
        std::string answer;
        PackMap held;
        std::int64_t wire;
        std::int64_t min_client;
        bool pinned;
        bool loop;
        std::string_view action;
        bool answered;
        std::string_view why;
        std::string_view why_code;
        std::string_view store_why;
        bool restart;
        bool reload_page;
    };
    // The minimum wire is looked at only when the site is silent: wire 11 against 12 gives
    // "update" without an answer, but "play" when the answer is up_to_date. A store answer with a
    // missing or unknown why is treated as "binary". A match pack needs a fresh start if one is
    // held already, or in a pinned or loop build; otherwise it is used at once. Page alone reloads
    // the page, but together with a held match the restart covers it, so reload_page stays false.
    Case const cases[] = {
        { "silent", "", {}, 11, 0, false, false, "play", false,
            "the site did not answer: playing with what this Tavik has", "no_site", "", false, false },
        { "silent, the server takes newer", "", {}, 11, 12, false, false, "update", false,
            "this Tavik speaks wire 11; the server takes 12 and newer", "wire", "wire", false, false },
        { "up to date above the wire", R"({"answer": "up_to_date"})", {}, 11, 12, false, false, "play", true,
            "up to date", "", "", false, false },
        { "store, may play, scripts", R"({"answer": "store", "play": true, "why": "scripts"})", {}, 0, 0, false,
            false, "newer", true, "this Tavik keeps the scripts it was built with, and the site's are newer", "newer",
            "scripts", false, false },
        { "store, may not play, no why", R"({"answer": "store", "play": false})", {}, 0, 0, false, false, "update",
            true, "the site's packs are for a newer Tavik", "newer", "binary", false, false },
        { "store, may play, wire", R"({"answer": "store", "play": true, "why": "wire"})", {}, 0, 0, false, false,
            "newer", true, "the server no longer takes this Tavik's wire", "wire", "wire", false, false },
        { "store, another why", R"({"answer": "store", "play": true, "why": "moon"})", {}, 0, 0, false, false,
            "newer", true, "the site's packs are for a newer Tavik", "newer", "binary", false, false },
        { "nothing to download", download({}), {}, 0, 0, false, false, "play", true, "nothing to download", "", "",
            false, false },
        { "only the page", download({ page }), {}, 0, 0, false, false, "fetch", true,
            "1 pack(s) to download, the page loaded again", "", "", false, true },
        { "the page and a held match", download({ page, match }), held_match, 0, 0, false, false, "fetch", true,
            "2 pack(s) to download, then a fresh start", "", "", true, false },
        { "a new map", download({ map }), {}, 0, 0, false, false, "fetch", true, "1 pack(s) to download, used at once",
            "", "", false, false },
        { "only shaders", download({ shaders }), {}, 0, 0, false, false, "fetch", true,
            "1 pack(s) to download, used at once", "", "", false, false },
        { "a new match, pinned", download({ match }), {}, 0, 0, true, false, "fetch", true,
            "1 pack(s) to download, then a fresh start", "", "", true, false },
        { "a new match, loop build", download({ match }), {}, 0, 0, false, true, "fetch", true,
            "1 pack(s) to download, then a fresh start", "", "", true, false },
        { "a new match otherwise", download({ match }), {}, 0, 0, false, false, "fetch", true,
            "1 pack(s) to download, used at once", "", "", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty braces are the shipped table, so in these cases a restart can come from the
        // held packs or the two flags, never from a shipped pack.
        Plan const plan = Launch::obey(c.answer, c.held, c.wire, c.min_client, {}, c.pinned, c.loop);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.answered, c.answered);
        EXPECT_EQ(plan.why, c.why);
        EXPECT_EQ(plan.why_code, c.why_code);
        EXPECT_EQ(plan.store_why, c.store_why);
        EXPECT_EQ(plan.restart, c.restart);
        EXPECT_EQ(plan.reload_page, c.reload_page);
        // Not a column of the table, because it follows from the action: records is set for a
        // fetch plan and for no other.
        EXPECT_EQ(plan.records, plan.action == "fetch");
    }
}

TEST(Launch, ObeySortsTheListedAndTheHeldPacks)
{
    Pack const shaders = pack_of("shaders", "", 900, "metal-ios");
    Pack const map = pack_of("map.dunes", "", 300);
    Pack const unit = pack_of("unit.ayla", "", 40);
    // Has the id of the listed shaders pack but another flavour, so its key differs and the answer
    // does not replace it.
    Pack const held_shaders = pack_of("shaders", "", 5, "etc2");
    // The held map has the key of a listed pack, so it must drop out of keep even though its size
    // differs.
    PackMap const held = held_of({ unit, held_shaders, pack_of("map.dunes", "", 1) });
    engine::Dict const shipped { { "scripts", "1111111111111111" } };
    Plan const plan = Launch::obey(
        download({ shaders, map, pack_of("scripts") }, R"(, "fast": "https://cdn.example/t/")"), held, 0, 0, shipped);
    // Optional packs go to later and the others to fetch in the order of the answer, so play need
    // not wait for the 900 bytes of shaders.
    ASSERT_EQ(plan.fetch.size(), 2u);
    EXPECT_EQ(plan.fetch[0].id, "map.dunes");
    EXPECT_EQ(plan.fetch[1].id, "scripts");
    ASSERT_EQ(plan.later.size(), 1u);
    EXPECT_EQ(plan.later[0].key(), "shaders.metal-ios");
    ASSERT_EQ(plan.keep.size(), 2u) << "held packs the answer does not name, a held shaders pack too";
    EXPECT_EQ(plan.keep[0].id, "unit.ayla");
    EXPECT_EQ(plan.keep[1].key(), "shaders.etc2");
    // The map's 300 and the 100 of scripts. The shaders in later and the held packs add nothing to
    // the figure.
    EXPECT_EQ(plan.bytes(), 400) << "optional packs do not count";
    EXPECT_EQ(plan.from, "/packs/7/");
    EXPECT_EQ(plan.fast, "https://cdn.example/t/");
    EXPECT_TRUE(plan.restart) << "a shipped scripts pack was loaded this run";
    // The sentence counts the two packs to fetch and the one for later, so it says 3 although
    // bytes covers just two of them.
    EXPECT_EQ(plan.why, "3 pack(s) to download, then a fresh start");

    // With nothing but optional packs there is nothing to wait for, so a caller has to be ready
    // for a fetch plan whose fetch list is empty.
    Plan const only_shaders = Launch::obey(download({ shaders }), {});
    EXPECT_TRUE(only_shaders.fetch.empty());
    EXPECT_EQ(only_shaders.bytes(), 0);
}

TEST(Launch, MegabyteTexts)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t total;
        std::string_view text;
    };
    // A megabyte is 1,000,000 bytes, and the total decides the form: one decimal below 10,000,000,
    // whole numbers from there on. That is why 9,999,999 shows as "10.0" and one byte more as
    // "10". Halves round up, so 1,250,000 gives 1.3, where printf with one decimal would make 1.2
    // of 1.25. A total of 0 must not fail.
    Case const cases[] = {
        { 9'999'999, 9'999'999, "10.0" },
        { 10'000'000, 10'000'000, "10" },
        { 1'250'000, 5'000'000, "1.3" },
        { 1'350'000, 5'000'000, "1.4" },
        { 1'249'999, 5'000'000, "1.2" },
        { 0, 5'000'000, "0.0" },
        { 4'500'000, 12'000'000, "5" },
        { 4'499'999, 12'000'000, "4" },
        { 0, 0, "0.0" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Launch::mb(c.bytes, c.total), c.text) << c.bytes << " of " << c.total;

    // Held until the end of the test, because the labels below look up their texts in this table.
    auto const words = english();
    EXPECT_EQ(Launch::label(2, 3), "Downloading pack 2 of 3");
    EXPECT_EQ(Launch::bytes_label(1'250'000, 5'000'000), "1.3 / 5.0 MB");
    EXPECT_EQ(Launch::bytes_label(4'500'000, 12'000'000), "5 / 12 MB") << "both numbers follow the total";
}

TEST(Launch, ArrivedScalesToThePackSize)
{
    struct Case {
        std::int64_t got;
        std::int64_t body;
        std::int64_t size;
        std::int64_t arrived;
    };
    // While the body length is known, the count is scaled to the pack: 500 of 1000 for a pack of
    // 4000 is 2000. With a length of 0 or -1 the bytes count as they are, at most the pack size,
    // so 5000 becomes 4000. Results round to the nearest: 1 of 3 is 1 for size 2 and 0 for size 1.
    // In the last case got times size is 7.2e19, more than an int64 holds, so a plain product
    // would overflow.
    Case const cases[] = {
        { 500, 1000, 4000, 2000 },
        { 5000, -1, 4000, 4000 },
        { 300, 0, 4000, 300 },
        { 1000, 1000, 4000, 4000 },
        { 1, 3, 2, 1 },
        { 1, 3, 1, 0 },
        { 8'000'000'000, 9'000'000'000, 9'000'000'000, 8'000'000'000 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Launch::arrived(c.got, c.body, c.size), c.arrived) << c.got << "/" << c.body << " of " << c.size;
}

TEST(Launch, FreshStartWays)
{
    struct Case {
        std::string_view os;
        bool restarted;
        bool native_close;
        std::string_view way;
    };
    // On iOS only the ability to close natively matters, not an earlier restart. Windows and Linux
    // restart themselves once; if that has already happened the player is asked to close instead,
    // so a restart that does not help cannot repeat without end.
    Case const cases[] = {
        { "iOS", false, true, "close" },
        { "iOS", true, true, "close" },
        { "iOS", false, false, "swipe" },
        { "iOS", true, false, "swipe" },
        { "Android", false, false, "close" },
        { "Android", true, false, "close" },
        { "Windows", false, false, "self" },
        { "Windows", true, false, "close" },
        { "Linux", false, false, "self" },
        { "Linux", true, false, "close" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Launch::fresh_start(c.os, c.restarted, c.native_close), c.way) << c.os << " " << c.restarted;
}

TEST(Launch, WhyWordsAndWhere)
{
    auto const words = english();
    EXPECT_EQ(Launch::why_words("the site did not answer"), "the site is quiet");
    // The file name in front of the known ending is carried over into the translated text, in the
    // place of its %s.
    EXPECT_EQ(Launch::why_words("map.dunes-0123456789abcdef.pck did not arrive whole"),
        "map.dunes-0123456789abcdef.pck came broken");
    EXPECT_EQ(Launch::why_words("x.pck could not be kept"), "x.pck could not stay");
    // A reason that fits no known sentence is shown as it came, so a new wording stays readable
    // before it has a translation.
    EXPECT_EQ(Launch::why_words("the moon fell"), "the moon fell");
    EXPECT_EQ(Launch::why_words("its record could not be written"), "LOADING_WHY_NO_RECORD")
        << "a key the table lacks shows as itself";

    EXPECT_EQ(Launch::where("iOS").first, "IOS");
    EXPECT_EQ(Launch::where("Android").first, "ANDROID");
    EXPECT_EQ(Launch::where("Linux").first, "SITE");
    EXPECT_EQ(Launch::where("Linux").second, Launch::SITE);
    // Ties the address shown to players to the host that ServerAddress gives, so changing just one
    // of the two fails here.
    EXPECT_EQ(Launch::SITE, "https://" + std::string(tavik::net::ServerAddress::site_host()) + "/");
}

TEST(Launch, PackGroups)
{
    EXPECT_TRUE(Launch::optional("shaders"));
    EXPECT_FALSE(Launch::optional("scripts"));
    // Page is carried with no flag set, while match needs one of the two flags, and either is
    // enough. Base stays out even with the last flag set. The obey cases for a pinned and a loop
    // build rest on the same split.
    EXPECT_TRUE(Launch::carried("page", false));
    EXPECT_FALSE(Launch::carried("match", false));
    EXPECT_TRUE(Launch::carried("match", true));
    EXPECT_TRUE(Launch::carried("match", false, true));
    EXPECT_FALSE(Launch::carried("base", false, true));
    // Both the second and the third pack have a flavour, but only shaders is left out: the id
    // decides, not the flavour. The others keep their order, so b.s3tc moves up to second place.
    std::vector<Pack> const packs { pack_of("a"), pack_of("shaders", "", 1, "metal-macos"), pack_of("b", "", 1, "s3tc") };
    auto const kept = Launch::held_part(packs);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].key(), "b.s3tc");
}
