// Every test process gets a user folder of its own, so no test reads or writes the real one by accident.
// Tests that care about the folder set their own on top of it. A test run under a debugger or a tracer sees
// the facts of a plain run, since the app takes other roads when debugged; tests that walk those set them.

#include "engine/io/user_dir.h"
#include "engine/os/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateUserDir : public ::testing::Environment {
public:
    void SetUp() override
    {
        engine::Platform facts = engine::platform();
        facts.debugger = false;
        engine::set_platform(facts);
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
