/*
 * Feeds JSON text and single records to PackManifest and checks what it accepts, what it refuses
 * and what it derives. A manifest is read whole or not at all: parse hands back an empty optional
 * as soon as one pack record breaks a rule, while pack_of judges a single record. The tests start
 * from one good record and change a field at a time, so a refusal can be put down to that field.
 * The rest covers the held list written to text and read again, the key of a binary, the facts of
 * a build, and the choice of the manifest's address.
 */
#include "src/packs/pack_manifest.h"

#include "engine/digest/digest.h"
#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tavik::packs::Pack;
using tavik::packs::PackManifest;

constexpr std::string_view SHA = "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef";

// A record that passes every rule. Its file name is built from its other fields, as
// id.flavour-hash.pck, but the reader does not require that.
engine::Dict good_pack()
{
    return {
        { "id", "map.dunes" },
        { "flavour", "s3tc" },
        { "file", "map.dunes.s3tc-0123456789abcdef.pck" },
        { "size", 1234.0 },
        { "sha256", SHA },
        { "hash", "0123456789abcdef" },
        { "source", "fedcba9876543210" },
        { "main", true },
    };
}

// The second argument holds all members before "packs", so a case that breaks the format or the
// wire must give both. It cannot be empty, since the text would then begin with a comma.
std::string manifest_with(engine::Value packs, std::string_view extra = R"("format": 1, "wire": 7)")
{
    return "{" + std::string(extra) + R"(, "packs": )" + engine::json::write(packs) + "}";
}

std::optional<Pack> pack_with(std::function<void(engine::Dict&)> change)
{
    engine::Dict pack = good_pack();
    change(pack);
    // Through the JSON text, so numbers arrive as the reader gives them.
    auto parsed = engine::json::parse(engine::json::write(pack));
    return PackManifest::pack_of(parsed.value());
}

}

TEST(PackManifest, ReadsAManifest)
{
    // A format written as 1.0 counts as the whole number 1, whereas 1.5 is refused in the next
    // test.
    auto manifest = PackManifest::parse(R"({"format": 1.0, "wire": 7, "build": "b-12", "binary": 5, "packs": [)"
        + engine::json::write(good_pack()) + "]}");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->format, 1);
    EXPECT_EQ(manifest->wire, 7);
    EXPECT_EQ(manifest->build, "b-12");
    EXPECT_EQ(manifest->binary, "") << "a binary that is no string reads as empty";
    ASSERT_EQ(manifest->packs.size(), 1u);
    Pack const& pack = manifest->packs[0];
    // The key joins id and flavour with a dot.
    EXPECT_EQ(pack.key(), "map.dunes.s3tc");
    EXPECT_EQ(pack.size, 1234);
    EXPECT_TRUE(pack.main);
    EXPECT_EQ(manifest->packs_for("etc2").size(), 0u);
    EXPECT_EQ(manifest->packs_for("s3tc").size(), 1u);
}

TEST(PackManifest, RefusesRecordsThatBreakARule)
{
    struct Case {
        std::string_view name;
        std::string text;
        bool read;
    };
    engine::Array const one { good_pack() };
    engine::Dict big = good_pack();
    // 10^15 is the first size that is refused; one less is still read.
    big.set("size", 1e15);
    // The string "junk" is no pack record, and in format 1 one bad record refuses the whole
    // manifest. In format 2 the same list is accepted, because packs of a newer format are not
    // looked at.
    Case const cases[] = {
        { "empty object", "{}", false },
        { "not an object", "[1, 2]", false },
        { "not JSON", "format: 1", false },
        { "no wire", R"({"format": 1, "packs": []})", false },
        { "packs is an object", R"({"format": 1, "wire": 0, "packs": {}})", false },
        { "format 0", manifest_with(one, R"("format": 0, "wire": 0)"), false },
        { "format 1.5", manifest_with(one, R"("format": 1.5, "wire": 0)"), false },
        { "wire negative", manifest_with(one, R"("format": 1, "wire": -1)"), false },
        { "one bad pack refuses all", manifest_with(engine::Array { good_pack(), big }), false },
        { "no packs", manifest_with(engine::Array {}), true },
        { "newer format, packs unread", manifest_with(engine::Array { "junk" }, R"("format": 2, "wire": 3)"), true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackManifest::parse(c.text).has_value(), c.read);
    }
    // An older reader can still learn the format and the wire from a newer manifest. Its pack list
    // stays empty, so an empty list alone does not mean that the manifest named no packs.
    auto newer = PackManifest::parse(manifest_with(engine::Array { "junk" }, R"("format": 2, "wire": 3)"));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->format, 2);
    EXPECT_EQ(newer->wire, 3);
    EXPECT_TRUE(newer->packs.empty());
}

TEST(PackManifest, ReadsEachPackFieldByItsRule)
{
    struct Case {
        std::string_view name;
        std::function<void(engine::Dict&)> change;
        bool read;
    };
    // Lengths of a hash count characters, not bytes: 16 two-byte letters make 32 bytes and pass,
    // while 8 of them make 16 bytes and fail. A source may be empty or missing, but otherwise must
    // be hexadecimal. A file name must end in a lower-case .pck and hold no slash, backslash or
    // control character, yet it need not match the key or hash. The NUL case gives its length of
    // 9, because the string would otherwise stop at "map" and be refused for its missing ending
    // instead.
    Case const cases[] = {
        { "as given", [](engine::Dict&) {}, true },
        { "size 0", [](engine::Dict& p) { p.set("size", 0); }, true },
        { "size 10^15", [](engine::Dict& p) { p.set("size", 1e15); }, false },
        { "size below 10^15", [](engine::Dict& p) { p.set("size", 999999999999999.0); }, true },
        { "size negative", [](engine::Dict& p) { p.set("size", -1); }, false },
        { "size fractional", [](engine::Dict& p) { p.set("size", 2.5); }, false },
        { "size a string", [](engine::Dict& p) { p.set("size", "12"); }, false },
        { "empty id", [](engine::Dict& p) { p.set("id", ""); }, false },
        { "flavour astc", [](engine::Dict& p) { p.set("flavour", "astc"); }, false },
        { "hash of 15", [](engine::Dict& p) { p.set("hash", "0123456789abcde"); }, false },
        { "hash of 17", [](engine::Dict& p) { p.set("hash", "0123456789abcdef0"); }, false },
        { "hash of 16 letters outside ASCII", [](engine::Dict& p) { p.set("hash", "çğıöşüəçğıöşüəçğ"); }, true },
        { "hash of 8 letters outside ASCII (16 bytes)", [](engine::Dict& p) { p.set("hash", "çğıöşüəç"); }, false },
        { "source not hexadecimal", [](engine::Dict& p) { p.set("source", "0123456789abcdeg"); }, false },
        { "source empty", [](engine::Dict& p) { p.set("source", ""); }, true },
        { "source missing", [](engine::Dict& p) { p.erase("source"); }, true },
        { "sha256 of 63", [](engine::Dict& p) { p.set("sha256", std::string(SHA.substr(1))); }, false },
        { "sha256 not hexadecimal", [](engine::Dict& p) { p.set("sha256", std::string(64, 'g')); }, false },
        { "file empty", [](engine::Dict& p) { p.set("file", ""); }, false },
        { "file with a slash", [](engine::Dict& p) { p.set("file", "x/map.dunes.s3tc-0123456789abcdef.pck"); }, false },
        { "file with a backslash", [](engine::Dict& p) { p.set("file", "x\\map.dunes.s3tc-0123456789abcdef.pck"); },
            false },
        { "file in capitals PCK", [](engine::Dict& p) { p.set("file", "map.dunes.s3tc-0123456789abcdef.PCK"); },
            false },
        { "file of another name", [](engine::Dict& p) { p.set("file", "dunes.pck"); }, true },
        { "file of another key", [](engine::Dict& p) { p.set("file", "map.dunes-0123456789abcdef.pck"); }, true },
        { "file only the ending", [](engine::Dict& p) { p.set("file", ".pck"); }, true },
        { "file with spaces and a colon", [](engine::Dict& p) { p.set("file", "a b:c.pck"); }, true },
        { "file with a DEL", [](engine::Dict& p) { p.set("file", "a\x7f.pck"); }, false },
        { "file with a control character", [](engine::Dict& p) { p.set("file", "map\x01.s3tc.pck"); }, false },
        { "file with a line feed", [](engine::Dict& p) { p.set("file", "map\n.pck"); }, false },
        { "file with a NUL", [](engine::Dict& p) { p.set("file", std::string("map\0x.pck", 9)); }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh good record, so no change carries over to the next one.
        EXPECT_EQ(pack_with(c.change).has_value(), c.read);
    }
}

TEST(PackManifest, PackFieldsReadLoosely)
{
    // Hash characters are not judged here; a computed digest never equals them later.
    auto pack = pack_with([](engine::Dict& p) {
        // These are 16 characters, so the length rule holds although they are not hexadecimal.
        p.set("hash", "NOT-HEX-DIGITS!!");
        p.set("file", "map.dunes.s3tc-NOT-HEX-DIGITS!!.pck");
        // Without a flavour the key is the id alone. The id is therefore set to the full
        // "map.dunes.s3tc", which gives the same key as the good record's id and flavour together.
        p.erase("flavour");
        p.set("id", "map.dunes.s3tc");
        p.set("main", "true");
    });
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->key(), "map.dunes.s3tc");
    EXPECT_FALSE(pack->main) << "only JSON true sets the mark";

    std::string upper(SHA);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto shouted = pack_with([&](engine::Dict& p) { p.set("sha256", upper); });
    ASSERT_TRUE(shouted);
    EXPECT_EQ(shouted->sha256, upper) << "kept as written: a check compares it as text";

    // A value that is not an object gives no pack, just as a broken record does.
    EXPECT_FALSE(PackManifest::pack_of(engine::Value("a pack")));
}

TEST(PackManifest, HeldTextReadsBack)
{
    auto const pack = pack_with([](engine::Dict&) {});
    ASSERT_TRUE(pack);
    std::vector<Pack> packs { *pack };
    std::string const text = PackManifest::held_text("00112233aabbccdd", packs);
    // The exact text is fixed here: names in alphabetical order, one space of indent for each
    // level, a size without decimals and a line feed at the end. Any change to the writer's layout
    // fails this check even when the result would still read back. The format is written as 1 and
    // the wire as 0, since the caller passes neither.
    EXPECT_EQ(text,
        "{\n \"binary\": \"00112233aabbccdd\",\n \"format\": 1,\n \"packs\": [\n  {\n   \"file\": "
        "\"map.dunes.s3tc-0123456789abcdef.pck\",\n   \"flavour\": \"s3tc\",\n   \"hash\": \"0123456789abcdef\",\n   "
        "\"id\": \"map.dunes\",\n   \"main\": true,\n   \"sha256\": \""
            + std::string(SHA)
            + "\",\n   \"size\": 1234,\n   \"source\": \"fedcba9876543210\"\n  }\n ],\n \"wire\": 0\n}\n");
    auto back = PackManifest::held(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->packs, packs);
    EXPECT_EQ(back->binary, "00112233aabbccdd");

    // A list with no packs is still a valid held text, so it reads back as a manifest with an
    // empty list and not as an empty optional.
    auto empty = PackManifest::held(PackManifest::held_text("k", {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->format, 1);
    EXPECT_EQ(empty->wire, 0);
    EXPECT_EQ(empty->binary, "k");
    EXPECT_TRUE(empty->packs.empty());
}

TEST(PackManifest, BinaryKey)
{
    std::string const md5(32, 'a');
    std::string const facts = R"({"extension": "native-7", "wire": 12.0, "engine_version": "0.1.0"})";
    // The key is the first 16 hexadecimal digits of a SHA-256 over extension, wire, engine version
    // and MD5, joined by spaces. The wire of 12.0 goes in as "12", so the way the number is
    // written in the facts does not change the key.
    EXPECT_EQ(PackManifest::binary_key(facts, md5), engine::sha256_hex("native-7 12 0.1.0 " + md5).substr(0, 16));
    // A missing wire goes in as -1 and a missing engine version as nothing, which leaves two
    // spaces in a row before the MD5.
    EXPECT_EQ(PackManifest::binary_key(R"({"extension": "native-7"})", md5),
        engine::sha256_hex("native-7 -1  " + md5).substr(0, 16));
    // Without an extension, an MD5 or readable facts there is no key at all, and the empty string
    // says so.
    EXPECT_EQ(PackManifest::binary_key(R"({"wire": 12})", md5), "");
    EXPECT_EQ(PackManifest::binary_key(facts, ""), "");
    EXPECT_EQ(PackManifest::binary_key("not json", md5), "");
}

TEST(PackManifest, BuildFacts)
{
    std::string const facts = R"({"pin_scripts": true, "carry_all": "true", "loop": "http://10.0.0.2:8000/",
        "release": "1.4", "wire": 9})";
    EXPECT_TRUE(PackManifest::build_pins(facts));
    EXPECT_FALSE(PackManifest::build_carries_all(facts)) << "only JSON true counts";
    EXPECT_EQ(PackManifest::build_loop(facts), "http://10.0.0.2:8000/");
    EXPECT_EQ(PackManifest::build_release(facts), "1.4");
    EXPECT_EQ(PackManifest::build_wire(facts), 9);
    // A wire in quotes is not converted. The same -1 stands for a wrong type and for text that
    // does not parse.
    EXPECT_EQ(PackManifest::build_wire(R"({"wire": "9"})"), -1);
    EXPECT_EQ(PackManifest::build_wire(""), -1);
    // Facts must be an object, so an array that holds true sets nothing.
    EXPECT_FALSE(PackManifest::build_pins("[true]"));
}

TEST(PackManifest, SiteOfAServerAddress)
{
    struct Case {
        std::string_view address;
        std::string_view site;
    };
    Case const cases[] = {
        { "wss://play.tavik.example:8443/ws", "https://play.tavik.example:8443" },
        { "wss://play.tavik.example", "https://play.tavik.example" },
        { "ws://10.0.0.5:9840/ws", "http://10.0.0.5" },
        { "ws://[::1]:9840/ws", "http://[::1]" },
        { "ws://[::1]/ws", "http://[::1]" },
        { "ws:///ws", "" },
        { "wss://", "" },
        { "https://play.tavik.example/ws", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(PackManifest::site_of(c.address), c.site);
    }
}

TEST(PackManifest, ManifestAddressOfARun)
{
    // The fields after the arguments are passed to url_from in this order; an empty one means that
    // the run has no such address.
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        std::string_view server_file;
        std::string_view own;
        std::string_view loop;
        std::string_view url;
    };
    Case const cases[] = {
        { "argument, trimmed", { "--local", "--manifest=  http://h/m.json \t" }, "https://s/x/server.json", "wss://o",
            "http://loop", "http://h/m.json" },
        { "blank argument skipped", { "--manifest=  " }, "", "", "http://loop/", "http://loop/tavik/manifest.json" },
        { "a later argument with a value", { "--manifest=", "--manifest=http://b" }, "", "", "", "http://b" },
        { "loop build", {}, "https://s/server.json", "wss://o:1/ws", "http://loop", "http://loop/tavik/manifest.json" },
        { "own server's site", {}, "https://s/server.json", "ws://o:9840/ws", "", "http://o/tavik/manifest.json" },
        { "server-json skips the own site", { "--server-json=https://x/s.json" }, "https://s/a/server.json",
            "ws://o:9840/ws", "", "https://s/a/tavik/manifest.json" },
        { "beside the server file", {}, "https://s/server.json", "", "", "https://s/tavik/manifest.json" },
        { "a server file with no path", {}, "https://s", "", "", "https://s/tavik/manifest.json" },
        { "nothing at all", {}, "", "", "", "tavik/manifest.json" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackManifest::url_from(c.args, c.server_file, c.own, c.loop), c.url);
    }
}
