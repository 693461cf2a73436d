#pragma once

#include <filesystem>
#include <string>

namespace tavik::test {

// A private folder for one test. It is removed when the test passed and kept (with its path printed) when it
// failed, so the files can be looked at.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path operator/(std::string const& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}
