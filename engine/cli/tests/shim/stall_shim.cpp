// Loaded in front of the engine by LD_PRELOAD in tests of whole runs, to stop a
// run at a known moment without waiting on the clock:
//   ENGINE_TEST_HOLD_FSYNC=N   the first fsync writes one byte to descriptor N and
//                              then waits for a signal for good, as a write
//                              stalled on a slow disk;
//   ENGINE_TEST_SECOND_THREAD  a second thread runs from the start, idle and open
//                              to every signal, so a signal sent to the process
//                              may land on it;
//   ENGINE_TEST_NO_LOCKS       every flock fails with ENOLCK, as on a file system
//                              that cannot lock.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<bool> g_held{false};

void* idle(void*) {
    for (;;) ::pause();
    return nullptr;
}

__attribute__((constructor)) void start_second_thread() {
    if (std::getenv("ENGINE_TEST_SECOND_THREAD") == nullptr) return;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, idle, nullptr) == 0) ::pthread_detach(thread);
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    const char* notify = std::getenv("ENGINE_TEST_HOLD_FSYNC");
    if (notify != nullptr && !g_held.exchange(true)) {
        const char byte = 1;
        (void)!::write(std::atoi(notify), &byte, 1);
        for (;;) ::pause();
    }
    return next(fd);
}

extern "C" int flock(int fd, int operation) {
    static const auto next = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "flock"));
    if (std::getenv("ENGINE_TEST_NO_LOCKS") != nullptr) {
        errno = ENOLCK;
        return -1;
    }
    return next(fd, operation);
}
