#pragma once

#include <string>
#include <vector>

namespace engine {

// The running program's own file, for starting it again: /proc/self/exe where the system has it, else
// `program` as given.
std::string executable_path(std::string const& program);

// Replaces this process with `path`, started with exactly `argv` (argv[0] first) and this environment;
// no shell is involved, so no word is ever interpreted. Returns only when that failed, with the errno.
int replace_process(std::string const& path, std::vector<std::string> const& argv);

}
