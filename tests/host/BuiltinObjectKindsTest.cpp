// The object kinds the top layer registers: with the problem's own, every element of the
// objects section has a kind, and registering again changes nothing.
#include "host/BuiltinObjectKinds.h"
#include "problem/RIRObjectManager.h"

#include <gtest/gtest.h>

using namespace rir;

TEST(BuiltinObjectKinds, EveryElementOfTheObjectsSectionHasItsKind)
{
    RegisterBuiltinObjectKinds();
    const std::vector<TTDXObjectKind> before = TTDXObjectKinds::instance().kinds();
    ASSERT_EQ(before.size(), 21u);
    for (const TTDXObjectKind& k : before) {
        EXPECT_TRUE(k.Create) << k.Element.toStdString();
        EXPECT_NE(k.Type, std::type_index(typeid(void))) << k.Element.toStdString();
    }
    RegisterBuiltinObjectKinds();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(TTDXObjectKinds::instance().kinds()[i].Type, before[i].Type);
}
