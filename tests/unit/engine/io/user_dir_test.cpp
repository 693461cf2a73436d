/*
 * Checks which folder is used for the user's data under different environments, and that it is
 * created readable by its owner alone. Each case sets the variable and the chosen folder first and
 * then asks for the path, while guards restore the environment at the end.
 */
#include "engine/io/user_dir.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

// Sets or clears an environment variable for one test, restoring it afterwards.
class EnvVar {
public:
    EnvVar(char const* name, char const* value)
        : m_name(name)
    {
        // Copied into a string, because a later setenv may invalidate the pointer getenv gave.
        if (char const* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    ~EnvVar() { set(m_old ? m_old->c_str() : nullptr); }
    void set(char const* value) const
    {
        if (value)
            ::setenv(m_name, value, 1);
        else
            ::unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

}

TEST(UserDir, ChosenOrFromTheEnvironmentAndMadePrivate)
{
    tavik::test::TempDir dir;
    auto const home = dir / "home";
    auto const data = dir / "data";
    auto const chosen = dir / "chosen";
    struct Case {
        char const* xdg;
        char const* chosen;
        std::filesystem::path expected;
    };
    // An empty or relative XDG_DATA_HOME counts as unset, so HOME decides. A chosen folder beats
    // both and is used as it stands, without "tavik" added.
    Case const cases[] = {
        { data.c_str(), nullptr, data / "tavik" },
        { "", nullptr, home / ".local/share/tavik" },
        { "relative/data", nullptr, home / ".local/share/tavik" },
        { nullptr, nullptr, home / ".local/share/tavik" },
        { data.c_str(), chosen.c_str(), chosen },
    };
    EnvVar home_var("HOME", home.c_str());
    EnvVar xdg_var("XDG_DATA_HOME", nullptr);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        xdg_var.set(c.xdg);
        engine::set_user_dir(c.chosen ? std::filesystem::path(c.chosen) : std::filesystem::path());
        EXPECT_EQ(engine::user_dir(), c.expected);
        struct stat info { };
        ASSERT_EQ(::stat(c.expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // The choice is process-wide, so it is cleared before the temporary folder is removed.
    engine::set_user_dir({});
}
