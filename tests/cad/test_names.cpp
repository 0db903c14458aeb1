// Entity names as interned ids: they read and write like strings, compare by
// id, and hold up when many threads intern at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cad/model/Drawing.h"

namespace {

TEST(Names, ReadAndWriteLikeStrings) {
    cad::Line line;
    EXPECT_EQ(line.layer, "0");
    EXPECT_EQ(line.linetype, "BYLAYER");
    EXPECT_TRUE(cad::Text().style == "STANDARD");
    EXPECT_TRUE(cad::Shape().style.empty());

    const std::string walls = "墙体";
    line.layer = walls;
    EXPECT_EQ(line.layer.str(), walls);
    EXPECT_TRUE(walls == line.layer);
    EXPECT_EQ("X|" + line.layer, "X|墙体");
    const std::string copy = line.layer;
    EXPECT_EQ(copy, walls);
    line.layer = "";
    EXPECT_TRUE(line.layer.empty());
    EXPECT_EQ(line.layer.size(), 0u);
}

TEST(Names, SameTextSameIdCaseKept) {
    const cad::Name a = std::string("Walls"), b = "Walls", c = "WALLS";
    EXPECT_EQ(a.id(), b.id());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);  // case-insensitive look-ups are the drawing's job
    EXPECT_EQ(c.str(), "WALLS");
}

TEST(Names, EntitiesAreSmall) {
    // Two names used to be two std::strings (64 bytes) in every entity.
    EXPECT_EQ(sizeof(cad::Name), 4u);
    EXPECT_LE(sizeof(cad::Entity), 88u);
}

TEST(Names, ManyThreadsInternTheSameNames) {
    // Thumbnail workers and the open job read drawings at the same time.
    constexpr int kThreads = 4, kNames = 3000;
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < kNames; ++i) {
                const int k = (i * (t + 1)) % kNames;
                const cad::Name n = "layer-" + std::to_string(k);
                if (n.str() != "layer-" + std::to_string(k)) return;
                ids[t].push_back(n.id());
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(ids[t].size(), std::size_t(kNames)) << t;
    // Every thread got the same id for the same text.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i) {
            const cad::Name n = "layer-" + std::to_string((i * (t + 1)) % kNames);
            ASSERT_EQ(ids[t][std::size_t(i)], n.id()) << t << " " << i;
        }
    std::set<std::uint32_t> distinct(ids[0].begin(), ids[0].end());
    EXPECT_EQ(distinct.size(), std::size_t(kNames));
}

}  // namespace
