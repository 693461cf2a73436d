// The moment runner: asked moments, recorded frames from a folder or beside the page, the stage first, and
// routing.

#include "src/app/moment.h"

#include "src/shell/bridge.h"
#include "native/match_scene.h"
#include "tests/fakes/app_fakes.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/core/core.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::Moment;
using tavik::test::FakeHttp;
using Lines = native::Texts;

namespace {

// A runner in a tree with a scripted core and a bridge whose page address the test sets, its requests answered
// by the test.
class MomentTest : public ::testing::Test {
protected:
    // Builds the tree a runner needs: a core over the scripted one, a bridge and the runner
    // itself. The raw pointers are kept for the tests, while the tree owns the nodes.
    MomentTest()
    {
        auto scripted = std::make_unique<tavik::test::ScriptedCore>();
        // Taken before the move below, which leaves the local pointer empty.
        native = scripted.get();
        tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
        bridge = &tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        runner = &tree.root().add_child(std::make_unique<Moment>());
        // The lambda holds its own share of the state, so each request's FakeHttp logs to the one
        // list and takes its answer from the one queue that the tests use.
        runner->make_http = [shared = http] { return std::make_unique<FakeHttp>(shared); };
        m_ready = runner->frames_ready.connect([this](Lines const& lines, std::int64_t at) {
            got = lines;
            got_at = at;
            ++emitted;
        });
    }

    void record(std::string const& scenario, int seat, std::string const& text)
    {
        std::filesystem::create_directories(folder / scenario);
        std::ofstream(folder / scenario / ("seat-" + std::to_string(seat) + ".frames.jsonl")) << text;
    }

    std::vector<std::string> urls() const
    {
        std::vector<std::string> found;
        for (auto const& request : http->requests)
            found.push_back(request.url);
        return found;
    }

    tavik::test::TempDir folder;
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    tavik::test::ScriptedCore* native { nullptr };
    tavik::shell::Bridge* bridge { nullptr };
    Moment* runner { nullptr };
    std::shared_ptr<FakeHttp::Shared> http { std::make_shared<FakeHttp::Shared>() };
    tavik::test::CaughtLog log;
    Lines got;
    // A time that no test asks for, so an expected time can't match before a signal has come.
    std::int64_t got_at { -1 };
    int emitted { 0 };

private:
    // Declared last and so destroyed first: the connection ends before the members that its
    // handler writes to.
    engine::Connection m_ready;
};

// Notes its name and the whole milliseconds of each frame it is shown. Several screens write to
// the same vector by reference, which brings their calls into one order.
struct CountingScreen final : engine::Node, native::Screen {
    explicit CountingScreen(std::string name, std::vector<std::string>& log)
        : Node(std::move(name))
        , m_log(log)
    {
    }
    void show_frame(engine::Dict const&, double wall_ms) override
    {
        m_log.push_back(name() + "@" + std::to_string(static_cast<int>(wall_ms)));
    }
    bool visible() const override { return true; }

private:
    std::vector<std::string>& m_log;
};

}

// The text is split at the last @, so a@b@12 keeps a@b as its name. A time that is missing or no
// number becomes 0. Without an @ the whole text serves as both, which turns 1234 into scenario
// 1234 at 1234.
TEST_F(MomentTest, AskedMomentsParseToScenarioTimeAndSeat)
{
    struct Case {
        std::string_view asked;
        std::string_view scenario;
        std::int64_t at;
    };
    Case const cases[] = {
        { "storm@5000000", "storm", 5000000 },
        { "a@b@12", "a@b", 12 },
        { "storm@", "storm", 0 },
        { "storm@x", "storm", 0 },
        { "1234", "1234", 1234 },
    };
    // One runner takes the cases in turn, so each parse() must also overwrite what the last one
    // left.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.asked);
        runner->parse(c.asked, 3);
        EXPECT_EQ(runner->scenario, c.scenario);
        EXPECT_EQ(runner->at, c.at);
        EXPECT_EQ(runner->seat, 3);
    }
}

// The lines have arrived when fetch() returns, with no step in between. The page's stage=dusk is
// there to show that a local folder ignores it.
TEST_F(MomentTest, ALocalFolderGivesTheLinesWithoutBlankOnesAndNeverAStage)
{
    record("storm", 2, "{\"a\":1}\n\n{\"b\":2}\n\n");
    bridge->set_native_address("http://127.0.0.1/?stage=dusk");
    runner->frames_dir = folder.path().string();
    runner->parse("storm@77", 2);
    runner->fetch();
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(got, (Lines { "{\"a\":1}", "{\"b\":2}" }));
    EXPECT_EQ(got_at, 77);
    EXPECT_TRUE(http->requests.empty());
    EXPECT_EQ(runner->stage_text, "");
}

// An empty file counts as missing. A slash or an empty name is refused before anything is looked
// up, whereas the last name has control bytes but no slash: it passes as plain, fails at the file,
// and appears escaped in the message.
TEST_F(MomentTest, MissingOrUnplainFramesGiveOneErrorAndNoFrames)
{
    runner->frames_dir = folder.path().string();
    record("empty", 1, "");
    struct Case {
        std::string_view asked;
        std::string error;
    };
    Case const cases[] = {
        { "gone@1", "moment: frames not found at " + folder.path().string() + "/gone/seat-1.frames.jsonl" },
        { "empty@1", "moment: frames not found at " + folder.path().string() + "/empty/seat-1.frames.jsonl" },
        { "../etc@1", "moment: \"../etc\" is not a plain scenario name; no frames are read" },
        { "a/b@1", "moment: \"a/b\" is not a plain scenario name; no frames are read" },
        { "@1", "moment: \"\" is not a plain scenario name; no frames are read" },
        // A name from a page or a command line reaches the log escaped.
        { "a/\x1b[2J@1", "moment: \"a/\\x1b[2J\" is not a plain scenario name; no frames are read" },
        { "\x1b]0;t\x07@1",
            "moment: frames not found at " + folder.path().string() + "/\\x1b]0;t\\x07/seat-1.frames.jsonl" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.asked);
        // Cleared for each case, so the comparison below means exactly one error per case and not
        // one more than before.
        log.errors.clear();
        runner->parse(c.asked, 1);
        runner->fetch();
        EXPECT_EQ(log.errors, (std::vector<std::string> { c.error }));
    }
    // Checked once after the loop, as a single emission from any case would leave the count above
    // 0.
    EXPECT_EQ(emitted, 0);
}

// Addresses are built from the page's own: index.html and the query go, and stages/ or moments/
// follows /dev/. The frames aren't requested until the stage has been answered, so the stage text
// is there before any line is.
TEST_F(MomentTest, BesideThePageTheStageComesFirstThenTheFrames)
{
    bridge->set_native_address("http://127.0.0.1:8000/dev/index.html?moment=storm@5&stage=dusk");
    runner->parse("storm@5", 2);
    runner->fetch();
    EXPECT_EQ(urls(), (std::vector<std::string> { "http://127.0.0.1:8000/dev/stages/dusk.json" }));
    EXPECT_EQ(http->requests.back().body_limit, Moment::STAGE_LIMIT);

    http->answers.push_back(FakeHttp::answer(200, R"({"materials": {}})"));
    // One step both delivers the stage's answer and sends the request for the frames.
    tree.step();
    EXPECT_EQ(runner->stage_text, R"({"materials": {}})");
    EXPECT_EQ(urls().back(), "http://127.0.0.1:8000/dev/moments/storm/seat-2.frames.jsonl");
    EXPECT_EQ(http->requests.back().body_limit, Moment::FRAMES_LIMIT) << "the frames download has a limit";

    // There is no line break at the end of this body, and the last line must still count.
    http->answers.push_back(FakeHttp::answer(200, "{\"t\":1}\n{\"t\":2}"));
    tree.step();
    EXPECT_EQ(got, (Lines { "{\"t\":1}", "{\"t\":2}" }));
    EXPECT_EQ(got_at, 5);
    // An answered request's node may still be a child in the step that answers it, so one more
    // step comes before the count.
    tree.step();
    EXPECT_EQ(runner->child_count(), 0u) << "each request's node frees itself once answered";
}

// The blank tells a failed fetch from no stage at all, for which stage_text stays empty as in the
// local folder test.
TEST_F(MomentTest, AFailedStageIsOneBlankAndTheFramesComeAllTheSame)
{
    bridge->set_native_address("http://127.0.0.1/index.html?stage=dusk");
    runner->parse("storm@5", 1);
    runner->fetch();
    http->answers.push_back(FakeHttp::answer(404, "nope"));
    tree.step();
    EXPECT_EQ(runner->stage_text, " ");
    EXPECT_EQ(urls().size(), 2u);
}

// The refused name costs the stage only: the frames are asked for at once, without waiting for a
// stage's answer.
TEST_F(MomentTest, AStageThatIsNoPlainNameIsNotFetched)
{
    bridge->set_native_address("http://127.0.0.1/index.html?stage=../secret");
    runner->parse("storm@5", 1);
    runner->fetch();
    EXPECT_EQ(urls(), (std::vector<std::string> { "http://127.0.0.1/moments/storm/seat-1.frames.jsonl" }));
    EXPECT_EQ(log.errors,
        (std::vector<std::string> { "moment: \"../secret\" is not a plain stage name; no stage is fetched" }));
}

// Unescaped, the ? would start a query and the # a fragment, and the rest of the name would be
// lost from the path. The space becomes %20, the other two %3F and %23.
TEST_F(MomentTest, NamesAreEscapedInTheAddress)
{
    bridge->set_native_address("http://127.0.0.1/index.html");
    runner->parse("a b?c#d@5", 1);
    runner->fetch();
    EXPECT_EQ(urls(), (std::vector<std::string> { "http://127.0.0.1/moments/a%20b%3Fc%23d/seat-1.frames.jsonl" }));
}

TEST_F(MomentTest, AFailedAnswerOrARequestThatCannotStartIsOneError)
{
    bridge->set_native_address("http://127.0.0.1/index.html");
    runner->parse("storm@5", 1);
    runner->fetch();
    // The request was started and then failed, so the message carries the result, printed as the
    // number 6, and an HTTP status of 0.
    http->answers.push_back(FakeHttp::answer(0, "", engine::HttpResult::BodyTooBig));
    tree.step();
    // Set after the first request has run its course, so that the second fetch() is the one that
    // can't start. It fails inside fetch(), without a step.
    http->refuse = "bad_url";
    runner->fetch();
    EXPECT_EQ(log.errors,
        (std::vector<std::string> {
            "moment: frames not found (result 6, HTTP 0)", "moment: cannot ask for storm (2)" }));
    EXPECT_EQ(emitted, 0);
}

TEST_F(MomentTest, APublicBuildFetchesNoStage)
{
    // Answers with a stage in its address and public_build() true; the other members return
    // nothing of use because the runner is tested for these two.
    struct PublicBridge final : tavik::app::BridgeContract {
        std::string location() const override { return "https://play.example/index.html?stage=dusk"; }
        std::string shell_language() const override { return {}; }
        bool public_build() const override { return true; }
        void splash_done() override { }
        bool dumping() const override { return false; }
        engine::Dict dump(std::string const&, std::string const&, engine::Dict const&, engine::Dict const&,
            engine::Dict const&) const override
        {
            return {};
        }
        void publish(engine::Dict const&) override { }
        std::string version() const override { return {}; }
    };
    PublicBridge page;
    // The runner just points to the local bridge, which therefore has to live until fetch() has
    // returned.
    runner->bridge = &page;
    runner->parse("storm@5", 1);
    runner->fetch();
    EXPECT_EQ(urls(), (std::vector<std::string> { "https://play.example/moments/storm/seat-1.frames.jsonl" }));
}

// pin() sets time and recording by itself, without a parse() or fetch() before it. The moment goes
// to the core ahead of the skins.
TEST_F(MomentTest, PinHandsTheCoreTheLinesAndTheSkins)
{
    runner->pin({ "{}" }, 40, "worn");
    EXPECT_EQ(runner->at, 40);
    EXPECT_EQ(runner->recording, (Lines { "{}" }));
    EXPECT_EQ(native->methods(), (std::vector<std::string> { "moment", "moment_skins" }));
    // Without this the second list would still begin with the calls of the first pin().
    native->forget_calls();
    runner->pin({ "{}" }, 41);
    EXPECT_EQ(native->methods(), (std::vector<std::string> { "moment" })) << "no skins, none handed";
}

TEST_F(MomentTest, RouteHandsEveryScreenTheFrameInOrder)
{
    std::vector<std::string> shown;
    // No screens are set yet, so this must do nothing; the comparison at the end would show a
    // stray @5 entry.
    runner->route(engine::Dict {}, 5.0);
    auto& a = tree.root().add_child(std::make_unique<CountingScreen>("A", shown));
    auto& b = tree.root().add_child(std::make_unique<CountingScreen>("B", shown));
    // Listed against their order in the tree, so B before A proves that the list decides and not
    // the tree.
    runner->screens = { &b, &a };
    native->answer("frame", engine::Dict { { "screen", "home" } });
    // draw_frame() asks the core for the frame, routes it to the screens with the given time, and
    // hands the same frame back.
    EXPECT_EQ(runner->draw_frame(9.0), (engine::Dict { { "screen", "home" } }));
    EXPECT_EQ(shown, (std::vector<std::string> { "B@9", "A@9" }));
}

// With no match there is nothing to warm up, so a single drawn frame is enough. Calling
// wait_ready() again starts over, which is what a new moment needs.
TEST_F(MomentTest, WithoutAMatchTheMomentIsReadyAfterTheNextDrawnFrame)
{
    runner->wait_ready();
    EXPECT_FALSE(runner->drawn_ready);
    tree.step();
    EXPECT_TRUE(runner->drawn_ready);
    runner->wait_ready();
    EXPECT_FALSE(runner->drawn_ready) << "waiting clears the flag";
}
