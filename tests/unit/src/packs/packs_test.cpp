/*
 * Drives the Packs node with pack files built in a temporary folder and checks what it mounts,
 * refuses, logs and announces. The fixture points the content folder, the user folder and the read
 * trace into that folder, so tests lay out files first and then construct Packs, whose constructor
 * does the mounting. Results are read back through the global resources, which shows which copy of
 * a file wins. The platform is faked per scope, because only an exported app outside the browser
 * reads its build facts and its held packs.
 */
#include "src/packs/packs.h"

#include "engine/digest/digest.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/core/core.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_manifest.h"
#include "src/packs/pack_rules.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace {

using tavik::packs::HeldPacks;
using tavik::packs::Pack;
using tavik::packs::PackManifest;
using tavik::packs::Packs;

namespace fs = std::filesystem;

constexpr std::string_view FACTS = R"({"extension": "native-3", "wire": 4, "engine_version": "0.1.0",
    "carry_all": true, "loop": "http://10.1.1.1:8000/", "release": "2.0", "pin_scripts": true})";

// Replaces a file that is already there, which a later test uses to spoil a held pack. The unnamed
// stream closes at the end of its statement, so the text is on disk when the function returns.
void write_file(fs::path const& path, std::string_view text)
{
    // An ofstream creates no folders: without this the open would fail silently and the test would
    // read a missing file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A failed read comes back as its reason in angle brackets, so a wrong expectation prints why
// instead of taking the value of an error.
std::string text_of(std::string_view resource)
{
    auto text = engine::resources().read_text(resource);
    return text.ok() ? text.value() : "<" + text.why() + ">";
}

engine::Platform platform_of(std::string os, bool exported = false, bool web = false)
{
    engine::Platform facts;
    facts.os_name = std::move(os);
    facts.exported = exported;
    facts.web = web;
    return facts;
}

// Counts the trace lines that record a read of the build facts; a line must match whole. A missing
// file gives 0, so tests may delete the trace to restart the count.
int lines_in(fs::path const& path)
{
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        lines += line == "-\t@build-json" ? 1 : 0;
    return lines;
}

// Members are destroyed in reverse order and after TearDown, so kept_resources ends while dir
// still exists. Keep dir declared first.
class PacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::set_content_dir(dir / "content");
        engine::set_user_dir(dir / "user");
        fs::create_directories(dir / "content");
        // Set before a test constructs Packs, so reads made during its start are counted too.
        engine::set_env(std::string(Packs::TRACE_READS), (dir / "trace.txt").string());
    }

    void TearDown() override
    {
        engine::reset_env();
        engine::set_user_dir({});
        engine::set_content_dir({});
    }

    // Must stay the user folder set in SetUp plus "packs", since that is where an exported app
    // looks for held packs.
    fs::path packs_folder() const { return dir / "user/packs"; }

    // A pack in the packs folder under its rules name, recorded in "held.json" for the key.
    Pack hold(std::string id, tavik::test::PackFiles const& files, std::string const& binary)
    {
        // The pack file is made first, because the record is written into the same folder and
        // lists what held_pack returned.
        Pack pack = tavik::test::held_pack(packs_folder(), std::move(id), "", files);
        held.push_back(pack);
        // The record is rewritten whole from all packs held so far, so a second call keeps the
        // first pack listed. It carries one key, the one from the last call, so calls within a
        // test should pass the same key.
        std::ofstream(packs_folder() / HeldPacks::RECORD) << PackManifest::held_text(binary, held);
        return pack;
    }

    tavik::test::TempDir dir;
    tavik::test::ScopedResources kept_resources;
    std::vector<Pack> held;
};

}

TEST(PacksArguments, PathsAndFlavour)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> paths;
        std::string flavour;
    };
    // Empty entries between commas are dropped, and only the first argument of a kind counts:
    // "a.pck,,b.pck" gives two paths and the later c.pck is ignored. The flavour is taken as
    // written, with its leading space. "--packs" without "=" names nothing.
    Case const cases[] = {
        { { "--packs=a.pck,,b.pck", "--packs=c.pck" }, { "a.pck", "b.pck" }, "" },
        { { "--local", "--packs=,x.pck,", "--flavour= etc2", "--flavour=s3tc" }, { "x.pck" }, " etc2" },
        { { "--packs=" }, {}, "" },
        { { "--packs" }, {}, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(Packs::paths_from(c.args), c.paths);
        EXPECT_EQ(Packs::flavour_from(c.args), c.flavour);
    }
    EXPECT_TRUE(Packs::is_app(true, false));
    EXPECT_FALSE(Packs::is_app(true, true));
    EXPECT_FALSE(Packs::is_app(false, false));
}

// Three copies of text/en.json compete: the folder's, a's and b's. The pack mounted last wins,
// while a file found only in a stays readable, so packs overlay one another file by file.
TEST_F(PacksTest, StartUpWithTwoPacksReadsTheLaterCopy)
{
    write_file(dir / "content/text/en.json", "folder");
    auto const a
        = tavik::test::make_pack(dir / "a.pck", { { "content/text/en.json", "a" }, { "content/a", "only a" } });
    auto const b = tavik::test::make_pack(dir / "b.pck", { { "content/text/en.json", "b" } });

    // As `tavik --headless --packs=a.pck,b.pck` starts: the node first, under the root.
    auto args = engine::Arguments::parse("tavik", { "--headless", "--packs=" + a.string() + "," + b.string() });
    ASSERT_TRUE(args.ok());
    engine::ScopedPlatform desktop(platform_of("Linux"));
    tavik::test::CaughtLog log;
    std::vector<std::string> fired;
    engine::SceneTree tree;
    // The callback gets the node before any pack is mounted; connecting after construction would
    // miss the packs named in the arguments. release() lets the connection outlive the callback.
    auto& packs = tree.root().add_child(std::make_unique<Packs>(
        Packs::Setup { args->user(), [&](Packs& node) {
                          node.mounted_one().connect([&](std::string const& path) { fired.push_back(path); }).release();
                      } }));

    EXPECT_EQ(tree.find(Packs::NAME), &packs);
    EXPECT_EQ(fired, (std::vector<std::string> { a.string(), b.string() }));
    EXPECT_EQ(packs.mounted(), fired);
    EXPECT_TRUE(packs.refused().empty());
    EXPECT_EQ(text_of("text/en.json"), "b");
    EXPECT_EQ(text_of("a"), "only a");
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(log.out.empty());
}

TEST_F(PacksTest, ARefusedPackIsListedAndLogged)
{
    auto const good = tavik::test::make_pack(dir / "good.pck", { { "content/x", "good" } });
    tavik::packtool::Layout broken;
    // Shortens the pack so that it ends inside its directory, which is the reason expected in the
    // log below.
    broken.cut = 3;
    auto const bad = tavik::test::make_pack(dir / "bad.pck", { { "content/x", "bad" } }, broken);
    tavik::test::CaughtLog log;
    int fired = 0;
    // The bad pack is named first, to show that a refusal does not stop the packs after it.
    Packs packs({ { "--packs=" + bad.string() + "," + good.string() },
        [&](Packs& node) { node.mounted_one().connect([&](std::string const&) { ++fired; }).release(); } });
    EXPECT_EQ(packs.refused(), std::vector<std::string> { bad.string() });
    EXPECT_EQ(packs.mounted(), std::vector<std::string> { good.string() });
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log.errors, std::vector<std::string> { "packs: could not mount " + bad.string() });
    EXPECT_NE(std::find(log.out.begin(), log.out.end(),
                  "packs: " + bad.string() + ": the pack ends inside its directory (truncated)"),
        log.out.end());
    EXPECT_EQ(text_of("x"), "good");

    // A pack mounted after start reaches the listeners that connected since.
    std::vector<std::string> later;
    // Declared after the vector it fills, so the connection ends before the vector does.
    auto connection = packs.mounted_one().connect([&](std::string const& path) { later.push_back(path); });
    auto const next = tavik::test::make_pack(dir / "next.pck", { { "content/x", "next" } });
    EXPECT_TRUE(packs.mount(next.string()));
    // A failed mount returns false and fires nothing, so the list below holds one path.
    EXPECT_FALSE(packs.mount((dir / "absent.pck").string()));
    EXPECT_EQ(later, std::vector<std::string> { next.string() });
    EXPECT_EQ(text_of("x"), "next");
}

// The Core node made after the Packs node hears a pack mounted later and reads the shipped data again.
TEST_F(PacksTest, TheCoreNodeHearsALaterMount)
{
    engine::ManualClock clock { 0 };
    engine::SceneTree tree { clock };
    auto& packs = tree.root().add_child(std::make_unique<Packs>(Packs::Setup {}));
    auto scripted = std::make_unique<tavik::test::ScriptedCore>();
    // Taken before the move: Core owns the object from then on, and the reference stays good as
    // long as the tree keeps the node.
    auto& native = *scripted;
    tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
    // Drops the calls made while Core started, so the check below sees only what the mount caused.
    native.forget_calls();

    auto const later = tavik::test::make_pack(dir / "later.pck", { { "content/x", "later" } });
    ASSERT_TRUE(packs.mount(later.string()));
    EXPECT_EQ(native.methods(), std::vector<std::string> { "ship_again" });
}

TEST_F(PacksTest, FlavourOfThePageAgainstTheDevice)
{
    struct Case {
        std::string_view os;
        std::string flavour;
        std::vector<std::string> errors;
    };
    // An empty flavour means the page made no choice and is no mismatch. The "%s" case proves that
    // the flavour is put into the message as plain text and not read as a format.
    Case const cases[] = {
        { "Linux", "s3tc", {} },
        { "Linux", "", {} },
        { "Android", "etc2", {} },
        { "Android", "s3tc", { "packs: the page chose s3tc textures, this device draws etc2" } },
        { "iOS", "%s", { "packs: the page chose %s textures, this device draws etc2" } },
    };
    auto const pack = tavik::test::make_pack(dir / "p.pck", { { "content/x", "p" } });
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.flavour);
        engine::ScopedPlatform platform(platform_of(std::string(c.os)));
        tavik::test::CaughtLog log;
        Packs packs({ { "--flavour=" + c.flavour, "--packs=" + pack.string() }, {} });
        EXPECT_EQ(log.errors, c.errors);
        EXPECT_EQ(packs.flavour(), c.flavour);
        EXPECT_EQ(packs.mounted().size(), 1u) << "the packs stay mounted";
    }
}

// Facts, record and held pack are all valid here, so the platform alone can be why they are
// ignored. The browser case is exported as well, yet still does not count as an app.
TEST_F(PacksTest, OnlyAnExportedAppReadsItsFactsAndFolder)
{
    write_file(dir / "content/build.json", FACTS);
    write_file(dir / "content/engine/class_cache.txt", "Packs\nCore\n");
    std::string const binary = Packs::own_binary();
    // With an empty key the held pack would be ignored anyway and the test would prove nothing.
    ASSERT_FALSE(binary.empty());
    hold("base", { { "content/x", "held" } }, binary);
    write_file(packs_folder() / "left.pck.part", "");
    // Working out the key above has already read the facts, so the trace is cleared before
    // counting.
    fs::remove(dir / "trace.txt");

    struct Case {
        std::string_view name;
        engine::Platform platform;
    };
    Case const cases[] = {
        { "a dev build", platform_of("Linux") },
        { "the browser", platform_of("Web", true, true) },
    };
    auto const pack = tavik::test::make_pack(dir / "p.pck", { { "content/x", "argument" } });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ScopedPlatform platform(c.platform);
        tavik::test::CaughtLog log;
        Packs packs({ { "--packs=" + pack.string() }, {} });
        EXPECT_EQ(packs.binary(), "");
        EXPECT_FALSE(packs.pinned());
        EXPECT_EQ(packs.loop(), "");
        EXPECT_EQ(packs.mounted(), std::vector<std::string> { pack.string() });
        EXPECT_EQ(text_of("x"), "argument");
        EXPECT_TRUE(fs::exists(packs_folder() / "left.pck.part")) << "not pruned";
        EXPECT_EQ(lines_in(dir / "trace.txt"), 0);
        EXPECT_TRUE(log.out.empty());
    }
}

// Covers the whole start of an exported app: prune the folder, mount the packs from the arguments,
// then the held ones.
TEST_F(PacksTest, AnExportedAppMountsItsHeldPacksLast)
{
    write_file(dir / "content/build.json", FACTS);
    write_file(dir / "content/engine/class_cache.txt", "Packs\nCore\n");
    write_file(dir / "content/engine/shader_cache/mobile_scene/a.bin", "s");
    // Built here from the facts and the digest of the class cache rather than asked of Packs, so
    // the comparison with packs.binary() checks the recipe itself.
    std::string const binary = PackManifest::binary_key(FACTS, engine::md5_hex("Packs\nCore\n"));
    Pack const base = hold("base", { { "content/x", "held" }, { "content/y", "held y" } }, binary);
    Pack const broken = hold("shell", { { "content/z", "z" } }, binary);
    // Same size, other bytes: on disk for the record, but no pack any more.
    write_file(packs_folder() / broken.file, std::string(static_cast<std::size_t>(broken.size), 'j'));
    // Not listed in the record, so it must be gone after start.
    write_file(packs_folder() / "stale.pck", "");
    fs::remove(dir / "trace.txt");

    auto const argument = tavik::test::make_pack(dir / "arg.pck", { { "content/x", "argument" } });
    engine::ScopedPlatform platform(platform_of("Linux", true));
    tavik::test::CaughtLog log;
    int fired = 0;
    Packs packs({ { "--packs=" + argument.string() },
        [&](Packs& node) { node.mounted_one().connect([&](std::string const&) { ++fired; }).release(); } });

    EXPECT_EQ(packs.binary(), binary);
    EXPECT_TRUE(packs.pinned());
    EXPECT_TRUE(packs.carries_all());
    EXPECT_EQ(packs.loop(), "http://10.1.1.1:8000/");
    EXPECT_EQ(packs.release(), "2.0");
    EXPECT_TRUE(packs.boot_shader_cache());
    // 1 for the key plus 4 facts (pin_scripts, carry_all, loop, release) makes 5; the shader cache
    // check adds none.
    EXPECT_EQ(lines_in(dir / "trace.txt"), 5) << "one read for the key and one for each fact";
    // Compares the whole log, so an extra line or another order fails too.
    EXPECT_EQ(log.out,
        (std::vector<std::string> {
            "packs: carry_all: this app carries every pack (CARRY_ALL=1, a device test build, never a player's)",
            "packs: loop: a loop build (TOUCH_LOOP=http://10.1.1.1:8000/, a dev build, never a player's): its packs "
            "come from there, keyed "
                + binary,
            "packs: " + (packs_folder() / broken.file).string() + ": no pack magic at the start (not_a_pack)" }));

    std::string const base_path = (packs_folder() / base.file).string();
    std::string const broken_path = (packs_folder() / broken.file).string();
    // The argument's pack comes first and the held one last, which is why x reads "held" below.
    EXPECT_EQ(packs.mounted(), (std::vector<std::string> { argument.string(), base_path }));
    EXPECT_EQ(packs.refused(), std::vector<std::string> { broken_path });
    EXPECT_EQ(fired, 2) << "not for the refused pack";
    EXPECT_EQ(log.errors, std::vector<std::string> { "packs: could not mount " + broken_path });
    EXPECT_EQ(text_of("x"), "held") << "held packs win over packs named on the command line";
    EXPECT_FALSE(fs::exists(packs_folder() / "stale.pck")) << "pruned first";
}

// The folder holds a record and an extra record, but without build.json there is no key to match
// them against, so nothing is mounted and nothing is removed.
TEST_F(PacksTest, WithoutBuildFactsNothingHeldCounts)
{
    write_file(dir / "content/engine/class_cache.txt", "Packs\n");
    hold("base", { { "content/x", "held" } }, "0123456789abcdef");
    std::ofstream(packs_folder() / HeldPacks::EXTRA) << PackManifest::held_text("another", {});
    engine::ScopedPlatform platform(platform_of("Linux", true));
    Packs packs({ {}, {} });
    EXPECT_EQ(packs.binary(), "");
    EXPECT_FALSE(packs.pinned());
    EXPECT_FALSE(packs.boot_shader_cache());
    EXPECT_TRUE(packs.mounted().empty());
    EXPECT_TRUE(fs::exists(packs_folder() / HeldPacks::EXTRA)) << "no key: the extra record stays";
    EXPECT_EQ(lines_in(dir / "trace.txt"), 0);
    EXPECT_EQ(Packs::build_text(), "");
    // The count goes from 0 to 1 although the file is missing: build_text() traces the attempt,
    // while the start above made none.
    EXPECT_EQ(lines_in(dir / "trace.txt"), 1);
}

TEST(PacksDevice, FlavourByPlatform)
{
    for (auto [os, flavour] : { std::pair { "Linux", "s3tc" }, std::pair { "Windows", "s3tc" },
             std::pair { "Web", "s3tc" }, std::pair { "Android", "etc2" }, std::pair { "iOS", "etc2" } }) {
        // Lives for one pass of the loop, so each platform is faked on its own.
        engine::ScopedPlatform platform(platform_of(os));
        EXPECT_EQ(Packs::device_flavour(), flavour) << os;
    }
}
