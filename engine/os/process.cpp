/*
 * Starts other programs from a list of words, either beside this process with posix_spawnp or in
 * its place with execv. Both ways first turn the strings into the null-ended pointer array that
 * those calls take. Opening an address is an ordinary start with two words.
 */
#include "engine/os/process.h"

#include <cerrno>
#include <climits>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace engine {

std::string executable_path(std::string const& program)
{
#if defined(__linux__)
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // counts as failed and `program` is returned.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
#endif
    return program;
}

namespace {

// The pointers borrow the strings' storage, so `argv` must outlive the result and stay unchanged.
std::vector<char*> pointers_of(std::vector<std::string> const& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto const& word : argv)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}

bool start_program(std::vector<std::string> const& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> pointers = pointers_of(argv);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return false;
    // Reaped when it ends, so no zombie stays behind; nobody waits for it here.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

bool open_address(std::string const& address)
{
    // The address is one word of the opener's arguments, never read by a shell.
    return start_program({ "xdg-open", address });
}

int replace_process(std::string const& path, std::vector<std::string> const& argv)
{
    std::vector<char*> pointers = pointers_of(argv);
    execv(path.c_str(), pointers.data());
    return errno;
}

}
