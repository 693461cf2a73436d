/*
 * Serves pack files, their manifest, update answers and a server file over plain HTTP, and packs
 * also over TLS when a fast port is set. serve loads the manifest, blocks the stop signals, binds
 * the ports and registers the routes, then waits while each listener runs in its own thread. Pack
 * requests go through route to serve_pack, which streams the file and applies the configured
 * faults on the addresses chosen for them. The handlers share Files and Config by reference, so
 * both must stay unchanged while the listeners run. Setup failures return 2, a signalled stop 0.
 */
#include "tools/tavik-site/site.h"

#include "engine/io/file.h"
#include "engine/os/log.h"
#include "engine/value/json.h"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace tavik::site {

namespace {

// The most bytes one call of the content provider reads, so a large pack is never held whole in
// memory.
constexpr std::size_t CHUNK = std::size_t { 1 } << 20;
// Limit in bytes for an update report; the manifest may be 16 times as large.
constexpr std::uint64_t MOST_REPORT = std::uint64_t { 1 } << 20;

// Set by the thread in serve and read by request threads that are stalling, hence atomic.
std::atomic<bool> g_stopping { false };

// Filled by read_packs before any listener starts and only read afterwards, so the request threads
// need no lock.
struct Files {
    std::filesystem::path folder;
    packs::Manifest manifest;
    std::string manifest_text;
    // Only the packs the manifest lists are served, by file name.
    std::map<std::string, packs::Pack, std::less<>> by_name;
};

// A pack's body through the faults: read from its file a chunk at a time.
void serve_pack(Files const& files, Faults const& faults, bool faulty, httplib::Request const& request,
    httplib::Response& response)
{
    std::string const name = request.matches[1];
    auto const found = files.by_name.find(name);
    if (found == files.by_name.end()) {
        response.status = 404;
        return;
    }
    // An unknown name has already got its 404, so the status fault shows only for listed packs.
    if (faulty && faults.status != 0) {
        response.status = faults.status;
        return;
    }
    // The provider runs after this function has returned, so it must share ownership of the
    // reader; std::function also needs a copyable capture.
    auto file = std::make_shared<engine::FileReader>(
        std::move(engine::FileReader::open(files.folder / found->second.file).value()));
    std::uint64_t const size = file->size();
    Faults const applied = faulty ? faults : Faults {};
    response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
        [file, size, applied](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::size_t want = std::min(length, CHUNK);
            // With cut_at 1500000, the pieces are 1048576 and 451424 bytes; the next call has
            // offset 1500000 and returns false, which breaks off the transfer. When both limits
            // are equal, the cut wins over the stall.
            if (applied.cut_at >= 0 && offset >= static_cast<std::size_t>(applied.cut_at))
                return false;
            if (applied.stall_after >= 0 && offset >= static_cast<std::size_t>(applied.stall_after)) {
                while (!g_stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            }
            // Ends the piece exactly at the nearest limit. The checks above ensure that offset is
            // below each limit in use, so the subtraction cannot wrap.
            for (std::int64_t limit : { applied.cut_at, applied.stall_after }) {
                if (limit >= 0)
                    want = std::min(want, static_cast<std::size_t>(limit) - offset);
            }
            // slow is a rate in bytes per second, sent in pieces of about a twentieth of a second:
            // 200000 gives at most 10000 bytes after a 50 ms sleep. Below 20 the division gives 0,
            // so one byte is sent at a time, at 5 every 200 ms.
            if (applied.slow > 0) {
                want = std::min<std::size_t>(want, std::max<std::int64_t>(1, applied.slow / 20));
                std::this_thread::sleep_for(std::chrono::microseconds(
                    static_cast<std::int64_t>(want) * 1'000'000 / applied.slow));
            }
            std::vector<std::uint8_t> bytes(want);
            auto got = file->read_at(offset, bytes);
            if (!got.ok() || got.value() == 0)
                return false;
            bytes.resize(got.value());
            // One byte in the middle of the file is changed and the length stays right, so only a
            // check of the content notices. A range that leaves out this byte arrives intact.
            std::size_t const middle = static_cast<std::size_t>(size / 2);
            if (applied.wrong_digest && middle >= offset && middle < offset + bytes.size())
                bytes[middle - offset] ^= 0x5a;
            return sink.write(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        });
}

void route(httplib::Server& server, Files const& files, Config const& config, std::string const& pack_path, bool faulty)
{
    // The group takes a single path segment and becomes matches[1] in serve_pack. files and config
    // are held by reference and must outlive the server's listening.
    server.Get(pack_path + "([^/]+)", [&files, &config, faulty](httplib::Request const& request, httplib::Response& response) {
        serve_pack(files, config.faults, faulty, request, response);
    });
}

bool read_packs(Config const& config, Files& files)
{
    // Without a pack folder the site still runs: the manifest and every pack name then answer 404.
    if (config.packs.empty())
        return true;
    files.folder = config.packs;
    auto text = engine::read_text(files.folder / "manifest.json", MOST_REPORT * 16);
    if (!text.ok()) {
        engine::fault("tavik-site: " + text.detail());
        return false;
    }
    auto manifest = packs::PackManifest::parse(text.value());
    if (!manifest) {
        engine::fault("tavik-site: " + (files.folder / "manifest.json").string() + " is no manifest");
        return false;
    }
    files.manifest = std::move(*manifest);
    // The text is kept as read, so clients get the file's own bytes and not a rewritten manifest.
    files.manifest_text = std::move(text.value());
    for (auto const& pack : files.manifest.packs) {
        // Opened only as a check, so a missing pack stops the start instead of failing at its
        // first download.
        if (!engine::FileReader::open(files.folder / pack.file).ok()) {
            engine::fault("tavik-site: the manifest names " + pack.file + ", which is not in " + files.folder.string());
            return false;
        }
        files.by_name[pack.file] = pack;
    }
    return true;
}

}

int serve(Config const& config)
{
    Files files;
    if (!read_packs(config, files))
        return 2;

    // The signals are taken by sigwait below, not by a handler on whichever thread they land.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Must come before any thread is started, since new threads inherit this mask; a thread
    // without it could take the signal and end the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server box;
    std::unique_ptr<httplib::SSLServer> fast;
    std::string fast_address;
    if (config.fast_port >= 0) {
        fast = std::make_unique<httplib::SSLServer>(config.certificate_file.c_str(), config.key_file.c_str());
        if (!fast->is_valid()) {
            engine::fault("tavik-site: the certificate or key of the fast address cannot be read");
            return 2;
        }
        // Port 0 takes any free port. The real number is needed now because fast_address goes into
        // the update answers.
        int const port = config.fast_port == 0 ? fast->bind_to_any_port(config.host)
                                               : (fast->bind_to_port(config.host, config.fast_port) ? config.fast_port : -1);
        if (port < 0) {
            engine::fault(fmt::format("tavik-site: cannot listen on {}:{}", config.host, config.fast_port));
            return 2;
        }
        fast_address = fmt::format("https://{}:{}/packs/", config.host, port);
    }

    box.Post("/api/update", [&](httplib::Request const& request, httplib::Response& response) {
        if (config.faults.update_status != 0) {
            response.status = config.faults.update_status;
            return;
        }
        // A report over the limit is never parsed; it gets the same 400 as one for which answer_to
        // returns nothing.
        std::string const answer = request.body.size() > MOST_REPORT
            ? std::string()
            : answer_to(request.body, files.manifest, config, fast_address);
        if (answer.empty()) {
            response.status = 400;
            return;
        }
        engine::say("tavik-site: answered a report with " + answer);
        response.set_content(answer, "application/json");
    });
    box.Get("/tavik/manifest.json", [&](httplib::Request const&, httplib::Response& response) {
        if (files.manifest_text.empty())
            response.status = 404;
        else
            response.set_content(files.manifest_text, "application/json");
    });
    // Read anew for each request, so an edited file is served without a restart.
    box.Get("/server.json", [&](httplib::Request const&, httplib::Response& response) {
        auto text = config.server_json.empty() ? engine::Result<std::string>::failure("missing")
                                               : engine::read_text(config.server_json, 65536);
        if (!text.ok())
            response.status = 404;
        else
            response.set_content(text.value(), "application/json");
    });
    route(box, files, config, config.from, config.faults.on_box);
    if (fast)
        route(*fast, files, config, "/packs/", config.faults.on_fast);

    // Bound on this thread, so a failure can return before there are threads to join, and the
    // listening line can tell the real port.
    int const port = config.port == 0 ? box.bind_to_any_port(config.host)
                                      : (box.bind_to_port(config.host, config.port) ? config.port : -1);
    if (port < 0) {
        engine::fault(fmt::format("tavik-site: cannot listen on {}:{}", config.host, config.port));
        return 2;
    }
    std::thread box_thread([&] { box.listen_after_bind(); });
    std::thread fast_thread;
    if (fast)
        fast_thread = std::thread([&] { fast->listen_after_bind(); });
    engine::say(fmt::format("tavik-site: listening on http://{}:{}", config.host, port));
    if (fast)
        engine::say("tavik-site: fast address " + fast_address);

    int signal = 0;
    // A stop signal that came during the start is still pending, because it was blocked, and is
    // taken here at once.
    sigwait(&stop_signals, &signal);
    // Must be set before the joins: a stalled download leaves its loop only on this flag, and its
    // listener thread would otherwise never finish.
    g_stopping = true;
    box.stop();
    if (fast)
        fast->stop();
    box_thread.join();
    if (fast_thread.joinable())
        fast_thread.join();
    return 0;
}

}
