// tavik-server: the game server of the tests and of local play (docs/wire.md).

#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "tools/tavik-server/arguments.h"
#include "tools/tavik-server/server.h"

#include <string>
#include <vector>

// Exits with 2 for a bad command line and 0 after --help, else with what serve() returns once the
// server has ended.
int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    // An unset variable becomes an empty string, which leaves the built-in map in place.
    auto config = native::server::parse_arguments(words, engine::env("TAVIK_LOCAL_MAP").value_or(""));
    if (!config.ok()) {
        engine::fault("tavik-server: " + config.detail());
        return 2;
    }
    if (config->help) {
        engine::say(native::server::usage());
        return 0;
    }
    return native::server::serve(config->server, std::move(config->desk));
}
