// Every test process gets a user folder of its own, so no test reads or writes the real one by accident.
// Tests that care about the folder set their own on top of it.

#include "engine/io/user_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateUserDir : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string name = (std::filesystem::temp_directory_path() / "tavik-user-XXXXXX").string();
        if (char* made = ::mkdtemp(name.data())) {
            m_path = made;
            engine::set_user_dir(m_path);
        }
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PrivateUserDir);

}
