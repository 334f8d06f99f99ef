// The list browser: paints the window straight into video memory, moves the
// bar over it, scrolls it, and returns on the first command key.
#include "finder/browser/browse_list.h"

#include "platform/pc.h"

namespace browser {

namespace {

constexpr unsigned ROW_BYTES = 160;
constexpr uint16_t MONO_STATUS_PORT = 0x3BA;
constexpr uint8_t UP_ARROW = 0x18;
constexpr uint8_t DOWN_ARROW = 0x19;

// BIOS cursor type with the hide bit set (CX = 2000h).
constexpr uint8_t HIDDEN_FIRST_LINE = 0x20;
constexpr uint8_t HIDDEN_LAST_LINE = 0x00;

// Scan codes acted on.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_FIRST_COMMAND = 0x3B;  // F1
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_LAST_COMMAND = 0x4E;   // the keypad's grey plus
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;

// Working values of one call.
uint16_t status_port;         // the display status port: bit 0 horizontal retrace
uint8_t normal_attr;          // rows without the bar, and the indicators
uint8_t bar_attr;             // the row under the bar
int32_t window_origin;        // attribute byte of the window's top-left cell
int32_t window_end;           // the same cell one row below the window
int32_t top_entry;            // entry shown on the window's first row, from 1
int32_t bar_position;         // attribute byte of the first cell of the bar's row
uint8_t up_mark, down_mark;   // the indicator characters
uint8_t saved_first_line, saved_last_line;
bool cancelled;
int16_t result_key;

int32_t count, width, rows;
const uint8_t* list;

// Writes one byte of video memory at the start of a horizontal retrace, so
// that the colour adapter shows no snow.
void put_video_byte(int32_t offset, uint8_t value) {
    while (pc::in_port(status_port) & 0x01) {
    }
    pc::disable_interrupts();
    while (!(pc::in_port(status_port) & 0x01)) {
    }
    pc::video_put(static_cast<uint16_t>(offset), value);
    pc::enable_interrupts();
}

// Writes the character bytes of every window row; attributes stay as they are.
void paint_page() {
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* entry = list + (top_entry + r - 1) * (width + 1) + 1;
        int32_t cell = window_origin - 1 + r * static_cast<int32_t>(ROW_BYTES);
        for (int32_t c = 0; c < width; ++c) put_video_byte(cell + 2 * c, entry[c]);
    }
}

// Writes attr into the attribute bytes of the row at the bar position.
void paint_row(uint8_t attr) {
    for (int32_t c = 0; c < width; ++c) put_video_byte(bar_position + 2 * c, attr);
}

// An indicator character through the BIOS, at row 6 or row ROWS + 5, column
// 74; the cursor is then moved one column on.
void put_indicator(int screen_row, uint8_t mark) {
    uint8_t row = static_cast<uint8_t>(screen_row - 1);
    uint8_t col = static_cast<uint8_t>(INDICATOR_COL - 1);
    pc::bios_set_cursor_position(row, col);
    pc::bios_write_char_attr(mark, normal_attr, 1);
    pc::bios_set_cursor_position(row, static_cast<uint8_t>(col + 1));
}
void put_upper(uint8_t mark) { put_indicator(UPPER_INDICATOR_ROW, mark); }
void put_lower(uint8_t mark) { put_indicator(static_cast<int>(rows) + 5, mark); }

// The old bar row back to the normal attribute, the bar onto a new row.
void put_bar_at(int32_t position) {
    paint_row(normal_attr);
    bar_position = position;
    paint_row(bar_attr);
}

int32_t first_row_position() { return window_origin; }
int32_t last_row_position() { return window_origin + (rows - 1) * static_cast<int32_t>(ROW_BYTES); }

// Moves the window by n entries (n = +-1 or +-ROWS), keeping the indicators
// in step: the up arrow while entries lie above, the down arrow while entries
// lie below.  The repaint at the top of the key loop shows the new entries.
void scroll(int32_t n) {
    put_upper(up_mark);
    put_lower(down_mark);
    int32_t new_top = top_entry + n;
    if (new_top < 1) {
        top_entry = 1;
        put_upper(' ');
        return;
    }
    if (new_top == 1) put_upper(' ');
    if (count <= rows) {
        top_entry = 1;
        return;
    }
    int32_t last_top = count - rows + 1;
    if (new_top > last_top) {
        new_top = last_top;
        put_lower(' ');
    }
    if (new_top == last_top) put_lower(' ');
    top_entry = new_top;
}

// Moves the bar d rows (+1, -1 or 0); at the window's edges the entries
// scroll under it instead.
void move_bar(int32_t d) {
    int32_t new_position = bar_position + d * static_cast<int32_t>(ROW_BYTES);
    if (new_position < window_origin)
        scroll(-1);
    else if (new_position >= window_end)
        scroll(1);
    else
        put_bar_at(new_position);
}

void set_up(int16_t highlight, int16_t item, int16_t top_row, int16_t left_col) {
    top_entry = item;
    window_origin = (top_row - 1) * static_cast<int32_t>(ROW_BYTES) + 2 * left_col - 1;
    window_end = window_origin + rows * static_cast<int32_t>(ROW_BYTES);
    bar_position = window_origin;
    cancelled = false;
    result_key = 0;

    status_port = static_cast<uint16_t>(pc::bios_crtc_port() + 6);
    if (status_port == MONO_STATUS_PORT) {
        normal_attr = 0x07;
        bar_attr = 0x70;
    } else {
        // The bar swaps foreground and background: its background is the
        // normal text colour without intensity, its text the normal
        // background made bright; it never blinks.
        normal_attr = static_cast<uint8_t>(pc::bios_read_char_attr() >> 8);
        bar_attr = static_cast<uint8_t>(((normal_attr & 0x07) << 4) | ((normal_attr >> 4) & 0x07) | 0x08);
    }

    uint8_t cursor_row, cursor_col;
    pc::bios_get_cursor(cursor_row, cursor_col, saved_first_line, saved_last_line);
    pc::bios_set_cursor_type(HIDDEN_FIRST_LINE, HIDDEN_LAST_LINE);

    paint_page();

    if (count == rows) {
        up_mark = ' ';
        down_mark = ' ';
    } else {
        up_mark = UP_ARROW;
        down_mark = DOWN_ARROW;
        put_lower(down_mark);
    }

    if (highlight == 0) {
        paint_row(bar_attr);
    } else {
        bar_position += highlight * static_cast<int32_t>(ROW_BYTES);
        move_bar(0);
    }
}

// Acts on one key; true when the key ends browsing.
bool act_on(uint16_t key) {
    uint8_t scan = static_cast<uint8_t>(key >> 8);
    uint8_t character = static_cast<uint8_t>(key & 0xFF);
    switch (scan) {
    case SCAN_DOWN:
        move_bar(1);
        return false;
    case SCAN_UP:
        move_bar(-1);
        return false;
    case SCAN_PGDN:
        scroll(rows);
        put_bar_at(last_row_position());
        return false;
    case SCAN_PGUP:
        scroll(-rows);
        put_bar_at(first_row_position());
        return false;
    case SCAN_HOME:
        top_entry = 1;
        put_upper(' ');
        put_lower(down_mark);
        put_bar_at(first_row_position());
        return false;
    case SCAN_END:
        put_lower(' ');
        put_upper(up_mark);
        if (count - rows + 1 > 1) top_entry = count - rows + 1;
        put_bar_at(last_row_position());
        return false;
    case SCAN_ESC:
        cancelled = true;
        result_key = KEY_ESC;
        return true;
    case SCAN_ENTER:
        result_key = KEY_ENTER;
        return true;
    case SCAN_LEFT:
    case SCAN_RIGHT:
        return false;
    default:
        break;
    }
    if (scan >= SCAN_FIRST_COMMAND && scan <= SCAN_LAST_COMMAND)
        result_key = scan;
    else
        result_key = character;
    return true;
}

}  // namespace

void BROWSE_LIST(int16_t& HIGHLIGHT, int16_t& RESULT_KEY, int16_t& ITEM, const int16_t& TOP_ROW,
                 const int16_t& LEFT_COL, const int16_t& COUNT, const int16_t& WIDTH,
                 const int16_t& ROWS, const void* LIST) {
    count = COUNT;
    width = WIDTH;
    rows = ROWS;
    list = static_cast<const uint8_t*>(LIST);
    set_up(HIGHLIGHT, ITEM, TOP_ROW, LEFT_COL);

    do {
        paint_page();
    } while (!act_on(pc::bios_read_key()));

    int32_t bar_row = (bar_position - window_origin) / static_cast<int32_t>(ROW_BYTES);
    ITEM = cancelled ? 0 : static_cast<int16_t>(top_entry + bar_row);
    RESULT_KEY = result_key;
    HIGHLIGHT = static_cast<int16_t>(bar_position);
    pc::bios_set_cursor_type(saved_first_line, saved_last_line);
}

}  // namespace browser
