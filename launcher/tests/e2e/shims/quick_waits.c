// Preloaded into a launcher run to make every wait of a second or more a thousand times shorter,
// so a test can go through the download's whole back-off (up to ten minutes between retries) in
// seconds. Shorter waits, such as the page's timers, keep their length.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

#define NS_PER_S 1000000000LL

static struct timespec shortened(const struct timespec* wait) {
    if (wait->tv_sec < 1)
        return *wait;
    const long long ns = (wait->tv_sec * NS_PER_S + wait->tv_nsec) / 1000;
    return (struct timespec){.tv_sec = ns / NS_PER_S, .tv_nsec = ns % NS_PER_S};
}

int nanosleep(const struct timespec* wait, struct timespec* rest) {
    static int (*real)(const struct timespec*, struct timespec*);
    if (!real)
        real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    const struct timespec quick = shortened(wait);
    return real(&quick, rest);
}
