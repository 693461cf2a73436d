/*
 * Works out the folder for user data and makes it when it is first asked for. user_dir() picks the
 * chosen folder or the default afresh at each call, so a new choice takes effect at the next one.
 * It makes a folder only when the pick differs from the one last tried, successful or not, and
 * g_mutex guards both remembered paths.
 */
#include "engine/io/user_dir.h"

#include "engine/os/log.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

    std::mutex g_mutex;
    std::filesystem::path g_chosen; // from set_user_dir; empty for the default
    std::filesystem::path g_made; // the folder last made (or tried)

    std::filesystem::path home_folder()
    {
        if (char const* home = std::getenv("HOME"); home && *home)
            return home;
        std::vector<char> buffer(16 * 1024);
        passwd entry {};
        passwd* found = nullptr;
        // pw_dir points into buffer, so the returned path is built from it before the buffer is
        // freed.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            return found->pw_dir;
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path default_folder()
    {
        // Relative values are invalid for XDG variables and are ignored.
        if (char const* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
            return std::filesystem::path(data) / "tavik";
        return home_folder() / ".local" / "share" / "tavik";
    }

    void make_folder(std::filesystem::path const& folder)
    {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        // Only the last folder gets mode 0700, and one that exists keeps its mode. A plain file of
        // that name gives EEXIST too, hence the directory test.
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
            if (std::filesystem::is_directory(folder, error))
                return;
        }
        engine::fault("user dir: cannot make " + folder.string());
    }

}

std::filesystem::path user_dir()
{
    std::lock_guard lock(g_mutex);
    std::filesystem::path folder = g_chosen.empty() ? default_folder() : g_chosen;
    if (folder != g_made) {
        make_folder(folder);
        g_made = folder;
    }
    return folder;
}

void set_user_dir(std::filesystem::path path)
{
    std::error_code error;
    // Resolved now, so a later change of the current folder does not move the user folder.
    if (!path.empty() && path.is_relative())
        path = std::filesystem::absolute(path, error);
    std::lock_guard lock(g_mutex);
    g_chosen = std::move(path);
}

}
