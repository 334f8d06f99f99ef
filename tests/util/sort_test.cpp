// The generic array sort: order, the stack of pending parts, the comparisons
// it makes, and how equal keys fare.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/sim/sim.h"
#include "util/sort.h"

namespace {

// Elements of 4 bytes: a 16-bit key, then a 16-bit tag that the comparison
// does not look at (the element's place before the sort).
struct Item {
    uint16_t key;
    uint16_t tag;
};
static_assert(sizeof(Item) == 4, "items are 4 bytes");

long comparisons = 0;
bool less_by_key(const void* a, const void* b) {
    ++comparisons;
    return static_cast<const Item*>(a)->key < static_cast<const Item*>(b)->key;
}

std::vector<Item> items_with_keys(const std::vector<uint16_t>& keys) {
    std::vector<Item> v(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) v[i] = Item{keys[i], static_cast<uint16_t>(i)};
    return v;
}

void sort_items(std::vector<Item>& v) {
    comparisons = 0;
    util::SORT_ARRAY(v.data(), static_cast<uint16_t>(v.size()), sizeof(Item), less_by_key);
}

enum class Shape { in_order, reversed, all_equal, scrambled };

std::vector<uint16_t> keys_of(Shape shape, size_t n) {
    std::vector<uint16_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        switch (shape) {
        case Shape::in_order: keys[i] = static_cast<uint16_t>(i); break;
        case Shape::reversed: keys[i] = static_cast<uint16_t>(n - i); break;
        case Shape::all_equal: keys[i] = 7; break;
        case Shape::scrambled: keys[i] = static_cast<uint16_t>((i * 7919u + 13u) % 97u); break;
        }
    }
    return keys;
}

TEST(SortArray, SortsEveryShapeAndSizeWithinSixteenStackPlaces) {
    for (size_t n : {0u, 1u, 2u, 10u, 11u, 12u, 600u, 5000u}) {
        for (Shape shape : {Shape::in_order, Shape::reversed, Shape::all_equal, Shape::scrambled}) {
            SCOPED_TRACE(::testing::Message() << "count " << n << " shape " << static_cast<int>(shape));
            std::vector<Item> v = items_with_keys(keys_of(shape, n));
            sort_items(v);
            EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                       [](const Item& a, const Item& b) { return a.key < b.key; }));
            // Every element is still there once: the tags are a permutation.
            std::vector<uint32_t> tags;
            for (const Item& it : v) tags.push_back(it.tag);
            std::sort(tags.begin(), tags.end());
            std::vector<uint32_t> want(n);
            std::iota(want.begin(), want.end(), 0u);
            EXPECT_EQ(tags, want);
            EXPECT_LE(util::SORT_STACK_PEAK, util::SORT_STACK_SIZE);
        }
    }
}

TEST(SortArray, MakesNoComparisonAndMovesNothingForZeroOrOneElement) {
    Item one{5, 0xBEEF};
    comparisons = 0;
    util::SORT_ARRAY(&one, 1, sizeof(Item), less_by_key);
    util::SORT_ARRAY(nullptr, 0, sizeof(Item), less_by_key);
    EXPECT_EQ(comparisons, 0);
    EXPECT_EQ(one.key, 5);
    EXPECT_EQ(one.tag, 0xBEEF);
}

TEST(SortArray, UpToTenElementsEqualKeysKeepTheirOrder) {
    std::vector<Item> v = items_with_keys({3, 1, 3, 2, 1, 3, 2, 1, 3, 1});
    sort_items(v);
    std::vector<uint32_t> tags;
    for (const Item& it : v) tags.push_back(it.tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 4, 7, 9, 3, 6, 0, 2, 5, 8}));
    EXPECT_EQ(util::SORT_STACK_PEAK, 0);  // insertion alone
}

// Eleven elements: one partition around element 5, then insertion on the
// parts.  Worked by hand: keys 2 1 2 1 2 [1] 2 1 2 1 2 (tags 0..10), pivot
// key 1.  The partition exchanges places 0<->9, 1<->7, 2<->5 and 3 with
// itself and stops with i = 4, j = 2; places 4..10 then hold tag 1 (key 1)
// among the keys 2, and their insertion sort brings it to place 4.  Equal
// keys end in another order than they started.
TEST(SortArray, ElevenElementsFollowOnePartitionPass) {
    std::vector<Item> v = items_with_keys({2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
    sort_items(v);
    std::vector<uint32_t> tags;
    for (const Item& it : v) tags.push_back(it.tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{9, 7, 5, 3, 1, 4, 2, 6, 8, 0, 10}));
    EXPECT_EQ(util::SORT_STACK_PEAK, 1);
}

TEST(SortArray, SixHundredInOrderOrReversedStayWithinTheLogarithm) {
    for (Shape shape : {Shape::in_order, Shape::reversed}) {
        std::vector<Item> v = items_with_keys(keys_of(shape, 600));
        sort_items(v);
        EXPECT_LE(util::SORT_STACK_PEAK, 10);  // log2(600) < 10
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                   [](const Item& a, const Item& b) { return a.key < b.key; }));
    }
}

TEST(SortArray, InsertionSortOnItsOwnAndElementAt) {
    std::vector<Item> v = items_with_keys({4, 2, 4, 1});
    util::INSERTION_SORT(v.data(), 4, sizeof(Item), less_by_key);
    EXPECT_EQ(v[0].tag, 3u);
    EXPECT_EQ(v[1].tag, 1u);
    EXPECT_EQ(v[2].tag, 0u);
    EXPECT_EQ(v[3].tag, 2u);

    // Offsets are formed in 32 bits: element 20000 of 59-byte slots lies
    // past 64 KB.
    uint8_t* base = reinterpret_cast<uint8_t*>(0x1000);
    EXPECT_EQ(static_cast<uint8_t*>(util::ELEMENT_AT(base, 59, 20000)), base + 20000u * 59u);
}

}  // namespace
