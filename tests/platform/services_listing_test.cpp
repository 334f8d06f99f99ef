// Reading one directory into a listing: a large directory whose stats are
// shared out to helpers, each through a descriptor of its own, gives the
// same listing as a read on one thread, in byte order, with the entries the
// mask does not admit left out; so does one whose offer is refused.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/listing.h"
#include "services_tree.h"

using services_test::TempTree;

namespace {

// Helpers as the walk's readers are: each opens the directory itself.
struct Helpers {
    std::string dir;
    std::vector<std::thread> threads;
};

bool offer(pc::detail::StatSplit& s, void* context) {
    auto* h = static_cast<Helpers*>(context);
    for (int i = 0; i < 3; ++i)
        h->threads.emplace_back([&s, h] {
            const int fd = open(h->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return;
            pc::detail::work_on(s, fd);
            close(fd);
        });
    return true;
}
void withdraw(pc::detail::StatSplit&, void* context) {
    for (std::thread& t : static_cast<Helpers*>(context)->threads) t.join();
    static_cast<Helpers*>(context)->threads.clear();
}
bool refuse(pc::detail::StatSplit&, void*) { return false; }

std::string read_dir(const std::string& path, uint8_t mask, bool shared, bool refused = false) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open";
    struct stat st;
    fstat(fd, &st);
    Helpers helpers{path, {}};
    const pc::detail::SplitHost host{refused ? refuse : offer, withdraw, &helpers};
    pc::detail::Listing l;
    pc::detail::read_listing(fd, st.st_dev, mask, l, shared ? &host : nullptr);
    close(fd);
    std::string out;
    for (const pc::detail::Item& e : l.items) out += std::string(l.name(e)) + ' ' + std::to_string(e.attr) + '\n';
    return out;
}

TEST(Listing, SharedStatsGiveWhatOneThreadGives) {
    TempTree t;
    ASSERT_FALSE(t.root.empty());
    // 3,000 names in no order, some hidden and some directories, many alike
    // far into their names.
    for (int i = 0; i < 3000; ++i) {
        const int k = i * 7919 % 3000;
        std::string name = (k % 3 == 0 ? "x86_64-linux-gnu-tool-" : "") + std::to_string(k);
        if (k % 7 == 0) name = "." + name;
        if (k % 11 == 0) t.dir(name);
        else t.file(name);
    }
    for (uint8_t mask : {uint8_t{0x3F}, uint8_t{0}}) {
        const std::string one = read_dir(t.root, mask, false);
        ASSERT_GT(one.size(), 3000u);
        EXPECT_EQ(read_dir(t.root, mask, true), one) << "mask " << int(mask);
        EXPECT_EQ(read_dir(t.root, mask, true, true), one) << "refused, mask " << int(mask);
    }
    // Without the hidden entries and the directories, in byte order.
    const std::string filtered = read_dir(t.root, 0, true);
    EXPECT_EQ(filtered.find(".1"), std::string::npos);
    size_t lines = 0;
    std::string last;
    for (size_t at = 0; at < filtered.size();) {
        const size_t end = filtered.find('\n', at);
        const std::string name = filtered.substr(at, filtered.find(' ', at) - at);
        EXPECT_LT(last, name);
        last = name;
        ++lines;
        at = end + 1;
    }
    size_t want = 0;
    for (int k = 0; k < 3000; ++k) want += k % 7 != 0 && k % 11 != 0;
    EXPECT_EQ(lines, want);
}

}  // namespace
