/*
 * Runs the loading screen, and the node that fetches optional packs after it, against a scripted
 * site and a temporary packs folder. A test sets the launch answer, which lists the packs to
 * fetch, builds a screen with make() and steps the tree until the screen has finished, failed or
 * asked for a restart. It then compares what was left behind: the records on disk, the mounted
 * paths, the addresses asked in order, and the log lines. The last test needs no screen: it feeds
 * one growing file to PackCheck and expects the same verdict as from HeldPacks::matches.
 */
#include "src/packs/later_packs.h"
#include "src/packs/loading.h"
#include "src/packs/loading_view.h"
#include "src/packs/pack_fetch.h"
#include "tests/unit/src/packs/loading_world.h"

#include <gtest/gtest.h>

namespace {

using tavik::packs::HeldPacks;
using tavik::packs::LaterPacks;
using tavik::packs::Loading;
using tavik::packs::Pack;
using tavik::packs::PackCheck;
using tavik::test::held_reply;
using tavik::test::SiteReply;

namespace fs = std::filesystem;

// Keeps the order of the packs, so the tests that compare the result check the order of a record
// as well as its content. The flavour is part of a key: "shaders" in flavour "s3tc" gives
// "shaders.s3tc".
std::vector<std::string> ids_of(std::vector<Pack> const& packs)
{
    std::vector<std::string> ids;
    for (auto const& pack : packs)
        ids.push_back(pack.key());
    return ids;
}

class LoadingDownloadTest : public tavik::test::LoadingWorld {
protected:
    std::vector<std::string> record_ids(std::string_view name = HeldPacks::RECORD) const
    {
        auto record = HeldPacks::record(packs_dir(), name);
        return record ? ids_of(record->packs) : std::vector<std::string> { "<none>" };
    }

    // GETs answered by address: the pack's bytes, broken ones where `broken` says.
    void serve(std::function<bool(std::string const& url)> broken)
    {
        // Files and launch answer are looked up when a request comes, not when serve() is called.
        // A test may therefore add packs or change launch_answer later without calling serve()
        // again.
        site->answer = [this, broken](engine::HttpRequest const& request) {
            // The launch question is the POST; the packs themselves are fetched with GET.
            if (request.method == engine::HttpMethod::Post)
                return SiteReply { 200, site->launch_answer };
            for (auto const& [file, bytes] : site->files) {
                // The slash makes the whole last part of the address match, so a file whose name
                // merely ends like another's is not served in its place.
                if (!request.url.ends_with("/" + file))
                    continue;
                // A copy, because the stored bytes must stay whole: the same file may be asked
                // again from an address that is not broken.
                std::string body = bytes;
                // Flipping bits in one middle byte keeps the length, so the damage shows in the
                // content and not in the size.
                if (broken(request.url))
                    body[body.size() / 2] ^= 0x5a;
                return SiteReply { 200, body };
            }
            return SiteReply { 404, "" };
        };
    }

    // These three keys have no older version in the folder and can be mounted without a fresh
    // start. Tests that need a failing pack change the returned sha256: the site's bytes stay good
    // but no longer fit the description, so the pack fails from whichever address it comes.
    Pack map() { return site_pack("map.dunes", { { "content/maps/dunes.json", "{\"dunes\": 1}" } }); }
    Pack unit() { return site_pack("unit.ayla", { { "content/models/ayla.glb", "glb" } }); }
    Pack kit() { return site_pack("kit", { { "content/arena/rock.png", "png" } }); }
};

}

// Looks at the record from inside the site's answers, the only moment at which the state between
// two downloads can be seen. Three packs must give three growing snapshots, but a single call of
// before_mount, since they are mounted together at the end.
TEST_F(LoadingDownloadTest, ThreePacksLandAreRecordedOneByOneAndMountAtOnce)
{
    Pack const a = map();
    Pack const b = unit();
    Pack const c = kit();
    site->launch_answer = tavik::test::download_answer({ a, b, c });
    std::vector<std::vector<std::string>> records;
    int before_mount = 0;
    site->answer = [&](engine::HttpRequest const& request) {
        if (request.method == engine::HttpMethod::Post)
            return SiteReply { 200, site->launch_answer };
        // Taken before the reply goes out, so snapshot n shows what was recorded when pack n was
        // asked for: nothing for map.dunes, then map.dunes alone, then map.dunes and unit.ayla.
        // The kit can only show in the check after the finish.
        records.push_back(record_ids());
        std::string const file = request.url.substr(request.url.rfind('/') + 1);
        return SiteReply { 200, site->files.at(file) };
    };
    make([&](Loading& l) { l.before_mount = [&] { ++before_mount; }; });
    ASSERT_TRUE(run_until([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<std::string> { "fetch" });
    EXPECT_EQ(records,
        (std::vector<std::vector<std::string>> { { "<none>" }, { "map.dunes" }, { "map.dunes", "unit.ayla" } }));
    EXPECT_EQ(record_ids(), (std::vector<std::string> { "map.dunes", "unit.ayla", "kit" }));
    EXPECT_EQ(before_mount, 1);
    auto const& mounted = packs_node().mounted();
    ASSERT_EQ(mounted.size(), 3u);
    // Mounting follows the order of the launch answer, and the path is the final name, not the
    // ".part" one used while downloading.
    EXPECT_EQ(mounted[2], (packs_dir() / c.file).string());
    EXPECT_TRUE(said("packs: fetch, fetch 3, keep 0 (3 pack(s) to download, used at once)"));
    EXPECT_TRUE(
        said("packs: 3 pack(s) mounted at once (0 held from a try that failed, 0 of the shaders), no fresh start owed"));
    // Read without the "content/" the pack was built with: that prefix is not part of a resource's
    // path.
    EXPECT_EQ(engine::resources().read_text("arena/rock.png").value_or(""), "png");
    EXPECT_FALSE(fs::exists(packs_dir() / (c.file + ".part")));
}

// One bad copy is enough to leave the fast address for the rest of the run. The second pack is
// therefore asked from the box straight away, although the fast address was never tried for it.
TEST_F(LoadingDownloadTest, ABrokenCopyOnTheFastAddressComesAgainFromTheBox)
{
    Pack const a = map();
    Pack const b = unit();
    site->launch_answer = tavik::test::download_answer({ a, b }, R"(, "fast": "https://cdn.test/t/")");
    serve([](std::string const& url) { return url.starts_with("https://cdn.test/"); });
    make();
    ASSERT_TRUE(run_until([&] { return !finished.empty(); }));
    std::string const box = std::string(ORIGIN) + "/packs/";
    EXPECT_EQ(screen() ? screen()->asked() : std::vector<std::string> {}, std::vector<std::string> {})
        << "the screen is gone";
    std::vector<std::string> urls;
    for (auto const& request : site->requests)
        urls.push_back(request.url);
    // The launch question, the first pack from the fast address, the same pack from the box, then
    // the second pack from the box only: four requests for two packs.
    EXPECT_EQ(urls,
        (std::vector<std::string> { std::string(ORIGIN) + "/api/update", "https://cdn.test/t/" + a.file, box + a.file,
            box + b.file }));
    EXPECT_TRUE(said("packs: " + a.file + " did not come whole from the fast address https://cdn.test/t/: it and every "
                     "later pack this run come from "
        + box));
    EXPECT_EQ(record_ids(), (std::vector<std::string> { "map.dunes", "unit.ayla" }));
}

// The mark against the fast address belongs to one screen object. A newly made screen tries the
// fast address again, while start() on a failed screen keeps the mark and goes to the box.
TEST_F(LoadingDownloadTest, TheFastAddressStaysLeftAcrossARetry)
{
    Pack const a = map();
    Pack broken = unit();
    // No bytes on the site have this digest, so even the whole copy from the box is refused and
    // the screen must fail.
    broken.sha256 = std::string(64, 'c');
    site->launch_answer = tavik::test::download_answer({ a, broken }, R"(, "fast": "https://cdn.test/t/")");
    serve([](std::string const& url) { return url.starts_with("https://cdn.test/"); });
    auto& loading = make();
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    EXPECT_EQ(loading.why(), broken.file + " did not arrive whole");
    // Cleared so that the indexes below count from the next launch question: 0 is the POST and 1
    // is the first pack request.
    site->requests.clear();
    site->launch_answer = tavik::test::download_answer({ unit() }, R"(, "fast": "https://cdn.test/t/")");
    // PLAY leaves the failed screen and counts as a finish, which is why the next screen's finish
    // is awaited as the second one.
    loading.press(Loading::PLAY);
    ASSERT_EQ(finished.size(), 1u);
    auto& again = make();
    (void)again;
    ASSERT_TRUE(run_until([&] { return finished.size() == 2; }));
    // A new screen is a new run's: only a retry of the same screen keeps the mark.
    EXPECT_TRUE(site->requests.at(1).url.starts_with("https://cdn.test/"));

    // The same screen, retried: the box at once.
    site->requests.clear();
    Pack bad = kit();
    bad.sha256 = std::string(64, 'd');
    site->launch_answer = tavik::test::download_answer({ bad }, R"(, "fast": "https://cdn.test/t/")");
    auto& third = make();
    ASSERT_TRUE(run_until([&] { return third.failed(); }));
    third.start();
    ASSERT_TRUE(run_until([&] { return third.failed(); }));
    std::vector<std::string> urls;
    for (auto const& request : site->requests)
        urls.push_back(request.url);
    // Three requests for the first try (launch question, fast address, box) and two for the retry
    // (launch question, box). The count also proves that start() ran a whole new try and did not
    // just leave the old failure standing.
    ASSERT_EQ(urls.size(), 5u);
    EXPECT_TRUE(urls[1].starts_with("https://cdn.test/"));
    EXPECT_TRUE(urls[2].starts_with(std::string(ORIGIN)));
    EXPECT_TRUE(urls[4].starts_with(std::string(ORIGIN))) << "after the retry, straight from the box";
}

// A new key may join the record as soon as its pack lands, but a pack that replaces a held one may
// not: until the settling the record must go on naming the old version. Here map.dunes is added
// while "scripts" keeps its old entry, although the new scripts pack landed first.
TEST_F(LoadingDownloadTest, ABreakOnTheThirdPackLeavesAConsistentRecord)
{
    Pack const old_scripts = hold("scripts", { { "content/text/en.json", "old" } });
    Pack const kept = hold("unit.bora", { { "content/models/bora.glb", "bora" } });
    Pack const new_scripts = site_pack("scripts", { { "content/text/en.json", "new" } });
    Pack const a = map();
    Pack broken = unit();
    broken.sha256 = std::string(64, 'e');
    site->launch_answer = tavik::test::download_answer({ new_scripts, a, broken });
    auto& loading = make();
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    EXPECT_EQ(record_ids(), (std::vector<std::string> { "scripts", "unit.bora", "map.dunes" }));
    // The two scripts packs share a key, so the list of keys cannot tell them apart; the entries
    // themselves have to be compared.
    auto const record = HeldPacks::record(packs_dir());
    EXPECT_EQ(record->packs[0], old_scripts) << "the new scripts pack waits for the settling";
    EXPECT_EQ(record->packs[1], kept);
    EXPECT_TRUE(fs::exists(packs_dir() / new_scripts.file)) << "it stays on disk for the next try";
    EXPECT_FALSE(fs::exists(packs_dir() / (broken.file + ".part")));
}

TEST_F(LoadingDownloadTest, SettlingRecordsTheKeptThenTheFetchedWithoutMetalPacks)
{
    Pack const kept = hold("unit.bora", { { "content/models/bora.glb", "bora" } });
    // The record after the settling must not name this one either, though it was in the folder
    // before the download began.
    Pack const metal = hold("base", { { "content/x", "x" } }, "metal-ios");
    Pack const a = map();
    // A pack of a Metal flavour among the fetched ones is mounted but never recorded either.
    Pack const fetched_metal = site_pack("kit", { { "content/arena/rock.png", "png" } }, "metal-macos");
    site->launch_answer = tavik::test::download_answer({ a, fetched_metal });
    make();
    ASSERT_TRUE(run_until([&] { return !finished.empty(); }));
    (void)metal;
    EXPECT_EQ(record_ids(), (std::vector<std::string> { "unit.bora", "map.dunes" }));
    EXPECT_EQ(packs_node().mounted().back(), (packs_dir() / fetched_metal.file).string());
}

// The Metal pack is listed first so that it has landed when the second one breaks. Its file stays
// on disk, yet the record names only what was held before.
TEST_F(LoadingDownloadTest, AMetalPackThatLandedStaysOutOfTheRecordOfABrokenTry)
{
    Pack const kept = hold("unit.bora", { { "content/models/bora.glb", "bora" } });
    Pack const metal = site_pack("kit", { { "content/arena/rock.png", "png" } }, "metal-ios");
    Pack broken = map();
    broken.sha256 = std::string(64, 'a');
    site->launch_answer = tavik::test::download_answer({ metal, broken });
    auto& loading = make();
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    (void)kept;
    EXPECT_EQ(record_ids(), std::vector<std::string> { "unit.bora" });
    EXPECT_TRUE(fs::exists(packs_dir() / metal.file));
}

TEST_F(LoadingDownloadTest, AFreshStartOwedRestartsTheAppWithItsArguments)
{
    // The arguments are global to the process, so they are put back at the end for the tests that
    // run after this one.
    engine::Arguments const kept_args = engine::arguments();
    engine::set_arguments(
        engine::Arguments::parse("tavik", { "--headless", "--user-dir=/u", "--manifest=https://site.test:8443/m", "--local" })
            .value());
    Pack const scripts = site_pack("scripts", { { "content/text/en.json", "new" } });
    site->launch_answer = tavik::test::download_answer({ scripts });
    auto& loading = make([](Loading& l) { l.args = engine::arguments().user(); });
    ASSERT_TRUE(run_until([&] { return loading.restart_asked(); }));
    EXPECT_EQ(loading.state(), "restarting");
    EXPECT_EQ(loading.progress().keys(), (std::vector<std::string> { "state", "n", "of", "loaded", "total" }));
    // The fallback of -1 keeps a missing number apart from a real 0.
    EXPECT_EQ(loading.progress().get("loaded").int_or(-1), 0);
    EXPECT_TRUE(loading.owes_restart());
    EXPECT_TRUE(loading.owes_update());
    EXPECT_TRUE(said("packs: fetch, fetch 1, keep 0 (1 pack(s) to download, then a fresh start)"));
    ASSERT_TRUE(tree->restart_args());
    // Engine arguments come first, then "--", then the user's own. "--restarted" goes last, on the
    // user's side, where the next run finds it among its args.
    EXPECT_EQ(*tree->restart_args(),
        (std::vector<std::string> {
            "--headless", "--user-dir=/u", "--", "--manifest=https://site.test:8443/m", "--local", "--restarted" }));
    // Recorded before the restart, though not mounted here: the next start goes by the record.
    EXPECT_EQ(record_ids(), std::vector<std::string> { "scripts" });
    EXPECT_TRUE(packs_node().mounted().empty()) << "nothing mounted under the running app";
    engine::set_arguments(kept_args);
}

// The same download as in a first run, but with "--restarted" already among the arguments. The app
// then does not restart itself again: it ends in the state "restart" and asks the player to close
// it.
TEST_F(LoadingDownloadTest, ARestartedAppHoldsThePlayerInTheRestartWindow)
{
    Pack const scripts = site_pack("scripts", { { "content/text/en.json", "new" } });
    site->launch_answer = tavik::test::download_answer({ scripts });
    bool in_match = true;
    int raised = 0;
    auto& loading = make([&](Loading& l) {
        l.args.push_back("--restarted");
        l.hosted = true;
        // Asked again as the tree runs, so changing the captured flag is enough to end the match.
        l.in_match = [&] { return in_match; };
        l.on_restart = [&] { ++raised; };
    });
    EXPECT_FALSE(loading.view()->visible()) << "hosted: the page shows the states";
    ASSERT_TRUE(run_until([&] { return loading.state() == "restart"; }));
    EXPECT_TRUE(said("packs: the update is in: nothing is played until this Tavik is closed and opened again"));
    EXPECT_EQ(loading.progress().get("state").string_or(), "restart");
    EXPECT_EQ(loading.progress().keys().size(), 5u);
    EXPECT_TRUE(loading.owes_update());
    // Long enough for the window to come up if the match did not hold it back; once the match is
    // over, 0.05 s is enough.
    run_for(0.5);
    EXPECT_FALSE(loading.raised()) << "not over a match";
    EXPECT_FALSE(loading.view()->visible());
    in_match = false;
    run_for(0.05);
    EXPECT_TRUE(loading.raised());
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(loading.view()->visible());
    EXPECT_EQ(loading.view()->layer(), Loading::WINDOW_LAYER);
    EXPECT_EQ(loading.view()->shown().layout, tavik::packs::LoadingLook::Layout::Window);
    ASSERT_EQ(loading.view()->shown().buttons.size(), 1u);
    EXPECT_EQ(loading.view()->shown().buttons[0].name, "close");

    // Coming back without a fresh start raises the window a second time, so on_restart is called
    // again and the count goes to 2.
    loading.app_resumed();
    EXPECT_TRUE(loading.still());
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(said("packs: resumed without a fresh start: the restart window again"));

    loading.press(Loading::CLOSE);
    EXPECT_TRUE(loading.close_asked());
    EXPECT_TRUE(said("packs: closing for the fresh start"));
    EXPECT_TRUE(tree->quitting());
    EXPECT_TRUE(finished.empty()) << "restart has no way out";
}

// Three screens share one folder. The first fails and leaves map.dunes recorded but unmounted, the
// second mounts it together with its own pack, and the third finds a held pack whose key is
// already mounted in another version and so owes a fresh start.
TEST_F(LoadingDownloadTest, PacksOfAFailedTryMountWithTheNewOnesOrOweAFreshStart)
{
    Pack const a = map();
    Pack broken = unit();
    broken.sha256 = std::string(64, 'f');
    site->launch_answer = tavik::test::download_answer({ a, broken });
    auto& loading = make();
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    EXPECT_EQ(record_ids(), std::vector<std::string> { "map.dunes" });

    // The site now lists only what is still missing.
    Pack const b = kit();
    site->launch_answer = tavik::test::download_answer({ b });
    loading.press(Loading::PLAY);
    auto& retry = make();
    // Asked before the tree runs on: the settling mounts this pack, and it would then no longer be
    // listed.
    auto const unmounted = retry.held_unmounted();
    ASSERT_EQ(unmounted.paths.size(), 1u);
    EXPECT_FALSE(unmounted.owes);
    ASSERT_TRUE(run_until([&] { return finished.size() == 2; }));
    EXPECT_TRUE(
        said("packs: 2 pack(s) mounted at once (1 held from a try that failed, 0 of the shaders), no fresh start owed"));
    // The pack held from the failed try is mounted ahead of the one just fetched.
    EXPECT_EQ(packs_node().mounted().front(), (packs_dir() / a.file).string());

    // A held pack whose key this run already mounted cannot be swapped in: a fresh start is owed after all.
    Pack const older = tavik::test::held_pack(temp / "older", "unit.cora", "", { { "content/models/cora.glb", "1" } });
    // Built in a folder of its own, so that this version is mounted while the packs folder holds
    // the other one under the same key.
    ASSERT_TRUE(packs_node().mount((temp / "older" / older.file).string()));
    Pack const cora = hold("unit.cora", { { "content/models/cora.glb", "2" } });
    (void)cora;
    // A unit pack like this is used at once elsewhere in these tests, so the fresh start can only
    // come from the held unit.cora.
    site->launch_answer = tavik::test::download_answer({ unit() });
    auto& third = make([](Loading& l) { l.args.push_back("--restarted"); });
    ASSERT_TRUE(run_until([&] { return third.state() == "restart"; }));
    EXPECT_TRUE(said("packs: a pack this run had loaded landed in a try that failed: the fresh start is owed after all"));
}

TEST_F(LoadingDownloadTest, OnlyOptionalPacksSettleAtOnceAndLandBeside)
{
    Pack const kept = hold("unit.bora", { { "content/models/bora.glb", "bora" } });
    // Without this the kept pack would count as held but unmounted, and the settling would mount
    // it and call before_mount.
    ASSERT_TRUE(packs_node().mount((packs_dir() / kept.file).string())) << "as the start mounts what is held";
    Pack const shaders = site_pack("shaders", { { "content/engine/shader_cache/mobile_scene/a.bin", "bin" } }, "s3tc");
    site->launch_answer = tavik::test::download_answer({ shaders });
    serve([](std::string const&) { return false; });
    int before_mount = 0;
    make([&](Loading& l) { l.before_mount = [&] { ++before_mount; }; });
    // One frame is enough: the screen does not wait for optional packs.
    run_for(1.0 / 60.0);
    EXPECT_EQ(finished, std::vector<std::string> { "fetch" }) << "settled at once";
    EXPECT_TRUE(tree->find("LaterPacks")) << "its node outlives the screen";
    EXPECT_FALSE(screen());
    EXPECT_EQ(before_mount, 0) << "nothing to mount";
    EXPECT_EQ(record_ids(), std::vector<std::string> { "unit.bora" });
    EXPECT_TRUE(
        said("packs: 0 pack(s) mounted at once (0 held from a try that failed, 0 of the shaders), no fresh start owed"));
    // The node removes itself once its list is done, so its absence is the sign that the download
    // has ended.
    ASSERT_TRUE(run_until([&] { return tree->find("LaterPacks") == nullptr; }));
    // Optional packs have a record of their own; the main one above does not name them.
    EXPECT_EQ(record_ids(HeldPacks::EXTRA), std::vector<std::string> { "shaders.s3tc" });
    EXPECT_TRUE(said("packs: " + shaders.file
        + " kept (0.0 MB): mounted with this start's packs if they have not settled, else from the next start"));
    EXPECT_EQ(packs_node().mounted().size(), 1u) << "it lands after the settling: mounted from the next start";
    (void)kept;
}

// Runs the node by itself, without a loading screen, through four cases: an empty list, a fallback
// to the box followed by a stall, a replaced key, and a run that is not online.
TEST_F(LoadingDownloadTest, LaterPacksGivesUpOrFallsBack)
{
    Pack const first = site_pack("shaders", { { "content/engine/shader_cache/mobile_scene/a.bin", "1" } }, "s3tc");
    Pack const second = site_pack("shaders", { { "content/engine/shader_cache/mobile_scene/a.bin", "2" } }, "s3tc");
    Pack const other = site_pack("shaders", { { "content/engine/shader_cache/mobile_scene/a.bin", "3" } }, "etc2");
    (void)packs_node();
    // The tree owns the node, so the returned pointer is good only until the node has removed
    // itself. After that the tests ask the tree by name instead.
    auto make_later = [&] {
        auto& node = tree->root().add_child(std::make_unique<LaterPacks>());
        node.dir = packs_dir();
        node.make_http = [site = site] { return std::make_unique<tavik::test::SiteHttp>(site); };
        return &node;
    };
    std::string const binary = packs_node().binary();

    // An empty list: nothing asked, the node goes.
    LaterPacks* empty = make_later();
    empty->fetch("https://cdn.test/", {}, binary, "https://box.test/");
    EXPECT_TRUE(empty->asked.empty());
    EXPECT_TRUE(empty->is_queued_for_deletion());
    // Lets the queued deletion happen, so that the later searches for "LaterPacks" cannot find
    // this node.
    tree->step();

    // Broken on the fast address, whole from the box; then a stall on the box gives the next one up.
    serve([](std::string const& url) { return url.starts_with("https://cdn.test/"); });
    LaterPacks* later = make_later();
    std::vector<std::string> landed;
    later->landed.connect([&](std::string const& path) { landed.push_back(path); }).release();
    later->fetch("https://cdn.test/", { first, other }, binary, "https://box.test/");
    ASSERT_TRUE(run_until([&] { return landed.size() == 1; }));
    // Swapped in only after the first pack has landed, so the stall hits the second one alone.
    site->answer = [](engine::HttpRequest const&) { return held_reply(); };
    // Just past the 30 s of silence after which a pack is given up.
    run_for(30.1);
    EXPECT_TRUE(said("packs: nothing for 30 s of " + other.file));
    EXPECT_TRUE(said("packs: " + other.file
        + " did not arrive whole; it is optional, so the next start asks again (the shaders compile as they are first "
          "drawn)"));
    std::vector<std::string> const expected_asked { "https://cdn.test/" + first.file, "https://box.test/" + first.file,
        "https://box.test/" + other.file };
    // Giving a pack up also ends the node; an optional pack is not tried for ever.
    ASSERT_TRUE(tree->find("LaterPacks") == nullptr);
    EXPECT_EQ(landed, std::vector<std::string> { (packs_dir() / first.file).string() });
    EXPECT_EQ(record_ids(HeldPacks::EXTRA), std::vector<std::string> { "shaders.s3tc" });

    // A second pack of one key replaces the first in the record; packs of other keys stay.
    serve([](std::string const&) { return false; });
    LaterPacks* third = make_later();
    third->fetch("https://box.test/", { other, second }, binary, "https://box.test/");
    ASSERT_TRUE(run_until([&] { return tree->find("LaterPacks") == nullptr; }));
    auto const extra = HeldPacks::record(packs_dir(), HeldPacks::EXTRA);
    ASSERT_TRUE(extra);
    // The record held only "shaders.s3tc" before. It now ends with that key, after "shaders.etc2",
    // so a replaced pack moves to the end and does not keep its old place.
    EXPECT_EQ(ids_of(extra->packs), (std::vector<std::string> { "shaders.etc2", "shaders.s3tc" }));
    // Both s3tc packs have the same key, so only the whole entry shows that the newer one won.
    EXPECT_EQ(extra->packs[1], second);

    // Not online: the first address is listed and nothing else happens.
    LaterPacks* offline = make_later();
    // Has to be set before fetch(), which is where the first address is listed.
    offline->online = false;
    std::size_t const requests = site->requests.size();
    offline->fetch("https://box.test/", { first, second }, binary);
    run_for(0.1);
    // Two packs were given but one address is listed: with no reply to wait for, the node never
    // gets to the second.
    EXPECT_EQ(offline->asked, std::vector<std::string> { "https://box.test/" + first.file });
    EXPECT_EQ(site->requests.size(), requests);
}

// PackCheck follows a file while it is still being written, HeldPacks::matches looks at the
// finished one. Both must come to the same verdict, or a pack accepted on download could be
// refused by the packs folder, or the other way round.
TEST(PackCheckTest, AgreesWithThePacksFolderOnEveryFile)
{
    tavik::test::TempDir temp;
    Pack const good = tavik::test::held_pack(temp.path(), "map.dunes", "", { { "content/maps/dunes.json", "{}" } });
    fs::path const file = temp / good.file;
    std::string const bytes = tavik::test::file_text(file);
    // The change may touch the description, the bytes or both, which decides what is left to
    // reject the file. "One byte more" also raises the size, for example, so the length agrees and
    // the content has to give it away.
    struct Case {
        std::string_view name;
        std::function<void(Pack&, std::string&)> change;
        bool verdict;
    };
    Case const cases[] = {
        { "whole", [](Pack&, std::string&) {}, true },
        { "one byte short", [](Pack&, std::string& b) { b.pop_back(); }, false },
        { "one byte more", [](Pack& p, std::string& b) { b += 'x', ++p.size; }, false },
        { "another SHA-256", [](Pack& p, std::string&) { p.sha256[0] = p.sha256[0] == 'a' ? 'b' : 'a'; }, false },
        { "the SHA-256 in capitals",
            [](Pack& p, std::string&) {
                // The digest stays the same number but is written differently, and that is
                // refused: the comparison is by exact text, in small letters.
                for (char& c : p.sha256)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            },
            false },
        { "another directory digest", [](Pack& p, std::string&) { p.hash = "0000000000000000"; }, false },
        { "a directory past the end, its SHA-256 matching",
            [](Pack& p, std::string& b) {
                // Eight bytes of 0x7f make a huge positive number in either byte order, far beyond
                // the end of so small a file.
                for (int i = 32; i < 40; ++i)
                    b[i] = '\x7f';
                // Computed after the bytes are changed, so the SHA-256 fits and cannot be the
                // reason for the refusal.
                p.sha256 = engine::sha256_hex(b);
            },
            false },
    };
    // Declared before the loop so that it outlives the checks that work on it.
    engine::WorkerPool pool(2);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so one case's change does not reach the next.
        Pack pack = good;
        std::string changed = bytes;
        c.change(pack, changed);
        fs::path const part = temp / "check.part";
        {
            // The same path serves all the cases, so the file is emptied first; otherwise the tail
            // of a longer case could stay behind a shorter one.
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            // The flush puts the first third in the file before the check is told of it; bytes
            // still in the stream's buffer could not be read back.
            out << changed.substr(0, changed.size() / 3) << std::flush;
            PackCheck check(pool, part, pack);
            // Takes the whole length so far, not the part just added: a file of 300 bytes is
            // reported as 100 and then as 300.
            check.grown(static_cast<std::int64_t>(changed.size() / 3));
            out << changed.substr(changed.size() / 3);
            // Closing writes out what is still buffered, so it must come before the full length is
            // reported.
            out.close();
            check.grown(static_cast<std::int64_t>(changed.size()));
            check.finish();
            EXPECT_EQ(check.verdict(), c.verdict);
        }
        // Run on the very file the check has just read, with the same changed description.
        EXPECT_EQ(HeldPacks::matches(part, pack), c.verdict) << "the packs folder's rule";
    }
}
