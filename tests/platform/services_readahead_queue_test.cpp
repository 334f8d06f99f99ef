// The read-ahead's queue gives its jobs in walk order whatever runs they
// were queued in: runs that interleave, a run queued inside another one's
// range (the subdirectories of a job just taken), a run taken out again.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/readahead_queue.h"

namespace {

struct Job {
    std::string key;
};
using Queue = pc::detail::readahead::RunQueue<Job>;

// Jobs for keys, kept alive by the vector the test holds.
std::vector<Job*> jobs_of(std::vector<std::unique_ptr<Job>>& own, std::initializer_list<const char*> keys) {
    std::vector<Job*> out;
    for (const char* k : keys) {
        own.push_back(std::make_unique<Job>(Job{k}));
        out.push_back(own.back().get());
    }
    return out;
}

std::string pop(Queue& q, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && !q.empty(); ++i) out += q.pop_front()->key + " ";
    return out;
}

std::string rest(const Queue& q) {
    std::string out;
    q.for_each([&out](const Job* j) { out += j->key + " "; });
    return out;
}

TEST(ReadaheadQueue, JobsComeInWalkOrderAcrossRuns) {
    std::vector<std::unique_ptr<Job>> own;
    Queue q;
    auto a = jobs_of(own, {"b", "d", "f"});
    auto b = jobs_of(own, {"a", "c", "e", "g"});
    ASSERT_NE(q.push(a.data(), a.size()), nullptr);
    ASSERT_NE(q.push(b.data(), b.size()), nullptr);
    EXPECT_EQ(q.size(), 7u);
    EXPECT_EQ(q.front()->key, "a");
    EXPECT_EQ(pop(q, 3), "a b c ");
    // The subdirectories of c, queued after it was taken, come before d.
    auto c = jobs_of(own, {"c/1", "c/2"});
    ASSERT_NE(q.push(c.data(), c.size()), nullptr);
    EXPECT_EQ(rest(q), "c/1 c/2 d f e g ");  // run by run, by their first jobs
    EXPECT_EQ(pop(q, 100), "c/1 c/2 d e f g ");
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.size(), 0u);
}

TEST(ReadaheadQueue, RunTakenOutLeavesTheOthers) {
    std::vector<std::unique_ptr<Job>> own;
    Queue q;
    auto a = jobs_of(own, {"a", "m", "z"});
    auto b = jobs_of(own, {"k", "l"});
    ASSERT_NE(q.push(a.data(), a.size()), nullptr);
    Queue::Run* run = q.push(b.data(), b.size());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(pop(q, 1), "a ");
    q.remove(run);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(pop(q, 100), "m z ");
    // The same first key twice (a directory queued twice): both are kept.
    auto c = jobs_of(own, {"x"});
    auto d = jobs_of(own, {"x", "y"});
    ASSERT_NE(q.push(c.data(), c.size()), nullptr);
    ASSERT_NE(q.push(d.data(), d.size()), nullptr);
    EXPECT_EQ(q.size(), 3u);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(rest(q), "");
}

}  // namespace
