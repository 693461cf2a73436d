/*
 * Checks that a file is replaced whole or left alone. The engine writes under a temporary name
 * beside the target and puts that file in the target's place on commit. The tests look at the
 * content, the mode and the temporary name afterwards, both when the write succeeds and when it is
 * made to fail. Each works in its own temporary folder, but the file size cap acts on the whole
 * process and must be lifted before other writes.
 */
#include "engine/io/atomic_file.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement.
void put(std::filesystem::path const& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A failed read comes back as its reason in angle brackets, so a mismatch shows why the file could
// not be read.
std::string text_of(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, 1 << 20);
    return text.ok() ? text.value() : "<" + text.why() + ">";
}

// lstat describes a link itself, not what it points to. If it fails, the zeroed struct yields mode
// 0.
unsigned mode_of(std::filesystem::path const& path)
{
    struct stat info { };
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Caps the size of files this process may write (root is bound by it too), restoring the cap on exit.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing us
        rlimit cap = m_saved;
        // Lowers the soft limit alone; with the hard limit untouched, even an unprivileged process
        // may raise it again.
        cap.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    // The limit goes back before the signal handler, so the cap is never in force while SIGXFSZ
    // could kill the process.
    ~FileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_saved {};
    void (*m_signal)(int) {};
};

}

// The target starts as 0644 and must end as 0600, so the mode comes from the argument and not from
// the replaced file.
TEST(AtomicFile, ReplacesTheOldFileWithTheGivenMode)
{
    tavik::test::TempDir dir;
    auto const target = dir / "account.json";
    put(target, "old");
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(engine::write_atomic(target, "new", engine::FileMode::Private).ok());
    EXPECT_EQ(text_of(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "account.json.tmp"));

    // Here nothing exists under the target name yet, and the caller picks the temporary suffix.
    ASSERT_TRUE(engine::write_atomic(dir / "page.json", "{}", engine::FileMode::Normal, ".part").ok());
    EXPECT_EQ(text_of(dir / "page.json"), "{}");
    // Normal is checked for the owner's bits alone, so the test does not depend on what group and
    // others get.
    EXPECT_EQ(mode_of(dir / "page.json") & 0600u, 0600u);
}

// What lies under the temporary name is replaced, and a link there is never written through.
TEST(AtomicFile, ReplacesWhatLiesUnderTheTemporaryName)
{
    tavik::test::TempDir dir;
    // Being longer than the new text, a left-over that was not cleared would show as a tail after
    // "record".
    put(dir / "held.json.tmp", "a crash's left-over, longer than the record");
    ASSERT_TRUE(engine::write_atomic(dir / "held.json", "record").ok());
    EXPECT_EQ(text_of(dir / "held.json"), "record");

    put(dir / "victim", "untouched");
    // Opening the temporary name and following the link would overwrite the victim.
    std::filesystem::create_symlink(dir / "victim", dir / "settings.cfg.tmp");
    ASSERT_TRUE(engine::write_atomic(dir / "settings.cfg", "[a]\n").ok());
    EXPECT_EQ(text_of(dir / "victim"), "untouched");
    EXPECT_EQ(text_of(dir / "settings.cfg"), "[a]\n");
}

TEST(AtomicFile, AFailureLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // why is both the expected reason and the key by which the loop picks the target path and the
    // later checks.
    struct Case {
        std::string_view name;
        std::function<void(std::filesystem::path const& dir)> arrange;
        std::string_view why;
    };
    // Each arranges `dir/f` to hold "old" or makes it impossible to replace; none of them can be bypassed by root.
    Case const cases[] = {
        { "the target is a folder",
            [](auto const& dir) {
                std::filesystem::create_directory(dir / "f");
                put(dir / "f" / "inside", "old");
            },
            "unmovable" },
        { "a folder holds the temporary name",
            [](auto const& dir) {
                put(dir / "f", "old");
                std::filesystem::create_directory(dir / "f.tmp");
                // Makes the folder non-empty, so it cannot simply be removed, and its survival can
                // be checked.
                put(dir / "f.tmp" / "inside", "x");
            },
            "unwritable" },
        { "the folder is missing", [](auto const&) {}, "no_folder" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        tavik::test::TempDir dir;
        c.arrange(dir.path());
        // "absent" is never created, so there is no folder to hold the temporary file either.
        auto const target = c.why == "no_folder" ? dir / "absent" / "f" : dir / "f";
        auto const wrote = engine::write_atomic(target, "new");
        EXPECT_EQ(wrote.ok() ? "" : wrote.why(), c.why);
        if (c.why == "unmovable") {
            EXPECT_EQ(text_of(dir / "f" / "inside"), "old");
            EXPECT_FALSE(std::filesystem::exists(dir / "f.tmp"));
        } else if (c.why == "unwritable") {
            EXPECT_EQ(text_of(dir / "f"), "old");
            EXPECT_TRUE(std::filesystem::exists(dir / "f.tmp" / "inside"));
        }
    }
}

// The text is twice the cap, so the write can get at most half of it onto disk. The old content
// must survive that and the partial temporary file must go.
TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole)
{
    tavik::test::TempDir dir;
    auto const target = dir / "settings.cfg";
    put(target, "old");
    {
        // The cap ends with this block, before the checks and whatever test runs next.
        FileSizeCap cap(4096);
        auto const wrote = engine::write_atomic(target, std::string(8192, 'x'));
        EXPECT_EQ(wrote.ok() ? "" : wrote.why(), "unwritable");
    }
    EXPECT_EQ(text_of(target), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.cfg.tmp"));
}

TEST(AtomicFile, AnUncommittedWriterRemovesItsTemporaryFile)
{
    tavik::test::TempDir dir;
    auto const target = dir / "held.json";
    put(target, "old");
    auto const temp = dir / "held.json.tmp";
    // Declared outside the block so that it outlives the writer it is moved from; the temporary
    // file must go with the last owner, not the first.
    std::optional<engine::AtomicFile> kept;
    {
        auto file = engine::AtomicFile::create(target);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write("half a rec").ok());
        kept.emplace(std::move(file.value()));
    }
    EXPECT_TRUE(std::filesystem::exists(temp)); // the moved-from writer left it to its new owner
    // Destroys the writer without a commit, which drops its half-written text.
    kept.reset();
    EXPECT_EQ(text_of(target), "old");
    EXPECT_FALSE(std::filesystem::exists(temp));

    auto file = engine::AtomicFile::create(target);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("new").ok());
    ASSERT_TRUE(file->commit().ok());
    // A writer commits once; the second call reports failure and the target keeps the new text.
    EXPECT_FALSE(file->commit().ok());
    EXPECT_EQ(text_of(target), "new");
}
