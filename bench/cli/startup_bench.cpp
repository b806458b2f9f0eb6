// Start-up of the `engine` executable: the whole process of `engine --help`, from
// spawning it to its exit, with its output sent to /dev/null. Goal: under 20 ms.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

void BM_EngineHelpProcess(benchmark::State& state) {
    char program[] = ENGINE_EXECUTABLE;
    char help[] = "--help";
    char* argv[] = {program, help, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the engine executable");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("engine --help did not exit with 0");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_EngineHelpProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
