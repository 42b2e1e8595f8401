// The name table against a std::map: names around the eight bytes a slot
// holds, names that share their first eight bytes, growth, and room made
// ahead in the middle of it all.
#include "deadsweep/name_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace sweep {
namespace {

TEST(NameTable, AgreesWithAMapOnNamesAroundTheSlotsEightBytes) {
  std::mt19937 rng(5);
  NameTable table;
  std::map<std::string, std::uint32_t> model;
  const std::string stems[] = {"a", "_f", "abcdefgh", "abcdefg", "abcdefghi"};
  for (int round = 0; round < 20000; ++round) {
    if (round == 10000) table.reserve(3 * model.size());
    std::string name = stems[rng() % std::size(stems)];
    for (std::size_t k = rng() % 4; k > 0; --k) name += "ab_9"[rng() % 4];
    const std::uint32_t found = table.find(name);
    const auto it = model.find(name);
    if (it == model.end()) {
      ASSERT_EQ(found, NameTable::kMissing) << name;
      model.emplace(name, table.add(name));
    } else {
      ASSERT_EQ(found, it->second) << name;
    }
  }
  for (const auto& [name, id] : model) EXPECT_EQ(table.name(id), name);
}

}  // namespace
}  // namespace sweep
