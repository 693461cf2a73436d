/*
 * Makes a uniquely named folder on construction and, on destruction, asks GoogleTest whether to
 * delete it.
 */
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace tavik::test {

TempDir::TempDir()
{
    auto const base = std::filesystem::temp_directory_path();
    // mkdtemp overwrites the X's in place, so the name must be a writable string.
    std::string name = (base / "tavik-test-XXXXXX").string();
    if (char* made = ::mkdtemp(name.data()))
        m_path = made;
    else
        ADD_FAILURE() << "cannot make a temporary folder under " << base;
}

TempDir::~TempDir()
{
    if (m_path.empty())
        return;
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info && info->result()->Failed()) {
        std::cerr << "kept the failed test's folder " << m_path << "\n";
        return;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}
