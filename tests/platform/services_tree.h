// A real temporary tree for the host services' tests, and helpers to read
// directory searches and files.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace services_test {

class TempTree {
public:
    TempTree() {
        char tmpl[] = "/tmp/vornax-services-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) root = tmpl;
    }
    ~TempTree() {
        if (!root.empty()) (void)!system(("chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'").c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::string path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    void dir(const std::string& rel, mode_t mode = 0755) const {
        mkdir(path(rel).c_str(), mode);
        chmod(path(rel).c_str(), mode);
    }
    void file(const std::string& rel, const std::string& content = "", mode_t mode = 0644) const {
        std::ofstream(path(rel), std::ios::binary) << content;
        chmod(path(rel).c_str(), mode);
    }
    // Sets the modification time without following a symbolic link.
    void set_mtime(const std::string& rel, time_t t) const {
        struct timespec ts[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, path(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The names in a directory of the tree, sorted ("." and ".." left out).
    std::vector<std::string> names(const std::string& rel = "") const {
        std::vector<std::string> out;
        if (DIR* d = opendir(path(rel).c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string root;
};

struct Found {
    std::string name;
    uint8_t attr;
    bool operator==(const Found&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.name << ":" << std::hex << int(f.attr) << std::dec;
}

// Every entry a whole search delivers; err gets find_first's result.
inline std::vector<Found> search(const std::string& path, uint8_t mask, int* err = nullptr) {
    std::vector<Found> out;
    pc::SearchRec rec;
    int e = pc::find_first(path.c_str(), mask, rec);
    if (err) *err = e;
    for (int r = e; r == 0; r = pc::find_next(rec)) out.push_back({std::string(rec.name, rec.name_len), rec.attr});
    return out;
}

inline std::vector<std::string> names_of(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
}

inline int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The threads of the process, and the same once those just joined have left
// the kernel's list (a joined thread may still be listed for a moment), at
// most a second later.
inline int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}
inline int threads_settled_to(int expected) {
    int n = thread_count();
    for (int tries = 0; n != expected && tries < 100; ++tries) {
        usleep(10000);
        n = thread_count();
    }
    return n;
}

// Runs body in a child process (for privileges or a mount namespace of its
// own) and returns what it reported: "" when all was well, "SKIP: ..." when
// the child could not set up its case, otherwise the failures it saw.
inline std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result = body();
        (void)!write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child ended abnormally)";
    return result;
}

// Runs body in a child with a mount namespace of its own, as root only.
inline std::string with_mounts(const std::function<std::string()>& body) {
    if (geteuid() != 0) return "SKIP: mounts need root";
    return in_child([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return "SKIP: unshare(CLONE_NEWNS) failed: " + std::string(strerror(errno));
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "SKIP: cannot make / private: " + std::string(strerror(errno));
        return body();
    });
}

// A name with its bytes outside printable ASCII shown as \xNN.
inline std::string shown(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Called with each directory as the walk enters it; may change the tree.
using DirHook = std::function<void(const std::string& dir)>;

// The machine's walk of root, down into every subdirectory, as the finder
// takes it: "> DIR" as a directory is entered, "  NAME ATTR SIZE TIME" for
// each entry, "< DIR" as the walk is back in a directory; paths relative to
// root.  Two walks of one tree compare by their transcripts.
inline std::string walk_transcript(const std::string& root, const DirHook& hook = nullptr, uint8_t mask = 0x3F) {
    std::string out;
    PathText start;
    start.assign(root.data(), static_cast<unsigned>(root.size()));
    pc::walk_open(start, true, mask);
    pc::SearchRec rec;
    PathText dir;
    for (;;) {
        const pc::WalkStep step = pc::walk_next(rec, dir);
        if (step == pc::WalkStep::done) return out;
        const std::string text(dir.data(), dir.length());
        const std::string rel = text.size() >= root.size() ? text.substr(root.size()) : text;
        if (step == pc::WalkStep::entered) {
            out += "> " + shown(rel) + "\n";
            if (hook) hook(text);
        } else if (step == pc::WalkStep::left) {
            out += "< " + shown(rel) + "\n";
        } else {
            char info[96];
            snprintf(info, sizeof info, " %02X %llu %d-%02d-%02d %02d:%02d:%02d", rec.attr,
                     static_cast<unsigned long long>(rec.size), rec.time.year, rec.time.month, rec.time.day,
                     rec.time.hour, rec.time.minute, rec.time.second);
            out += "  " + shown(std::string(rec.name, rec.name_len)) + info + "\n";
        }
    }
}

// The entries a transcript lists.
inline long entries_in(const std::string& transcript) {
    long n = 0;
    for (size_t at = 0; (at = transcript.find("\n  ", at)) != std::string::npos; ++at) ++n;
    return n + (transcript.rfind("  ", 0) == 0);
}

// The first line where two transcripts differ, for a failure message; ""
// when they are the same.
inline std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb) return "";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(n) + ": \"" + (ga ? la : "<end>") + "\" against \"" +
                   (gb ? lb : "<end>") + "\"";
    }
}

}  // namespace services_test
