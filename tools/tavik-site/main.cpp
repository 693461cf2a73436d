// tavik-site: the maker's site of the tests (the launch answer, the manifest, the packs, the server file).

#include "engine/os/log.h"
#include "tools/tavik-site/site.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    auto config = tavik::site::parse_arguments(words);
    if (!config.ok()) {
        engine::fault("tavik-site: " + config.detail());
        return 2;
    }
    if (config->help) {
        engine::say(tavik::site::usage());
        return 0;
    }
    return tavik::site::serve(config.value());
}
