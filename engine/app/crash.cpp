#include "engine/app/crash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/core/panic.hpp"
#include "engine/core/text.hpp"

namespace engine_app::shell {
namespace fs = std::filesystem;

std::string_view crash_advice() {
    return "Send this whole file. If no window appeared at all, this may not be the whole story: "
           "the window library and the GPU layer abort rather than return when there is no usable "
           "graphics adapter, and such an abort is written into this file by a panic hook, starting "
           "with the word panic instead of an error code.";
}

std::string crash_file_name(const fs::path& executable) {
    return engine_core::text::display_path(executable.stem()) + "-fehler.txt";
}

std::vector<fs::path> error_file_candidates_for(const fs::path& executable,
                                                 const std::optional<fs::path>& temp_dir) {
    std::vector<fs::path> out;
    if (executable.stem().empty()) return out;
    const std::string name = crash_file_name(executable);
    if (executable.has_parent_path()) out.push_back(executable.parent_path() / name);
    if (temp_dir) out.push_back(*temp_dir / name);
    return out;
}

std::vector<fs::path> error_file_candidates() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec || executable.empty()) return {};
    std::optional<fs::path> temp;
    const fs::path dir = fs::temp_directory_path(ec);
    if (!ec) temp = dir;
    return error_file_candidates_for(executable, temp);
}

std::optional<fs::path> write_first(const std::vector<fs::path>& candidates, std::string_view text) {
    // Plain POSIX and stdio: this also runs inside a panic, where less machinery is
    // better. One candidate lies in the shared temporary directory, so a link placed
    // there under our name must not redirect the write onto another file.
    for (const fs::path& path : candidates) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            ::close(fd);
            continue;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        const bool closed = std::fclose(file) == 0;
        if (written && closed) return path;
    }
    return std::nullopt;
}

std::string panic_report(std::string_view description) {
    std::string out = "panic: ";
    out += description;
    out += "\n\n";
    out += crash_advice();
    out += '\n';
    return out;
}

std::string error_report(const engine_core::EngineError& error) {
    std::string out = error.to_json();
    out += "\n\n";
    out += crash_advice();
    out += '\n';
    return out;
}

void install_panic_hook() { install_panic_hook_with(&error_file_candidates); }

void install_panic_hook_with(CandidateSource candidates) {
    static std::once_flag once;
    std::call_once(once, [&candidates] {
        auto previous = std::make_shared<engine_core::PanicHook>();
        *previous = engine_core::take_and_set_panic_hook(
            [previous, candidates = std::move(candidates)](std::string_view sentence) {
                (void)write_first(candidates(), panic_report(sentence));
                if (*previous) {
                    (*previous)(sentence);
                } else {
                    // No hook before ours: print what the panic would have printed itself.
                    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(sentence.size()), sentence.data());
                }
            });
    });
}

engine_core::EngineError report_windowed_error(engine_core::EngineError error) {
    return report_windowed_error(std::move(error), error_file_candidates(), std::cerr);
}

engine_core::EngineError report_windowed_error(engine_core::EngineError error,
                                               const std::vector<fs::path>& candidates,
                                               std::ostream& err) {
    const std::string text = error_report(error);
    if (const auto written = write_first(candidates, text)) {
        err << text << "\nwritten to " << engine_core::text::display_path(*written) << '\n';
    } else {
        err << text << "\nnowhere to write this down, so it stands here only\n";
    }
    err.flush();
    return error;
}

}  // namespace engine_app::shell
