#pragma once
// Tables of refusals of an edited input file: each case edits a copy of a file a
// tool wrote, hands it back to the tool with --json and pins the coded error.

#include <string>
#include <vector>

#include "engine_process.hpp"

namespace engine_cli_test {

class RefusalTable : public EngineProcess {
  protected:
    /// Writes `edited` as edited.json and runs `tool <file_option> edited.json --json`
    /// followed by `options`; the run must end with exit code 1. Returns the error
    /// it printed.
    nlohmann::json refusal_of(const std::string& tool, const std::string& file_option,
                              const nlohmann::json& edited,
                              const std::vector<std::string>& options) const {
        write("edited.json", edited.dump(2) + "\n");
        std::vector<std::string> args{tool, file_option, "edited.json", "--json"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = engine(args);
        EXPECT_EQ(run.code, 1) << run.out;
        return run.json();
    }

    /// The code and hint of a refusal, and whether it names the edited file (at
    /// line 0, as a whole-file fault) or no file at all.
    static void expect_refusal(const nlohmann::json& error, const std::string& code,
                               const std::string& hint, bool names_file) {
        EXPECT_EQ(error["code"], code);
        EXPECT_EQ(error["hint"], hint);
        if (names_file) {
            EXPECT_EQ(error["file"], "edited.json");
            EXPECT_EQ(error["line"], 0);
        } else {
            EXPECT_FALSE(error.contains("file")) << error;
        }
    }
};

}  // namespace engine_cli_test
