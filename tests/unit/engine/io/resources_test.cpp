/*
 * Checks a stack of resource layers: which paths are accepted, which layer answers for a path, and
 * what readers see while layers are being pushed. Most tests build the stack from layers held in
 * memory, keyed by full paths with forward slashes; one uses a real folder and also sets the
 * content folder shared by the whole process. Reads are compared as text, with a failed one shown
 * as its reason in angle brackets.
 */
#include "engine/io/resources.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace {

// A layer of files held in memory, standing in for a mounted pack.
class MapLayer final : public engine::ResourceLayer {
public:
    explicit MapLayer(std::map<std::string, std::string> files)
        : m_files(std::move(files))
    {
    }

    std::string describe() const override { return "map"; }

    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        auto it = m_files.find(std::string(path));
        // An absent file gives no value, which keeps it apart from an empty file of size 0.
        return it == m_files.end() ? std::nullopt : std::optional<std::uint64_t>(it->second.size());
    }

    engine::Result<engine::Bytes> read(std::string_view path, std::uint64_t limit) const override
    {
        auto it = m_files.find(std::string(path));
        if (it == m_files.end())
            return engine::Result<engine::Bytes>::failure("missing");
        // The limit itself is allowed: ten bytes pass with a limit of 10 and fail with 9.
        if (it->second.size() > limit)
            return engine::Result<engine::Bytes>::failure("too_big");
        return engine::Bytes(it->second.begin(), it->second.end());
    }

    // Appends the direct children of a folder, with a trailing slash on subfolders. For
    // "text/en.json", listing "text" gives "en.json" and listing "" gives "text/". A subfolder is
    // appended once for each file below it, so removing repeats is left to the caller.
    bool list(std::string_view folder, std::vector<std::string>& names) const override
    {
        // The added slash keeps a folder "text" from matching a path such as "text2/a". The root
        // has an empty prefix, which matches every path.
        std::string const prefix = folder.empty() ? "" : std::string(folder) + "/";
        bool found = false;
        for (auto const& [path, text] : m_files) {
            if (!path.starts_with(prefix))
                continue;
            found = true;
            auto const rest = path.substr(prefix.size());
            auto const slash = rest.find('/');
            names.push_back(slash == std::string::npos ? rest : rest.substr(0, slash + 1));
        }
        return found;
    }

private:
    std::map<std::string, std::string> m_files;
};

std::shared_ptr<engine::ResourceLayer const> layer(std::map<std::string, std::string> files)
{
    return std::make_shared<MapLayer const>(std::move(files));
}

std::string text_of(engine::Resources const& resources, std::string_view path)
{
    auto text = resources.read_text(path);
    return text.ok() ? text.value() : "<" + text.why() + ">";
}

}

TEST(Resources, PathsFromOutsideAreChecked)
{
    struct Case {
        std::string_view path;
        std::string_view why; // empty when accepted
    };
    using namespace std::string_view_literals;
    // Two dots are refused only as a whole segment, so "a..b/..c" passes while "text/.." does not.
    // The nul row needs its sv suffix: from a plain literal the view would stop at the nul and
    // equal the accepted first path.
    Case const cases[] = {
        { "text/en.json", "" },
        { "shell/index.html", "" },
        { "a..b/..c", "" },
        { "", "empty" },
        { "/etc/passwd", "absolute" },
        { "..", "dot_dot" },
        { "text/../../secret", "dot_dot" },
        { "text/..", "dot_dot" },
        { "text\\..\\x", "backslash" },
        { "text/en.json\0.png"sv, "nul" },
        { "text//en.json", "not_canonical" },
        { "./text", "not_canonical" },
        { "text/", "not_canonical" },
    };
    engine::Resources resources({ layer({ { "text/en.json", "{}" } }) });
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        auto const checked = engine::check_resource_path(c.path);
        EXPECT_EQ(checked.ok() ? "" : checked.why(), c.why);
        // Reading a refused path must give the checker's own reason rather than "missing".
        // Accepted rows are not read, since the layer holds just one of them.
        if (!c.why.empty()) {
            EXPECT_EQ(resources.read_bytes(c.path).why(), c.why);
            EXPECT_FALSE(resources.exists(c.path));
        }
    }
}

TEST(Resources, ALaterLayerWinsFileByFile)
{
    // The layer given here is the base, and each push goes on top of it. "text/en.json" is in the
    // lower two layers, so the search passes the topmost one and stops at "pack en".
    engine::Resources resources({ layer({ { "text/en.json", "base en" }, { "text/ru.json", "base ru" } }) });
    resources.push(layer({ { "text/en.json", "pack en" }, { "shell/index.html", "page" } }));
    resources.push(layer({ { "big.bin", "0123456789" } }));

    EXPECT_EQ(text_of(resources, "text/en.json"), "pack en");
    EXPECT_EQ(text_of(resources, "text/ru.json"), "base ru");
    EXPECT_EQ(text_of(resources, "shell/index.html"), "page");
    EXPECT_EQ(text_of(resources, "absent.json"), "<missing>");
    EXPECT_EQ(resources.size("text/en.json"), 7u);
    EXPECT_EQ(resources.read_bytes("big.bin", 4).why(), "too_big");

    auto const root = resources.list("");
    ASSERT_TRUE(root.ok());
    // The layers are merged into one sorted list. "text/" appears once although two layers have it
    // and the base lists it twice.
    EXPECT_EQ(root.value(), (std::vector<std::string> { "big.bin", "shell/", "text/" }));
    EXPECT_EQ(resources.list("text").value(), (std::vector<std::string> { "en.json", "ru.json" }));
    EXPECT_EQ(resources.list("nowhere").why(), "missing");

    // A new content folder goes under the mounted layers.
    resources.set_base(layer({ { "text/en.json", "other base" }, { "text/cs.json", "cs" } }));
    EXPECT_EQ(text_of(resources, "text/en.json"), "pack en");
    EXPECT_EQ(text_of(resources, "text/cs.json"), "cs");
    // This path was only in the replaced base, so nothing answers for it any more.
    EXPECT_EQ(text_of(resources, "text/ru.json"), "<missing>");
}

TEST(Resources, FolderLayerReadsTheContentFolder)
{
    tavik::test::TempDir dir;
    std::filesystem::create_directories(dir / "text");
    std::ofstream(dir / "text" / "en.json") << "{\"hello\":1}";
    std::ofstream(dir / "build.json") << "{}";

    engine::Resources resources({ engine::folder_layer(dir.path()) });
    EXPECT_EQ(text_of(resources, "text/en.json"), "{\"hello\":1}");
    EXPECT_TRUE(resources.exists("build.json"));
    // A folder on disk does not count as an existing resource; only files do.
    EXPECT_FALSE(resources.exists("text"));
    EXPECT_EQ(resources.size("text/en.json"), 11u);
    // The file is 11 bytes long, so a limit of 10 is one too few.
    EXPECT_EQ(resources.read_bytes("text/en.json", 10).why(), "too_big");
    EXPECT_EQ(resources.list("").value(), (std::vector<std::string> { "build.json", "text/" }));

    engine::set_content_dir(dir.path());
    EXPECT_EQ(engine::content_dir(), dir.path());
    EXPECT_EQ(text_of(engine::resources(), "build.json"), "{}");
    // The content folder is process-wide and would outlast this test, so it is reset before the
    // temporary folder goes away.
    engine::set_content_dir({});
    EXPECT_NE(engine::content_dir(), dir.path());
}

// Readers on workers keep reading whole files while layers are pushed on the main thread (run it under the
// sanitizers to see a freed layer being read).
TEST(Resources, ReadsStaySafeWhileLayersChange)
{
    engine::Resources resources({ layer({ { "a", "base" } }) });
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // The readers capture the test's locals by reference, so they must be joined before the
        // function ends. They count bad reads in an atomic and leave the expectation to the main
        // thread.
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto const text = resources.read_text("a");
                // Any whole text is right, from the base or from any pushed layer, because the
                // reader cannot know how far the pushes have come.
                if (!text.ok() || (text.value() != "base" && !text->starts_with("layer ")))
                    ++bad;
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        resources.push(layer({ { "a", "layer " + std::to_string(i) } }));
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(text_of(resources, "a"), "layer 299");
    // 300 pushed layers, numbered 0 to 299, plus the base.
    EXPECT_EQ(resources.layers()->size(), 301u);
}
