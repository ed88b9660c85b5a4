// Times how quickly a window answers from outside its process, as a window
// manager does when it asks whether a window is still alive: every 50 ms it
// sends the window a _NET_WM_PING, which the window's toolkit answers from its
// event loop by sending the message back to the root window. A window whose
// event loop is held answers late or not at all.
//
//   pingprobe (--window ID | --pid PID) [--interval MS] [--late MS]
//
// --pid takes the viewable top-level window whose _NET_WM_PID is PID. Runs
// until SIGTERM or SIGINT, or until its standard input is closed; then waits
// up to the late threshold for the replies still due, and prints:
//
//   ready                                    once the window is found and watched
//   late SENT_MS WAIT_MS answered|unanswered each ping that waited longer than --late
//   sent N replies N longest-ms X late N unanswered N
//
// SENT_MS is CLOCK_MONOTONIC in milliseconds, for the caller to place the ping
// among its own events. A ping still outstanding after the threshold counts as
// late at once, answered or not; "longest" includes what the unanswered ones
// had waited by the end. Exit status 2: no such window, or one that does not
// take _NET_WM_PING; 3: the window went during the run.
#include <xcb/xcb.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int stopPipe[2] = { -1, -1 };

void requestStop(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
}

double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

[[noreturn]] void fail(int status, const char *message)
{
    std::fprintf(stderr, "pingprobe: %s\n", message);
    std::exit(status);
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        fail(2, "cannot intern an atom");
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The 32-bit values of a window's property; empty when it has none.
std::vector<uint32_t> property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 64), nullptr);
    if (!reply)
        return values;
    if (reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool isViewable(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Without a window manager a toolkit's top-level windows are the root's children.
xcb_window_t windowOfProcess(xcb_connection_t *connection, xcb_window_t root, uint32_t pid, xcb_atom_t pidAtom)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        if (property32(connection, children[i], pidAtom, XCB_ATOM_CARDINAL) == std::vector<uint32_t> { pid }
            && isViewable(connection, children[i]))
            found = children[i];
    }
    std::free(tree);
    return found;
}

struct Ping
{
    double sentMs = 0;
    bool countedLate = false;
};

struct Tally
{
    std::map<uint32_t, Ping> outstanding; // by sequence number
    std::vector<std::string> lateLines;
    unsigned sent = 0;
    unsigned replies = 0;
    unsigned late = 0;
    double longestMs = 0;

    void noteLate(double now, double lateMs)
    {
        for (auto &[sequence, ping] : outstanding) {
            if (!ping.countedLate && now - ping.sentMs > lateMs) {
                ping.countedLate = true;
                ++late;
            }
        }
    }

    void answered(uint32_t sequence, double now, double lateMs)
    {
        const auto it = outstanding.find(sequence);
        if (it == outstanding.end())
            return; // another probe's, or answered twice
        const double wait = now - it->second.sentMs;
        ++replies;
        longestMs = std::max(longestMs, wait);
        if (wait > lateMs) {
            if (!it->second.countedLate)
                ++late;
            addLateLine(it->second.sentMs, wait, "answered");
        }
        outstanding.erase(it);
    }

    void finish(double now, double lateMs)
    {
        noteLate(now, lateMs);
        for (const auto &[sequence, ping] : outstanding) {
            longestMs = std::max(longestMs, now - ping.sentMs);
            if (ping.countedLate)
                addLateLine(ping.sentMs, now - ping.sentMs, "unanswered");
        }
    }

    void addLateLine(double sentMs, double waitMs, const char *how)
    {
        char line[96];
        std::snprintf(line, sizeof line, "late %.1f %.1f %s", sentMs, waitMs, how);
        lateLines.emplace_back(line);
    }
};

struct Options
{
    xcb_window_t window = XCB_WINDOW_NONE;
    long pid = 0;
    double intervalMs = 50;
    double lateMs = 100;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        char *end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (*end != '\0' && name != "--window")
            fail(1, "option values are numbers");
        if (name == "--window")
            options.window = xcb_window_t(std::strtoul(argv[i + 1], nullptr, 0));
        else if (name == "--pid")
            options.pid = long(value);
        else if (name == "--interval")
            options.intervalMs = value;
        else if (name == "--late")
            options.lateMs = value;
        else
            fail(1, "usage: pingprobe (--window ID | --pid PID) [--interval MS] [--late MS]");
    }
    if ((options.window == XCB_WINDOW_NONE) == (options.pid <= 0) || options.intervalMs <= 0 || options.lateMs <= 0)
        fail(1, "usage: pingprobe (--window ID | --pid PID) [--interval MS] [--late MS]");
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        fail(1, "cannot make a pipe");
    struct sigaction stop = {};
    stop.sa_handler = requestStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        fail(2, "cannot connect to the display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = internAtom(connection, "_NET_WM_PING");

    xcb_window_t window = options.window;
    if (options.pid > 0) {
        const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");
        // The process may still be mapping its window.
        for (int tries = 0; tries < 100 && window == XCB_WINDOW_NONE; ++tries) {
            window = windowOfProcess(connection, root, uint32_t(options.pid), pidAtom);
            if (window == XCB_WINDOW_NONE)
                usleep(50 * 1000);
        }
        if (window == XCB_WINDOW_NONE)
            fail(2, "no viewable window of that process");
    }
    // A toolkit that lists the protocol answers it; one that does not never will.
    bool takesPing = false;
    for (const uint32_t atom : property32(connection, window, protocols, XCB_ATOM_ATOM))
        takesPing = takesPing || atom == ping;
    if (!takesPing)
        fail(2, "the window does not list _NET_WM_PING in WM_PROTOCOLS");

    // The replies go to the root window: the window manager's way asks for
    // SubstructureNotify, Qt 5's xcb plugin sends them for StructureNotify.
    // The former also tells when the window goes.
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &rootMask))) {
        std::free(error);
        fail(2, "cannot watch the root window");
    }
    std::printf("ready\n");
    std::fflush(stdout);

    Tally tally;
    double nextPingMs = nowMs();
    double stopAtMs = -1; // once asked to stop: when to give up on the replies still due
    bool windowGone = false;
    while (stopAtMs < 0 || (nowMs() < stopAtMs && !tally.outstanding.empty())) {
        const double now = nowMs();
        if (stopAtMs < 0 && now >= nextPingMs) {
            xcb_client_message_event_t message = {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = ++tally.sent;
            message.data.data32[2] = window;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
            xcb_flush(connection);
            tally.outstanding[tally.sent].sentMs = now;
            nextPingMs += options.intervalMs;
            if (nextPingMs < now)
                nextPingMs = now + options.intervalMs; // this probe was held: no burst to catch up
        }
        tally.noteLate(now, options.lateMs);

        const double until = stopAtMs < 0 ? nextPingMs : stopAtMs;
        pollfd fds[3] = { { xcb_get_file_descriptor(connection), POLLIN, 0 },
                          { stopPipe[0], POLLIN, 0 },
                          { STDIN_FILENO, stopAtMs < 0 ? short(POLLIN) : short(0), 0 } };
        // Wakes at least every 10 ms to count a ping late when it becomes late.
        const int timeout = std::max(0, std::min(10, int(until - nowMs()) + 1));
        if (poll(fds, 3, timeout) < 0 && errno != EINTR)
            fail(1, "poll failed");
        if (stopAtMs < 0 && (fds[1].revents || fds[2].revents)) {
            char buffer[256];
            const bool stdinClosed = fds[2].revents && read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
            if (fds[1].revents || stdinClosed)
                stopAtMs = nowMs() + options.lateMs;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == 0) {
                windowGone = true; // BadWindow: the only request that can fail is the ping
            } else if (type == XCB_DESTROY_NOTIFY) {
                windowGone = windowGone || reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == window;
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *reply = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (reply->window == root && reply->type == protocols && reply->format == 32
                    && reply->data.data32[0] == ping && reply->data.data32[2] == window)
                    tally.answered(reply->data.data32[1], nowMs(), options.lateMs);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            fail(1, "the display connection broke");
        if (windowGone)
            break;
    }
    tally.finish(nowMs(), options.lateMs);
    for (const std::string &line : tally.lateLines)
        std::printf("%s\n", line.c_str());
    std::printf("sent %u replies %u longest-ms %.1f late %u unanswered %zu\n", tally.sent, tally.replies,
                tally.longestMs, tally.late, tally.outstanding.size());
    xcb_disconnect(connection);
    if (windowGone)
        fail(3, "the window went during the run");
    return 0;
}
