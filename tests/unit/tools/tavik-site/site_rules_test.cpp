/*
 * Checks how the pack site reads its switches and how it answers an app's report of the packs it
 * holds. Small helpers build packs, a report text and a Config, so each case names only what
 * matters to it. The answers go through the app's own Launch reader, which ties both sides to one
 * format. The answer is a download list, up to date, or a trip to the store, depending on the
 * report, the manifest and the switches.
 */
#include "tools/tavik-site/site_rules.h"

#include "engine/value/json.h"
#include "src/packs/launch.h"

#include <gtest/gtest.h>

namespace {

using tavik::packs::Launch;
using tavik::packs::Manifest;
using tavik::packs::Pack;
using tavik::site::Config;

// All packs made here share one hash, size and digest; only id, flavour and source set them apart.
Pack pack_of(std::string id, std::string source, std::string flavour = "")
{
    Pack pack;
    pack.id = std::move(id);
    pack.flavour = std::move(flavour);
    pack.hash = "0123456789abcdef";
    // The file name is built from the key and the hash, so id, flavour and hash must be set before
    // this line. Shaders with flavour etc2 give shaders.etc2-0123456789abcdef.pck.
    pack.file = pack.key() + "-" + pack.hash + ".pck";
    pack.size = 10;
    pack.sha256 = std::string(64, 'a');
    pack.source = std::move(source);
    return pack;
}

// Each held pair is a full key and a source. A flavoured pack is written as shaders.etc2, and the
// whole of it is used as the id. The flavour the report asks for is etc2.
std::string report(std::vector<std::pair<std::string, std::string>> const& held, std::string binary = "b")
{
    tavik::packs::PackMap map;
    for (auto const& [key, source] : held) {
        Pack pack = pack_of(key, source);
        map.set(key, pack);
    }
    return Launch::report_text(Launch::report(binary, "Android", "v", false, 3, "etc2", map, {}));
}

Config config_of(std::vector<std::string> const& words)
{
    auto parsed = tavik::site::parse_arguments(words);
    EXPECT_TRUE(parsed.ok()) << parsed.detail();
    // After a refusal a default Config is returned, so the failure is recorded and the test can
    // still go on.
    return parsed.ok() ? parsed.value() : Config {};
}

}

TEST(TavikSite, SwitchesAndTheirRefusals)
{
    Config const c = config_of({ "--port=0", "--packs=/s", "--from=/p/7/", "--fast-port=0", "--cert=c.pem",
        "--key=k.pem", "--faults-on=fast", "--slow=1000", "--cut-at=5", "--wrong-digest", "--status=404",
        "--stall-after=9", "--update-status=500", "--answer=store", "--store-play=false", "--store-why=wire",
        "--release=2.0", "--server-json=/s.json" });
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(c.from, "/p/7/");
    EXPECT_EQ(c.fast_port, 0);
    // Naming fast takes the faults off the other road; all, tried below, is refused.
    EXPECT_FALSE(c.faults.on_box);
    EXPECT_TRUE(c.faults.on_fast);
    EXPECT_EQ(c.faults.slow, 1000);
    EXPECT_EQ(c.faults.cut_at, 5);
    EXPECT_TRUE(c.faults.wrong_digest);
    EXPECT_EQ(c.faults.status, 404);
    EXPECT_EQ(c.faults.stall_after, 9);
    EXPECT_EQ(c.faults.update_status, 500);
    EXPECT_FALSE(c.store_play);

    // Some of these words are fine in company: --fast-port and --cert are taken above, where
    // --cert and --key come together, and refused here on their own.
    for (std::vector<std::string> const& words : std::vector<std::vector<std::string>> {
             { "--port=70000" }, { "--from=packs" }, { "--fast-port=1" }, { "--cert=c.pem" }, { "--answer=maybe" },
             { "--status=99" }, { "--slow=0" }, { "--faults-on=all" }, { "--nothing" } }) {
        auto parsed = tavik::site::parse_arguments(words);
        EXPECT_FALSE(parsed.ok()) << words[0];
        EXPECT_EQ(parsed.why(), "bad_argument");
    }
    for (std::string_view word : { "--slow=", "--cut-at=", "--wrong-digest", "--status=", "--stall-after=",
             "--update-status=", "--fast-port=", "--answer=", "--faults-on=", "--help" })
        EXPECT_NE(tavik::site::usage().find(word), std::string::npos) << word;
}

TEST(TavikSite, AnswersAReportFromItsManifest)
{
    Manifest manifest;
    // The two shaders packs share an id and differ in flavour. A report for etc2 must never be
    // offered the s3tc one.
    manifest.packs = { pack_of("map.dunes", "1111111111111111"), pack_of("kit", "2222222222222222"),
        pack_of("shaders", "3333333333333333", "s3tc"), pack_of("shaders", "4444444444444444", "etc2") };
    Config const plain = config_of({});

    // What the app lacks, in its flavours, goes into a "download" answer the app's own reader takes.
    auto const some = Launch::_answer(
        tavik::site::answer_to(report({ { "map.dunes", "1111111111111111" } }), manifest, plain, "https://f.test/p/"));
    ASSERT_TRUE(some);
    EXPECT_EQ(some->answer, "download");
    // The path is the one plain holds with no --from given, while the fast address is the last
    // argument of answer_to.
    EXPECT_EQ(some->from, "/packs/");
    EXPECT_EQ(some->fast, "https://f.test/p/");
    // Of the four packs, map.dunes is held with the same source and the s3tc shaders are of
    // another flavour. That leaves kit and shaders.etc2, in the manifest's order.
    ASSERT_EQ(some->packs.size(), 2u);
    EXPECT_EQ(some->packs[0].id, "kit");
    EXPECT_EQ(some->packs[1].key(), "shaders.etc2");

    // A pack held with another source is listed again.
    auto const stale = Launch::_answer(tavik::site::answer_to(
        report({ { "map.dunes", "9999999999999999" }, { "kit", "2222222222222222" }, { "shaders.etc2", "4444444444444444" } }),
        manifest, plain, ""));
    ASSERT_TRUE(stale);
    ASSERT_EQ(stale->packs.size(), 1u);
    EXPECT_EQ(stale->packs[0].id, "map.dunes");

    // Everything in the report's flavour is held with a matching source, so nothing is left to
    // list.
    auto const current = Launch::_answer(tavik::site::answer_to(
        report({ { "map.dunes", "1111111111111111" }, { "kit", "2222222222222222" }, { "shaders.etc2", "4444444444444444" } }),
        manifest, config_of({ "--release=2.1" }), ""));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->answer, "up_to_date");
    EXPECT_EQ(current->release, "2.1");

    // The identity pack is never reported, so it is never listed either, asked for or not.
    Manifest with_build = manifest;
    with_build.packs.push_back(pack_of("build", "5555555555555555"));
    auto const still_current = Launch::_answer(tavik::site::answer_to(
        report({ { "map.dunes", "1111111111111111" }, { "kit", "2222222222222222" }, { "shaders.etc2", "4444444444444444" } }),
        with_build, plain, ""));
    ASSERT_TRUE(still_current);
    EXPECT_EQ(still_current->answer, "up_to_date");
    auto const forced = Launch::_answer(
        tavik::site::answer_to(report({}), with_build, config_of({ "--answer=download" }), ""));
    ASSERT_TRUE(forced);
    // The report holds nothing and the manifest has five packs; without the s3tc shaders and
    // build, three remain.
    EXPECT_EQ(forced->packs.size(), 3u) << "every pack of the report's flavours but the identity pack";

    // A manifest of another build sends the app to the store; so does the switch.
    Manifest other = manifest;
    // The reports here carry the binary "b", so a manifest that names another one no longer fits
    // them.
    other.binary = "ffffffffffffffff";
    auto const store = Launch::_answer(tavik::site::answer_to(report({}), other, plain, ""));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->answer, "store");
    EXPECT_FALSE(store->play);
    EXPECT_EQ(store->why, "binary");
    // This manifest gives downloads to the same kind of report above, so the store answer comes
    // from the switch alone. Its reason is the one given by --store-why, and play stays true as
    // --store-play=false is not among the words.
    auto const asked = Launch::_answer(
        tavik::site::answer_to(report({}), manifest, config_of({ "--answer=store", "--store-why=scripts" }), ""));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->play);
    EXPECT_EQ(asked->why, "scripts");

    EXPECT_EQ(tavik::site::answer_to("not json", manifest, plain, ""), "");
}
