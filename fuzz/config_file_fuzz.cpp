// The settings file ("tavik.cfg", "settings.cfg") over any bytes, as the player or a crash may leave it. The
// reader gives the whole file or "bad_line" with the line's number; what it gives holds only bools, whole
// numbers, finite reals and strings under valid names; written again and read back it is the same file, and
// the writer's text is its own fixed point. The same bytes are then set as names and values, written to disk,
// and loaded back: every string (any bytes) comes back exactly. One setting kept into the file as it lies
// keeps the others, and a file that does not load is never written over.

#include "engine/io/config_file.h"
#include "fuzz/fuzz_support.h"
#include "src/app/main_scene.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using engine::ConfigFile;
using engine::Value;

bool same_file(ConfigFile const& a, ConfigFile const& b)
{
    if (a.sections() != b.sections())
        return false;
    for (auto const& section : a.sections()) {
        if (a.keys(section) != b.keys(section))
            return false;
        for (auto const& key : a.keys(section)) {
            // Exactly: a real stays a real, a whole number a whole number.
            if (!(a.get(section, key) == b.get(section, key)))
                return false;
        }
    }
    return true;
}

void check_values(ConfigFile const& file)
{
    for (auto const& section : file.sections()) {
        for (auto const& key : file.keys(section)) {
            Value const value = file.get(section, key);
            bool const plain = value.is_bool() || value.is_int() || value.is_string()
                || (value.is_real() && std::isfinite(*value.if_real()));
            fuzz::check(plain, "a value of a type the file has no form for", section + "." + key);
        }
    }
}

void check_text(std::string_view text)
{
    auto parsed = ConfigFile::parse(text);
    if (!parsed.ok()) {
        fuzz::check(parsed.why() == "bad_line", "a failure other than bad_line", parsed.why());
        fuzz::check(parsed.detail().starts_with("line "), "a failure that names no line", parsed.detail());
        return;
    }
    check_values(parsed.value());
    std::string const written = parsed->text();
    auto again = ConfigFile::parse(written);
    fuzz::check(again.ok(), "the writer's text does not read back", written);
    fuzz::check(same_file(parsed.value(), again.value()), "read back, the file differs", written);
    fuzz::check(again->text() == written, "the writer's text is no fixed point", written);
}

// The bytes cut at line feeds: a section name, a key, then values, each set as a string and as what it
// reads as.
void check_set(std::string_view text)
{
    auto const parts = fuzz::pieces(text, '\n');
    if (parts.size() < 3)
        return;
    ConfigFile file;
    auto const refused = file.set(parts[0], parts[1], Value(std::string(parts[2])));
    if (!refused.ok()) {
        fuzz::check(refused.why() == "bad_name", "a string refused for other than its names", refused.why());
        return;
    }
    for (std::size_t i = 3; i < parts.size() && i < 12; ++i) {
        std::string const key = std::string(parts[1]) + "." + std::to_string(i);
        fuzz::check(file.set(parts[0], key, Value(std::string(parts[i]))).ok(), "a string refused", parts[i]);
    }
    auto const path = fuzz::scratch() / "settings.cfg";
    fuzz::check(file.save(path).ok(), "the file cannot be saved");
    auto loaded = ConfigFile::load(path);
    fuzz::check(loaded.ok(), "a saved file does not load", loaded.detail());
    fuzz::check(same_file(file, loaded.value()), "a saved file loads as another", file.text());
    (void)tavik::app::MainScene::kept_name(path);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "config_file_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    check_text(text);
    check_set(text);

    // The player's name is read from the file as it lies on disk.
    auto const path = fuzz::scratch() / "tavik.cfg";
    fuzz::put(path, text);
    auto loaded = ConfigFile::load(path);
    auto parsed = ConfigFile::parse(text);
    fuzz::check(loaded.ok() == parsed.ok(), "load and parse disagree");
    if (loaded.ok())
        fuzz::check(same_file(loaded.value(), parsed.value()), "load and parse give two files");
    std::string const name = tavik::app::MainScene::kept_name(path);
    fuzz::check(!name.empty(), "an empty player name");

    // One setting kept into the file: a file that loads keeps every other setting; one that does not is left
    // as it was, never written over.
    auto const kept = ConfigFile::keep_in(path, "player", "name", Value("Fuzz"));
    auto const now = engine::read_text(path, ConfigFile::MAX_BYTES);
    if (!parsed.ok()) {
        fuzz::check(!kept.ok() && kept.why() == parsed.why(), "a file that does not load was written over");
        fuzz::check(now.ok() && now.value() == text, "a file that does not load was changed");
        return 0;
    }
    fuzz::check(kept.ok(), "a setting cannot be kept in a file that loads", kept.detail());
    ConfigFile wanted = parsed.value();
    (void)wanted.set("player", "name", Value("Fuzz"));
    auto const reread = ConfigFile::load(path);
    fuzz::check(reread.ok() && same_file(reread.value(), wanted), "keeping a setting changed the others");
    return 0;
}
