// The table of device families and their layout words.

#include "core/device_family.h"

namespace core {
namespace {

// The single source for the lookups below, which scan it in order. FixedCells has no row because
// it has no layout word; a new family needs one here before its records are recognised.
constexpr FamilyFacts kFamilies[] = {
    {.family = DeviceFamily::EightCells20, .layout = 0, .polarityBehindRegister = false},
    {.family = DeviceFamily::EightCells24, .layout = 32, .polarityBehindRegister = false},
    {.family = DeviceFamily::PerCell, .layout = 64, .polarityBehindRegister = true},
    {.family = DeviceFamily::AsyncCells, .layout = 96, .polarityBehindRegister = true},
};

}  // namespace

std::span<const FamilyFacts> layoutFamilies() { return kFamilies; }

std::optional<DeviceFamily> familyOfLayout(uint16_t layout) {
  for (const FamilyFacts& facts : kFamilies)
    if (facts.layout == layout) return facts.family;
  return std::nullopt;
}

std::optional<DeviceFamily> deviceFamily(const DeviceRecord& record) {
  // Must come before the layout lookup: a record without architecture selection and with layout 0
  // would otherwise be taken for EightCells20.
  if (!record.hasArchitecture()) return DeviceFamily::FixedCells;
  return familyOfLayout(record.layout);
}

const FamilyFacts* familyFacts(DeviceFamily family) {
  for (const FamilyFacts& facts : kFamilies)
    if (facts.family == family) return &facts;
  return nullptr;
}

const FamilyFacts* familyFacts(const DeviceRecord& record) {
  const std::optional<DeviceFamily> family = deviceFamily(record);
  // An unknown layout word stops here, while FixedCells goes on and gets nullptr because the table
  // has no row for it.
  return family ? familyFacts(*family) : nullptr;
}

std::string knownLayoutsText() {
  std::string text;
  const size_t count = std::size(kFamilies);
  for (size_t k = 0; k < count; ++k) {
    // With four rows, k = 1 and 2 add a comma and k = 3 adds " or ".
    if (k > 0) text += k + 1 == count ? " or " : ", ";
    text += std::to_string(kFamilies[k].layout);
  }
  return text;
}

}  // namespace core
