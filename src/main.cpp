#include "engine/os/log.h"
#include "src/app/version.h"

int main()
{
    engine::say(tavik::app::version_line());
    return 0;
}
