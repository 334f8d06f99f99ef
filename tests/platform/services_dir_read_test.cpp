// Reading one directory into a snapshot: a large directory whose entries
// several threads look at (its names sorted meanwhile) gives the same
// snapshot as a read on one thread, with the entries the filter does not
// admit left out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/host/services/dir_read.h"
#include "services_tree.h"

using services_test::TempTree;

namespace {

// A split as the read-ahead's threads make it, with a second thread that
// looks at the odd ranges of 64 names while the caller sorts.
void split_in_two(size_t n, const std::function<void(size_t, size_t)>& look, const std::function<void()>& meanwhile) {
    std::thread helper([&] {
        for (size_t from = 64; from < n; from += 128) look(from, std::min(n, from + 64));
    });
    meanwhile();
    for (size_t from = 0; from < n; from += 128) look(from, std::min(n, from + 64));
    helper.join();
}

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

std::string read_dir(const std::string& path, const pc::detail::ReadFilter& filter, bool split) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    pc::detail::ReadHow how;
    if (split) how.split = split_in_two;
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
        std::string one = read_dir(t.root, filter, false);
        ASSERT_GT(one.size(), 1000u);
        EXPECT_EQ(read_dir(t.root, filter, true), one) << "mask " << int(filter.mask);
    }
    // Without the 172 hidden entries and the 110 directories (16 both), in
    // byte order.
    std::string filtered = read_dir(t.root, kinds[1], true);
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

}  // namespace
