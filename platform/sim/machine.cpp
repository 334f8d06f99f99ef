// The test machine's implementation of the machine seam: video memory, BIOS,
// ports, keyboard script, clock, speaker and the program's end.
#include <stdio.h>
#include <time.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/posix/services.h"
#include "platform/sim/sim.h"

// Plays the PC behind the pc functions in memory, so that a test can script the input and look at
// the outcome. Both halves work on one object, m: the sim functions set keys, clock, arguments and
// display, the program under test changes it through pc, and sim reads back screen, tones and
// counts. A test calls reset first, then sets up, then hands the program to run. The program's end
// and a read past the last key are exceptions, which run turns into a status. The environment and
// the disk faults live outside m, in pc::detail.
extern char** environ;

namespace {

// The video bytes go in pairs, character then attribute. cur_row and cur_col count from 0, while
// the sim functions that read the screen count columns and rows from 1.
struct Machine {
    uint8_t video[pc::SCREEN_BYTES];
    sim::Display display = sim::Display::colour;
    uint8_t cur_row = 0, cur_col = 0, first_line = 6, last_line = 7;
    std::deque<uint16_t> keys;
    int year = 1989, month = 3, day = 5, hour = 12, minute = 0, second = 0;
    std::vector<std::string> args;
    std::vector<sim::Tone> tones;
    uint32_t slept = 0;
    uint32_t port_phase = 0;
    bool last_h = false, last_v = false;
    unsigned vertical = 0, horizontal = 0, disables = 0;
    bool interrupts = true;
    unsigned handovers = 0;
    std::string trailer;
};

Machine m;

void blank_screen() {
    for (unsigned i = 0; i < pc::SCREEN_BYTES; i += 2) {
        m.video[i] = ' ';
        m.video[i + 1] = 0x07;
    }
}

// Byte offset of a cell counted from 1: (1, 1) is 0 and (80, 25) is (24 * 80 + 79) * 2 = 3998.
// Nothing is checked here, so callers keep within the screen.
int cell(int col, int row) { return ((row - 1) * 80 + (col - 1)) * 2; }

}  // namespace

// ---------------------------------------------------------------- the seam

namespace pc {

void machine_start(int argc, char** argv, char** envp) {
    detail::machine_set_args(argc, argv, envp);
}

// Throws instead of ending the process: the stack unwinds up to run, and the test goes on. A null
// trailer is taken as an empty one.
void machine_exit(int status, const char* trailer) {
    throw sim::Halt{status, trailer != nullptr ? trailer : ""};
}

void machine_flush() {}
void machine_poll() {}

int arg_count() { return static_cast<int>(m.args.size()); }

// The text belongs to m.args, so the pointer holds only until the arguments are replaced or the
// machine is reset.
const char* arg_text(int i) {
    if (i == 0) return "vornax";
    if (i < 1 || i > arg_count()) return "";
    return m.args[static_cast<size_t>(i - 1)].c_str();
}

uint16_t bios_crtc_port() { return m.display == sim::Display::colour ? 0x3D4 : 0x3B4; }
uint8_t bios_video_mode() { return m.display == sim::Display::colour ? 3 : 7; }

// The status port reads as a cycle: the horizontal retrace bit changes at
// every read, the vertical one every eighth.  A retrace "begins" when a read
// sees its bit set after a read that saw it clear.
uint8_t in_port(uint16_t port) {
    if (port != 0x3DA && port != 0x3BA) return 0xFF;
    // Counted before use, so the first read after a reset is phase 1, with the horizontal bit set.
    // The vertical bit is set in phases 8 to 15: the first 16 reads count 8 horizontal retraces
    // and one vertical.
    ++m.port_phase;
    bool h = (m.port_phase & 1) != 0;
    bool v = ((m.port_phase >> 3) & 1) != 0;
    if (h && !m.last_h) ++m.horizontal;
    if (v && !m.last_v) ++m.vertical;
    m.last_h = h;
    m.last_v = v;
    return static_cast<uint8_t>((h ? 0x01 : 0) | (v ? 0x08 : 0));
}

void disable_interrupts() {
    m.interrupts = false;
    ++m.disables;
}
void enable_interrupts() { m.interrupts = true; }

void bios_set_cursor_type(uint8_t first, uint8_t last) {
    m.first_line = first;
    m.last_line = last;
}

void bios_set_cursor_position(uint8_t row, uint8_t col) {
    m.cur_row = row;
    m.cur_col = col;
}

void bios_get_cursor(uint8_t& row, uint8_t& col, uint8_t& first, uint8_t& last) {
    row = m.cur_row;
    col = m.cur_col;
    first = m.first_line;
    last = m.last_line;
}

uint16_t bios_read_char_attr() {
    unsigned i = (m.cur_row * 80u + m.cur_col) * 2;
    // The cursor is stored unchecked and may lie off the screen; such a cell reads as 0.
    if (i + 1 >= SCREEN_BYTES) return 0;
    return static_cast<uint16_t>(m.video[i + 1] << 8 | m.video[i]);
}

// Leaves the cursor where it is. A count that passes column 80 runs on into the next row, and the
// end of the screen cuts it off.
void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    unsigned i = (m.cur_row * 80u + m.cur_col) * 2;
    for (uint16_t k = 0; k < count && i + 1 < SCREEN_BYTES; ++k, i += 2) {
        m.video[i] = ch;
        m.video[i + 1] = attr;
    }
}

uint16_t bios_read_key() {
    // Waiting would hang the test, since no key can arrive while the program runs; run reports
    // this as -2.
    if (m.keys.empty()) throw sim::OutOfKeys{};
    uint16_t k = m.keys.front();
    m.keys.pop_front();
    return k;
}

bool bios_key_ready() { return !m.keys.empty(); }

// Each tone is stamped with the milliseconds slept so far, the only time that passes here. Its end
// is not recorded, and sleeping does not move the clock that get_time reads.
void speaker_on(uint16_t hertz) { m.tones.push_back({hertz, m.slept}); }
void speaker_off() {}
void sleep_ms(uint32_t ms) { m.slept += ms; }

void get_date(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    struct tm t = {};
    t.tm_year = m.year - 1900;
    t.tm_mon = m.month - 1;
    t.tm_mday = m.day;
    t.tm_hour = 12;
    // Only the weekday comes from this round trip, done in UTC so that the host's time zone cannot
    // shift the day: 5 March 1989 gives 0, a Sunday. The date itself goes back as it was set.
    time_t s = timegm(&t);
    struct tm out;
    gmtime_r(&s, &out);
    year = static_cast<uint16_t>(m.year);
    month = static_cast<uint8_t>(m.month);
    day = static_cast<uint8_t>(m.day);
    weekday = static_cast<uint8_t>(out.tm_wday);
}

void get_time(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    hour = static_cast<uint8_t>(m.hour);
    minute = static_cast<uint8_t>(m.minute);
    second = static_cast<uint8_t>(m.second);
    hundredths = 0;
}

namespace detail {

uint8_t* video_buffer() { return m.video; }

// Counts the handovers alone; taking the terminal back leaves no trace.
void terminal_release() { ++m.handovers; }
void terminal_reclaim() {}

void machine_set_args(int argc, char** argv, char** envp) {
    m.args.clear();
    // Starts past the program's name, so that args[0] is word 1, as arg_text expects.
    for (int i = 1; i < argc; ++i) m.args.emplace_back(argv[i]);
    set_environment_from(envp);
}

}  // namespace detail
}  // namespace pc

// ---------------------------------------------------------------- test API

namespace sim {

void reset() {
    m = Machine{};
    // Must follow the assignment, which leaves the video memory all zero bytes rather than blanks.
    blank_screen();
    pc::detail::set_environment_from(environ);
    clear_faults();
}

// Sets the cursor lines along with the display: the mono shape, 11 to 12, lies past the colour
// cell's last line, 7, and would count as hidden there.
void set_display(Display kind) {
    m.display = kind;
    if (kind == Display::mono) {
        m.first_line = 11;
        m.last_line = 12;
    } else {
        m.first_line = 6;
        m.last_line = 7;
    }
}

void set_clock(int year, int month, int day, int hour, int minute, int second) {
    m.year = year;
    m.month = month;
    m.day = day;
    m.hour = hour;
    m.minute = minute;
    m.second = second;
}

void set_args(std::vector<std::string> args) { m.args = std::move(args); }

// Builds one block of NUL-terminated strings closed by an extra NUL: "A=1" and "B=2" make 4 + 4 +
// 1 = 9 bytes, and the size passed on includes that last one.
void set_environment(std::vector<std::string> strings) {
    std::string block;
    for (const auto& s : strings) {
        block += s;
        block += '\0';
    }
    block += '\0';
    pc::detail::set_environment_block(block.data(), static_cast<uint32_t>(block.size()));
}

void push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) m.keys.push_back(k);
}

void push_key(uint16_t key) { m.keys.push_back(key); }

void push_text(const std::string& text) {
    for (char c : text) m.keys.push_back(key_for_char(c));
}

size_t keys_left() { return m.keys.size(); }

namespace {
void print_script_short(const char* what) { fprintf(stderr, "sim: %s\n", what); }
}  // namespace

// Called by run just before it returns -2; a test may point it at a function of its own.
void (*report_script_short)(const char* what) = print_script_short;

// Returns the exit status, -1 when body simply returns, or -2 when the keys run out. Other
// exceptions pass through. Apart from the trailer the machine is not reset, so screen, keys and
// counts carry over from one run to the next.
int run(const std::function<void()>& body) {
    m.trailer.clear();
    try {
        body();
        return -1;
    } catch (const Halt& h) {
        m.trailer = h.trailer;
        return h.status;
    } catch (const OutOfKeys&) {
        report_script_short("the program waited for a key that the script does not hold");
        return -2;
    }
}

const std::string& last_trailer() { return m.trailer; }

uint8_t ch(int col, int row) { return m.video[cell(col, row)]; }
uint8_t attr(int col, int row) { return m.video[cell(col, row) + 1]; }

std::string text(int col, int row, int n) {
    std::string s;
    // Stops at column 80 and does not wrap: text(78, 1, 10) gives 3 characters.
    for (int i = 0; i < n && col + i <= 80; ++i) s += static_cast<char>(ch(col + i, row));
    return s;
}

std::string row_text(int row) { return text(1, row, 80); }

uint8_t* video() { return m.video; }

std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(m.video, m.video + pc::SCREEN_BYTES); }

void load_screen(const std::vector<uint8_t>& image) {
    // A shorter image leaves the rest of the screen as it was; a longer one is cut.
    for (size_t i = 0; i < pc::SCREEN_BYTES && i < image.size(); ++i) m.video[i] = image[i];
}

Cursor cursor() { return {m.cur_row, m.cur_col, m.first_line, m.last_line}; }

void set_cursor(int row, int col, int first_line, int last_line) {
    m.cur_row = static_cast<uint8_t>(row);
    m.cur_col = static_cast<uint8_t>(col);
    m.first_line = static_cast<uint8_t>(first_line);
    m.last_line = static_cast<uint8_t>(last_line);
}

// The same rule as the host's terminal: the hide bits, a first line past the
// character cell, or a first line below the last.
bool cursor_hidden() {
    int cell_last = m.display == Display::colour ? 7 : 13;
    return (m.first_line & 0x60) != 0 || m.first_line > cell_last || m.first_line > m.last_line;
}

unsigned vertical_retraces() { return m.vertical; }
unsigned horizontal_retraces() { return m.horizontal; }
unsigned interrupt_disables() { return m.disables; }
bool interrupts_enabled() { return m.interrupts; }

// The port's phase and last bits stay, so the cycle goes on where it was, and a retrace already
// under way is not counted again.
void clear_counts() {
    m.vertical = 0;
    m.horizontal = 0;
    m.disables = 0;
}

const std::vector<Tone>& tones() { return m.tones; }
uint32_t slept_ms() { return m.slept; }

void fail_next_open(int dos_error) { pc::detail::faults.next_open_error = dos_error; }
void disk_full_after(long bytes) {
    pc::detail::faults.disk_full_after = bytes;
    // Starts the count afresh, so that bytes written earlier do not use up the new allowance.
    pc::detail::faults.written = 0;
}
// Filled by position: a change in the order of the members must be followed here.
void clear_faults() { pc::detail::faults = {0, -1, 0, 0}; }
uint64_t bytes_read() { return pc::detail::faults.read; }

unsigned terminal_handovers() { return m.handovers; }

}  // namespace sim
