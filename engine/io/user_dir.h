#pragma once

// The user data folder: settings, session and account files, and the packs folder live here.

#include <filesystem>

namespace engine {

// The folder given by the engine option "--user-dir=" (set_user_dir), else "$XDG_DATA_HOME/tavik" when that
// variable holds an absolute path, else "$HOME/.local/share/tavik" (the password database's home when HOME is
// unset). Made on first use of each folder, its parents as needed and the folder itself private (0700); a
// folder that cannot be made is reported once on the error channel and still returned, so the writes that
// follow fail with their own why words. Any thread.
std::filesystem::path user_dir();

// Called by main after the engine options are parsed. A relative path is taken from the current folder; an
// empty path goes back to the default.
void set_user_dir(std::filesystem::path path);

}
