// The directory read-ahead under ThreadSanitizer: walks a generated tree
// many times, with many threads and with memory bounds small enough that
// the threads wait for room, with large directories that several threads
// read at once, with searches left early and walks stopped part-way, and checks every walk against the plain one.  Built and
// run by scripts/tsan_readahead.sh (not part of the test programs: the
// sanitizer cannot be mixed with the others).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/readahead.h"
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

// Depth first as the finder walks.  left counts the directories still to
// read (negative: no limit); when it runs out the walk stops, closing every
// open search early, and gives false.
bool walk(const std::string& dir, std::string& out, int& left) {
    if (left == 0) return false;
    if (left > 0) --left;
    pc::SearchRec rec;
    int r = pc::find_first((dir + "/*.*").c_str(), 0x3F, rec);
    out += dir + " " + std::to_string(r) + "\n";
    for (; r == 0; r = pc::find_next(rec)) {
        std::string name(rec.name, rec.name_len);
        out += name + " " + std::to_string(rec.attr) + " " + std::to_string(rec.time.day) + "\n";
        if (name == "." || name == ".." || (rec.attr & pc::ATTR_DIRECTORY) == 0) continue;
        if (!walk(dir + "/" + name, out, left)) {
            pc::find_close(rec);
            return false;
        }
    }
    return true;
}

std::string walk_all(int threads) {
    pc::detail::set_readahead_threads(threads);
    std::string out;
    int left = -1;
    walk(root, out, left);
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
        for (int f = 0; f < 1500; ++f) close(open((root + big + "/f" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY, 0644));
    }

    std::string plain = walk_all(1);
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
        size_t bytes;
        unsigned snapshots;
    } cases[] = {{2, 0, 0}, {8, 0, 0}, {16, 0, 0}, {8, 4096, 4}, {16, 1024, 2}, {4, 1, 1}};
    for (const Case& c : cases) {
        pc::detail::readahead::set_budget(c.bytes, c.snapshots);
        for (int run = 0; run < 5; ++run) {
            check(walk_all(c.threads) == plain, "the walk differs from the plain one", c.threads);
            pc::detail::set_readahead_threads(c.threads);
            std::string part;
            int left = 17 + run * 5;
            walk(root, part, left);
            check(!pc::detail::readahead::running() && pc::detail::readahead::live_threads() == 0,
                  "threads left after a walk stopped part-way", c.threads);
        }
    }
    pc::detail::readahead::set_budget(0, 0);
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) return 2;
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
