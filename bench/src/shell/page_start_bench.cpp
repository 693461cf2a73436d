// The page's share of a hosted start: the time from the host showing the shell page to the page's first "hello"
// (the web engine's process starting, the page loading and its script running), against the whole start up to
// that hello, both read off the main scene's start line of one `tavik` run:
//   "shell start: the host shown at S ms, the page's hello at H ms, ..."
// The run stands for a phone with a hosted page (--platform=iOS --shell) on the on-device house, without the
// launch splash. It needs a display: without one it runs itself again under xvfb-run.

#include "bench/scratch_folder.h"
#include "tests/fakes/child_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr char const* XVFB_RUN = "/usr/bin/xvfb-run";

struct StartLine {
    double shown_ms { 0 };
    double hello_ms { 0 };
};

std::optional<StartLine> one_start()
{
    // A user folder of its own each run: no device file or kept language carries over.
    tavik::bench::ScratchFolder const user("tavik-bench");
    if (user.path().empty())
        return std::nullopt;
    std::vector<std::string> words { "--local", "--platform=iOS", "--shell", "--shell-no-splash",
        "--user-dir=" + user.path().string() };
    tavik::test::ChildProcess run(TAVIK_BIN, words);
    if (!run.started())
        return std::nullopt;
    std::regex const start_line(R"(^shell start: the host shown at (\d+) ms, the page's hello at (\d+) ms)");
    while (auto line = run.line(std::chrono::seconds(20))) {
        std::smatch found;
        if (std::regex_search(*line, found, start_line)) {
            (void)run.terminate(std::chrono::seconds(5));
            return StartLine { std::stod(found[1]), std::stod(found[2]) };
        }
    }
    return std::nullopt;
}

void BM_ShowToHelloShareOfTheStart(benchmark::State& state)
{
    if (!std::filesystem::exists(TAVIK_BIN)) {
        state.SkipWithError("no tavik program");
        return;
    }
    double show_to_hello = 0;
    double start_to_hello = 0;
    int runs = 0;
    for (auto _ : state) {
        auto const start = one_start();
        if (!start || start->hello_ms <= 0) {
            state.SkipWithError("no start line with the page's hello (is the web engine installed?)");
            return;
        }
        show_to_hello += start->hello_ms - start->shown_ms;
        start_to_hello += start->hello_ms;
        ++runs;
        state.SetIterationTime((start->hello_ms - start->shown_ms) / 1000.0);
    }
    state.counters["show_to_hello_ms"] = show_to_hello / runs;
    state.counters["start_to_hello_ms"] = start_to_hello / runs;
    state.counters["share"] = show_to_hello / start_to_hello;
}
BENCHMARK(BM_ShowToHelloShareOfTheStart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Without a display the bench runs itself again under a virtual X server, once, so the runs it starts are
    // its own children and end with it.
    char const* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("TAVIK_BENCH_UNDER_XVFB") && std::filesystem::exists(XVFB_RUN)) {
        setenv("TAVIK_BENCH_UNDER_XVFB", "1", 1);
        std::vector<char*> again { const_cast<char*>(XVFB_RUN), const_cast<char*>("-a") };
        for (int i = 0; i < argc; ++i)
            again.push_back(argv[i]);
        again.push_back(nullptr);
        execv(XVFB_RUN, again.data());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
