#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program and prints the milliseconds until its first top-level
// window is mapped, told by the X server's MapNotify on the root window;
// then stops the program. first_map PROGRAM [ARGUMENT...]
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_map PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, &screenNumber),
                                                                         xcb_disconnect);
    if (xcb_connection_has_error(x.get()) != 0) {
        std::fprintf(stderr, "first_map: no X display\n");
        return 1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x.get()));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;

    // Listening before the program starts, so its map cannot be missed.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const auto cookie = xcb_change_window_attributes_checked(x.get(), root, XCB_CW_EVENT_MASK, &mask);
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x.get(), cookie), std::free);
        error) {
        std::fprintf(stderr, "first_map: cannot listen on the root window\n");
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("first_map: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("first_map: fork");
        return 1;
    }

    int status = 1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x.get())) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, std::free);
        if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) {
            continue;
        }
        // Pop-ups and drag windows are no window of the program's own.
        if (reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
            continue;
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%.2f\n", elapsed.count());
        status = 0;
        break;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return status;
}
