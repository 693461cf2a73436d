// The web-engine tests open the plug-ins of this build.

#include "engine/os/plugin.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    engine::set_plugin_dir(TAVIK_PLUGIN_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
