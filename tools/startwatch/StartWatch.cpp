// oru-startwatch [--title TEXT] [--timeout MS] -- PROGRAM [ARGS...]
//
// Starts PROGRAM and prints, in milliseconds, the time from just before it is started to the X server's
// MapNotify for its first top-level window (the first one titled TEXT when --title is given), then ends
// the program with SIGTERM and waits for it. Watch a display without a window manager: there, a
// top-level window is a child of the root window and its MapNotify reaches the root's listeners.
// Exit status: 0 with the figure on standard output, 1 when the program ended or the time ran out first.

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

double NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string WindowTitle(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

int Usage()
{
    std::fprintf(stderr, "usage: oru-startwatch [--title TEXT] [--timeout MS] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string title;
    bool anyTitle = true;
    double timeoutMs = 30000;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--title" && first + 1 < argc) {
            title = argv[++first];
            anyTitle = false;
        } else if (arg == "--timeout" && first + 1 < argc) {
            timeoutMs = std::atof(argv[++first]);
        } else {
            return Usage();
        }
    }
    if (first >= argc)
        return Usage();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "oru-startwatch: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t selected
        = xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, selected)) {
        std::free(error);
        std::fprintf(stderr, "oru-startwatch: cannot watch the root window\n");
        return 1;
    }

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(xcb_get_file_descriptor(connection));
        execvp(argv[first], argv + first);
        std::perror("oru-startwatch: exec");
        _exit(127);
    }

    int result = 1;
    pollfd watch { xcb_get_file_descriptor(connection), POLLIN, 0 };
    while (result != 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                const double at = NowMs();
                if (!map->override_redirect && (anyTitle || WindowTitle(connection, map->window) == title)) {
                    std::printf("%.1f\n", at - start);
                    std::fflush(stdout);
                    result = 0;
                }
            }
            std::free(event);
            if (result == 0)
                break;
        }
        if (result == 0)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "oru-startwatch: %s ended before its window was mapped\n", argv[first]);
            return 1;
        }
        if (NowMs() - start > timeoutMs) {
            std::fprintf(stderr, "oru-startwatch: no window within %.0f ms\n", timeoutMs);
            break;
        }
        poll(&watch, 1, 20);
        if (xcb_connection_has_error(connection))
            break;
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(connection);
    return result;
}
