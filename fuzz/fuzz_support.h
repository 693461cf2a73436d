#pragma once

// What the fuzz targets share: a fault that names the target, a scratch folder of the process for readers
// that take a path, a log that stays quiet and checks every line it is handed, a comparison of records that
// went through JSON, and an HTTP client that answers from the input.

#include "engine/net/http_client.h"
#include "engine/os/log.h"
#include "engine/value/json.h"
#include "engine/value/value.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fuzz {

// The target's name in fault lines; each target sets it once.
inline char const* g_name = "fuzz";

[[noreturn]] inline void fault(std::string_view what, std::string_view detail = {})
{
    std::fprintf(stderr, "%s: %.*s", g_name, static_cast<int>(what.size()), what.data());
    if (!detail.empty())
        std::fprintf(stderr, ": %s", engine::outside_text(detail, 4096).c_str());
    std::fputc('\n', stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {})
{
    if (!holds)
        fault(what, detail);
}

inline std::string_view text_of(std::uint8_t const* data, std::size_t size)
{
    return { reinterpret_cast<char const*>(data), size };
}

// A folder of this process's own, made at the first call and removed at exit. In memory where the machine has
// such a folder: readers that write do so atomically, and a disk's syncs would slow a run a hundredfold.
inline std::filesystem::path const& scratch()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            std::error_code error;
            std::filesystem::path const shm = "/dev/shm";
            std::filesystem::path const base
                = std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path(error);
            path = base / ("tavik-fuzz-" + std::to_string(::getpid()));
            std::filesystem::remove_all(path, error);
            std::filesystem::create_directories(path, error);
        }
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static Folder const folder;
    return folder.path;
}

// Writes the bytes as the whole file (made with its folders when missing).
inline void put(std::filesystem::path const& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "the scratch file cannot be written", path.string());
}

inline void drop(std::filesystem::path const& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

// The pieces of a text between separators, empty ones kept.
inline std::vector<std::string_view> pieces(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    while (true) {
        std::size_t const at = text.find(separator);
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        text.remove_prefix(at + 1);
    }
}

// A log line is fit for a terminal: nothing that outside_text() would escape, and not endless.
inline constexpr std::size_t MOST_LINE = 64 << 10;

inline bool fit_line(std::string_view line)
{
    if (line.size() > MOST_LINE)
        return false;
    // Plain ASCII is fit as it is; only the rest needs the helper's reading of UTF-8.
    bool const ascii = std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return ascii || engine::outside_text(line, std::numeric_limits<std::size_t>::max()) == line;
}

// Swallows the log, and stops the run on a line that is not fit: outside bytes reached it raw.
inline void quiet_log()
{
    engine::set_log_sink([](engine::Channel, std::string_view line) {
        check(fit_line(line), "a log line holds raw outside bytes", line);
    });
}

// Equal as JSON reads them back: a whole number and the same real are one number.
inline bool same_json(engine::Value const& a, engine::Value const& b)
{
    if (a.is_number() && b.is_number())
        return a.number_or() == b.number_or();
    if (auto const* x = a.if_array()) {
        auto const* y = b.if_array();
        if (!y || x->size() != y->size())
            return false;
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!same_json((*x)[i], (*y)[i]))
                return false;
        }
        return true;
    }
    if (auto const* x = a.if_dict()) {
        auto const* y = b.if_dict();
        if (!y || x->size() != y->size())
            return false;
        for (auto const& item : *x) {
            auto const* other = y->find(item.key);
            if (!other || !same_json(item.value, *other))
                return false;
        }
        return true;
    }
    return a == b;
}

inline bool is_json(std::string_view text)
{
    return engine::json::parse(text).ok();
}

// An HTTP client whose every request is answered, at the next poll, by the response the target put in
// `answer`; the requests it was asked are kept.
class AnsweringHttp final : public engine::HttpClient {
public:
    struct Shared {
        engine::HttpResponse answer;
        std::vector<engine::HttpRequest> asked;
    };

    explicit AnsweringHttp(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    engine::Result<void> request(engine::HttpRequest request) override
    {
        if (m_out)
            return engine::Result<void>::failure("busy");
        m_shared->asked.push_back(std::move(request));
        m_out = true;
        return {};
    }

    void poll() override
    {
        if (!m_out)
            return;
        m_out = false;
        engine::HttpResponse const answer = m_shared->answer;
        if (on_completed)
            on_completed(answer);
    }

    bool busy() const override { return m_out; }
    void cancel() override { m_out = false; }
    std::int64_t bytes_received() const override { return static_cast<std::int64_t>(m_shared->answer.body.size()); }
    std::int64_t body_size() const override { return static_cast<std::int64_t>(m_shared->answer.body.size()); }

private:
    std::shared_ptr<Shared> m_shared;
    bool m_out { false };
};

inline engine::Bytes bytes_of(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

}
