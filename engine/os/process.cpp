#include "engine/os/process.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace engine {

std::string executable_path(std::string const& program)
{
#if defined(__linux__)
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
#endif
    return program;
}

int replace_process(std::string const& path, std::vector<std::string> const& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto const& word : argv)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    execv(path.c_str(), pointers.data());
    return errno;
}

}
