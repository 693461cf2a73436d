#pragma once

#include <string>
#include <vector>

namespace engine {

// The running program's own file, for starting it again: /proc/self/exe where the system has it, else
// `program` as given.
std::string executable_path(std::string const& program);

// Starts the program `argv[0]` (looked up on PATH) with exactly `argv`, and does not wait for it; no shell is
// involved, so no word is ever interpreted. False when it could not be started.
bool start_program(std::vector<std::string> const& argv);

// Opens an address in the system's browser through the system's address opener (started by start_program).
// False when the opener could not be started.
bool open_address(std::string const& address);

// Replaces this process with `path`, started with exactly `argv` (argv[0] first) and this environment;
// no shell is involved, so no word is ever interpreted. Returns only when that failed, with the errno.
int replace_process(std::string const& path, std::vector<std::string> const& argv);

// Opens an address in the system's browser (its own opener program, started with the address as its one
// argument, never through a shell) without waiting for it. False when the opener could not be started.
bool open_address(std::string const& address);

}
