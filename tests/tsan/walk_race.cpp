// The walk's readers under ThreadSanitizer: walks a generated tree many
// times, with many readers and with bounds small enough that they wait for
// room, with large directories whose stats several threads share, with
// walks closed part-way, and checks every walk against the plain one.
// Built and run by scripts/tsan_walk.sh (not part of the test programs: the
// sanitizer cannot be mixed with the others).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace {

std::string root;

void make_tree(const std::string& dir, int fanout, int levels) {
    for (int i = 0; i < fanout; ++i) {
        std::string sub = dir + "/d" + std::to_string(i);
        mkdir(sub.c_str(), 0755);
        for (int f = 0; f < i; ++f) close(open((sub + "/f" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY, 0644));
        if (levels > 1) make_tree(sub, fanout, levels - 1);
    }
}

// The walk of root as the finder takes it; with steps >= 0, closed after
// that many steps.
std::string walk(int threads, long steps = -1) {
    pc::detail::set_readahead_threads(threads);
    PathText start;
    start.assign(root.c_str());
    pc::walk_open(start, true, 0x3F);
    std::string out;
    pc::SearchRec rec;
    PathText dir;
    for (pc::WalkStep step; steps-- != 0 && (step = pc::walk_next(rec, dir)) != pc::WalkStep::done;) {
        if (step == pc::WalkStep::entry)
            out += std::string(rec.name, rec.name_len) + " " + std::to_string(rec.attr) + " " +
                   std::to_string(rec.time.day) + "\n";
        else
            out += std::to_string(static_cast<int>(step)) + " " + std::string(dir.data(), dir.length()) + "\n";
    }
    pc::walk_close();
    return out;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/vornax-tsan-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    root = tmpl;
    make_tree(root, 6, 3);
    for (const char* big : {"/d1/big", "/d4/d2/big"}) {  // looked at by several threads
        mkdir((root + big).c_str(), 0755);
        for (int f = 0; f < 2500; ++f) close(open((root + big + "/f" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY, 0644));
    }

    const std::string plain = walk(1);
    int checks = 0, failures = 0;
    auto check = [&](bool ok, const char* what, int threads) {
        ++checks;
        if (!ok) {
            fprintf(stderr, "threads %d: %s\n", threads, what);
            ++failures;
        }
    };
    struct Case {
        int threads;
        size_t nodes, bytes;
    } cases[] = {{2, 0, 0}, {8, 0, 0}, {16, 0, 0}, {8, 4, 4096}, {16, 2, 1024}, {4, 1, 1}};
    for (const Case& c : cases) {
        pc::detail::set_walk_budget(c.nodes, c.bytes);
        for (int run = 0; run < 5; ++run) {
            check(walk(c.threads) == plain, "the walk differs from the plain one", c.threads);
            const std::string part = walk(c.threads, 17 + run * 50);
            check(plain.compare(0, part.size(), part) == 0, "a walk closed part-way differs", c.threads);
        }
    }
    pc::detail::set_walk_budget(0, 0);
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) return 2;
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
