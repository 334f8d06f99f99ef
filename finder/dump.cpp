// F2: the file list, in its order of the moment, as the text file VORNAX.DAT
// in the current directory.  The new file replaces an old one only when it
// is complete; a file that cannot be written is reported on the message line
// and the browse screen goes on.
#include <string.h>

#include "finder/finder.h"
#include "platform/console.h"

namespace finder {

namespace {

const char DUMP_NAME[] = "VORNAX.DAT";

// The lines go out through one buffer, of the machine's size.
struct DumpWriter {
    int handle;
    int error;  // the first failure, 0 while all is well
    unsigned used;
    char buffer[pc::IO_BUFFER_BYTES];
};
DumpWriter out;

void flush() {
    if (out.error == pc::DOS_OK && out.used > 0) out.error = pc::replace_write(out.handle, out.buffer, out.used);
    out.used = 0;
}

void put_byte(char c) {
    if (out.used == sizeof(out.buffer)) flush();
    out.buffer[out.used++] = c;
}

// The characters of the screen's code page; those outside printable ASCII
// go out in the machine's text file form (pc.h: UTF-8 on the host, so that
// its names read back as they are).  That includes the bytes below 20h: in a name they stand for the glyphs they
// show (a section sign is 15h), never for control characters.
void put_text(const char* text, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            put_byte(static_cast<char>(c));
        } else {
            char bytes[4];
            unsigned len = pc::text_file_char(c, bytes);
            for (unsigned k = 0; k < len; ++k) put_byte(bytes[k]);
        }
    }
}
void put_text(const char* text) { put_text(text, static_cast<unsigned>(strlen(text))); }

void put_line_end() {
    put_byte('\r');
    put_byte('\n');
}

// The failure on the message line: the reverse colours, a beep, a key, and
// the browse screen's message line back.
void report_failure(int error) {
    MaxString message;
    message.assign(" Unable to write ");
    message.append(DUMP_NAME);
    message.append(" - Dos error = ");
    append_decimal(message, error);
    message.append(" - hit any key");
    toolkit::DIALOG(message);
    toolkit::BEEP(250, 250);
    if (con::readkey() == 0) con::readkey();  // a function key is taken whole
    toolkit::DIALOG(BROWSE_MESSAGE);
}

}  // namespace

void DUMP_LIST() {
    out.used = 0;
    out.error = pc::replace_begin(DUMP_NAME, out.handle);
    if (out.error != pc::DOS_OK) {
        report_failure(out.error);
        return;
    }

    put_text(" Vornax - files created ");
    put_text(EXACT ? "on " : "since ");
    put_text(CUTOFF_TEXT.ch, CUTOFF_TEXT.len);
    put_line_end();
    put_line_end();
    for (unsigned k = 1; k <= FILE_COUNT; ++k) {
        put_text(FILE_LIST[k].ch, FILE_LIST[k].len);
        put_line_end();
    }
    flush();

    if (out.error != pc::DOS_OK) {
        pc::replace_abort(out.handle);
        report_failure(out.error);
        return;
    }
    int error = pc::replace_commit(out.handle);
    if (error != pc::DOS_OK) report_failure(error);
}

}  // namespace finder
