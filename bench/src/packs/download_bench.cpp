// Fetching and checking a 256 MiB pack over loopback, against curl's plain transfer of the same bytes.
//
// The subject is the loading screen's road: the engine's HTTP client writing the body straight into a ".part"
// file in 1 MiB reads, and the check of the file against its record (length, SHA-256, directory digest) on the
// worker pool as the bytes land, until its verdict. The baseline is libcurl's easy interface writing the same
// body to a file with its defaults, nothing checked. Both fetch from one HTTP server on 127.0.0.1 (cpp-httplib,
// reading the pack from disk), into fresh files of one folder, taking turns within every iteration so that a
// busy machine slows both alike: `vs_curl` is the median of the subject over the median of the baseline.
//
// The client is polled in a tight loop here, as a frame loop without a frame cap would poll it.

#include "bench/scratch_folder.h"
#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "engine/net/http_client.h"
#include "engine/os/worker_pool.h"
#include "src/packs/pack_fetch.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_rules.h"
#include "tools/packtool/pack_writer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t BIG = std::size_t { 256 } << 20;
constexpr std::size_t SERVE_CHUNK = std::size_t { 1 } << 20;

// The pack and the server that serves it, made once.
struct Site {
    tavik::bench::ScratchFolder folder { "tavik-download-bench" };
    fs::path pack_path;
    tavik::packs::Pack record;
    httplib::Server server;
    std::thread thread;
    std::string url;

    Site()
    {
        std::vector<tavik::packtool::PackInput> files(2);
        files[0] = { "content/maps/dunes.json", engine::Bytes(4000, '{') };
        files[1].path = "content/engine/imported/dunes.s3tc.ctex";
        files[1].data.resize(BIG);
        std::uint64_t state = 0x9e3779b97f4a7c15ull;
        for (auto& byte : files[1].data) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            byte = static_cast<std::uint8_t>(state >> 56);
        }
        pack_path = folder.path() / "map.dunes.pck";
        if (!tavik::packtool::write_pack(pack_path, files).ok())
            return;
        files.clear();
        tavik::packs::PackRules::Pack const cut { "map.dunes", "",
            tavik::packs::PackFile::entries(pack_path.string()), {} };
        record.id = "map.dunes";
        record.file = cut.file();
        record.hash = cut.digest();
        record.size = static_cast<std::int64_t>(fs::file_size(pack_path));
        record.sha256 = engine::sha256_file_hex(pack_path).value();

        server.Get("/pack", [this](httplib::Request const&, httplib::Response& response) {
            auto file = std::make_shared<engine::FileReader>(std::move(engine::FileReader::open(pack_path).value()));
            response.set_content_provider(static_cast<std::size_t>(file->size()), "application/octet-stream",
                [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::vector<std::uint8_t> bytes(std::min(length, SERVE_CHUNK));
                    auto got = file->read_at(offset, bytes);
                    return got.ok() && got.value() > 0
                        && sink.write(reinterpret_cast<char const*>(bytes.data()), got.value());
                });
        });
        int const port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        url = "http://127.0.0.1:" + std::to_string(port) + "/pack";
    }

    ~Site()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
};

Site& site()
{
    static Site made;
    return made;
}

// The loading screen's road; true when the file was fetched whole and judged to be the pack.
bool fetch_and_check(engine::WorkerPool& pool, fs::path const& part)
{
    Site& s = site();
    auto client = engine::make_http_client();
    bool done = false;
    bool good = false;
    client->on_completed = [&](engine::HttpResponse const& response) {
        done = true;
        good = response.ok_200();
    };
    engine::HttpRequest request;
    request.url = s.url;
    request.download_to = part;
    request.read_chunk = std::size_t { 1 } << 20;
    request.body_limit = s.record.size;
    if (!client->request(std::move(request)).ok())
        return false;
    tavik::packs::PackCheck check(pool, part, s.record);
    while (!done) {
        client->poll();
        check.grown(client->bytes_received());
    }
    if (!good)
        return false;
    check.finish();
    return check.verdict();
}

std::size_t to_file(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// curl's plain transfer into a file, with its defaults.
bool plain_curl(fs::path const& out)
{
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file)
        return false;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, site().url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, to_file);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    CURLcode const code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    bool const closed = std::fclose(file) == 0;
    return code == CURLE_OK && status == 200 && closed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_FetchAndCheckOverPlainCurl(benchmark::State& state)
{
    Site& s = site();
    if (s.url.empty()) {
        state.SkipWithError("the pack or its server could not be made");
        return;
    }
    engine::WorkerPool pool(2);
    std::vector<double> ours;
    std::vector<double> curls;
    fs::path const part = s.folder.path() / (s.record.file + ".part");
    fs::path const plain = s.folder.path() / "plain.out";
    bool turn = false;
    for (auto _ : state) {
        // Fresh files each time, and the order swapped each iteration.
        std::error_code ignored;
        fs::remove(part, ignored);
        fs::remove(plain, ignored);
        auto const run_ours = [&] {
            auto const start = Clock::now();
            if (!fetch_and_check(pool, part))
                state.SkipWithError("the pack did not arrive whole");
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        auto const run_curl = [&] {
            auto const start = Clock::now();
            if (!plain_curl(plain))
                state.SkipWithError("curl's transfer failed");
            curls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        if (turn) {
            run_curl();
            run_ours();
        } else {
            run_ours();
            run_curl();
        }
        turn = !turn;
    }
    double const ours_s = median(ours);
    double const curl_s = median(curls);
    state.counters["ours_s"] = ours_s;
    state.counters["curl_s"] = curl_s;
    state.counters["vs_curl"] = curl_s > 0.0 ? ours_s / curl_s : 0.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * s.record.size);
}

}

BENCHMARK(BM_FetchAndCheckOverPlainCurl)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
