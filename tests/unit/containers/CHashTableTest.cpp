// The hash table: node growth and reuse, case rules, the bucket hash and the order of Keys, the
// errors and the state they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "brisvel/CHashTable.h"
#include "brisvel/Error.h"

namespace brisvel {
namespace {

std::vector<std::string> Strings(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

TEST(CHashTable, BucketHashOfAnsiCodes) {
    EXPECT_EQ(CHashTable::Hash("ABCDE"), 0x44434204u);
    EXPECT_EQ(CHashTable::Hash("Ren\u00E9e"), 0xE96E6537u);  // é is E9, the fourth byte
    EXPECT_EQ(CHashTable::Hash("a\u20AC"), 0x8061u);         // € is 80 in the code page
    EXPECT_EQ(CHashTable::Hash("\u0100"), 0x3Fu);            // missing from the code page: '?'
    EXPECT_EQ(CHashTable::Hash("\xC3"), 0x3Fu);              // a malformed byte is one '?'
    // Four ASCII characters after a code that moved the shift keep their places.
    EXPECT_EQ(CHashTable::Hash("\u00E9ABCD"), 0x434241ADu);
    EXPECT_EQ(CHashTable::Hash("ABCDEFGHI"), 0x44434241u ^ 0x48474645u ^ 0x49u);
}

TEST(CHashTable, GrowsByOneChunkAtThe2049thAdd) {
    CHashTable t;
    EXPECT_EQ(t.NodeCapacity(), 2048);
    EXPECT_EQ(t.FreeHead(), 1);
    for (int i = 1; i <= 2048; ++i) t.Add("k" + std::to_string(i), Variant(i));
    EXPECT_EQ(t.NodeCapacity(), 2048);
    EXPECT_EQ(t.FreeHead(), 0);
    t.Add("k2049", Variant(2049));
    EXPECT_EQ(t.NodeCapacity(), 2048 + 1024);
    EXPECT_EQ(t.FreeHead(), 2050);
    EXPECT_EQ(t.Count(), 2049);
    for (int i = 1; i <= 2049; ++i) ASSERT_EQ(t.Item("k" + std::to_string(i)), Variant(i));
}

TEST(CHashTable, ReserveMakesRoomOnceAndKeepsTheEntries) {
    CHashTable t;
    t.Add("kept", Variant(1));
    t.Reserve(10000);
    EXPECT_EQ(t.NodeCapacity(), 1 + 10000);
    for (int i = 0; i < 10000; ++i) t.Add("k" + std::to_string(i), Variant(i));
    EXPECT_EQ(t.NodeCapacity(), 1 + 10000);  // no chunk was added
    EXPECT_EQ(t.Item("kept"), Variant(1));
    EXPECT_EQ(t.Item("k9999"), Variant(9999));
    t.Reserve(0);
    t.Reserve(-5);
    EXPECT_EQ(t.Count(), 10001);
}

// The keys live in one store that is rebuilt once most of it belongs to removed entries; the
// entries that stay keep their keys and values through it.
TEST(CHashTable, KeysSurviveTheRebuildOfTheirStore) {
    CHashTable t;
    auto key = [](int i) {
        return std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    for (int i = 0; i < 1000; ++i) t.Add(key(i), Variant(i));
    for (int i = 0; i < 1000; ++i)
        if (i % 10 != 0) t.Remove(key(i));
    for (int i = 1000; i < 1100; ++i) t.Add(key(i), Variant(i));  // written after the rebuild
    EXPECT_EQ(t.Count(), 200);
    for (int i = 0; i < 1100; ++i) {
        const bool kept = i >= 1000 || i % 10 == 0;
        ASSERT_EQ(t.Exists(key(i)), kept) << i;
        if (kept) {
            ASSERT_EQ(t.Item(key(i)), Variant(i)) << i;
        }
    }
    for (const std::string& k : t.Keys()) EXPECT_EQ(k.size() > 100, true);
}

TEST(CHashTable, RemovedNodeIsReusedAndItsObjectReleased) {
    CHashTable t;
    t.SetSize(4, 2, 2);
    auto object = std::make_shared<Object>();
    std::weak_ptr<Object> watch = object;
    t.Item("A", object);  // an object reference
    object.reset();
    EXPECT_EQ(t.Item("A").AsObject(), watch.lock());
    EXPECT_EQ(t.FreeHead(), 2);

    t.Remove("A");  // the only entry of its bucket
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(t.Exists("A"));
    EXPECT_TRUE(t.Keys().empty());
    EXPECT_EQ(t.FreeHead(), 1);

    t.Add("E", Variant(5));  // same bucket as A, in the freed node
    EXPECT_EQ(t.FreeHead(), 2);
    t.Add("B", Variant(2));
    EXPECT_EQ(t.FreeHead(), 0);
    EXPECT_EQ(t.NodeCapacity(), 2);  // no growth while free nodes remain
    EXPECT_EQ(t.Keys(), Strings({"E", "B"}));
}

TEST(CHashTable, KeysGoBucketByBucketInOrderOfAdding) {
    CHashTable t;
    t.SetSize(4);  // A, E, I: bucket 1; B: 2; C: 3; D: 0
    for (const char* k : {"E", "C", "A", "D", "B"}) t.Add(k, Variant(k));
    EXPECT_EQ(t.Keys(), Strings({"D", "E", "A", "B", "C"}));
    EXPECT_EQ(t.Values(), (std::vector<Variant>{"D", "E", "A", "B", "C"}));

    t.Remove("E");  // the head of its bucket: re-added, it goes to the end
    t.Add("E", Variant("E"));
    EXPECT_EQ(t.Keys(), Strings({"D", "A", "E", "B", "C"}));
    t.Remove("E");  // now the tail
    t.Add("I", Variant("I"));
    EXPECT_EQ(t.Keys(), Strings({"D", "A", "I", "B", "C"}));

    std::vector<std::string> visited;  // the same order, each key with its own value
    t.ForEach([&](std::string_view key, const Variant& value) {
        EXPECT_EQ(value, Variant(std::string(key)));
        visited.emplace_back(key);
    });
    EXPECT_EQ(visited, t.Keys());
}

TEST(CHashTable, CaseRules) {
    CHashTable exact;
    exact.Add("abc", Variant(1));
    exact.Add("ABC", Variant(2));
    EXPECT_EQ(exact.Count(), 2);
    EXPECT_EQ(exact.Item("abc"), Variant(1));

    CHashTable folded;
    folded.IgnoreCase(true);
    folded.Add("abc", Variant(1));
    EXPECT_TRUE(folded.Exists("ABC"));
    EXPECT_EQ(folded.Item("aBc"), Variant(1));
    EXPECT_EQ(folded.Keys(), Strings({"ABC"}));
    try {
        folded.Add("ABC", Variant(2));
        ADD_FAILURE() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 457);
    }
    folded.Add("ren\u00E9e", Variant(3));
    EXPECT_TRUE(folded.Exists("REN\u00C9E"));
    EXPECT_EQ(folded.Keys().size(), 2u);

    folded.RemoveAll();
    folded.IgnoreCase(false);  // allowed again once empty
    EXPECT_FALSE(folded.IgnoreCase());
}

TEST(CHashTable, NonAsciiKey) {
    CHashTable t;
    t.SetSize(3);
    t.Add("Ren\u00E9e", Variant(1));
    t.Add("Rene", Variant(2));
    EXPECT_TRUE(t.Exists("Ren\u00E9e"));
    EXPECT_EQ(t.Item("Ren\u00E9e"), Variant(1));
    EXPECT_FALSE(t.Exists("Ren\u00C9e"));
    t.Remove("Ren\u00E9e");
    EXPECT_EQ(t.Keys(), Strings({"Rene"}));
}

// The order of Keys follows the bucket hash of Hash, whichever way the table hashes a key when it
// adds it: keys of every length around the word sizes, ASCII or not, lower case folded or not.
TEST(CHashTable, KeysFollowTheBucketHashForKeysOfEveryLength) {
    constexpr int32_t kBuckets = 13;
    const std::string letters = "aZ9qMx~ b-Kr";
    std::vector<std::string> keys;
    for (size_t length = 1; length <= 20; ++length)
        for (size_t start = 0; start < 4; ++start) {
            std::string key;
            for (size_t k = 0; k < length; ++k) key += letters[(start + k) % letters.size()];
            keys.push_back(key);
            const size_t at = std::min(start, length);
            keys.push_back(key.substr(0, at) + "\u00E9" + key.substr(at));
        }
    for (bool ignoreCase : {false, true}) {
        CHashTable t;
        t.IgnoreCase(ignoreCase);
        t.SetSize(kBuckets);
        std::vector<std::vector<std::string>> buckets(kBuckets);
        for (const std::string& key : keys) {
            if (t.Exists(key)) continue;
            const std::vector<std::string> before = t.Keys();
            t.Add(key, Variant(1));
            for (const std::string& stored : t.Keys())  // the key as the table keeps it
                if (std::find(before.begin(), before.end(), stored) == before.end())
                    buckets[CHashTable::Hash(stored) % kBuckets].push_back(stored);
        }
        std::vector<std::string> expected;
        for (const auto& bucket : buckets)
            expected.insert(expected.end(), bucket.begin(), bucket.end());
        EXPECT_EQ(t.Keys(), expected) << "ignoreCase " << ignoreCase;
    }
}

// AddMissing is Add entry by entry with every duplicate passed over: the same entries, order,
// values and node use, keys upper-cased as Add does, and nothing changed by lengths that lie.
TEST(CHashTable, AddMissingAddsAsAddDoesAndPassesOverDuplicates) {
    const std::vector<std::pair<std::string, int32_t>> list = {
        {"one", 1},   {"Two", 2},
        {"", 3},      {"ONE", 4},
        {"three", 5}, {"r\u00E9sum\u00E9", 6},
        {"two", 7},   {"a-much-longer-key-than-a-word", 8},
        {"kept", 9},  {"R\u00C9SUM\u00C9", 10}};
    std::string packed;
    std::vector<CHashTable::PackedEntry> entries;
    for (const auto& [key, value] : list) {
        packed += key;
        entries.push_back({static_cast<uint32_t>(key.size()), value});
    }
    CHashTable added;
    CHashTable bulk;
    for (CHashTable* t : {&added, &bulk}) {
        t->IgnoreCase(true);
        t->SetSize(5, 4, 3);
        t->Add("KEPT", Variant(100));  // already held: stays as it is
    }
    for (const auto& [key, value] : list)
        if (!key.empty() && !added.Exists(key)) added.Add(key, Variant(value));
    EXPECT_EQ(bulk.AddMissing(packed, entries), added.Count() - 1);
    EXPECT_EQ(bulk.Keys(), added.Keys());
    EXPECT_EQ(bulk.Values(), added.Values());
    EXPECT_EQ(bulk.FreeHead(), added.FreeHead());
    EXPECT_EQ(bulk.KeyBytes(), added.KeyBytes());  // duplicates and lower-case forms not counted
    EXPECT_EQ(bulk.LongItem("r\u00E9sum\u00E9"), 6);
    EXPECT_EQ(bulk.LongItem("kept"), 100);
    EXPECT_EQ(bulk.LongItem("absent"), std::nullopt);

    const int32_t count = bulk.Count();
    entries.push_back({1, 11});  // one byte past the keys
    try {
        bulk.AddMissing(packed, entries);
        ADD_FAILURE() << "lengths past the keys accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 5);
    }
    EXPECT_EQ(bulk.Count(), count);
}

// Numbers lie in the node and other values in boxes; a reference Item gives to a number stays
// good while the table does not change, and every kind of value reads back as it was stored.
TEST(CHashTable, NumbersAndOtherValuesReadBackAsStored) {
    CHashTable t;
    t.Item("n", Variant(int32_t{7}));
    t.Item("s", Variant(int16_t{7}));
    t.Item("t", Variant("text"));
    const Variant& n = t.Item("n");
    const Variant& s = t.Item("s");
    EXPECT_EQ(t.Item("t"), Variant("text"));
    EXPECT_TRUE(n.Holds<int32_t>());
    EXPECT_TRUE(s.Holds<int16_t>());
    EXPECT_EQ(n, Variant(int32_t{7}));
    t.Item("n", Variant("now text"));
    t.Item("t", Variant(int32_t{8}));
    EXPECT_EQ(t.Item("n"), Variant("now text"));
    EXPECT_EQ(t.LongItem("t"), 8);
    EXPECT_EQ(t.LongItem("s"), 7);
    CHashTable copy = t;  // its boxes are its own
    t.Item("n", Variant("changed"));
    t.Item("t", Variant(9));
    EXPECT_EQ(copy.Item("n"), Variant("now text"));
    EXPECT_EQ(copy.Item("t"), Variant(8));
}

TEST(CHashTable, ItemGetDoesNotAddItemSetDoes) {
    CHashTable t;
    EXPECT_TRUE(t.Item("absent").IsEmpty());
    EXPECT_EQ(t.Count(), 0);
    t.Item("k", Variant(1));
    t.Item("k", Variant("two"));
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.Item("k"), Variant("two"));
}

TEST(CHashTable, SetSizeRebuildsWithNewSizes) {
    CHashTable t;
    t.Add("x", Variant(1));
    t.SetSize(7, 10, 3);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_FALSE(t.Exists("x"));
    EXPECT_EQ(t.NodeCapacity(), 10);
    t.SetSize(5, 0, -1);  // keeps 10 and 3
    EXPECT_EQ(t.HashSize(), 5);
    EXPECT_EQ(t.ListSize(), 10);
    EXPECT_EQ(t.ChunkSize(), 3);
    for (int i = 0; i < 11; ++i) t.Add(std::to_string(i), Variant(i));
    EXPECT_EQ(t.NodeCapacity(), 13);
    t.RemoveAll();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.NodeCapacity(), 10);
    EXPECT_EQ(t.FreeHead(), 1);
    EXPECT_TRUE(t.Keys().empty());
}

// Everything a failed call could have disturbed.
struct Snapshot {
    int32_t count, capacity, freeHead, hashSize;
    bool ignoreCase;
    std::vector<std::string> keys;
    std::vector<Variant> values;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const CHashTable& t) {
    return {t.Count(),      t.NodeCapacity(), t.FreeHead(), t.HashSize(),
            t.IgnoreCase(), t.Keys(),         t.Values()};
}

TEST(CHashTable, ErrorsLeaveTheTableAsItWas) {
    const std::string invalidKey = "Invalid key";
    struct Case {
        const char* what;
        std::function<void(CHashTable&)> call;
        int32_t number;
        std::string text;
    };
    const Case cases[] = {
        {"IgnoreCase while not empty", [](CHashTable& t) { t.IgnoreCase(true); }, 1001,
         "The Hash Table isn't empty"},
        {"Add empty key", [](CHashTable& t) { t.Add("", Variant(1)); }, 1001, invalidKey},
        {"Exists empty key", [](CHashTable& t) { t.Exists(""); }, 1001, invalidKey},
        {"Item get empty key", [](CHashTable& t) { t.Item(""); }, 1001, invalidKey},
        {"Item set empty key", [](CHashTable& t) { t.Item("", Variant(1)); }, 1001, invalidKey},
        {"Remove empty key", [](CHashTable& t) { t.Remove(""); }, 1001, invalidKey},
        {"Add present key", [](CHashTable& t) { t.Add("b", Variant(9)); }, 457,
         "This key is already associated with an element of this collection"},
        {"Remove absent key", [](CHashTable& t) { t.Remove("zz"); }, 5,
         "Invalid procedure call or argument"},
        {"SetSize 0", [](CHashTable& t) { t.SetSize(0); }, 9, "Subscript out of range"},
        {"SetSize -1", [](CHashTable& t) { t.SetSize(-1, 5, 5); }, 9, "Subscript out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHashTable t;
        t.SetSize(3, 2, 1);
        t.Add("a", Variant(1));
        t.Add("b", Variant(2));  // no free node left
        Snapshot before = Take(t);
        try {
            c.call(t);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.text);
        }
        EXPECT_TRUE(Take(t) == before);
        t.Add("c", Variant(3));  // still usable
        EXPECT_EQ(t.Item("b"), Variant(2));
    }
}

// Random adds, sets and removes against a model of the buckets, over a table that grows in small
// chunks, so that every path of linking, unlinking, reuse and growth meets the others.
TEST(CHashTable, AgreesWithAModelUnderRandomChanges) {
    constexpr int32_t kBuckets = 7;
    CHashTable t;
    t.SetSize(kBuckets, 8, 5);
    std::vector<std::vector<std::pair<std::string, int32_t>>> model(kBuckets);
    std::mt19937 random(12345);
    for (int step = 0; step < 20000; ++step) {
        std::string key = "k" + std::to_string(random() % 300);
        auto& bucket = model[CHashTable::Hash(key) % kBuckets];
        auto it = std::find_if(bucket.begin(), bucket.end(),
                               [&](const auto& entry) { return entry.first == key; });
        int32_t value = step;
        switch (random() % 3) {
            case 0:
                if (it == bucket.end()) {
                    t.Add(key, Variant(value));
                    bucket.emplace_back(key, value);
                } else {
                    EXPECT_THROW(t.Add(key, Variant(value)), Error);
                }
                break;
            case 1:
                t.Item(key, Variant(value));
                if (it == bucket.end()) {
                    bucket.emplace_back(key, value);
                } else {
                    it->second = value;
                }
                break;
            default:
                if (it == bucket.end()) {
                    EXPECT_THROW(t.Remove(key), Error);
                } else {
                    t.Remove(key);
                    bucket.erase(it);
                }
        }
        if (step % 97 != 0) continue;
        std::vector<std::string> keys;
        std::vector<Variant> values;
        for (const auto& b : model) {
            for (const auto& [k, v] : b) {
                keys.push_back(k);
                values.emplace_back(v);
            }
        }
        ASSERT_EQ(t.Keys(), keys) << "step " << step;
        ASSERT_EQ(t.Values(), values) << "step " << step;
        for (int i = 0; i < 300; ++i) {
            std::string k = "k" + std::to_string(i);
            bool present = std::find(keys.begin(), keys.end(), k) != keys.end();
            ASSERT_EQ(t.Exists(k), present) << k << " at step " << step;
        }
    }
}

}  // namespace
}  // namespace brisvel
