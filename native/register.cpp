#include "native/register.h"

#include "native/core/core_stand_in.h"
#include "native/hosts/display_rate_stand_in.h"
#include "native/hosts/hosts.h"
#include "native/house/device_house.h"

namespace native {

void register_classes(engine::ClassRegistry& registry)
{
    registry.add<core::CoreStandIn>(std::string(TavikCore::CLASS_NAME));
    registry.add<house::DeviceHouse>(std::string(LocalHouse::CLASS_NAME));
    registry.add<DisplayRateStandIn>(std::string(DisplayRate::CLASS_NAME));
    hosts::register_hosts(registry);
}

}
