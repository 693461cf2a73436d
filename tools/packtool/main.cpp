// packtool: makes, lists and cuts content packs.
//
//   packtool make OUT.pck [switches] [--from=FOLDER] [PATH=FILE ...]
//   packtool list PACK
//   packtool cut FOLDER OUT [--prefix=content/] [--wire=N] [--build=TEXT] [--binary=KEY] [--placement=FILE]
//   packtool key BUILD_JSON CLASS_CACHE
//
// make packs every file under --from= (its app path the --prefix= and its path inside the folder) and every
// PATH=FILE pair. Its switches shape the pack, and some break it on purpose for tests of the readers:
//   --version=N --absolute (offsets from the file start) --sparse --enciphered --scheme (paths behind "app://")
//   --pad=N (more zero bytes after each path) --magic=ABCD --base=N --dir-offset=N --count=N
//   --last-path-length=N --last-offset=N --last-size=N --cut=N (bytes cut off the end)
//   --raw (paths go in unchecked, with %XX escapes decoded, so "a%00b" holds a NUL)

#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "engine/io/pack.h"
#include "engine/io/resources.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_manifest.h"
#include "src/packs/pack_rules.h"
#include "tools/packtool/cutter.h"
#include "tools/packtool/pack_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavik::packtool::Layout;
using tavik::packtool::PackInput;

// The shifted operand is 64 bits wide because shifting a 32-bit one by 32 is undefined; the result
// is 4294967296.
constexpr std::uint64_t FILE_LIMIT = std::uint64_t { 1 } << 32;

constexpr std::string_view USAGE = "usage: packtool make OUT.pck [switches] [--from=FOLDER] [PATH=FILE ...]\n"
                                   "       packtool list PACK\n"
                                   "       packtool cut FOLDER OUT [--prefix=content/] [--wire=N] [--build=TEXT] "
                                   "[--binary=KEY] [--placement=FILE]\n"
                                   "       packtool key BUILD_JSON CLASS_CACHE\n";

// Returns 1 so that a command can report a failure and end with its exit status in one statement.
int fail(std::string_view line)
{
    std::fputs(("packtool: " + std::string(line) + "\n").c_str(), stderr);
    return 1;
}

// Exit status 2 marks a badly formed command line, apart from the 1 that fail gives for work that
// went wrong.
int usage()
{
    std::fputs(USAGE.data(), stderr);
    return 2;
}

// Accepts the text only when the whole of it is one decimal number that fits T. Empty text, "12x",
// a leading space or plus sign, and "4294967296" for a 32-bit T all give nullopt, and so does a
// minus sign when T is unsigned.
template<typename T>
std::optional<T> number_of(std::string_view text)
{
    T value {};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Decodes %XX escapes. In "a%00b" the percent sign is at index 1, the digits "00" append a NUL, i
// moves to 3, and the loop's own step brings it to "b" at 4. The result has three characters, so
// it must be handled by length and not as a C string.
std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: in "a%4", i is 1 and i + 2 equals the size
        // 3, so the text is refused before anything is read past its end.
        if (i + 2 >= text.size())
            return std::nullopt;
        auto const byte = [&]() -> std::optional<unsigned> {
            unsigned value = 0;
            auto const [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            // The end check refuses an escape such as "%4g", where from_chars stops after one
            // digit without reporting an error.
            if (error != std::errc {} || end != text.data() + i + 3)
                return std::nullopt;
            return value;
        }();
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
        i += 2;
    }
    return out;
}

// Both views point into the argument that was parsed, so a Switch must not outlive it.
struct Switch {
    std::string_view name;
    std::string_view value;
};

// Splits at the first equals sign, so "--build=a=b" has the name "build" and the value "a=b". A
// switch with no equals sign, such as "--raw", gets an empty value, the same as "--raw=" would.
std::optional<Switch> switch_of(std::string_view arg)
{
    if (!arg.starts_with("--"))
        return std::nullopt;
    std::size_t const equals = arg.find('=');
    if (equals == std::string_view::npos)
        return Switch { arg.substr(2), {} };
    return Switch { arg.substr(2, equals - 2), arg.substr(equals + 1) };
}

// Parses all arguments before touching any file, then gathers the inputs, and writes the pack only
// once every input has been read. Explicit PATH=FILE pairs come first in the pack and files from
// folders follow, so the --last-* switches apply to the last file in that order, not to the last
// argument.
int make(std::vector<std::string_view> const& args)
{
    if (args.empty())
        return usage();
    std::string const out(args.front());
    Layout layout;
    bool raw = false;
    std::string prefix(engine::pack::CONTENT);
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> pairs;

    for (auto arg : std::span(args).subspan(1)) {
        auto const sw = switch_of(arg);
        if (!sw) {
            // The first equals sign ends the path, so a path cannot hold one directly; with --raw
            // it can be given as %3D. The file name after it may hold more of them.
            std::size_t const equals = arg.find('=');
            if (equals == std::string_view::npos)
                return fail(fmt::format("\"{}\" is neither a switch nor PATH=FILE", arg));
            pairs.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
            continue;
        }
        // Each number is parsed once in a condition and again for its value. When it does not
        // parse, the condition is false and the chain falls through to the last branch, so
        // "--pad=x" and an unknown name end in the same message.
        auto const u64 = [&] { return number_of<std::uint64_t>(sw->value); };
        auto const u32 = [&] { return number_of<std::uint32_t>(sw->value); };
        bool good = true;
        // A repeated --from adds a folder, while a repeated --prefix or number replaces the
        // earlier one. The four --magic characters go in lowest byte first: "ABCD" becomes
        // 0x44434241, which the writer's little-endian output turns back into A, B, C, D.
        if (sw->name == "from")
            folders.emplace_back(sw->value);
        else if (sw->name == "prefix")
            prefix = std::string(sw->value);
        else if (sw->name == "raw")
            raw = true;
        else if (sw->name == "absolute")
            layout.flags &= ~engine::pack::REL_FILEBASE;
        else if (sw->name == "sparse")
            layout.flags |= engine::pack::SPARSE;
        else if (sw->name == "enciphered")
            layout.flags |= engine::pack::DIR_ENCRYPTED;
        else if (sw->name == "scheme")
            layout.scheme = true;
        else if (sw->name == "magic" && sw->value.size() == 4)
            layout.magic = std::uint32_t { static_cast<unsigned char>(sw->value[0]) }
                | std::uint32_t { static_cast<unsigned char>(sw->value[1]) } << 8
                | std::uint32_t { static_cast<unsigned char>(sw->value[2]) } << 16
                | std::uint32_t { static_cast<unsigned char>(sw->value[3]) } << 24;
        else if (sw->name == "version" && u32())
            layout.version = *u32();
        else if (sw->name == "pad" && u32())
            layout.pad = *u32();
        else if (sw->name == "base" && u64())
            layout.base = u64();
        else if (sw->name == "dir-offset" && u64())
            layout.directory = u64();
        else if (sw->name == "count" && u32())
            layout.count = u32();
        else if (sw->name == "last-path-length" && u32())
            layout.last_path_length = u32();
        else if (sw->name == "last-offset" && u64())
            layout.last_offset = u64();
        else if (sw->name == "last-size" && u64())
            layout.last_size = u64();
        else if (sw->name == "cut" && u64())
            layout.cut = *u64();
        else
            good = false;
        if (!good)
            return fail(fmt::format("unknown switch or bad value: {}", arg));
    }

    std::vector<PackInput> files;
    // Folders are walked only now so that the final --prefix holds for all of them, even when it
    // comes after --from. Their files join the same list as the explicit pairs and go through the
    // same path handling below.
    for (auto const& folder : folders) {
        auto found = tavik::packtool::files_under(folder, prefix);
        if (!found.ok())
            return fail(found.detail());
        for (auto const& [path, file] : found.value())
            pairs.emplace_back(path, file.string());
    }
    for (auto const& [given, file] : pairs) {
        std::string path = given;
        // Raw mode decodes the path and skips check_resource_path altogether. It covers paths
        // found through --from as well, so a percent sign in such a file name is read as the start
        // of an escape.
        if (raw) {
            auto decoded = unescaped(given);
            if (!decoded)
                return fail(fmt::format("bad %XX escape in {}", given));
            path = std::move(*decoded);
        } else if (auto checked = engine::check_resource_path(path); !checked.ok()) {
            return fail(checked.detail() + " (--raw lets it in)");
        }
        auto bytes = engine::read_bytes(file, FILE_LIMIT);
        if (!bytes.ok())
            return fail(bytes.detail());
        files.push_back({ std::move(path), std::move(bytes.value()) });
    }
    if (auto written = tavik::packtool::write_pack(out, files, layout); !written.ok())
        return fail(written.detail());
    return 0;
}

// The header line, the entry count and the failure reason come from read_directory; the lines for
// the single files come from PackFile::entries.
int list(std::vector<std::string_view> const& args)
{
    if (args.size() != 1)
        return usage();
    std::string const path(args.front());
    auto directory = engine::pack::read_directory(std::filesystem::path(path));
    if (!directory.ok())
        return fail(fmt::format("{}: {}", path, directory.detail()));
    auto const& header = directory->header;
    std::string flags;
    // Only these two bits have words, so a pack whose flags hold nothing but other bits is shown
    // as "none".
    for (auto [bit, word] :
        { std::pair { engine::pack::REL_FILEBASE, "rel_filebase" }, std::pair { engine::pack::SPARSE, "sparse" } }) {
        if (header.flags & bit)
            flags += flags.empty() ? word : std::string(" ") + word;
    }
    std::printf("%s",
        fmt::format("pack {}: version {}, flags {}, {} entries\n", path, header.version, flags.empty() ? "none" : flags,
            directory->entries.size())
            .c_str());
    // The finished line is passed as an argument to "%s", so a percent sign in a path is printed
    // and not taken for a printf conversion.
    for (auto const& entry : tavik::packs::PackFile::entries(path))
        std::printf("%s", fmt::format("{}  {:>10}  {}\n", entry.md5, entry.size, entry.path).c_str());
    return 0;
}

// The folder and the output come first by position, and everything after them must be a switch.
// The packs and the keys left out go to standard output. Strays go to standard error as warnings
// and leave the exit status at 0.
int cut(std::vector<std::string_view> const& args)
{
    if (args.size() < 2)
        return usage();
    tavik::packtool::CutOptions options;
    for (auto arg : std::span(args).subspan(2)) {
        auto const sw = switch_of(arg);
        if (!sw)
            return fail(fmt::format("unknown argument: {}", arg));
        if (sw->name == "prefix") {
            options.prefix = std::string(sw->value);
        } else if (sw->name == "wire" && number_of<std::int64_t>(sw->value)) {
            options.wire = *number_of<std::int64_t>(sw->value);
        } else if (sw->name == "build") {
            options.build = std::string(sw->value);
        } else if (sw->name == "binary") {
            options.binary = std::string(sw->value);
        } else if (sw->name == "placement") {
            auto text = engine::read_text(std::string(sw->value), FILE_LIMIT);
            if (!text.ok())
                return fail(text.detail());
            // One kit scene path a line.
            std::set<std::string, std::less<>> placement;
            std::string_view rest = text.value();
            while (!rest.empty()) {
                // The min calls turn a missing newline into the end of the text. For "a\n\nb" the
                // loop adds "a", skips the empty line, then finds no newline, takes "b" with end
                // 1, and removes one character, which empties rest and ends the loop.
                std::size_t const end = std::min(rest.find('\n'), rest.size());
                if (std::string_view const line = rest.substr(0, end); !line.empty())
                    placement.emplace(line);
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
            // The set owns copies of the lines, since the text they were cut from ends with this
            // branch. A second --placement replaces the first and does not add to it.
            options.placement = std::move(placement);
        } else {
            return fail(fmt::format("unknown switch or bad value: {}", arg));
        }
    }
    auto result = tavik::packtool::cut(std::string(args[0]), std::string(args[1]), options);
    if (!result.ok())
        return fail(result.detail());
    for (auto const& pack : result->manifest.packs)
        std::printf("%s", fmt::format("{}  {:>10}  {}\n", pack.hash, pack.size, pack.file).c_str());
    for (auto const& key : result->left_out)
        std::printf("%s", fmt::format("left out: {}\n", key).c_str());
    for (auto const& stray : result->strays)
        std::fputs(fmt::format("packtool: not in the sources table: {}\n", stray).c_str(), stderr);
    return 0;
}

int key(std::vector<std::string_view> const& args)
{
    if (args.size() != 2)
        return usage();
    auto build = engine::read_text(std::string(args[0]), FILE_LIMIT);
    if (!build.ok())
        return fail(build.detail());
    auto md5 = engine::md5_file_hex(std::string(args[1]));
    if (!md5.ok())
        return fail(md5.detail());
    std::string const key = tavik::packs::PackManifest::binary_key(build.value(), md5.value());
    // An empty key counts as a failure, so a script reading the output gets an error status and
    // not a blank line.
    if (key.empty())
        return fail("the build facts name no \"extension\"");
    std::printf("%s\n", key.c_str());
    return 0;
}

}

// The argument count is checked first because argv + 2 would pass the end of the range when no
// command is given. With a command alone, args is empty and the command checks its own count. The
// views point into argv, which lasts for the whole run.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string_view const command = argv[1];
    std::vector<std::string_view> const args(argv + 2, argv + argc);
    if (command == "make")
        return make(args);
    if (command == "list")
        return list(args);
    if (command == "cut")
        return cut(args);
    if (command == "key")
        return key(args);
    return usage();
}
