// Files through DOS handles (int 21h 3Ch-42h): reading, patching a few bytes
// in place (opened for reading and writing, a seek, a write), and the
// replacement of a file whole: the new content goes to a new file beside the target, which takes
// the target's name only once it is complete.  DOS renames only onto a free
// name, so the old file is deleted just before the rename.
#include "platform/pc.h"

#include <string.h>

#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace dos {

void dos_path(const char* path, char out[128]);

namespace {

int open(const char* name, uint8_t mode, int& handle) {
    char path[128];
    dos_path(name, path);
    Regs r = regs(static_cast<uint16_t>(0x3D00 | mode));
    r.dx = offset(path);
    int err = call_dos(r);
    if (err == 0) handle = r.ax;
    return err;
}

void close(int handle) {
    Regs r = regs(0x3E00);
    r.bx = static_cast<uint16_t>(handle);
    call_dos(r);
}

int seek(int handle, uint32_t offset, uint8_t how, uint32_t& now) {
    Regs r = regs(static_cast<uint16_t>(0x4200 | how));
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    int err = call_dos(r);
    now = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return err;
}

// Writes count bytes in parts DOS takes (int 21h 40h); 0, or 101 for a failed
// or short write (a full disk).
int write_all(int handle, const void* data, uint32_t count) {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (count > 0) {
        uint16_t part = count > 0x8000 ? 0x8000 : static_cast<uint16_t>(count);
        Regs r = regs(0x4000);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = part;
        r.dx = offset(at);
        if (call_dos(r) != 0 || r.ax != part) return pc::IO_WRITE_FAULT;
        at += part;
        count -= part;
    }
    return pc::DOS_OK;
}

int remove(const char* path) {
    Regs r = regs(0x4100);
    r.dx = offset(path);
    return call_dos(r);
}

// The replacement in progress (one at a time: the dump, the patch).
struct Replacement {
    bool active;
    int handle;
    char target[128];
    char temporary[128];
};
Replacement pending;

}  // namespace

void remove_pending_files() {
    if (!pending.active) return;
    close(pending.handle);
    remove(pending.temporary);
    pending.active = false;
}

}  // namespace dos

namespace pc {

int file_open_read(const char* name, int& handle) { return dos::open(name, 0, handle); }

int file_size(int handle, FileSize& size) {
    uint32_t here = 0, back = 0;
    int err = dos::seek(handle, 0, 1, here);
    if (err == 0) err = dos::seek(handle, 0, 2, size);
    if (err == 0) err = dos::seek(handle, here, 0, back);
    return err;
}

int file_read(int handle, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    uint8_t* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        uint16_t part = count > 0x8000 ? 0x8000 : static_cast<uint16_t>(count);
        dos::Regs r = dos::regs(0x3F00);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = part;
        r.dx = dos::offset(at);
        int err = dos::call_dos(r);
        if (err != 0) return err;
        got += r.ax;
        if (r.ax < part) break;
        at += part;
        count -= part;
    }
    return DOS_OK;
}

int file_read_at(int handle, FileSize offset, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    uint32_t now = 0;
    int err = dos::seek(handle, offset, 0, now);
    return err != 0 ? err : file_read(handle, buffer, count, got);
}

void file_close(int handle) { dos::close(handle); }

// The name tintex opens in the current directory.
extern const char FINDER_EXE_NAME[] = "VORNAX.EXE";

int file_open_patch(const char* name, int& handle) { return dos::open(name, 2, handle); }

int file_write_at(int handle, FileSize offset, const void* data, uint32_t count) {
    FileSize size = 0;
    int err = file_size(handle, size);
    if (err != 0) return err;
    if (offset > size || count > size - offset) return DOS_ACCESS_DENIED;
    uint32_t now = 0;
    err = dos::seek(handle, offset, 0, now);
    if (err != 0) return err;
    return dos::write_all(handle, data, count);
}

int replace_begin(const char* target, int& handle) {
    dos::remove_pending_files();
    dos::Replacement& p = dos::pending;
    dos::dos_path(target, p.target);
    // A read-only target cannot be replaced: DOS's own answer for it.
    dos::Regs r = dos::regs(0x4300);
    r.dx = dos::offset(p.target);
    if (dos::call_dos(r) == 0 && (r.cx & (ATTR_READ_ONLY | ATTR_DIRECTORY))) return DOS_ACCESS_DENIED;
    // The new file in the target's directory, under a name DOS makes up.
    unsigned dir_len = static_cast<unsigned>(strlen(p.target));
    while (dir_len > 0 && p.target[dir_len - 1] != '\\' && p.target[dir_len - 1] != ':') --dir_len;
    if (dir_len + 14 > sizeof p.temporary) return DOS_PATH_NOT_FOUND;  // DOS adds the name
    memcpy(p.temporary, p.target, dir_len);
    p.temporary[dir_len] = '\0';
    r = dos::regs(0x5A00);  // create a unique file
    r.cx = 0;
    r.dx = dos::offset(p.temporary);
    int err = dos::call_dos(r);
    if (err != 0) return err;
    p.handle = r.ax;
    p.active = true;
    handle = p.handle;
    return DOS_OK;
}

int replace_write(int handle, const void* data, uint32_t count) {
    return dos::write_all(handle, data, count);
}

int replace_commit(int handle) {
    dos::Replacement& p = dos::pending;
    if (!p.active || handle != p.handle) return DOS_ACCESS_DENIED;
    dos::close(p.handle);
    p.active = false;
    int err = dos::remove(p.target);
    if (err != 0 && err != DOS_FILE_NOT_FOUND) {
        dos::remove(p.temporary);
        return err;
    }
    dos::Regs r = dos::regs(0x5600);
    r.dx = dos::offset(p.temporary);
    r.di = dos::offset(p.target);
    // Should the rename fail now, the content stays in the new file.
    return dos::call_dos(r);
}

void replace_abort(int) { dos::remove_pending_files(); }

}  // namespace pc
