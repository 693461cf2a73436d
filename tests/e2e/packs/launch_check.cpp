// The launch check as a player's app runs it: the exported `tavik` (its resources in its own pack) against
// `tavik-site` on 127.0.0.1, each case a fresh user folder. The programs come in TAVIK_PROGRAM and
// TAVIK_SITE_PROGRAM; the site's packs are cut here from a small content folder, as `packtool cut` cuts them.

#include "engine/digest/digest.h"
#include "engine/value/json.h"
#include "src/packs/held_packs.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_certs.h"
#include "tools/packtool/cutter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tavik::packs::HeldPacks;
using tavik::packs::Manifest;
using tavik::test::ChildProcess;

namespace fs = std::filesystem;

// An unset variable comes back as an empty string, since building a std::string from a null
// pointer is undefined. SetUp turns that empty string into a failed assertion that stops the case
// before any program is started.
std::string program(char const* variable)
{
    char const* path = std::getenv(variable);
    return path ? path : "";
}

// Parent folders are made first because an ofstream does not create them. Binary mode keeps the
// noise bytes as they are, and the temporary stream closes at the end of its statement, so the
// text is handed to the system before the function returns.
void write_file(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Bytes that no compression or pattern shortens, the same every run.
std::string noise(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    for (auto& c : text) {
        // A linear congruential step; the unsigned product wraps modulo 2^32, which is well
        // defined. The byte comes from bits 16 to 23 because the lowest bits of such a generator
        // repeat after very few steps. Seed 1 becomes 1103527590, which shifted by 16 is 16838, so
        // the first byte is 198.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return text;
}

// The time is when the test took the line, not when the app wrote it. KilledMidwayThenStartedAgain
// measures the pace of the progress lines by it.
struct Line {
    std::string text;
    std::chrono::steady_clock::time_point at;
};

// gtest builds a new fixture for each test, so each has its own work folder, user folder and
// programs. The order inside a test is: cut the packs, start the site, build the app's arguments,
// run the app, then look at `lines` and at the folder the app left.
class LaunchCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(program("TAVIK_PROGRAM").empty());
        ASSERT_FALSE(program("TAVIK_SITE_PROGRAM").empty());
        // The user folder is only named here, not created, so the app's first start in a test
        // meets a path with nothing in it.
        user = work.path() / "user";
    }

    // Cuts the content folder into the site's packs; the manifest's packs in the rules' order.
    Manifest cut(std::vector<std::pair<std::string, std::string>> const& files)
    {
        fs::path const content = work.path() / "site-content";
        // Both folders are emptied before cutting, so nothing from an earlier cut in the same test
        // can end up in this one's packs.
        fs::remove_all(content);
        fs::remove_all(site_dir());
        for (auto const& [path, text] : files)
            write_file(content / path, text);
        tavik::packtool::CutOptions options;
        options.wire = 3;
        auto result = tavik::packtool::cut(content, site_dir(), options);
        EXPECT_TRUE(result.ok()) << result.detail();
        // A failed cut is recorded as a test failure and gives an empty manifest. The check above
        // is an EXPECT because gtest's fatal assertions can't be used in a function that returns a
        // value.
        return result.ok() ? result->manifest : Manifest {};
    }

    // The three packs of a fresh install: a map, a unit and the kit, none carried by the app.
    Manifest three_packs(std::size_t size = 300'000)
    {
        // The default size makes files of 300000, 200000 and 100000 bytes, 600000 together, which
        // is the 0.6 MB the progress lines are checked for. Noise keeps that total true, since
        // compressible text could shrink in the cut. Changing the default means changing those
        // patterns too.
        return cut({
            { "maps/arena.json", noise(size, 1) },
            { "models/ayla.glb", noise(size * 2 / 3, 2) },
            { "arena/rock.png", noise(size / 3, 3) },
        });
    }

    fs::path site_dir() const { return work.path() / "site"; }

    // The site, on a free port; with TLS, the fast address too.
    void start_site(std::vector<std::string> args, bool tls = false)
    {
        // Port 0 lets the system pick a free port, so tests can run side by side; the number
        // really taken is read back from the site's first line below.
        args.insert(args.begin(), { "--port=0", "--packs=" + site_dir().string() });
        write_file(work.path() / "server.json",
            R"({"servers": [{"host": "127.0.0.1", "ws_port": 9}], "min_client": 3, "release": "0.1"})");
        args.push_back("--server-json=" + (work.path() / "server.json").string());
        if (tls) {
            auto const certs = tavik::test::make_test_certificates("127.0.0.1");
            write_file(work.path() / "ca.pem", certs.authority);
            write_file(work.path() / "cert.pem", certs.certificate);
            write_file(work.path() / "key.pem", certs.key);
            args.insert(args.end(), { "--fast-port=0", "--cert=" + (work.path() / "cert.pem").string(),
                                        "--key=" + (work.path() / "key.pem").string() });
            ::setenv("SSL_CERT_FILE", (work.path() / "ca.pem").c_str(), 1);
        }
        site = std::make_unique<ChildProcess>(program("TAVIK_SITE_PROGRAM"), args);
        ASSERT_TRUE(site->started());
        auto const listening = site->line(10s);
        ASSERT_TRUE(listening) << "the site never listened";
        port = tavik::test::port_in(*listening);
        ASSERT_GT(port, 0) << *listening;
        if (tls) {
            auto const fast_line = site->line(5s);
            ASSERT_TRUE(fast_line);
            // Keeps everything from the scheme to the end of the line. The corrupt copy test
            // builds the app's expected message from this text, so it must match what the app
            // prints, character for character.
            fast = fast_line->substr(fast_line->find("https://"));
        }
    }

    std::string address(std::string_view path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
    }

    // The addresses hold the site's port, so call this after start_site, and again after the site
    // is started anew. Extra arguments go last; the fresh start test compares the order the
    // restarted app was given.
    std::vector<std::string> app_args(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args { "--headless", "--user-dir=" + user.string(), "--local",
            "--manifest=" + address("/tavik/manifest.json"), "--server-json=" + address("/server.json") };
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Starts the app; `lines` fills as it prints.
    void start_app(std::vector<std::string> const& args)
    {
        // Clearing here means the checks on printed lines speak of the latest start only. A second
        // run in the same test can therefore prove that a line did not come again.
        lines.clear();
        app = std::make_unique<ChildProcess>(program("TAVIK_PROGRAM"), args);
        ASSERT_TRUE(app->started());
    }

    // Reads the app's lines until one passes the test (true) or it ends or the limit passes (false).
    bool read_until(std::function<bool(std::string const&)> const& wanted, std::chrono::seconds limit = 40s)
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The short wait lets the loop notice the app's end and the time limit even when the
            // app prints nothing.
            auto line = app->line(100ms);
            if (!line) {
                // No line may only mean a quiet app, so the end is asked for separately. Lines
                // that slip in between the two questions are not lost: finish_app picks them up.
                if (app_ended())
                    return false;
                continue;
            }
            lines.push_back({ *line, std::chrono::steady_clock::now() });
            if (wanted(*line))
                return true;
        }
        return false;
    }

    // It has ended (and is still there to be waited for).
    bool app_ended() const
    {
        // With WNOHANG, waitid also returns 0 when the child is still running and leaves si_pid at
        // 0, so the struct starts zeroed and si_pid decides. WNOWAIT leaves the ended child
        // unreaped; without it the exit code would be gone before finish_app asks for it.
        siginfo_t info {};
        return ::waitid(P_PID, static_cast<id_t>(app->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid != 0;
    }

    // Polls the condition while reading the app's lines, every 50 ms up to the limit.
    bool wait_for(std::function<bool()> const& done, std::chrono::seconds limit = 40s)
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            // Lines taken while waiting are kept like those of read_until, because finish_app
            // relies on `lines` matching the start of the app's own list. The condition is asked
            // once more after the app has ended, as its last act may have made it true.
            if (auto line = app->line(50ms))
                lines.push_back({ *line, std::chrono::steady_clock::now() });
            else if (app_ended())
                return done();
        }
        return done();
    }

    // Waits for the app's end and takes the lines it printed last; its exit code.
    std::optional<int> finish_app(std::chrono::seconds limit)
    {
        auto code = app->wait(limit);
        // `lines` already holds the first lines of app->lines(), so copying starts at its size:
        // with 12 kept and 15 printed, entries 12 to 14 are added. This holds only while every
        // line taken from the app is also pushed to `lines`. The added lines carry the time of
        // copying.
        for (std::size_t i = lines.size(); i < app->lines().size(); ++i)
            lines.push_back({ app->lines()[i], std::chrono::steady_clock::now() });
        return code;
    }

    // Runs the app to its end; its exit code.
    std::optional<int> run_app(std::vector<std::string> const& args, std::chrono::seconds limit = 40s)
    {
        start_app(args);
        // The test never passes, so this reads until the app ends or the limit runs out.
        // finish_app then has 5 s of its own to collect the exit code.
        read_until([](std::string const&) { return false; }, limit);
        return finish_app(5s);
    }

    // Compares whole lines, so a changed count or word in the app's message fails the check.
    bool printed(std::string_view text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](Line const& line) { return line.text == text; });
    }

    bool printed_like(std::string const& pattern) const
    {
        // regex_search finds the pattern anywhere in a line, so callers add ^ and $ where position
        // matters and escape literal parentheses.
        std::regex const re(pattern);
        return std::any_of(
            lines.begin(), lines.end(), [&](Line const& line) { return std::regex_search(line.text, re); });
    }

    std::string all_lines() const
    {
        std::string text;
        for (auto const& line : lines)
            text += line.text + "\n";
        return text;
    }

    fs::path packs_dir() const { return user / "packs"; }

    // Every pack of the held record lies in the folder as recorded, whole.
    void expect_record_whole(std::vector<std::string> const& ids)
    {
        // Two things are checked: each recorded pack matches its file on disk, and the recorded
        // ids equal the given ones in the same order, so a missing, extra or moved entry fails.
        // Files in the folder that the record does not name are not looked at here.
        auto record = HeldPacks::record(packs_dir());
        ASSERT_TRUE(record) << "held.json is missing or not whole";
        EXPECT_EQ(record->binary.size(), 16u) << "recorded for the app's own binary key";
        std::vector<std::string> recorded;
        for (auto const& pack : record->packs) {
            recorded.push_back(pack.id);
            EXPECT_TRUE(HeldPacks::matches(packs_dir() / pack.file, pack)) << pack.file;
        }
        EXPECT_EQ(recorded, ids);
    }

    // Declared first so that it is destroyed last: the handles of the app and the site go before
    // the folder both programs work in.
    tavik::test::TempDir work;
    fs::path user;
    std::unique_ptr<ChildProcess> site;
    std::unique_ptr<ChildProcess> app;
    int port { 0 };
    std::string fast;
    std::vector<Line> lines;
};

}

TEST_F(LaunchCheck, AFreshInstallDownloadsThreePacksAndPlays)
{
    Manifest const manifest = three_packs();
    ASSERT_EQ(manifest.packs.size(), 3u);
    start_site({});
    auto const code = run_app(app_args({ "--smoke" }));
    EXPECT_EQ(code, 0) << all_lines();
    EXPECT_TRUE(printed("packs: fetch, fetch 3, keep 0 (3 pack(s) to download, used at once)")) << all_lines();
    // The progress as a person at a terminal reads it: which pack, and the megabytes.
    EXPECT_TRUE(printed_like(R"(^packs: .*1.*3.*\(0\.0 / 0\.6 MB\)$)")) << all_lines();
    EXPECT_TRUE(printed_like(R"(^packs: .*3.*3.* / 0\.6 MB\)$)")) << all_lines();
    EXPECT_TRUE(
        printed("packs: 3 pack(s) mounted at once (0 held from a try that failed, 0 of the shaders), no fresh start owed"))
        << all_lines();
    EXPECT_TRUE(printed_like("^smoke: match_found ")) << all_lines();
    expect_record_whole({ "kit", "map.arena", "unit.ayla" });
    EXPECT_TRUE(fs::exists(packs_dir() / HeldPacks::SHIPPED)) << "the shipped table of the app's own pack";
    EXPECT_TRUE(fs::exists(user / "server.json")) << "the server file kept";

    // The next start mounts them from the folder and reports them held: up to date, nothing fetched.
    auto const again = run_app(app_args({ "--smoke" }));
    // start_app cleared the lines, so the checks below see the second run alone. The absence of
    // "mounted at once" would prove nothing if the first run's lines were still there.
    EXPECT_EQ(again, 0) << all_lines();
    EXPECT_TRUE(printed("packs: play, fetch 0, keep 0 (up to date)")) << all_lines();
    EXPECT_FALSE(printed_like("mounted at once")) << all_lines();
}

TEST_F(LaunchCheck, ACorruptCopyOnTheFastAddressComesFromTheSiteBox)
{
    Manifest const manifest = three_packs();
    // The fault is limited to the fast address, so the same packs come whole over plain HTTP. The
    // app must notice the bad copy, change address for the rest of the run, and still end with
    // three packs mounted and recorded.
    start_site({ "--faults-on=fast", "--wrong-digest" }, true);
    auto const code = run_app(app_args({ "--smoke" }));
    EXPECT_EQ(code, 0) << all_lines();
    std::string const first = manifest.packs[0].file;
    EXPECT_TRUE(printed("packs: " + first + " did not come whole from the fast address " + fast
        + ": it and every later pack this run come from " + address("/packs/")))
        << all_lines();
    EXPECT_TRUE(printed_like("^packs: 3 pack\\(s\\) mounted at once")) << all_lines();
    expect_record_whole({ "kit", "map.arena", "unit.ayla" });
}

TEST_F(LaunchCheck, KilledMidwayThenStartedAgain)
{
    Manifest const manifest = three_packs(600'000);
    // Larger packs and a slowed site stretch the download, so that there is time to catch the
    // second pack partway and to see several progress lines.
    start_site({ "--slow=400000" });
    start_app(app_args());
    // The second pack is on its way: the first has landed and is recorded.
    fs::path const second = packs_dir() / (manifest.packs[1].file + std::string(HeldPacks::PART));
    ASSERT_TRUE(wait_for([&] {
        std::error_code error;
        // For a missing file this overload returns the largest unsigned value, which is above 0,
        // so the size alone would pass too early. The error code is read after the call and rules
        // that out.
        return fs::file_size(second, error) > 0 && !error;
    })) << all_lines();
    ::kill(app->pid(), SIGKILL);
    (void)app->wait(5s);
    expect_record_whole({ manifest.packs[0].id });
    EXPECT_FALSE(fs::exists(packs_dir() / manifest.packs[1].file)) << "a cut pack never takes its name";

    // Progress lines came at most once a second.
    std::vector<std::chrono::steady_clock::time_point> times;
    for (auto const& line : lines) {
        if (line.text.find(" MB)") != std::string::npos)
            times.push_back(line.at);
    }
    ASSERT_GE(times.size(), 2u) << all_lines();
    auto const span = std::chrono::duration<double>(times.back() - times.front()).count();
    // Lines one second apart number one more than the seconds they span, so 4 lines over 3 s are
    // expected at most. The allowance of 2.5 leaves 1.5 for uneven timing: over 3 s, 5 lines pass
    // and 6 fail.
    EXPECT_LE(static_cast<double>(times.size()), span + 2.5) << all_lines();

    auto const code = run_app(app_args({ "--smoke" }), 60s);
    EXPECT_EQ(code, 0) << all_lines();
    // The pack recorded before the kill is kept and only the other two are fetched; the limit is
    // raised to 60 s because the same slowed site still serves them.
    EXPECT_TRUE(printed_like("^packs: fetch, fetch 2, keep 1 ")) << all_lines();
    EXPECT_TRUE(printed_like("^packs: 2 pack\\(s\\) mounted at once")) << all_lines();
    expect_record_whole({ manifest.packs[0].id, manifest.packs[1].id, manifest.packs[2].id });
    for (auto const& item : fs::directory_iterator(packs_dir()))
        EXPECT_FALSE(item.path().string().ends_with(".part")) << item.path();
}

TEST_F(LaunchCheck, AWrongDigestIsNeverMounted)
{
    Manifest const manifest = three_packs();
    // No fast address is started here, so there is no second source to turn to, unlike the corrupt
    // copy test. The first pack fails the whole fetch, and neither its final name nor its partial
    // file may stay behind.
    start_site({ "--wrong-digest" });
    auto const code = run_app(app_args({ "--smoke" }));
    EXPECT_EQ(code, 0) << "the app plays on with what it has: " << all_lines();
    std::string const first = manifest.packs[0].file;
    EXPECT_TRUE(printed("packs: failed (" + first + " did not arrive whole)")) << all_lines();
    EXPECT_FALSE(printed_like("mounted at once")) << all_lines();
    EXPECT_FALSE(fs::exists(packs_dir() / first));
    EXPECT_FALSE(fs::exists(packs_dir() / (first + ".part")));
}

TEST_F(LaunchCheck, StoreGivesNewerOrUpdate)
{
    three_packs();
    start_site({ "--answer=store", "--store-play=true", "--release=2.0" });
    EXPECT_EQ(run_app(app_args({ "--smoke" })), 0) << all_lines();
    EXPECT_TRUE(printed("packs: newer, the site is at 2.0, fetch 0, keep 0 (the site's packs are for a newer Tavik)"))
        << all_lines();
    // The first site is let go before the second starts. start_site then sets a new port, which is
    // why app_args is called again below instead of being reused.
    site.reset();
    start_site({ "--answer=store", "--store-play=false", "--store-why=wire" });
    EXPECT_EQ(run_app(app_args({ "--smoke" })), 0) << all_lines();
    EXPECT_TRUE(printed("packs: update, fetch 0, keep 0 (the server no longer takes this Tavik's wire)")) << all_lines();
}

TEST_F(LaunchCheck, ASiteThatDoesNotAnswerFailsAndAsksAgain)
{
    three_packs();
    start_site({ "--update-status=500" });
    // A content folder without the match scene: the match waits for packs, so the check fails and retries.
    write_file(work.path() / "bare/text/en.json", "{}");
    start_app(app_args({ "--content=" + (work.path() / "bare").string() }));
    std::string const route = address("/api/update");
    // Waits for the retry itself, the last of the expected messages. The earlier ones are then
    // found in `lines`, since read_until keeps each line it passes over.
    ASSERT_TRUE(read_until([](std::string const& line) { return line.starts_with("packs: asking the site again"); }, 30s))
        << all_lines();
    EXPECT_TRUE(printed("packs: no answer from " + route + " (result 0, status 500)")) << all_lines();
    EXPECT_TRUE(printed("packs: failed (the site did not answer), asked again in 3 s")) << all_lines();
    EXPECT_TRUE(printed("packs: asking the site again (the site did not answer)")) << all_lines();
    // Only an end within 10 s is asked for; the exit code may be anything.
    EXPECT_TRUE(app->terminate(10s).has_value());
}

TEST_F(LaunchCheck, AFreshStartRestartsTheAppWithItsArguments)
{
    // A scripts pack this build carries: it cannot be swapped under the running app.
    cut({ { "text/launch.json", R"({"launch": 1})" } });
    start_site({});
    std::vector<std::string> const args = app_args({ "--smoke" });
    start_app(args);
    // The first read takes the line of the original start, so the second can only be satisfied by
    // the program printing it again through the same output.
    ASSERT_TRUE(read_until([](std::string const& line) { return line == "tavik client 0.1"; })) << all_lines();
    // The restarted program prints its first line again, in the same process.
    ASSERT_TRUE(read_until([](std::string const& line) { return line == "tavik client 0.1"; })) << all_lines();
    // An exec keeps the process id, so this shows the arguments of the restarted program. It must
    // be read while the app still runs, as an ended process has an empty command line there.
    std::ifstream cmdline("/proc/" + std::to_string(app->pid()) + "/cmdline", std::ios::binary);
    std::string const words(std::istreambuf_iterator<char>(cmdline), {});
    std::vector<std::string> argv;
    for (std::size_t at = 0; at < words.size();) {
        // Arguments are separated by zero bytes. For "a", zero, "b", zero the loop gives "a" and
        // "b", then stops at the size without adding an empty word; a last word with no zero after
        // it is taken to the end.
        std::size_t const end = words.find('\0', at);
        argv.push_back(words.substr(at, end - at));
        at = end == std::string::npos ? words.size() : end + 1;
    }
    std::vector<std::string> expected { "--headless", "--user-dir=" + user.string(), "--", "--local",
        "--manifest=" + address("/tavik/manifest.json"), "--server-json=" + address("/server.json"), "--smoke",
        "--restarted" };
    ASSERT_FALSE(argv.empty());
    // The first word is the program itself and is skipped. The rest must match in order, including
    // the "--" after the user folder and the closing "--restarted".
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), expected);
    EXPECT_TRUE(printed("packs: fetch, fetch 1, keep 0 (1 pack(s) to download, then a fresh start)")) << all_lines();
    // start_app is not called again, so `lines` holds the output of both starts, and the fetch of
    // the first and the "up to date" of the second can be checked together.
    read_until([](std::string const&) { return false; }, 40s);
    EXPECT_EQ(finish_app(5s), 0) << all_lines();
    EXPECT_TRUE(printed("packs: play, fetch 0, keep 0 (up to date)")) << "the restarted app holds it" << all_lines();
    expect_record_whole({ "scripts" });
    EXPECT_TRUE(printed_like("^smoke: match_found ")) << all_lines();
}
