// An X client for the window listers' tests: it shows one window named "steady" that carries
// its process id, says "ready" once that window is mapped, and then opens and closes stacks of
// nested windows as fast as the X server lets it, so that every walk of the window tree meets
// windows that close while it walks them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kDepth = 20;

void show_steady_window(Display* display) {
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(display, window, "steady");
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);
}

void churn_once(Display* display) {
    Window parent = DefaultRootWindow(display);
    Window top = 0;
    for (int depth = 0; depth < kDepth; depth++) {
        Window window = XCreateSimpleWindow(display, parent, 0, 0, 20, 20, 0, 0, 0);
        XStoreName(display, window, "churn");
        XMapWindow(display, window);
        top = top ? top : window;
        parent = window;
    }
    XSync(display, False);
    XDestroyWindow(display, top);
    XSync(display, False);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_churn: no X display\n");
        return 1;
    }
    show_steady_window(display);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        churn_once(display);
    }
}
