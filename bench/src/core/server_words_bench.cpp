// ServerWords.words in Azerbaijani with the shipped tables, each sentence against one bare RE2 match of the
// pattern that decides it, over the same text in the same run: `vs_match` is our time over that match's (lower
// is better). words() tries the earlier patterns first and fills the parts in; for the 100 kB sentences the
// ratio stays near 1, so the whole translation costs about one linear pass, even for a label nested thousands
// of times.

#include "src/core/language.h"
#include "src/core/server_words.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using tavik::core::ServerWords;
using Clock = std::chrono::steady_clock;

std::string nested_label()
{
    std::string label;
    for (int i = 0; i < 100 * 1024 / 12; ++i)
        label += "WebSocket (";
    label += "Not connected.";
    label.append(100 * 1024 / 12, ')');
    return label;
}

struct Sentence {
    std::string text;
    std::size_t pattern; // of ServerWords::SHAPED
};

std::map<std::string, Sentence> const& sentences()
{
    static std::map<std::string, Sentence> const all {
        { "notice", { "Ayla is out, 3rd.", 14 } },
        { "long_name", { std::string(100 * 1024, 'x') + " is back.", 12 } },
        { "nested_label", { nested_label(), 18 } },
    };
    return all;
}

std::map<std::string, double> g_match_ns;

double per_iteration_ns(Clock::time_point start, benchmark::State const& state)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

void BM_Match(benchmark::State& state, std::string const& name)
{
    auto const& sentence = sentences().at(name);
    RE2 const re(std::string(ServerWords::SHAPED[sentence.pattern].pattern));
    re2::StringPiece const text(sentence.text);
    re2::StringPiece groups[3];
    int const slots = re.NumberOfCapturingGroups() + 1;
    auto const start = Clock::now();
    for (auto _ : state) {
        bool const matched = re.Match(text, 0, text.size(), RE2::ANCHOR_BOTH, groups, slots);
        if (!matched)
            state.SkipWithError("the pattern does not match its sentence");
        benchmark::DoNotOptimize(groups);
    }
    g_match_ns[name] = per_iteration_ns(start, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sentence.text.size()));
}

void BM_Words(benchmark::State& state, std::string const& name)
{
    static bool const spoken = [] {
        tavik::core::LanguageChoice::speak("az");
        return true;
    }();
    (void)spoken;
    auto const& sentence = sentences().at(name);
    if (ServerWords::words(sentence.text) == sentence.text)
        state.SkipWithError("the sentence was not translated");
    auto const start = Clock::now();
    for (auto _ : state) {
        auto words = ServerWords::words(sentence.text);
        benchmark::DoNotOptimize(words);
    }
    auto const ns = per_iteration_ns(start, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sentence.text.size()));
    if (g_match_ns[name] > 0)
        state.counters["vs_match"] = ns / g_match_ns[name];
}

// Each baseline runs just before the benchmark it is compared with.
BENCHMARK_CAPTURE(BM_Match, notice, std::string("notice"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Words, notice, std::string("notice"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, long_name, std::string("long_name"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Words, long_name, std::string("long_name"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, nested_label, std::string("nested_label"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Words, nested_label, std::string("nested_label"))->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
