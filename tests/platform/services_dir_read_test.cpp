// Reading one directory into a snapshot: a large directory whose entries
// several threads look at while its names are read (and sort, when there
// are very many) gives the same snapshot as a read on one thread, with the
// entries the filter does not admit left out; so does one whose offer to
// share is refused.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/posix/dir_read.h"
#include "services_tree.h"

using services_test::TempTree;

namespace {

// Sharing as the read-ahead's threads offer it, with a second thread for
// each split offered (a read's and its sort's) that claims ready ranges until
// the split is withdrawn; one whose every batch is looked at as soon as it is
// ready, on the reader's thread; and one that refuses.
struct Offered {
    std::atomic<pc::detail::Split*> split{nullptr};
    std::thread helper;
} offered[2];

bool offer(pc::detail::Split& t) {
    for (unsigned i = 0; i < 2; ++i) {
        if (offered[i].split.load() != nullptr) continue;
        t.slot = i;
        offered[i].split = &t;
        offered[i].helper = std::thread([i] {
            while (pc::detail::Split* t = offered[i].split.load()) {
                pc::detail::work_on(*t);
                std::this_thread::yield();
            }
        });
        return true;
    }
    return false;
}
void more(pc::detail::Split&) {}
void withdraw(pc::detail::Split& t) {
    offered[t.slot].split = nullptr;
    offered[t.slot].helper.join();
}
bool accept(pc::detail::Split& t) { return pc::detail::work_on(t), true; }
void look_now(pc::detail::Split& t) { pc::detail::work_on(t); }
void let_go(pc::detail::Split&) {}
bool refuse(pc::detail::Split&) { return false; }

const pc::detail::Sharing SHARED = {offer, more, withdraw};
const pc::detail::Sharing AT_ONCE = {accept, look_now, let_go};
const pc::detail::Sharing REFUSED = {refuse, more, withdraw};

std::string listing(const pc::detail::DirSnapshot& s) {
    std::string out;
    for (const pc::detail::DirEntry& e : s.entries) {
        out += s.name(e);
        out += ' ';
        out += std::to_string(e.attr);
        out += '\n';
    }
    return out;
}

std::string read_dir(const std::string& path, const pc::detail::ReadFilter& filter,
                     const pc::detail::Sharing* share) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    pc::detail::ReadHow how;
    how.share = share;
    pc::detail::DirRead r;
    pc::detail::read_open_dir(fd, filter, how, r);
    close(fd);
    return r.snap ? listing(*r.snap) : "error " + std::to_string(r.err);
}

TEST(DirRead, SplitReadEqualsOneThreadsRead) {
    TempTree t;
    ASSERT_FALSE(t.root.empty());
    // 1,200 names in no order, some hidden and some directories, many alike
    // in their first twelve bytes and more.
    for (int i = 0; i < 1200; ++i) {
        int k = i * 7919 % 1200;
        std::string name = (k % 3 == 0 ? "x86_64-linux-gnu-tool-" : "") + std::to_string(k);
        if (k % 7 == 0) name = "." + name;
        if (k % 11 == 0) t.dir(name);
        else t.file(name);
    }
    const pc::detail::ReadFilter kinds[] = {
        pc::detail::WHOLE_DIRECTORY,
        {"*.*", 3, 0},  // neither hidden entries nor directories
    };
    for (const pc::detail::ReadFilter& filter : kinds) {
        std::string one = read_dir(t.root, filter, nullptr);
        ASSERT_GT(one.size(), 1000u);
        for (const pc::detail::Sharing* share : {&SHARED, &AT_ONCE, &REFUSED})
            EXPECT_EQ(read_dir(t.root, filter, share), one) << "mask " << int(filter.mask);
    }
    // Without the 172 hidden entries and the 110 directories (16 both), in
    // byte order.
    std::string filtered = read_dir(t.root, kinds[1], &SHARED);
    EXPECT_EQ(filtered.find(".1"), std::string::npos);
    size_t lines = 0;
    std::string last;
    for (size_t at = 0; at < filtered.size();) {
        size_t end = filtered.find('\n', at);
        std::string name = filtered.substr(at, filtered.find(' ', at) - at);
        EXPECT_LT(last, name);
        last = name;
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 1200u - 172 - 110 + 16);
}

// So many names that their sort is shared too: runs of names alike in
// their first twelve bytes and far beyond, sorted by several threads.
TEST(DirRead, SharedSortEqualsOneThreadsSort) {
    TempTree t;
    ASSERT_FALSE(t.root.empty());
    const char* starts[] = {"gcloud_alpha_compute_instances_", "gcloud_beta_", "gcloud_alpha_", "x", "gcloud_"};
    for (int i = 0; i < 5000; ++i) {
        int k = i * 7919 % 5000;
        t.file(std::string(starts[k % 5]) + std::to_string(k / 5) + (k % 3 == 0 ? ".1.gz" : ""));
    }
    std::string one = read_dir(t.root, pc::detail::WHOLE_DIRECTORY, nullptr);
    ASSERT_GT(one.size(), 5000u * 4);
    for (const pc::detail::Sharing* share : {&SHARED, &AT_ONCE, &REFUSED})
        EXPECT_EQ(read_dir(t.root, pc::detail::WHOLE_DIRECTORY, share), one);
}

}  // namespace
