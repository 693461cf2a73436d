// viewgen: reads a schema and writes the module's C++ views, tables and probes under an output root, and its
// dump. Files whose text is unchanged are left alone, so an edit to one record rebuilds only what reads it.
//
//   viewgen <schema> --out <root> --dump <file> [--expect <stem,stem,...>] [--probe-files <n>]
//
// --expect gives the class files that the build has listed for the module; a schema that gives other files
// fails, so the build never compiles a stale list. --probe-files gives how many numbered probe sources to share
// the field probes out over (1 by default), as the build lists them. Exit status: 0 written, 1 a fault in the schema or
// the files, 2 a wrong command line.

#include "tools/viewgen/emit.h"
#include "tools/viewgen/parse.h"

#include "engine/io/file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MAX_SCHEMA_BYTES = 16u << 20;

int usage()
{
    std::cerr << "usage: viewgen <schema> --out <root> --dump <file> [--expect <stem,stem,...>] [--probe-files <n>]\n";
    return 2;
}

// Writes under a temporary name and moves it over the target, unless the target already holds the text.
bool write_if_changed(fs::path const& path, std::string const& text)
{
    if (auto old = engine::read_text(path, text.size() + 1); old.ok() && old.value() == text)
        return true;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    auto const temp = fs::path(path.string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << "viewgen: cannot write " << temp.string() << "\n";
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::cerr << "viewgen: cannot move " << temp.string() << " over " << path.string() << ": " << ec.message()
                  << "\n";
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// A count from 1 to 1000, or 0 for anything else.
std::size_t count_of(std::string_view text)
{
    std::size_t count = 0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    return ec == std::errc() && end == text.data() + text.size() && count <= 1000 ? count : 0;
}

std::set<std::string> split_commas(std::string const& list)
{
    std::set<std::string> out;
    for (std::size_t at = 0; at <= list.size();) {
        auto end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        if (end > at)
            out.insert(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}

int main(int argc, char** argv)
{
    std::string schema;
    std::string out;
    std::string dump;
    std::optional<std::string> expect;
    std::size_t probe_files = 1;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        bool const has_value = i + 1 < argc;
        if (arg == "--out" && has_value)
            out = argv[++i];
        else if (arg == "--dump" && has_value)
            dump = argv[++i];
        else if (arg == "--expect" && has_value)
            expect = argv[++i];
        else if (arg == "--probe-files" && has_value)
            probe_files = count_of(argv[++i]);
        else if (schema.empty() && !arg.starts_with("--"))
            schema = arg;
        else
            return usage();
    }
    if (schema.empty() || out.empty() || dump.empty() || probe_files == 0)
        return usage();

    auto text = engine::read_text(schema, MAX_SCHEMA_BYTES);
    if (!text.ok()) {
        std::cerr << "viewgen: cannot read " << schema << ": " << text.detail() << "\n";
        return 1;
    }
    auto parsed = viewgen::parse_schema(text.value(), schema);
    if (!parsed.problems.empty()) {
        for (auto const& p : parsed.problems)
            std::cerr << schema << ":" << p.line << ": " << p.message << "\n";
        std::cerr << "viewgen: " << parsed.problems.size() << " fault(s) in " << schema << ", nothing written\n";
        return 1;
    }
    auto const& module = parsed.module;

    auto const stems = viewgen::class_files(module);
    if (expect) {
        std::set<std::string> const given(stems.begin(), stems.end());
        if (given != split_commas(*expect)) {
            std::cerr << "viewgen: " << schema << " gives other class files than the build lists; run cmake again\n";
            return 1;
        }
    }

    auto files = viewgen::emit_views(module);
    for (auto& f : viewgen::emit_tables(module, probe_files))
        files.push_back(std::move(f));

    fs::path const root(out);
    std::set<fs::path> written;
    for (auto const& f : files) {
        auto const path = root / f.path;
        if (!write_if_changed(path, f.text))
            return 1;
        written.insert(path);
    }
    // A class dropped from the schema leaves no header behind for a reader to include by mistake.
    std::error_code ec;
    auto const dir = root / ("views/" + module.name);
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        auto const ext = entry.path().extension();
        if ((ext == ".h" || ext == ".cpp") && !written.contains(entry.path()))
            fs::remove(entry.path(), ec);
    }
    return write_if_changed(dump, viewgen::emit_dump(module)) ? 0 : 1;
}
