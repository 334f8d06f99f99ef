// The key decoder, fed byte strings through the terminal library itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/keys.h"
#include "platform/bioskeys.h"
#include "test_terminal.h"

namespace {

using bios_key::pair;

// Types raw byte strings into a test terminal and compares the 16-bit keys that come out with
// those a table expects. A terminal test copies the shared COMMON cases, adds the ones peculiar to
// its terminal type and hands the lot to check(), which opens that terminal, attaches the decoder
// and runs the cases through decode(). All cases of one type share one terminal, so decode() reads
// until no key is left; a leftover would turn up in the next case. The last test needs no terminal
// and checks the character-to-key mapping directly.
std::vector<uint16_t> decode(TestTerminal& t, const std::string& bytes) {
    t.type(bytes);
    std::vector<uint16_t> keys;
    uint16_t key;
    while (host::keys_read(false, key)) keys.push_back(key);
    return keys;
}

// One input and the complete list of keys it must give, in order. An empty list is an expectation
// too: the bytes have to be used up without delivering a key.
struct Case {
    // Turned into a std::string by decode(), so a NUL byte would end the input early. A hex escape
    // swallows any hex digits after it, which is why a literal such as "\xe3" "a" is written in
    // two pieces.
    const char* bytes;
    std::vector<uint16_t> keys;
    const char* what;
};

// keys_attach() takes no terminal argument, so the terminal has to be open before the call. The
// ASSERT returns from this function when it is not, and no case runs; a wrong case is reported
// with its type and description, and the remaining ones still run.
void check(const char* type, const std::vector<Case>& cases) {
    TestTerminal t(type);
    ASSERT_TRUE(t.ok()) << type;
    host::keys_attach();
    for (const Case& c : cases) EXPECT_EQ(decode(t, c.bytes), c.keys) << type << ": " << c.what;
}

// What every terminal type decodes alike: characters, Ctrl and Alt keys.
const std::vector<Case> COMMON = {
    {"\r", {bios_key::ENTER}, "Enter"},
    {"\033", {bios_key::ESC}, "Esc alone, after the short wait"},
    {"\t", {bios_key::TAB}, "Tab"},
    {"\177", {bios_key::BACKSPACE}, "Backspace as DEL"},
    {"\b", {bios_key::BACKSPACE}, "Backspace as Ctrl-H"},
    {"\001", {pair(0x1E, 0x01)}, "Ctrl-A"},
    {"\032", {pair(0x2C, 0x1A)}, "Ctrl-Z as a character"},
    {"\033x", {bios_key::ALT_X}, "Alt-X as an Esc prefix"},
    {"\033A", {bios_key::ALT_A}, "Alt-Shift-A"},
    {"\033O", {pair(0x18, 0)}, "Alt-Shift-O, the start of a sequence that does not go on"},
    {"aZ1 ;", {pair(0x1E, 'a'), pair(0x2C, 'Z'), pair(0x02, '1'), bios_key::SPACE, pair(0x27, ';')}, "printable"},
    {"-=[]\\'`,./", {pair(0x0C, '-'), pair(0x0D, '='), pair(0x1A, '['), pair(0x1B, ']'), pair(0x2B, '\\'),
                     pair(0x28, '\''), pair(0x29, '`'), pair(0x33, ','), pair(0x34, '.'), pair(0x35, '/')},
     "punctuation"},
    {"\xc3\xa9", {pair(0, 0x82)}, "e acute as its code page 437 code"},
    {"\xe2\x82\xac", {}, "a character code page 437 lacks is dropped"},
    {"\xe3" "a", {pair(0x1E, 'a')}, "a broken UTF-8 sequence loses only its own bytes"},
    {"\xe3\x7f\x1b", {bios_key::BACKSPACE, bios_key::ESC}, "the keys after a broken sequence come at once"},
    {"\xff\xc3\xa9", {pair(0, 0x82)}, "a byte that starts no character is dropped alone"},
    {"\033[99~a", {pair(0x1E, 'a')}, "an unknown sequence is dropped, the next key comes"},
    {"\033[1;9Xb", {pair(0x30, 'b')}, "an unknown sequence with parameters"},
    {"\033\001", {}, "Alt with a key outside the table is dropped"},
    // Home, End, PgUp, PgDn in the forms terminals send whatever their
    // description says.
    {"\033[A\033OA", {bios_key::UP, bios_key::UP}, "Up, both forms"},
    {"\033[B\033OB", {bios_key::DOWN, bios_key::DOWN}, "Down, both forms"},
    {"\033[C\033OC", {bios_key::RIGHT, bios_key::RIGHT}, "Right, both forms"},
    {"\033[D\033OD", {bios_key::LEFT, bios_key::LEFT}, "Left, both forms"},
    {"\033[H\033OH\033[1~", {bios_key::HOME, bios_key::HOME, bios_key::HOME}, "Home, three forms"},
    {"\033[F\033OF\033[4~", {bios_key::END, bios_key::END, bios_key::END}, "End, three forms"},
    {"\033[5~\033[6~", {bios_key::PGUP, bios_key::PGDN}, "PgUp, PgDn"},
    {"\033[2~\033[3~", {bios_key::INS, bios_key::DEL}, "Ins, Del"},
    {"\033[Z", {bios_key::SHIFT_TAB}, "Shift-Tab"},
    {"\033[17~\033[18~\033[19~\033[20~\033[21~",
     {bios_key::F6, bios_key::F7, bios_key::F8, bios_key::F9, bios_key::F10}, "F6-F10"},
    {"\033[1;5H\033[1;5F\033[5;5~\033[6;5~",
     {bios_key::CTRL_HOME, bios_key::CTRL_END, bios_key::CTRL_PGUP, bios_key::CTRL_PGDN},
     "Ctrl-Home, Ctrl-End, Ctrl-PgUp, Ctrl-PgDn"},
    // F1-F10 with a modifier, in the forms xterm sends.
    {"\033[1;2P\033[15;2~\033[21;2~", {pair(0x54, 0), pair(0x58, 0), pair(0x5D, 0)}, "Shift-F1, -F5, -F10"},
    {"\033[1;5P\033[1;5S\033[15;5~\033[21;5~", {pair(0x5E, 0), pair(0x61, 0), pair(0x62, 0), pair(0x67, 0)},
     "Ctrl-F1, -F4, -F5, -F10"},
    {"\033[1;3P\033[1;3S\033[15;3~\033[21;3~", {pair(0x68, 0), pair(0x6B, 0), pair(0x6C, 0), pair(0x71, 0)},
     "Alt-F1, -F4, -F5, -F10"},
    {"\033\033OP\033\033[21~", {pair(0x68, 0), pair(0x71, 0)}, "Alt-F1, Alt-F10 as an Esc prefix"},
    {"\033\033[A", {}, "Alt with a key outside the table, as an Esc prefix, is dropped"},
};

// The bytes of Shift-F1 stand in COMMON as pair(0x54, 0) and here under the named constant; both
// cases pass only while the two are the same value.
TEST(KeyDecoder, Xterm) {
    std::vector<Case> cases = COMMON;
    // COMMON is const and shared by the terminal tests, so the additions go into a copy and run
    // after the shared cases on the same terminal.
    cases.insert(cases.end(), {
        {"\033OP\033OQ\033OR\033OS\033[15~", {bios_key::F1, bios_key::F2, bios_key::F3, bios_key::F4, bios_key::F5},
         "F1-F5"},
        {"\033[1;2P", {bios_key::SHIFT_F1}, "Shift-F1"},
        {"\033[1;5D\033[1;5C", {pair(0x73, 0), pair(0x74, 0)}, "Ctrl-Left, Ctrl-Right"},
        {"\033[23~", {}, "F11 is not a key of the table"},
    });
    check("xterm-256color", cases);
}

// The same bytes can mean different keys by type: "\033[23~" is dropped under xterm but is
// Shift-F1 here. Such a case belongs in the list of its terminal, not in COMMON.
TEST(KeyDecoder, LinuxConsole) {
    std::vector<Case> cases = COMMON;
    cases.insert(cases.end(), {
        {"\033[[A\033[[B\033[[C\033[[D\033[[E",
         {bios_key::F1, bios_key::F2, bios_key::F3, bios_key::F4, bios_key::F5}, "the console's F1-F5"},
        {"\033[23~", {bios_key::SHIFT_F1}, "Shift-F1 (the console's F11)"},
        {"\033\t", {bios_key::SHIFT_TAB}, "the console's Shift-Tab"},
    });
    check("linux", cases);
}

// Here a final ^ in place of ~ marks Ctrl: "\033[11~" is F1 and "\033[11^" is Ctrl-F1, the same
// 0x5E key that COMMON expects from "\033[1;5P". The shared forms must go on working beside these.
TEST(KeyDecoder, Rxvt) {
    std::vector<Case> cases = COMMON;
    cases.insert(cases.end(), {
        {"\033[11~\033[12~", {bios_key::F1, bios_key::F2}, "F1, F2"},
        {"\033[7~\033[8~", {bios_key::HOME, bios_key::END}, "rxvt's Home, End"},
        {"\033[7^\033[8^\033[5^\033[6^",
         {bios_key::CTRL_HOME, bios_key::CTRL_END, bios_key::CTRL_PGUP, bios_key::CTRL_PGDN},
         "rxvt's Ctrl-Home, Ctrl-End, Ctrl-PgUp, Ctrl-PgDn"},
        {"\033[11^\033[15^\033[21^", {pair(0x5E, 0), pair(0x62, 0), pair(0x67, 0)}, "rxvt's Ctrl-F1, -F5, -F10"},
        {"\033\033[11~", {pair(0x68, 0)}, "rxvt's Alt-F1"},
        {"\033[23~", {bios_key::SHIFT_F1}, "Shift-F1"},
    });
    check("rxvt-unicode", cases);
}

TEST(KeyDecoder, Screen) {
    std::vector<Case> cases = COMMON;
    cases.insert(cases.end(), {
        {"\033OP", {bios_key::F1}, "F1"},
        {"\033[1;2P", {bios_key::SHIFT_F1}, "Shift-F1, which the description lacks"},
    });
    check("screen", cases);
}

// The two F11 forms are typed as one string, so the decoder must find the end of the first unknown
// sequence to drop the second as well.
TEST(KeyDecoder, Tmux) {
    std::vector<Case> cases = COMMON;
    cases.insert(cases.end(), {
        {"\033OP\033[21~", {bios_key::F1, bios_key::F10}, "F1, F10"},
        {"\033[1;2P", {bios_key::SHIFT_F1}, "Shift-F1 (kf13)"},
        {"\033[23~\033[23;5~", {}, "F11 and Ctrl-F11 are not keys of the table"},
    });
    check("tmux-256color", cases);
}

// A key holds the scan code in its high byte and the character in its low byte. For 'a' and 'A'
// the high byte is 1Eh both times, while the low bytes are 61h and 41h.
TEST(KeyDecoder, EveryPrintableCharacterHasItsKey) {
    // Shifted and unshifted characters of one key share its scan code.
    const char* pairs[] = {"1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+", "[{", "]}",
                           ";:", "'\"", "`~", "\\|", ",<", ".>", "/?", "aA", "mM", "zZ"};
    for (const char* p : pairs)
        EXPECT_EQ(host::key_for_char(p[0]) >> 8, host::key_for_char(p[1]) >> 8) << p;
    // Runs from the space to '~'. 7Fh is left out because that byte is Backspace, as COMMON shows.
    for (uint32_t c = 0x20; c < 0x7F; ++c) {
        uint16_t key = host::key_for_char(c);
        EXPECT_EQ(key & 0xFF, c);
        // A zero scan code is right for a character such as e acute, which COMMON expects as
        // pair(0, 0x82), but not for one that has a key of its own.
        EXPECT_NE(key >> 8, 0) << char(c);
    }
}

}  // namespace
