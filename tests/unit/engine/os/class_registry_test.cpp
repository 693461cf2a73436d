#include "engine/os/class_registry.h"

#include <gtest/gtest.h>

namespace {

struct Core : engine::Object {
    virtual int wire() const = 0;
};

struct CoreStandIn final : Core {
    int wire() const override { return 3; }
};

// Counts its living objects, so a test can tell whether the registry destroyed one it made but did
// not hand out.
struct House : engine::Object {
    static inline int alive = 0;
    House() { ++alive; }
    ~House() override { --alive; }
};

}

TEST(ClassRegistry, MakesKnownClassesOfTheAskedType)
{
    engine::ClassRegistry registry;
    EXPECT_TRUE(registry.add<CoreStandIn>("TavikCore"));
    EXPECT_TRUE(registry.add<House>("LocalHouse"));
    EXPECT_FALSE(registry.add<House>("TavikCore")) << "the first registration keeps the name";

    auto core = registry.make<Core>("TavikCore");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->wire(), 3);

    EXPECT_EQ(registry.make<Core>("LocalHouse"), nullptr) << "of another type";
    EXPECT_EQ(House::alive, 0) << "the object made to find out is not leaked";
    EXPECT_EQ(registry.make<Core>("Link"), nullptr) << "unknown";
    EXPECT_EQ(registry.make<Core>("tavikcore"), nullptr) << "names are exact";

    EXPECT_TRUE(registry.remove("TavikCore"));
    EXPECT_FALSE(registry.remove("TavikCore"));
    EXPECT_FALSE(registry.has("TavikCore"));
    EXPECT_EQ(registry.make<Core>("TavikCore"), nullptr);
}

// This registry is shared by the whole process, so the test removes its name again to leave
// nothing for other tests.
TEST(ClassRegistry, TheProcessRegistryTakesTestClasses)
{
    ASSERT_TRUE(engine::classes().add<CoreStandIn>("TestOnlyCore"));
    EXPECT_NE(engine::classes().make<Core>("TestOnlyCore"), nullptr);
    EXPECT_TRUE(engine::classes().remove("TestOnlyCore"));
}
