#include "native/link/register_link.h"

#include "native/link/quic_link.h"

namespace native {

void register_link(engine::ClassRegistry& registry)
{
    registry.add<QuicLink>(std::string(Link::CLASS_NAME));
}

}
