// indicator-sim: a scale indicator on a pseudo-terminal.
//
// Creates a pseudo-terminal pair, prints the device path of the serial end
// (and links it at --link PATH), then streams weight frames at a serial
// line's pace. Commands on standard input change what it sends; each is
// acknowledged with a line "ok ..." on standard output.

#include "scale/frames.h"
#include "scale/indicators_text.h"
#include "scale/indicatortable.h"

#include <pty.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One loop in main does all the work: when the queue is empty and a frame is due it builds the
// frame, hands over as many bytes as the baud rate allows by now, and sleeps in poll until the
// next due moment or a command. Commands change Sim or add bytes to its queue between those steps,
// so a new weight shows in the next frame, not in one half sent. Format::Preset needs
// g_presetFrame filled first, which choosePreset does. Signals and quit only raise g_stop, so the
// loop ends in one place, where the link is removed.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

const char* const kUsage =
    "usage: indicator-sim [--link PATH] [--format st|stx|eq] [--preset NAME] [--weight N]\n"
    "                     [--unstable] [--rate HZ] [--baud N] [--chunk N] [--silent]\n"
    "                     [--list-presets]\n"
    "\n"
    "Prints the serial device path, then streams frames:\n"
    "  st   \"ST,GS,+012500kg\\r\\n\" (\"US,...\" while unstable)\n"
    "  stx  STX, three status bytes, six weight digits, six tare digits, CR\n"
    "  eq   \"=\" followed by the seven weight characters reversed (\"=0052100\" for 12500)\n"
    "--preset NAME  the frame shape of a common indicator of the scale settings' list\n"
    "               (--list-presets names them); N counts the frame's last place\n"
    "               (12635 in a frame with two decimals is 126.35)\n"
    "               A shape that begins with ST says US while unstable.\n"
    "--rate HZ  frames a second (0: back to back, as fast as the line allows; default)\n"
    "--baud N   line speed the bytes are paced at, 10 bits a byte (default 9600)\n"
    "--chunk N  bytes handed over at a time, like a UART's FIFO (default 8; 0: whole frames)\n"
    "\n"
    "Commands on standard input:\n"
    "  w N | weight N     set the weight        stable | unstable\n"
    "  silent | talk      stop / resume sending format st|stx|eq   preset NAME\n"
    "  garbage [N]        send N random bytes   cut        cut the next frame in the middle\n"
    "  send TEXT          send TEXT once (escapes \\r \\n \\t \\\\ \\xNN)\n"
    "  rate HZ | baud N | chunk N                quit\n";

enum class Format { St, Stx, Eq, Preset };

// The frame template of the table's row of that name, or "".
std::string presetFrame(const std::string& name) {
    std::string error;
    // The table is parsed anew on each call and the first row of that name wins. A parse error is
    // not reported here; --list-presets prints it.
    for (const auto& r : wb::scale::table::parseTable(wb::scale::table::builtinIndicatorTable(), &error))
        if (r.name == name) return r.frame;
    return {};
}

// The frame template of the preset being sent.
std::string g_presetFrame;

bool choosePreset(const std::string& name) {
    // The lookup goes into a local first, so an unknown name leaves the template in use as it was.
    std::string f = presetFrame(name);
    if (f.empty()) return false;
    g_presetFrame = std::move(f);
    return true;
}

bool parseFormat(const std::string& s, Format& f) {
    if (s == "st") f = Format::St;
    else if (s == "stx") f = Format::Stx;
    else if (s == "eq") f = Format::Eq;
    else return false;
    return true;
}

double now() {
    timespec ts{};
    // The monotonic clock does not jump when the system time is set, so the due times computed
    // from it stay valid.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string frame(Format f, long w, bool stable) {
    char buf[64];
    // The digits come from the magnitude alone; each format carries the sign in its own place.
    const unsigned long a = static_cast<unsigned long>(std::labs(w));
    switch (f) {
    // The static keeps the template after the first call, so the table is not parsed again for
    // every frame.
    case Format::St: {
        // The table's st-gs shape.
        static const std::string st = presetFrame("st-gs");
        return wb::scale::table::markedFrame(st, w, stable);
    }
    // Weight -12500 in motion gives 0x30 | 0x02 | 0x08 = 0x3A as the middle status byte; a stable
    // positive weight leaves it at 0x30. The tare digits stay zero.
    case Format::Stx: {
        // Status word B: bit 1 negative, bit 3 in motion.
        const char swb = char(0x30 | (w < 0 ? 0x02 : 0) | (stable ? 0 : 0x08));
        std::snprintf(buf, sizeof buf, "\x02%c%c%c%06lu000000\r", '0', swb, '0', a);
        return buf;
    }
    case Format::Preset:
        return wb::scale::table::markedFrame(g_presetFrame, w, stable);
    case Format::Eq: {
        // The sign is placed in front and ends up last after the reversal: -12500 becomes
        // "-012500", then "005210-", and is sent as "=005210-". %06lu is a minimum width, so a
        // weight of seven digits makes the frame one character longer.
        std::snprintf(buf, sizeof buf, "%c%06lu", w < 0 ? '-' : '0', a);
        std::string s(buf);
        std::reverse(s.begin(), s.end());
        return "=" + s;
    }
    }
    return {};
}

using wb::scale::table::unescape;

// Everything a command or an option can change, except the preset's template, together with the
// queue and the two clocks that pace it. Times are seconds on the scale of now().
struct Sim {
    Format format = Format::St;
    long weight = 12500;
    bool stable = true;
    bool silent = false;
    // Good for one frame: the loop clears it once it has cut.
    bool cutNext = false;
    double rate = 0;
    long baud = 9600;
    long chunk = 8;
    // Frames, garbage and sent text share this queue and leave in the order they were added. A new
    // frame is built only when it is empty, so added bytes follow the frame under way instead of
    // splitting it.
    std::string out;  // bytes waiting for the line
    double nextFrame = 0;
    double nextWrite = 0;
    // The fixed seed makes garbage repeat the same byte sequence from run to run.
    std::mt19937 rng{12345};

    double byteTime() const { return 10.0 / double(baud); }
};

bool parseLong(const std::string& s, long& v) {
    char* end = nullptr;
    // strtol reports overflow only through errno, so it is cleared first. Text left over after the
    // number, as in "12x", fails the end test, and an empty string needs its own test because
    // there the end is reached at once. v is written even on failure, so callers parse into a
    // temporary.
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && !s.empty();
}

bool parseDouble(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan" and turns "1e999" into infinity; a rate like that would spoil
    // the due times, so only finite values pass.
    return end && *end == '\0' && !s.empty() && std::isfinite(v);
}

// Returns false on "quit".
bool command(Sim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string arg;
    std::getline(in, arg);
    // Only leading blanks go, so TEXT for send keeps its trailing ones. With nothing but blanks
    // the search gives npos and the whole argument is erased.
    arg.erase(0, arg.find_first_not_of(' '));
    long n = 0;
    double d = 0;
    bool ok = true;
    // A blank line is skipped without an acknowledgement.
    if (cmd.empty()) return true;
    // The comma expression stores the value only after the checks before it pass, and yields true:
    // "w 12x" answers with an error and leaves the weight alone. silent also drops the bytes still
    // waiting, while talk restarts the frame clock at the present moment.
    if (cmd == "w" || cmd == "weight") ok = parseLong(arg, n) && (sim.weight = n, true);
    else if (cmd == "stable") sim.stable = true;
    else if (cmd == "unstable") sim.stable = false;
    else if (cmd == "silent" || cmd == "silence") { sim.silent = true; sim.out.clear(); }
    else if (cmd == "talk" || cmd == "resume") { sim.silent = false; sim.nextFrame = now(); }
    else if (cmd == "cut") sim.cutNext = true;
    else if (cmd == "format") ok = parseFormat(arg, sim.format);
    else if (cmd == "preset") ok = choosePreset(arg) && (sim.format = Format::Preset, true);
    else if (cmd == "rate") ok = parseDouble(arg, d) && d >= 0 && (sim.rate = d, true);
    else if (cmd == "baud") ok = parseLong(arg, n) && n > 0 && (sim.baud = n, true);
    else if (cmd == "chunk") ok = parseLong(arg, n) && n >= 0 && (sim.chunk = n, true);
    else if (cmd == "garbage") {
        if (arg.empty()) n = 24;
        else ok = parseLong(arg, n) && n > 0;
        if (ok) {
            std::uniform_int_distribution<int> byte(0, 255);
            // These bytes go out even while silent, since silent only stops new frames.
            for (long k = 0; k < n; ++k) sim.out += char(byte(sim.rng));
        }
    } else if (cmd == "send") sim.out += unescape(arg);
    else if (cmd == "quit" || cmd == "exit") return false;
    else ok = false;
    std::printf("%s %s\n", ok ? "ok" : "error: cannot do", line.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Sim sim;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The lambda advances the loop's own i, so the value is not read again as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "indicator-sim: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        long n = 0;
        double d = 0;
        if (a == "--link") link = value();
        else if (a == "--format") { if (!parseFormat(value(), sim.format)) { std::fputs(kUsage, stderr); return 2; } }
        else if (a == "--preset") {
            const std::string name = value();
            if (!choosePreset(name)) { std::fprintf(stderr, "indicator-sim: no preset %s (see --list-presets)\n", name.c_str()); return 2; }
            sim.format = Format::Preset;
        }
        else if (a == "--list-presets") {
            std::string error;
            for (const auto& r : wb::scale::table::parseTable(wb::scale::table::builtinIndicatorTable(), &error))
                std::printf("%s\n", r.name.c_str());
            if (!error.empty()) { std::fprintf(stderr, "indicator-sim: %s\n", error.c_str()); return 1; }
            return 0;
        }
        else if (a == "--weight") { if (!parseLong(value(), n)) { std::fputs(kUsage, stderr); return 2; } sim.weight = n; }
        else if (a == "--unstable") sim.stable = false;
        else if (a == "--silent") sim.silent = true;
        else if (a == "--rate") { if (!parseDouble(value(), d) || d < 0) { std::fputs(kUsage, stderr); return 2; } sim.rate = d; }
        else if (a == "--baud") { if (!parseLong(value(), n) || n <= 0) { std::fputs(kUsage, stderr); return 2; } sim.baud = n; }
        else if (a == "--chunk") { if (!parseLong(value(), n) || n < 0) { std::fputs(kUsage, stderr); return 2; } sim.chunk = n; }
        else if (a == "--help" || a == "-h") { std::fputs(kUsage, stdout); return 0; }
        else { std::fprintf(stderr, "indicator-sim: unknown option %s\n%s", a.c_str(), kUsage); return 2; }
    }

    // Raw line: no echo, no line editing, no CR/LF translation.
    termios tio{};
    // Applied to zeroed settings, this gives openpty a line that passes each byte as written;
    // otherwise the CR and LF ending a frame could be changed on the way.
    cfmakeraw(&tio);
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, &tio, nullptr) != 0) {
        std::fprintf(stderr, "indicator-sim: openpty: %s\n", std::strerror(errno));
        return 1;
    }
    // The serial end stays open here too, so the line never hangs up when the
    // reader closes it; frames sent while nobody reads are dropped below.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!link.empty()) {
        struct stat st{};
        // lstat looks at the link itself, so one left dangling by an earlier run is found and
        // replaced, while a real file or device at that path is kept.
        if (lstat(link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "indicator-sim: %s exists and is not a link; not replacing it\n", link.c_str());
                return 1;
            }
            unlink(link.c_str());
        }
        if (symlink(name, link.c_str()) != 0) {
            std::fprintf(stderr, "indicator-sim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    }

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // If whoever reads the acknowledgements goes away, printing fails instead of killing the
    // process, and the link is still removed at the end.
    std::signal(SIGPIPE, SIG_IGN);

    // Printed only once the link exists, so a script that waits for this line can open either
    // path. The flush is needed because a piped stdout is buffered.
    std::printf("%s\n", name);
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string pending;  // partial command line
    sim.nextFrame = sim.nextWrite = now();
    while (!g_stop) {
        double t = now();
        if (!sim.silent && sim.out.empty() && t >= sim.nextFrame) {
            std::string f = frame(sim.format, sim.weight, sim.stable);
            if (sim.cutNext) {
                // A 17-byte "ST,GS,+012500kg\r\n" shrinks to its first 8 bytes, "ST,GS,+0"; the
                // rest is never sent and the next frame follows directly.
                f.resize(f.size() / 2);
                sim.cutNext = false;
            }
            sim.out += f;
            // Back to back: the next frame follows once this one is on the line.
            sim.nextFrame = sim.rate > 0 ? std::max(sim.nextFrame + 1.0 / sim.rate, t - 1.0 / sim.rate) : t;
        }
        if (!sim.out.empty() && t >= sim.nextWrite) {
            const size_t n = sim.chunk > 0 ? std::min<size_t>(size_t(sim.chunk), sim.out.size()) : sim.out.size();
            const ssize_t k = write(master, sim.out.data(), n);
            if (k > 0) {
                sim.out.erase(0, size_t(k));
                // Eight bytes at 9600 baud take 8 * 10 / 9600 s, about 8.3 ms. Counting from the
                // planned time makes up for late wake-ups, but by no more than 50 ms.
                sim.nextWrite = std::max(sim.nextWrite, t - 0.05) + double(k) * sim.byteTime();
            } else {
                // Nobody is reading and the line's buffer is full: the bytes go nowhere.
                sim.out.clear();
                sim.nextWrite = t + double(n) * sim.byteTime();
            }
        }

        // Sleep until the next byte or frame is due, or a command comes.
        double wait = 1.0;
        if (!sim.out.empty()) wait = sim.nextWrite - t;
        else if (!sim.silent) wait = std::max(sim.nextFrame, sim.nextWrite) - t;
        // Rounded up, since a wait of 0.3 ms cut down to 0 would make the loop spin until the time
        // came.
        const int timeoutMs = wait <= 0 ? 0 : int(std::ceil(wait * 1000.0));
        // poll ignores a negative descriptor, so a closed standard input no longer wakes the loop.
        pollfd fds[2] = {{master, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        // The cap also bounds the delay when a signal lands between the g_stop test and poll: the
        // flag is seen within a second.
        const int r = poll(fds, 2, std::min(timeoutMs, 1000));
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char sink[256];
            // What the reader sends is thrown away. The loop ends because the master is
            // non-blocking and read fails once nothing is left.
            while (read(master, sink, sizeof sink) > 0) {
            }
        }
        // A pipe whose writer has closed may report only POLLHUP; the read then returns 0 and
        // marks the input as closed.
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t k = read(0, buf, sizeof buf);
            if (k <= 0) {
                stdinOpen = false;  // keep streaming without commands
            } else {
                // One read may hold part of a line or several lines, so the tail without a newline
                // waits here for the next read.
                pending.append(buf, size_t(k));
                size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (!command(sim, line)) g_stop = 1;
                }
            }
        }
    }
    if (!link.empty()) unlink(link.c_str());
    close(master);
    close(slave);
    return 0;
}
