#pragma once

// The command line of tavik-server. `usage()` lists every switch.

#include "engine/value/result.h"
#include "tools/tavik-server/desk.h"
#include "tools/tavik-server/server.h"

#include <string>
#include <vector>

namespace native::server {

struct Config {
    ServerOptions server;
    DeskOptions desk;
    bool help { false };
};

// Why word: "bad_argument", with the word and what is wrong with it in detail(). `default_map` is the map
// when no --map= is given (the value of TAVIK_LOCAL_MAP when set).
engine::Result<Config> parse_arguments(std::vector<std::string> const& words, std::string default_map = {});

std::string usage();

}
