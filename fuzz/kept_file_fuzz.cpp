// The session and account files ("session.json", "account.json") over any bytes. The core reads the record of
// its server or an empty one, never part of another's; keeping a record for one server leaves every other
// server's record as it was, reads back as it was kept, and leaves the file private to the player. The core
// takes its session token and account from the files without a line that shows them.

#include "engine/io/file.h"
#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "native/core/kept_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using engine::Dict;

constexpr std::string_view URL = "ws://127.0.0.1:9840/ws";

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "kept_file_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    auto const path = fuzz::scratch() / "session.json";
    fuzz::put(path, text);

    auto const plain = engine::json::parse_dict(text);
    Dict const all = plain.ok() ? plain.value() : Dict {};
    // The server named by the file's first key, when it has one, else the usual one.
    std::string const url = all.empty() ? std::string(URL) : std::string(all.item_at(0).key);
    Dict const* theirs = all.get(url).if_dict();
    Dict const record = native::core::kept_for(path, url);
    fuzz::check(record == (theirs ? *theirs : Dict {}), "the record read is not the server's");

    native::core::CoreStandIn core;
    (void)core.keep_session(url, path.string());
    core.keep_account(url, path.string());
    (void)core.frame(0);

    Dict const kept { { "session", "token" }, { "account", Dict { { "id", 7 }, { "name", "Ayla" } } } };
    auto const written = native::core::keep_for(path, "wss://other.example/ws", kept);
    fuzz::check(written.ok(), "a record cannot be kept", written.detail());
    struct stat info { };
    fuzz::check(::stat(path.c_str(), &info) == 0 && (info.st_mode & 0077) == 0, "the kept file is not private");
    fuzz::check(fuzz::same_json(native::core::kept_for(path, "wss://other.example/ws"), kept),
        "the kept record reads back as another");
    auto const again = engine::json::parse_dict(engine::read_text(path, 1 << 22).value_or(""));
    fuzz::check(again.ok(), "the kept file is no JSON object");
    for (auto const& item : all) {
        if (item.key != "wss://other.example/ws")
            fuzz::check(fuzz::same_json(again->get(item.key), item.value), "another server's record changed", item.key);
    }
    fuzz::drop(path);
    return 0;
}
