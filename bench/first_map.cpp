#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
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

    // A program that ends, or never starts, maps nothing: its end is watched beside the X connection.
    const int childEnd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (childEnd < 0) {
        std::perror("first_map: pidfd_open");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    int status = 1;
    bool mapped = false;
    while (!mapped) {
        pollfd watched[2] = {{xcb_get_file_descriptor(x.get()), POLLIN, 0}, {childEnd, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            continue;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, std::free);
            // Pop-ups and drag windows are no window of the program's own.
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY ||
                reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
                continue;
            }
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            std::printf("%.2f\n", elapsed.count());
            status = 0;
            mapped = true;
            break;
        }
        if (!mapped && (watched[1].revents & POLLIN) != 0) {
            std::fprintf(stderr, "first_map: %s ended before mapping a window\n", argv[1]);
            break;
        }
        if (xcb_connection_has_error(x.get()) != 0) {
            std::fprintf(stderr, "first_map: lost the X display\n");
            break;
        }
    }
    close(childEnd);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return status;
}
