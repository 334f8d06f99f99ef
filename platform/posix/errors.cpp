// errno values as DOS error numbers.
#include <errno.h>

#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc::detail {

// Every errno the table does not name is reported as 5 (access denied): the
// programs treat any other number as a plain failure, and "access denied" is
// the nearest DOS meaning of an operation the host refused.
int dos_error_from_errno(int err) {
    switch (err) {
        case 0: return DOS_OK;
        case ENOENT: return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_OPEN;
        case ENOMEM: return DOS_NO_MEMORY;
        case ENOEXEC: return DOS_BAD_FORMAT;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return IO_WRITE_FAULT;
        default: return DOS_ACCESS_DENIED;  // EACCES, EPERM, EROFS, EISDIR and the rest
    }
}

}  // namespace pc::detail
