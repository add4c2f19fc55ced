/*
 * Checks the counting rules of RefBase through sp and wp: when the object dies, when onFirstRef
 * runs and when a weak reference can still be promoted. Each test passes its own atomic counters
 * to Counted, which raises alive on construction and lowers it on destruction, so alive shows
 * whether the object exists without touching it. The counters are declared before the references
 * because the destructor still writes to them.
 */
#include <utils/RefBase.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace android {
namespace {

struct Counted : public virtual RefBase {
    explicit Counted(std::atomic<int>* alive, std::atomic<int>* firstRefs = nullptr)
        : mAlive(alive), mFirstRefs(firstRefs) {
        ++*mAlive;
    }
    ~Counted() override { --*mAlive; }
    void onFirstRef() override {
        if (mFirstRefs)
            ++*mFirstRefs;
    }
    std::atomic<int>* mAlive;
    std::atomic<int>* mFirstRefs;
};

TEST(RefBaseTest, LastStrongReferenceDeletesOnce) {
    std::atomic<int> alive{0}, firstRefs{0};
    {
        sp<Counted> a = new Counted(&alive, &firstRefs);
        EXPECT_EQ(a->getStrongCount(), 1);
        sp<Counted> b = a;
        sp<Counted> c = std::move(b);
        EXPECT_EQ(b, nullptr);
        // The copy into b raised the count to 2; the move into c handed that reference over
        // without raising it to 3.
        EXPECT_EQ(a->getStrongCount(), 2);
        a.clear();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(c->getStrongCount(), 1);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(firstRefs, 1);
}

TEST(RefBaseTest, WeakPromotesWhileStrongLivesAndNotAfter) {
    std::atomic<int> alive{0};
    sp<Counted> strong = new Counted(&alive);
    wp<Counted> weak = strong;
    wp<Counted> copy = weak;
    {
        sp<Counted> promoted = copy.promote();
        ASSERT_NE(promoted, nullptr);
        EXPECT_EQ(promoted.get(), strong.get());
        EXPECT_EQ(strong->getStrongCount(), 2);
    }
    strong.clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(copy.promote(), nullptr);
}

TEST(RefBaseTest, FirstStrongReferenceMayComeFromWeak) {
    std::atomic<int> alive{0}, firstRefs{0};
    Counted* raw = new Counted(&alive, &firstRefs);
    wp<Counted> weak = raw;
    // The strong count still has its initial value here, so attemptIncStrong takes its
    // first-reference branch and calls onFirstRef itself.
    sp<Counted> promoted = weak.promote();
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(firstRefs, 1);
    promoted.clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(weak.promote(), nullptr);
}

TEST(RefBaseTest, ObjectNeverStronglyHeldOutlivedByWeak) {
    std::atomic<int> alive{0};
    wp<Counted> weak;
    {
        // Destroyed at the end of the block with its strong count untouched, so ~RefBase sets
        // mBaseDestroyed and leaves the counts to the weak reference.
        Counted onStack(&alive);
        weak = &onStack;
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(weak.promote(), nullptr);
}

TEST(RefBaseTest, ConcurrentPromotionAndReleaseNeverResurrects) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> alive{0};
        sp<Counted> strong = new Counted(&alive);
        wp<Counted> weak = strong;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Holds the threads back so that their promotions overlap with strong.clear().
                while (!go) {
                }
                for (int i = 0; i < 200; ++i) {
                    sp<Counted> p = weak.promote();
                    if (p != nullptr) {
                        // Whichever thread drops the last strong reference deletes the object, but
                        // never while p holds one.
                        EXPECT_EQ(alive, 1);
                    }
                }
            });
        }
        go = true;
        strong.clear();
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(weak.promote(), nullptr);
    }
}

}  // namespace
}  // namespace android
