#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace tavik::bench {

// A private folder under the system's temporary one for a benchmark's files, removed with everything in it when
// the benchmark lets go of it. Empty when it cannot be made.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string const& prefix)
    {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(name.data()))
            m_path = name;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
