// tintex's patch of the vornax executable (MOD_IT) on arbitrary file
// contents, with the machine's file faults.  The input places its bytes
// around the place the colour block must stand, and may give the file the
// length of the built vornax, so that the length check, the marker's check
// and the write are all reached.  After each run the
// file is either patched in exactly its fourteen digits, or, when tintex
// reported a failure, left byte for byte as it was; no other file remains.
#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "color_block_offset.h"
#include "colorcfg/colorcfg.h"
#include "platform/console.h"
#include "platform/sim/sim.h"

namespace {

constexpr size_t MARKER_AT = colorcfg::VORNAX_BLOCK_OFFSET + 1;
constexpr size_t DIGITS_AT = colorcfg::VORNAX_BLOCK_OFFSET + 6;

std::string read_file(const char* name) {
    std::string out;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) abort();
    char buf[1 << 16];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

int files_here() {
    int n = 0;
    DIR* d = opendir(".");
    if (d == nullptr) abort();
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

}  // namespace

namespace {

char work_dir[] = "/dev/shm/vfXXXXXX";
char work_fallback[] = "/tmp/vfXXXXXX";
const char* work = nullptr;

// At the end of the run the directory goes, with the file in it.
void remove_work() {
    if (work == nullptr) return;
    std::string file = std::string(work) + "/" + colorcfg::VORNAX_FILE;
    chmod(file.c_str(), 0600);
    unlink(file.c_str());
    rmdir(work);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A directory of its own, in memory where there is /dev/shm.
    work = mkdtemp(work_dir);
    if (work == nullptr) work = mkdtemp(work_fallback);
    if (work == nullptr) abort();
    atexit(remove_work);
    return 0;
}

// Input: a flags byte (bits 0-1 the fault: none, an open fault, a full
// disk; bit 2 a read-only file; bit 3 the payload alone is the file; bit 4
// the file padded or cut to the built vornax's length), the
// fault's parameter, the payload's shift before the marker, fourteen bytes
// for the digits, then the payload.
int patch_one(const uint8_t* data, size_t size);

// tintex patches the file of its current directory: each input runs in the
// work directory, and the fuzzer's own directory is current again after it
// (its corpus folders may be named relative to it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17 || size > 8192) return 0;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(work) != 0) abort();
    patch_one(data, size);
    if (fchdir(here) != 0) abort();
    close(here);
    return 0;
}

int patch_one(const uint8_t* data, size_t size) {
    const uint8_t flags = data[0], param = data[1], shift = data[2] % 64;
    const uint8_t* digits = data + 3;
    const uint8_t* payload = data + 17;
    const size_t payload_len = size - 17;

    const size_t base = (flags & 8) ? 0 : MARKER_AT - shift;
    std::string original(base, '\0');
    original.append(reinterpret_cast<const char*>(payload), payload_len);
    const bool full_length = flags & 16;
    if (full_length) original.resize(colorcfg::VORNAX_FILE_LENGTH, '\0');

    unlink(colorcfg::VORNAX_FILE);
    int fd = open(colorcfg::VORNAX_FILE, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    // The zeros around the payload are holes: cheap to make and to read.
    if (ftruncate(fd, static_cast<off_t>(base)) != 0) abort();
    const size_t kept = original.size() > base ? original.size() - base : 0;
    const size_t written = payload_len < kept ? payload_len : kept;
    if (written > 0 && pwrite(fd, payload, written, static_cast<off_t>(base)) != static_cast<ssize_t>(written))
        abort();
    if (ftruncate(fd, static_cast<off_t>(original.size())) != 0) abort();
    close(fd);
    const mode_t mode = (flags & 4) ? 0444 : 0640;
    if (chmod(colorcfg::VORNAX_FILE, mode) != 0) abort();

    sim::reset();
    const int fault = flags & 3;
    const long full_after = static_cast<long>(original.size()) - 8 + param % 16;
    if (fault == 1) sim::fail_next_open(1 + param % 120);
    if (fault == 2) sim::disk_full_after(full_after);
    colorcfg::COLORSTR.assign(reinterpret_cast<const char*>(digits), 14);

    const int status = sim::run([] {
        con::start();
        colorcfg::MOD_IT();
    });

    const bool marker = original.size() >= MARKER_AT + 5 && original.compare(MARKER_AT, 5, "MARKA") == 0;
    const bool should_patch = marker && original.size() == colorcfg::VORNAX_FILE_LENGTH && fault != 1 && !(flags & 4) &&
                              !(fault == 2 && full_after < static_cast<long>(original.size()));
    const std::string after = read_file(colorcfg::VORNAX_FILE);
    struct stat st;
    if (stat(colorcfg::VORNAX_FILE, &st) != 0 || (st.st_mode & 07777) != mode) abort();
    if (files_here() != 1) abort();  // no new file left behind

    if (status == -1) {
        if (!should_patch) abort();
        std::string expected = original;
        expected.replace(DIGITS_AT, 14, reinterpret_cast<const char*>(digits), 14);
        if (after != expected) abort();
    } else {
        if (status != 1 || should_patch) abort();
        if (after != original) abort();
        const std::string shown = sim::text(1, 1, 27);
        if (shown.compare(0, 8, "IoError ") != 0 && shown != "Incorrect version of Vornax") abort();
    }
    return 0;
}
