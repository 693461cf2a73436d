// The page protocol's checks against plain JSON parsing of the same texts in the same run: `vs_json` is our time
// over the JSON reader's (lower is better).
//
// - parse_command of a typical "play": the reading, the lenient check and the conversion of its whole numbers;
// - wrong_reply of the largest "result" (five seats a side), already parsed: the strict check alone, which the
//   shell host runs on every reply before posting it;
// - parse_reply of that "result", for the whole road a reply of the native core takes.

#include "engine/value/json.h"
#include "src/shell/page_protocol.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string const PLAY
    = R"({"type":"play","hero":"aysel","look":"aysel.winter","mode":"bots","size":3,"level":"max","auto_leave_ms":null})";

std::string row(int i, bool you)
{
    auto const n = std::to_string(i);
    std::string text = R"({"id":"p)" + n + R"(","name":"Player number )" + n + R"(","hero":"hero)" + n
        + R"(","look":"hero)" + n + R"(.skin)" + n + R"(",)";
    if (you)
        text += R"("you":true,)";
    if (i % 3 == 0)
        text += R"("bot":true,)";
    return text + R"("k":)" + std::to_string(i * 3 % 17) + R"(,"d":)" + std::to_string(i % 7) + R"(,"a":)"
        + std::to_string(i * 5 % 11) + R"(,"dmg":)" + std::to_string(12000 + i * 731) + R"(,"gold":)"
        + std::to_string(8000 + i * 413) + "}";
}

std::string result_text()
{
    std::string mine;
    std::string theirs;
    for (int i = 0; i < 5; ++i) {
        mine += (i ? "," : "") + row(i, i == 0);
        theirs += (i ? "," : "") + row(i + 5, false);
    }
    return R"({"type":"result","result":{"won":true,"mode":"pvp","kind":"ranked","map":"river","score":[31,24],)"
           R"("length":1432,"best":{"id":"p0","name":"Player number 0","hero":"hero0","look":"hero0.skin0",)"
           R"("mine":true,"you":true,"bot":false},"mine":[)"
        + mine + R"(],"theirs":[)" + theirs + "]}}";
}

std::string const& text_of(std::string const& name)
{
    static std::map<std::string, std::string> const texts { { "play", PLAY }, { "result", result_text() } };
    return texts.at(name);
}

std::map<std::string, double> g_json_ns;

double per_iteration_ns(Clock::time_point start, benchmark::State const& state)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

void finish(benchmark::State& state, std::string const& name, Clock::time_point start)
{
    auto const ns = per_iteration_ns(start, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_of(name).size()));
    if (g_json_ns[name] > 0)
        state.counters["vs_json"] = ns / g_json_ns[name];
}

void BM_Json(benchmark::State& state, std::string const& name)
{
    auto const& text = text_of(name);
    auto const start = Clock::now();
    for (auto _ : state) {
        auto parsed = engine::json::parse_dict(text);
        benchmark::DoNotOptimize(parsed);
    }
    g_json_ns[name] = per_iteration_ns(start, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// parse_command or parse_reply.
void BM_Parse(benchmark::State& state, std::string const& name, engine::Dict (*parse)(std::string_view))
{
    auto const& text = text_of(name);
    if (parse(text).empty())
        state.SkipWithError("the message does not parse");
    auto const start = Clock::now();
    for (auto _ : state) {
        auto message = parse(text);
        benchmark::DoNotOptimize(message);
    }
    finish(state, name, start);
}

void BM_WrongReply(benchmark::State& state, std::string const& name)
{
    auto const reply = engine::json::parse_dict(text_of(name)).value();
    if (!tavik::shell::wrong_reply(reply).empty())
        state.SkipWithError("the reply fails its check");
    auto const start = Clock::now();
    for (auto _ : state) {
        auto reason = tavik::shell::wrong_reply(reply);
        benchmark::DoNotOptimize(reason);
    }
    finish(state, name, start);
}

// Each baseline runs just before the benchmarks it is compared with.
BENCHMARK_CAPTURE(BM_Json, play, std::string("play"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Parse, command_play, std::string("play"), tavik::shell::parse_command)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Json, result, std::string("result"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WrongReply, result, std::string("result"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Parse, reply_result, std::string("result"), tavik::shell::parse_reply)
    ->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
