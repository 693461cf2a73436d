/*
 * Turns command-line words into a Config, and a launch report into the JSON text that answers it,
 * with no sockets and no pack files opened. parse_arguments walks the words once, checks each
 * value as it comes and stops at the first bad one. answer_to takes that Config together with a
 * manifest and the report, and settles on a forced word, a binary mismatch or a comparison pack by
 * pack, in that order. Neither keeps state between calls, so a result depends on the arguments
 * alone.
 */
#include "tools/tavik-site/site_rules.h"

#include "engine/value/json.h"
#include "src/packs/launch.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace tavik::site {

namespace {

// The text counts only when from_chars has consumed all of it, so an empty value, `12x`, `+5` and
// a number too large for 64 bits are all refused. Both bounds are allowed values.
std::optional<std::int64_t> number(std::string_view text, std::int64_t least, std::int64_t most)
{
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc {} || end != text.data() + text.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

// The offending word goes in front of the reason: `--port=x: the port is a whole number from 0 to
// 65535`.
engine::Result<Config> bad(std::string_view word, std::string_view what)
{
    return engine::Result<Config>::failure("bad_argument", fmt::format("{}: {}", word, what));
}

// One entry of a download answer's `packs`. The key() that answer_to matches packs by is not sent.
engine::Dict pack_value(packs::Pack const& pack)
{
    return engine::Dict {
        { "id", pack.id },
        { "flavour", pack.flavour },
        { "file", pack.file },
        { "size", pack.size },
        { "sha256", pack.sha256 },
        { "hash", pack.hash },
        { "source", pack.source },
        { "main", pack.main },
    };
}

}

std::string usage()
{
    return R"(tavik-site: the maker's site of the tests: the launch answer, the manifest, the packs and the server file
  --listen=ADDRESS      the address to listen on (127.0.0.1)
  --port=N              the port; 0 takes a free one (9850)
  --packs=FOLDER        a folder that `packtool cut` wrote: its manifest.json (also at /tavik/manifest.json) and
                        the pack files, served under --from=
  --from=PATH           the site path of the pack folder (/packs/)
  --fast-port=N         serve the packs over TLS too, at https://ADDRESS:N/packs/, named as the fast address in
                        every "download" answer (0: a free port; the listening line names it)
  --cert=FILE --key=FILE  the fast address's PEM certificate chain and key
  --server-json=FILE    serve this file as /server.json
  --release=TEXT        the release every answer names
  --answer=WORD         answer every report with up_to_date, download (every pack) or store; otherwise the report
                        is compared with the manifest
  --store-play=BOOL     a "store" answer lets the app play on: true or false (true)
  --store-why=WORD      a "store" answer's reason: wire, binary, scripts or any word (none)
faults, on the pack files of --faults-on=box|fast|both (both), and on the report:
  --slow=N              send a pack's body at N bytes a second
  --cut-at=N            close the connection after N bytes of a pack's body
  --wrong-digest        change one byte of every pack's body, so its SHA-256 is wrong
  --status=N            answer pack requests with this status (404, 500, ...)
  --stall-after=N       send N bytes of a pack's body, then nothing, holding the connection open
  --update-status=N     answer the launch report (POST /api/update) with this status
  --help                this
)";
}

engine::Result<Config> parse_arguments(std::vector<std::string> const& words)
{
    Config c;
    // 2 to the 40th, 1,099,511,627,776, is the most the byte switches take; a larger number is
    // refused like a malformed one.
    constexpr std::int64_t MOST = std::int64_t { 1 } << 40;
    // A switch given twice keeps its last value.
    for (std::string_view word : words) {
        auto eq = word.find('=');
        // The key keeps its equals sign, so `--port=80` splits into `--port=` and `80`, while
        // `--port` and `--help=1` match no branch. Only the first equals sign splits: a value may
        // hold more of them.
        std::string_view key = word.substr(0, eq == std::string_view::npos ? word.size() : eq + 1);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
        auto whole = [&](std::int64_t least, std::int64_t most) { return number(value, least, most); };
        if (key == "--help") {
            // Parsing goes on after this, so a bad word beside --help still makes the whole call
            // fail.
            c.help = true;
        } else if (key == "--listen=" && !value.empty()) {
            c.host = std::string(value);
        } else if (key == "--port=" || key == "--fast-port=") {
            auto n = whole(0, 65535);
            if (!n)
                return bad(word, "the port is a whole number from 0 to 65535");
            (key == "--port=" ? c.port : c.fast_port) = static_cast<int>(*n);
        } else if (key == "--packs=" && !value.empty()) {
            c.packs = std::string(value);
        } else if (key == "--from=") {
            // A single `/` passes both tests; an empty value fails.
            if (!value.starts_with("/") || !value.ends_with("/"))
                return bad(word, "a site path that begins and ends with /");
            c.from = std::string(value);
        } else if (key == "--cert=" && !value.empty()) {
            c.certificate_file = std::string(value);
        } else if (key == "--key=" && !value.empty()) {
            c.key_file = std::string(value);
        } else if (key == "--server-json=" && !value.empty()) {
            c.server_json = std::string(value);
        } else if (key == "--release=") {
            c.release = std::string(value);
        } else if (key == "--answer=") {
            // An empty value is refused here, so an empty Config::answer can only mean that the
            // switch was not given.
            if (value != "up_to_date" && value != "download" && value != "store")
                return bad(word, "up_to_date, download or store");
            c.answer = std::string(value);
        } else if (key == "--store-play=") {
            if (value != "true" && value != "false")
                return bad(word, "true or false");
            c.store_play = value == "true";
        } else if (key == "--store-why=") {
            c.store_why = std::string(value);
        } else if (key == "--faults-on=") {
            if (value != "box" && value != "fast" && value != "both")
                return bad(word, "box, fast or both");
            // Each side is on unless the other one was named alone: `box` gives true and false,
            // `both` gives true twice.
            c.faults.on_box = value != "fast";
            c.faults.on_fast = value != "box";
        } else if (key == "--slow=") {
            // The least is 1 because 0 in Faults::slow stands for no slowing.
            auto n = whole(1, MOST);
            if (!n)
                return bad(word, "a whole number of bytes a second, 1 or more");
            c.faults.slow = *n;
        } else if (key == "--cut-at=" || key == "--stall-after=") {
            // 0 is a real setting here, a fault before the first byte of the body, which is why
            // the fields use -1 for off.
            auto n = whole(0, MOST);
            if (!n)
                return bad(word, "a whole number of bytes, 0 or more");
            (key == "--cut-at=" ? c.faults.cut_at : c.faults.stall_after) = *n;
        } else if (key == "--wrong-digest") {
            c.faults.wrong_digest = true;
        } else if (key == "--status=" || key == "--update-status=") {
            auto n = whole(100, 599);
            if (!n)
                return bad(word, "an HTTP status from 100 to 599");
            (key == "--status=" ? c.faults.status : c.faults.update_status) = static_cast<int>(*n);
        } else {
            // `--listen=`, `--packs=`, `--cert=`, `--key=` and `--server-json=` with nothing after
            // the equals sign end up here too, as their branches ask for a value.
            return bad(word, "no such switch (--help lists them)");
        }
    }
    // These two checks wait for the end of the loop so that the switches may come in any order.
    if (c.certificate_file.empty() != c.key_file.empty())
        return bad("--cert= and --key=", "TLS takes both");
    // Port 0 counts as asked for; only the default of -1 means no fast address. Testing the
    // certificate alone is enough, since the check above has made sure that both files are given
    // or neither is.
    if (c.fast_port >= 0 && c.certificate_file.empty())
        return bad("--fast-port=", "the fast address is served over TLS: give --cert= and --key=");
    return c;
}

std::string answer_to(
    std::string_view report, packs::Manifest const& manifest, Config const& config, std::string_view fast)
{
    auto parsed = engine::json::parse_dict(report, { .max_bytes = engine::json::MESSAGE_BYTES });
    // Every answer written below holds at least the `answer` member, so an empty string can only
    // mean that the report did not parse.
    if (!parsed.ok())
        return {};
    engine::Dict const& object = parsed.value();
    engine::Dict answer;
    if (!config.release.empty())
        answer.set("release", config.release);

    std::string_view const binary = object.get("app").if_dict() ? object.get("app").if_dict()->get("binary").string_or()
                                                                 : std::string_view();
    // A forced word skips the binary check, so `--answer=download` lists packs even for an app of
    // another binary. A manifest without a binary key switches the check off as well.
    std::string word = config.answer;
    if (word.empty() && !manifest.binary.empty() && binary != manifest.binary)
        word = "store";
    if (word == "store") {
        answer.set("answer", "store");
        // The word equals config.answer only when it was forced. After a mismatch config.answer is
        // empty, so the app may not play on and the reason is `binary`, whatever the --store
        // switches say.
        answer.set("play", word == config.answer ? config.store_play : false);
        std::string const why = word == config.answer ? config.store_why : std::string("binary");
        if (!why.empty())
            answer.set("why", why);
        return engine::json::write(answer);
    }
    if (word == "up_to_date") {
        answer.set("answer", "up_to_date");
        return engine::json::write(answer);
    }

    // Pack key to the source the app holds it from; when a report names a key twice, the later
    // entry wins.
    std::map<std::string, std::string, std::less<>> held;
    if (auto const* packs = object.get("packs").if_array()) {
        for (auto const& item : *packs) {
            if (auto const* pack = item.if_dict())
                held[std::string(pack->get("key").string_or())] = std::string(pack->get("source").string_or());
        }
    }
    std::vector<std::string> flavours;
    if (auto const* list = object.get("flavours").if_array()) {
        for (auto const& item : *list)
            flavours.emplace_back(item.string_or());
    }
    engine::Array listed;
    for (auto const& pack : manifest.packs) {
        // The app never reports its identity pack: listing it would have every start fetch it again.
        if (pack.key() == packs::Launch::IDENTITY)
            continue;
        // A pack without a flavour fits every report, even one that lists no flavours.
        bool const fits = pack.flavour.empty()
            || std::find(flavours.begin(), flavours.end(), pack.flavour) != flavours.end();
        auto const found = held.find(pack.key());
        // The key alone is not enough: a pack held from source `a` while the manifest says `b`
        // counts as missing and is listed again.
        bool const has = found != held.end() && found->second == pack.source;
        // A forced download ignores what the app holds but still keeps to the report's flavours.
        if (fits && (word == "download" || !has))
            listed.push_back(pack_value(pack));
    }
    // With the word forced, an empty list still goes out as `download` with no packs.
    if (listed.empty() && word != "download") {
        answer.set("answer", "up_to_date");
        return engine::json::write(answer);
    }
    answer.set("answer", "download");
    answer.set("from", config.from);
    answer.set("packs", listed);
    if (!fast.empty())
        answer.set("fast", fast);
    return engine::json::write(answer);
}

}
