#pragma once

// tavik-site's command line and its answer to a launch report: the rules without the HTTP server, so the unit
// tests take them alone. `usage()` lists every switch.

#include "engine/value/result.h"
#include "src/packs/pack_manifest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::site {

// Faults of the pack files, on the addresses of --faults-on=.
struct Faults {
    bool on_box { true };
    bool on_fast { true };
    // Bytes a second of a pack's body; 0 sends at once.
    std::int64_t slow { 0 };
    // The connection is closed after this many bytes of the body; -1 never.
    std::int64_t cut_at { -1 };
    // One byte of every body is changed, so its digest is wrong.
    bool wrong_digest { false };
    // Pack requests are answered with this status (404, 500) instead; 0 serves them.
    int status { 0 };
    // After this many bytes of the body nothing more is sent, the connection held open; -1 never.
    std::int64_t stall_after { -1 };
    // The launch report is answered with this status instead; 0 answers it.
    int update_status { 0 };
};

struct Config {
    std::string host { "127.0.0.1" };
    int port { 9850 };
    // A folder that `packtool cut` wrote: manifest.json and the pack files.
    std::string packs;
    // The site path of the pack folder.
    std::string from { "/packs/" };
    // The fast address over TLS on this port (0: a free one); -1 none.
    int fast_port { -1 };
    std::string certificate_file;
    std::string key_file;
    std::string server_json;
    std::string release;
    // Every report answered with this word; empty compares the report with the manifest.
    std::string answer;
    bool store_play { true };
    std::string store_why;
    Faults faults;
    bool help { false };
};

// Why word: "bad_argument", with the word and what is wrong with it in detail().
engine::Result<Config> parse_arguments(std::vector<std::string> const& words);
std::string usage();

// The answer to a launch report, as the site sends it. Compared with the manifest: a manifest of another
// binary key gets "store" (a new app build is needed); else every pack of the report's flavours whose key the
// report does not hold with the same source is listed for "download", none gives "up_to_date". The identity
// pack ("build"), which no report names, is never listed. `fast` is the
// fast address, empty without one. Empty when the report is no JSON object.
std::string answer_to(std::string_view report, packs::Manifest const& manifest, Config const& config,
    std::string_view fast);

}
