// DOSBox sessions for the DOS tests: headless (SDL's dummy drivers, no sound),
// HOME in the scratch folder so that no user's configuration is read, one
// configuration file whose [autoexec] mounts drive C, installs the key
// feeder, runs the commands and exits.  libfaketime sets DOS's date and time;
// TZ=UTC makes the host's file times DOS's file times unchanged.
#include "dosbox_session.h"

#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dostest {

namespace {

// An unreadable file yields the text "<missing>" rather than an empty string, so a test can tell
// an absent file from an empty one; run() turns that marker back into no data.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A host path for a DOS path on drive C: "\" as "/", names as given.
fs::path host_path(const fs::path& drive, const std::string& dos_path) {
    // "C:\SUB\A.TXT" becomes "/SUB/A.TXT" and then drive/SUB/A.TXT. The leading slashes have to
    // go, because joining an absolute path to drive would discard drive altogether.
    std::string p = dos_path;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.rfind("C:", 0) == 0 || p.rfind("c:", 0) == 0) p = p.substr(2);
    while (!p.empty() && p[0] == '/') p = p.substr(1);
    return drive / p;
}

// A file's modification time, given in UTC ("1989-03-04 10:30"); DOSBox runs
// with TZ=UTC, so DOS sees the same date and time.
void set_time(const fs::path& p, const char* when) {
    struct tm t = {};
    strptime(when, "%Y-%m-%d %H:%M", &t);
    // timegm reads the fields as UTC whatever the host's own zone; mktime would shift the time by
    // the local offset.
    time_t secs = timegm(&t);
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
}

int run_shell(const std::string& command) {
    // The command's own exit status, or -1 when the shell could not be started or was ended by a
    // signal.
    int status = system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

std::string Screen::text(int row, int col, int n) const {
    std::string s;
    // Cells past column 80 are left out, so the result can be shorter than n: ten cells from
    // column 75 give six characters.
    for (int c = col; c < col + n && c <= 80; ++c) s += static_cast<char>(ch(c, row));
    return s;
}

// The attribute shared by the whole run, or -1 when it is mixed. Nothing stops at column 80 here,
// unlike in text(), so the caller keeps the run within the row.
int Screen::attr_run(int col, int row, int n) const {
    int a = attr(col, row);
    for (int c = col + 1; c < col + n; ++c)
        if (attr(c, row) != a) return -1;
    return a;
}

bool Screen::operator==(const Screen& other) const {
    // Only the cells count; two records of different kind or status are still equal when they show
    // the same picture.
    return memcmp(cells, other.cells, sizeof cells) == 0;
}

fs::path dos_build() {
    const char* b = getenv("VORNAX_DOS_BUILD");
    return b ? fs::path(b) : fs::current_path();
}

const std::string& small_folder_unavailable() {
    // Worked out once per process and then kept. An empty reason means that the mount works. The
    // trial mount vanishes with its namespace, so the folder is empty again for rmdir.
    static const std::string reason = [] {
        char tmpl[] = "/tmp/vornax-dos-mount-XXXXXX";
        char* made = mkdtemp(tmpl);
        if (made == nullptr) return std::string("no scratch folder");
        const std::string d = made;
        const int rc = run_shell("unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs \"" + d + "\"' 2>/dev/null");
        rmdir(d.c_str());
        return rc == 0 ? std::string() : std::string("cannot mount a tmpfs in a mount namespace (needs root)");
    }();
    return reason;
}

const std::string& dosbox_unavailable() {
    static const std::string reason = [] {
        if (run_shell("command -v dosbox >/dev/null 2>&1") != 0) return std::string("no dosbox on PATH");
        if (run_shell("'" FAKETIME_SCRIPT "' --check") != 0) return std::string("no libfaketime here");
        // Three tries: on a busy machine one DOSBox start can fail on its
        // own, and that must not skip every DOS test.
        std::string why;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Each try gets a new Session, and with it a new scratch folder; why keeps the reason
            // of the last one that failed.
            Session s;
            s.commands = {"ECHO ready> C:\\READY.TXT"};
            if (!s.run())
                why = "dosbox does not run headless here: " + s.failure;
            else if (s.file("READY.TXT").find("ready") == std::string::npos)
                why = "dosbox ran but did not run its commands";
            else
                return std::string();
        }
        return why;
    }();
    return reason;
}

Session::Session() {
    char tmpl[] = "/tmp/vornax-dos-XXXXXX";
    char* made = mkdtemp(tmpl);
    root_ = made ? fs::path(made) : fs::path("/tmp/vornax-dos-failed");
    // Drive C is a subfolder, so the configuration, the log, the home folder and the disk images
    // beside it stay out of DOS's sight.
    drive_ = root_ / "c";
    fs::create_directories(drive_);
    fs::create_directories(root_ / "home");
}

Session::~Session() {
    if (getenv("VORNAX_DOS_KEEP") == nullptr) {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

void Session::put_file(const std::string& dos_path, const std::string& content, const char* when) {
    fs::path p = host_path(drive_, dos_path);
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement; a later flush would overwrite
    // the time set next.
    std::ofstream(p, std::ios::binary) << content;
    set_time(p, when);
}

void Session::put_build_file(const std::string& build_name, const std::string& dos_path, const char* when) {
    fs::path p = host_path(drive_, dos_path);
    fs::create_directories(p.parent_path());
    fs::copy_file(dos_build() / build_name, p, fs::copy_options::overwrite_existing);
    set_time(p, when);
}

std::string Session::put_fat_image(const std::string& name, const std::vector<FatFile>& files) {
    // Sector 0 is the boot sector, 1-9 and 10-18 the two FATs, 19-32 the root directory (224
    // entries of 32 bytes fill 14 sectors), and data starts at 33. Sizes are not checked: the
    // caller keeps to 224 files and 2847 data sectors.
    constexpr unsigned SECTOR = 512, SECTORS = 2880, FAT_SECTORS = 9, ROOT_AT = 19, DATA_AT = 33;
    std::string image(SECTORS * SECTOR, '\0');
    auto put16 = [&](size_t at, unsigned v) {
        image[at] = static_cast<char>(v & 0xFF);
        image[at + 1] = static_cast<char>(v >> 8);
    };
    // The boot sector's parameter block: 512-byte sectors, one a cluster, one
    // reserved, two FATs of 9 sectors, 224 root entries, media F0h.
    image.replace(0, 11, "\xEB\x3C\x90MSDOS5.0");
    put16(11, SECTOR);
    image[13] = 1;
    put16(14, 1);
    image[16] = 2;
    put16(17, 224);
    put16(19, SECTORS);
    image[21] = '\xF0';
    put16(22, FAT_SECTORS);
    // 18 sectors a track and 2 heads; with 80 tracks that makes the 2880 sectors.
    put16(24, 18);
    put16(26, 2);
    put16(510, 0xAA55);
    std::vector<unsigned> fat(SECTORS, 0);
    // Entries 0 and 1 are reserved, the first repeating the media byte, so the first data cluster
    // is number 2. That is why the data offset below subtracts 2.
    fat[0] = 0xFF0;
    fat[1] = 0xFFF;
    unsigned cluster = 2;
    for (size_t i = 0; i < files.size(); ++i) {
        const FatFile& f = files[i];
        // Rounded up: 513 bytes take two clusters. An empty file takes none, and its entry then
        // has start cluster 0 and no chain.
        const unsigned clusters = static_cast<unsigned>((f.content.size() + SECTOR - 1) / SECTOR);
        const size_t entry = ROOT_AT * SECTOR + i * 32;
        // The name is in directory form, eight characters and three without a dot ("READY   TXT"),
        // padded or cut to 11.
        image.replace(entry, 11, (f.name + std::string(11, ' ')).substr(0, 11));
        image[entry + 11] = static_cast<char>(f.attr);
        put16(entry + 22, 0);
        put16(entry + 24, (5 << 9) | (1 << 5) | 1);  // 1 January 1985
        put16(entry + 26, clusters ? cluster : 0);
        put16(entry + 28, static_cast<unsigned>(f.content.size() & 0xFFFF));
        put16(entry + 30, static_cast<unsigned>(f.content.size() >> 16));
        image.replace((DATA_AT + cluster - 2) * SECTOR, f.content.size(), f.content);
        // Files lie one after another without gaps. Three clusters from 2 give 2 -> 3, 3 -> 4, 4
        // -> FFFh, and the next file starts at 5.
        for (unsigned k = 0; k < clusters; ++k, ++cluster) fat[cluster] = k + 1 < clusters ? cluster + 1 : 0xFFF;
    }
    for (unsigned copy = 0; copy < 2; ++copy) {
        const size_t at = (1 + copy * FAT_SECTORS) * SECTOR;
        for (unsigned n = 0; n + 1 < fat.size() && n / 2 * 3 + 2 < FAT_SECTORS * SECTOR; n += 2) {
            // FAT12 packs two 12-bit entries into three bytes: 003h and FFFh become 03 F0 FF.
            const size_t b = at + n / 2 * 3;
            image[b] = static_cast<char>(fat[n] & 0xFF);
            image[b + 1] = static_cast<char>((fat[n] >> 8) | ((fat[n + 1] & 0x0F) << 4));
            image[b + 2] = static_cast<char>(fat[n + 1] >> 4);
        }
    }
    const fs::path p = root_ / name;
    std::ofstream(p, std::ios::binary) << image;
    return p.string();
}

bool Session::run() {
    put_build_file("tests/KEYFEED.COM", "KEYFEED.COM");
    {
        // The block closes the stream before the time is set and DOSBox starts. Each key is a
        // 16-bit word, low byte first.
        std::ofstream k(drive_ / "KEYS.BIN", std::ios::binary);
        for (uint16_t key : keys) {
            k.put(static_cast<char>(key & 0xFF));
            k.put(static_cast<char>(key >> 8));
        }
    }
    set_time(drive_ / "KEYS.BIN", "1985-01-01 00:00");
    fs::path conf = root_ / "dosbox.conf";
    {
        std::ofstream c(conf);
        c << "[sdl]\nnosound=true\n"
          << "[dosbox]\nmachine=" << machine << "\nmemsize=16\n"
          << "[cpu]\ncore=normal\ncycles=max\n"
          << "[mixer]\nnosound=true\n"
          << "[speaker]\npcspeaker=false\ntandy=off\n"
          << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
          << "[midi]\nmpu401=none\nmididevice=none\n"
          << "[autoexec]\n"
          << "mount c \"" << drive_.string() << "\"\n"
          << "c:\n"
          << "KEYFEED " << keyfeed_fault << " > NUL\n";
        // [autoexec] is the last section, so the commands can simply be appended; the closing exit
        // makes DOSBox return.
        for (const std::string& command : commands) c << command << "\n";
        c << "exit\n";
    }
    // timeout ends a hung session after 60 seconds with status 124, which the failure text below
    // recognises.
    std::string command = "cd \"" + root_.string() + "\" && env HOME=\"" + (root_ / "home").string() +
                          "\" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TZ=UTC timeout 60 '" FAKETIME_SCRIPT "' '" +
                          date + "' dosbox -conf \"" + conf.string() +
                          "\" -noconsole > dosbox.log 2>&1";
    if (!small_folder.empty()) {
        // The folder becomes a small filesystem of its own for the session
        // (a tmpfs in a mount namespace of its own), its files copied in
        // first and copied back out after.
        const std::string f = "\"" + host_path(drive_, small_folder).string() + "\"";
        // The copy to .out is needed because the tmpfs disappears with its namespace. rc is saved
        // first, since the copying would replace $?, and the outer shell must see DOSBox's status.
        // The folder must already exist, or the mv fails and DOSBox never starts.
        std::string inner = "mv " + f + " " + f + ".in && mkdir " + f + " && mount -t tmpfs -o size=" +
                            std::to_string(small_folder_kb) + "k tmpfs " + f + " && cp -a " + f + ".in/. " + f +
                            "/ && rm -rf " + f + ".in && { " + command + "; rc=$?; mkdir " + f + ".out; cp -a " +
                            f + "/. " + f + ".out/; exit $rc; }";
        std::string quoted;
        // The inner command holds single quotes of its own, so each becomes '\'' to survive inside
        // the quoted sh -c argument.
        for (char c : inner) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command = "unshare -m sh -c '" + quoted + "'";
    }
    int rc = run_shell(command);
    if (!small_folder.empty()) {
        const fs::path f = host_path(drive_, small_folder);
        std::error_code ec;
        // Outside the namespace only the bare mount point is left; the saved copy takes its place.
        // This comes before the status check, so the files are there after a failed session too.
        fs::remove_all(f, ec);
        fs::rename(f.string() + ".out", f, ec);
    }
    if (rc != 0) {
        failure = "dosbox exited with " + std::to_string(rc) + (rc == 124 ? " (timed out)" : "") +
                  "; log: " + slurp(root_ / "dosbox.log");
        return false;
    }
    screens.clear();
    std::string data = slurp(drive_ / "SCREENS.BIN");
    // No file means no screens, and the run still counts as a success.
    if (data == "<missing>") data.clear();
    static_assert(sizeof(Screen) == 4010, "KEYFEED's record");
    // Only whole records are taken: 8100 bytes give two screens, and the last 80 bytes are
    // dropped.
    for (size_t at = 0; at + sizeof(Screen) <= data.size(); at += sizeof(Screen)) {
        Screen s;
        memcpy(&s, data.data() + at, sizeof(Screen));
        screens.push_back(s);
    }
    return true;
}

std::vector<Screen> Session::waits() const {
    std::vector<Screen> out;
    for (const Screen& s : screens)
        if (s.kind == 'K') out.push_back(s);
    return out;
}

std::vector<int> Session::exits() const {
    std::vector<int> out;
    for (const Screen& s : screens)
        if (s.kind == 'X') out.push_back(s.status);
    return out;
}

bool Session::keys_overrun() const { return fs::exists(drive_ / "KEYSOVER.TXT"); }

std::string Session::file(const std::string& dos_path) const { return slurp(host_path(drive_, dos_path)); }

bool Session::exists(const std::string& dos_path) const { return fs::exists(host_path(drive_, dos_path)); }

}  // namespace dostest
