// Files through DOS handles (int 21h 3Ch-42h): reading, patching a few bytes
// in place (opened for reading and writing, a seek, a write), and the
// replacement of a file whole: the new content goes to a new file beside the
// target (in the current directory for a name without one), which takes the
// target's name only once it is complete and DOS reports it at its whole
// length.  DOS renames only onto a free name, so the old file is deleted
// just before the rename, with Ctrl-Break held off from the delete to the
// rename: the old file or the new one always stands under the name.  A
// read-only file is neither replaced nor patched.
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

// 5 for a read-only file or a directory: DOS's own answer to a program that
// would change one (DOSBox's FAT drives let such a file be opened for
// writing all the same); 0 otherwise, a missing file included.
int unchangeable(const char* path) {
    Regs r = regs(0x4300);
    r.dx = offset(path);
    return call_dos(r) == 0 && (r.cx & (pc::ATTR_READ_ONLY | pc::ATTR_DIRECTORY)) ? pc::DOS_ACCESS_DENIED : 0;
}

// The replacement in progress (one at a time: the dump, the patch).
struct Replacement {
    bool active;
    int handle;
    uint32_t written;  // bytes the new file was given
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

int file_open_patch(const char* name, int& handle) {
    char path[128];
    dos::dos_path(name, path);
    int err = dos::unchangeable(path);
    return err != 0 ? err : dos::open(name, 2, handle);
}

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
    int err = dos::unchangeable(p.target);
    if (err != 0) return err;
    // The new file in the target's directory, under a name DOS makes up;
    // DOS wants the directory ending in "\" (an empty one would be the
    // root), so a name without one gets the current directory's.
    unsigned dir_len = static_cast<unsigned>(strlen(p.target));
    while (dir_len > 0 && p.target[dir_len - 1] != '\\' && p.target[dir_len - 1] != ':') --dir_len;
    if (dir_len > 0) {
        memcpy(p.temporary, p.target, dir_len);
    } else {
        PathText here;
        err = get_current_dir(here);
        if (err != 0) return err;
        dir_len = here.length();
        memcpy(p.temporary, here.data(), dir_len);
        if (p.temporary[dir_len - 1] != '\\') p.temporary[dir_len++] = '\\';
    }
    if (dir_len + 14 > sizeof p.temporary) return DOS_PATH_NOT_FOUND;  // DOS adds the name
    p.temporary[dir_len] = '\0';
    dos::Regs r = dos::regs(0x5A00);  // create a unique file
    r.cx = 0;
    r.dx = dos::offset(p.temporary);
    err = dos::call_dos(r);
    if (err != 0) return err;
    p.handle = r.ax;
    p.written = 0;
    p.active = true;
    handle = p.handle;
    return DOS_OK;
}

int replace_write(int handle, const void* data, uint32_t count) {
    int err = dos::write_all(handle, data, count);
    if (err == 0) dos::pending.written += count;
    return err;
}

int replace_commit(int handle) {
    dos::Replacement& p = dos::pending;
    if (!p.active || handle != p.handle) return DOS_ACCESS_DENIED;
    dos::close(p.handle);
    p.active = false;
    // What DOS holds of the new file after the close: a full disk may cut it
    // short there without an error (DOSBox's last flush), and then the old
    // file must stay.
    FileSize size = 0;
    int check = 0;
    if (dos::open(p.temporary, 0, check) != 0 || file_size(check, size) != 0) size = ~p.written;
    if (check != 0) dos::close(check);
    if (size != p.written) {
        dos::remove(p.temporary);
        return IO_WRITE_FAULT;
    }
    dos::hold_break(true);
    int err = dos::remove(p.target);
    if (err != 0 && err != DOS_FILE_NOT_FOUND) {
        dos::remove(p.temporary);
    } else {
        dos::Regs r = dos::regs(0x5600);
        r.dx = dos::offset(p.temporary);
        r.di = dos::offset(p.target);
        // Should the rename fail now, the content stays in the new file.
        err = dos::call_dos(r);
    }
    dos::hold_break(false);
    return err;
}

void replace_abort(int) { dos::remove_pending_files(); }

}  // namespace pc
