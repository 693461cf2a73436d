#include "native/register.h"

#include "native/house/device_house.h"

namespace native {

void register_classes(engine::ClassRegistry& registry)
{
    registry.add<house::DeviceHouse>(std::string(LocalHouse::CLASS_NAME));
}

}
