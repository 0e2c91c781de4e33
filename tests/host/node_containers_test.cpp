#include "host/document/boxed_vector.h"
#include "host/document/small_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Small = host::SmallVector<int32_t, 4>;

// Every operation is done to a std::vector beside it; the two must hold the
// same values after each step, across the change from inside to the heap.
TEST(SmallVector, FollowsStdVectorThroughRandomEdits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Small s;
    std::vector<int32_t> v;
    for (int step = 0; step < 60; ++step) {
      const int32_t value = static_cast<int32_t>(rng() % 1000);
      const size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
      switch (rng() % 8) {
        case 0:
        case 1:
          s.push_back(value);
          v.push_back(value);
          break;
        case 2:
          if (!v.empty()) {  // an element of its own while it may grow
            s.push_back(s[at % s.size()]);
            v.push_back(v[at % v.size()]);
          }
          break;
        case 3: {  // a piece of itself inserted into itself
          const size_t n = v.empty() ? 0 : rng() % (v.size() - at % v.size() + 1);
          const size_t from = v.empty() ? 0 : at % v.size();
          s.insert(s.begin() + at, s.begin() + from, s.begin() + from + n);
          v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(from),
                   v.begin() + static_cast<std::ptrdiff_t>(from + n));
          break;
        }
        case 4:
          if (at < v.size()) {
            s.erase(s.begin() + at);
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        case 5:
          s.resize(at + 2, value);
          v.resize(at + 2, value);
          break;
        case 6: {
          Small moved = std::move(s);
          s = moved;  // copy back; moved keeps its values
          ASSERT_TRUE(moved == v);
          break;
        }
        case 7: {
          Small other{value, value + 1};
          other = std::move(s);
          s = std::move(other);
          break;
        }
      }
      ASSERT_TRUE(s == v) << "round " << round << " step " << step;
      ASSERT_EQ(s.size(), v.size());
      ASSERT_GE(s.capacity(), s.size());
    }
  }
}

TEST(SmallVector, AssignsAndComparesLikeAVector) {
  const std::vector<int32_t> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
  Small s = nine;  // straight onto the heap
  EXPECT_EQ(s, nine);
  s = {1, 2};  // back inside: the values, not the block, decide
  EXPECT_EQ(s, (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(s == nine);
  s.assign(nine.begin(), nine.end());
  EXPECT_EQ(s.back(), 9);
  EXPECT_THROW(static_cast<void>(s.at(9)), std::out_of_range);
  Small empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(std::span<const int32_t>(s).size(), 9u);
}

// An empty box reads as an empty vector and is not made by being read or
// walked; a copy is deep.
TEST(BoxedVector, EmptyUntilWrittenAndCopiedDeep) {
  host::BoxedVector<std::vector<int>> box;
  const auto& view = box;
  EXPECT_TRUE(view.get().empty());
  for (auto& v : box) v.push_back(1);  // walks nothing
  EXPECT_EQ(box, (std::vector<std::vector<int>>{}));
  box.push_back({1, 2});
  host::BoxedVector<std::vector<int>> copy = box;
  copy[0].push_back(3);
  EXPECT_EQ(box[0], (std::vector<int>{1, 2}));
  EXPECT_EQ(copy[0], (std::vector<int>{1, 2, 3}));
  std::vector<std::vector<int>>& whole = copy;  // converts to the vector it holds
  whole.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_FALSE(copy == box);
  box = {};
  EXPECT_TRUE(box == copy);
}

}  // namespace
