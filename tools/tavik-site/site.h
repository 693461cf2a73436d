#pragma once

// tavik-site's HTTP server (cpp-httplib): the site box on http://, and the fast address on https:// when asked.

#include "tools/tavik-site/site_rules.h"

namespace tavik::site {

// Serves until SIGTERM or SIGINT; the exit code (2 when it cannot listen or read its packs).
int serve(Config const& config);

}
