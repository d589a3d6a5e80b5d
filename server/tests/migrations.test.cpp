/*
 * Checks that the migrations of the core and of every domain module together form one gapless
 * sequence starting at 1, and that check_sequence refuses lists that do not.
 */
#include <gtest/gtest.h>

#include <set>

#include "domains/module.hpp"
#include "storage/migrations.hpp"

namespace {

using quorvia::storage::Migration;

// Core migrations come first, then each module's own; the combined list need not be in numeric
// order.
std::vector<Migration> every_migration() {
  auto all = quorvia::storage::core_migrations();
  for (const auto& m : quorvia::domains::all_modules()) {
    auto own = m->migrations();
    all.insert(all.end(), own.begin(), own.end());
  }
  return all;
}

TEST(Migrations, NumbersAcrossAllDomainsRunOneToNWithoutRepeats) {
  auto all = every_migration();
  std::set<int> numbers;
  for (const auto& m : all) {
    EXPECT_TRUE(numbers.insert(m.number).second) << "migration " << m.number << " twice";
  }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(*numbers.begin(), 1);
  // With distinct numbers starting at 1, the highest equals the count only if none is missing: {1,
  // 2, 4} has highest 4 but size 3.
  EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << "a number is missing";
  EXPECT_TRUE(quorvia::storage::check_sequence(all));
}

TEST(Migrations, ARepeatedOrMissingNumberIsRefused) {
  struct Case {
    const char* name;
    std::vector<int> numbers;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"in order", {1, 2, 3}, true},
                                         {"listed out of order", {2, 1, 3}, true},
                                         {"repeated", {1, 2, 2, 3}, false},
                                         {"gap", {1, 2, 4}, false},
                                         {"not from one", {2, 3}, false}}) {
    std::vector<Migration> list;
    // Name and SQL are the same throughout, so the numbers alone decide the result.
    for (int n : c.numbers) list.push_back({n, "m", "SELECT 1;"});
    auto st = quorvia::storage::check_sequence(list);
    EXPECT_EQ(static_cast<bool>(st), c.ok) << c.name;
  }
}

}  // namespace
