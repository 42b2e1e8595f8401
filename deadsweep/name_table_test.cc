// The name table against a std::map: names around the eight bytes a slot
// holds, names that share their first eight bytes, growth, room made ahead
// and names entered where their look-up missed, in the middle of it all; and the names' bytes, kept as views
// of a text that outlives them or copied out of bytes that do not, past many chunks of copies and with a name
// longer than a chunk; and ids given to new names.
#include "deadsweep/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // The hash of a name read as a whole word from a text that goes on
    // past it is that of the name alone.
    const std::string padded = name + "zzzzzzzz";
    const NameTable::Hashed hashed = NameTable::hashOf(name);
    const NameTable::Hashed loaded = NameTable::hashOfLoaded(std::string_view(padded).substr(0, name.size()),
                                                             NameTable::loadedWord(padded.data()));
    ASSERT_EQ(loaded.hash, hashed.hash) << name;
    ASSERT_EQ(loaded.head, hashed.head) << name;
    // Entered either way: by add(), or where the look-up missed it.
    const bool atMiss = round % 3 == 0;
    std::size_t stopped = 0;
    const std::uint32_t found =
        atMiss ? table.findFrom(table.home(hashed.hash), name, hashed, stopped) : table.find(name);
    const auto it = model.find(name);
    if (it == model.end()) {
      ASSERT_EQ(found, NameTable::kMissing) << name;
      model.emplace(name, atMiss ? table.addAt(name, hashed, stopped) : table.add(name));
    } else {
      ASSERT_EQ(found, it->second) << name;
    }
  }
  for (const auto& [name, id] : model) EXPECT_EQ(table.name(id), name);
}

// Ids given to new names (rename) leave dead slots that every look-up must
// walk past, that a rename may take back or empty, and that go when the
// table is remade, with names added between: every name held is found with
// its id and bytes, and none that was renamed.
TEST(NameTable, RenamedIdsAgreeWithAMap) {
  std::mt19937 rng(7);
  NameTable table;
  std::map<std::string, std::uint32_t> model;
  std::vector<std::string> byId;
  // Names that come by a rename begin unlike those added, so that the
  // filter by first bytes and length must learn them from the rename.
  const auto fresh = [&](bool renamed = false) {
    for (;;) {
      std::string name = renamed ? (rng() % 2 == 0 ? "yZ" : "qZstuvwx") : (rng() % 2 == 0 ? "x" : "abcdefgh");
      for (std::size_t k = 1 + rng() % 6; k > 0; --k) name += "ab_9"[rng() % 4];
      if (!model.contains(name)) return name;
    }
  };
  for (int round = 0; round < 30000; ++round) {
    const bool renamed = !byId.empty() && rng() % 4 != 0;
    const std::string name = fresh(renamed);
    if (!renamed) {
      const std::uint32_t id = table.add(name);
      ASSERT_EQ(id, byId.size());
      byId.push_back(name);
      model[name] = id;
    } else {
      const auto id = static_cast<std::uint32_t>(rng() % byId.size());
      table.rename(id, name, NameTable::hashOf(name));
      model.erase(byId[id]);
      byId[id] = name;
      model[name] = id;
    }
    if (round % 997 != 0) continue;
    // Dead slots taken back, or emptied at the end of their run, leave the
    // count of dead slots that decides the next remake as it stands.
    std::size_t dead = 0;
    std::size_t live = 0;
    for (std::size_t i = 0; i < table.slots.size(); ++i) {
      const NameTable::Slot& slot = table.slots[i];
      dead += slot.key == NameTable::kDead.key && slot.head == NameTable::kDead.head ? 1 : 0;
      live += slot.key != 0 && slot.head != 0 ? 1 : 0;
    }
    ASSERT_EQ(dead, table.dead);
    ASSERT_EQ(live, model.size());
    for (const auto& [held, id] : model) {
      ASSERT_EQ(table.find(held), id) << held;
      ASSERT_EQ(table.name(id), held);
      ASSERT_TRUE(table.mayHold(held)) << held;  // or the token count passes it by
    }
    for (int k = 0; k < 200; ++k) {
      const std::string other = fresh();
      ASSERT_EQ(table.find(other), NameTable::kMissing) << other;
    }
  }
  ASSERT_EQ(table.size(), byId.size());
}

// A file of seams renames a name at nearly every cut: the table, remade as
// its dead slots fill it, keeps the size that holds its names, where each
// remake grown by half came to a third more slots than needed. A part of
// the first count that gives up its slots still names every id.
TEST(NameTable, RenamesKeepTheTableAtItsSizeAndDroppedSlotsKeepTheNames) {
  constexpr std::size_t kNames = 40000;
  NameTable table(kNames);
  std::vector<std::string> byId;
  for (std::size_t i = 0; i < kNames; ++i) {
    byId.push_back(std::string("f").append(std::to_string(i)));
    ASSERT_EQ(table.add(byId.back()), i);
  }
  const std::size_t slots = table.slots.size();
  for (std::size_t i = 0; i < 4 * kNames; ++i) {
    const auto id = static_cast<std::uint32_t>(i % kNames);
    const std::string name = std::string("x").append(std::to_string(i)).append("y");
    table.rename(id, name, NameTable::hashOf(name));
    byId[id] = name;
  }
  EXPECT_EQ(table.slots.size(), slots);
  for (std::uint32_t id = 0; id < kNames; ++id) ASSERT_EQ(table.find(byId[id]), id) << byId[id];
  table.dropSlots();
  EXPECT_EQ(table.slots.size(), 0U);
  for (std::uint32_t id = 0; id < kNames; ++id) ASSERT_EQ(table.name(id), byId[id]);
}

TEST(NameTable, NamesOfALastingTextAreViewsAndOthersCopiesThatStay) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "_n" + std::to_string(i) + " ";
  const std::string_view lasting = text;
  NameTable table(16, lasting);
  std::map<std::string, std::uint32_t> model;
  std::size_t at = 0;
  for (int round = 0; round < 60000; ++round) {
    std::string copy;
    std::string_view name;
    if (round % 2 == 0 && at < lasting.size()) {
      const std::size_t end = lasting.find(' ', at);
      name = lasting.substr(at, end - at);
      at = end + 1;
    } else {
      // Bytes that are gone right after the look-up: a seam's window.
      copy = round == 999 ? std::string(100000, 'q') : "_c" + std::to_string(rng() % 40000) + "_copied";
      name = copy;
    }
    const std::uint32_t found = table.find(name);
    const auto it = model.find(std::string(name));
    if (it == model.end()) {
      ASSERT_EQ(found, NameTable::kMissing) << name;
      const std::uint32_t id = table.add(name);
      model.emplace(std::string(name), id);
      const bool inText = name.data() >= lasting.data() && name.data() < lasting.data() + lasting.size();
      EXPECT_EQ(table.name(id).data() == name.data(), inText) << name;
    } else {
      ASSERT_EQ(found, it->second) << name;
    }
    std::fill(copy.begin(), copy.end(), '#');
  }
  ASSERT_GT(model.size(), 40000U);
  for (const auto& [name, id] : model) ASSERT_EQ(table.name(id), name);
}

// The word a name takes: names of the lasting text longer than that word
// holds (given a view of their own) between short ones, and a copy longer
// than a chunk of copies between short copies, which go on in the chunks
// after it.
TEST(NameTable, NamesTooLongForTheirWordKeepTheirBytes) {
  const std::string longName(NameBytes::kLengths + 7, 'L');
  const std::string text = "_a " + longName + " _b";
  NameTable table(16, text);
  std::vector<std::string> copies;
  std::vector<std::pair<std::uint32_t, std::string>> want;
  const auto add = [&](std::string_view name) { want.emplace_back(table.add(name), std::string(name)); };
  add(std::string_view(text).substr(0, 2));
  add(std::string_view(text).substr(3, longName.size()));
  add(std::string_view(text).substr(text.size() - 2));
  for (int i = 0; i < 20000; ++i) {
    std::string copy = i == 9000 ? std::string(NameBytes::kChunk + 1, 'C') : "_c" + std::to_string(i);
    add(copy);
    std::fill(copy.begin(), copy.end(), '#');
  }
  for (const auto& [id, name] : want) ASSERT_EQ(table.name(id), name) << id;
  EXPECT_EQ(table.name(want[1].first).data(), text.data() + 3);
}

}  // namespace
}  // namespace sweep
