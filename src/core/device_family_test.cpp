// The family of a device record: chosen from its layout word, or fixed without
// architecture selection.

#include "core/device_family.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(DeviceFamily, TheLayoutWordNamesTheFamily) {
  const struct {
    uint16_t layout;
    std::optional<DeviceFamily> family;
  } cases[] = {
      {0, DeviceFamily::EightCells20}, {32, DeviceFamily::EightCells24}, {64, DeviceFamily::PerCell},
      {96, DeviceFamily::AsyncCells},  {1, std::nullopt},                {0x0100, std::nullopt},
  };
  for (const auto& c : cases) {
    DeviceRecord record;
    record.flags = 2;
    record.layout = c.layout;
    EXPECT_EQ(deviceFamily(record), c.family) << c.layout;
    EXPECT_EQ(familyOfLayout(c.layout), c.family) << c.layout;
    // Without architecture selection the layout word says nothing.
    record.flags = 0;
    EXPECT_EQ(deviceFamily(record), DeviceFamily::FixedCells) << c.layout;
    EXPECT_EQ(familyFacts(record), nullptr) << c.layout;
  }
}

TEST(DeviceFamily, EveryFamilyWithALayoutHasItsFacts) {
  for (const FamilyFacts& facts : layoutFamilies()) {
    ASSERT_NE(familyFacts(facts.family), nullptr);
    EXPECT_EQ(familyFacts(facts.family)->layout, facts.layout);
    EXPECT_EQ(familyOfLayout(facts.layout), facts.family);
  }
  EXPECT_EQ(familyFacts(DeviceFamily::FixedCells), nullptr);
  EXPECT_EQ(knownLayoutsText(), "0, 32, 64 or 96");
}

}  // namespace
}  // namespace core
