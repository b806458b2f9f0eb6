// The `morvane` executable timed as a whole process, from spawning it to its exit,
// output sent to /dev/null. Every start builds the game object; its music loops are
// synthesised only when something plays them, so help and headless tools skip them.
// Goals: `morvane --help` and a match of no steps within 1.5 times the start-up of
// `engine --help` (bench/cli); a computer-against-computer match on the built-in
// map, played to its end, under 3 s.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// MORVANE_BENCH_EXECUTABLE names another build of the executable to time.
std::string executable() {
    const char* other = std::getenv("MORVANE_BENCH_EXECUTABLE");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(MORVANE_EXECUTABLE);
}

void time_process(benchmark::State& state, std::vector<std::string> args) {
    const std::string program = executable();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the morvane executable");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Exit code 0: help printed, or the match was played.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("morvane did not exit with 0");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_MorvaneHelpProcess(benchmark::State& state) { time_process(state, {"--help"}); }
BENCHMARK(BM_MorvaneHelpProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The match tool's whole set-up (built-in map, world, report) without a single step.
void BM_MorvaneZeroStepMatchProcess(benchmark::State& state) {
    time_process(state, {"match", "--max-ticks", "0", "--json"});
}
BENCHMARK(BM_MorvaneZeroStepMatchProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MorvaneComputerMatchProcess(benchmark::State& state) {
    time_process(state, {"match", "--json", "--computer", "0:schwer", "--computer", "1:schwer"});
}
BENCHMARK(BM_MorvaneComputerMatchProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
