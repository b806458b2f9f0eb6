// Number and comment forms reaching the simulation through whole tool runs: an
// input recording's out-of-range float and a scene with comments between tokens.
#include <string>

#include "engine_process.hpp"

namespace {

using engine_cli_test::EngineProcess;

class NumberText : public EngineProcess {
  protected:
    // The state after one step of a run whose recording spawns a unit at `x`.
    std::string state_after_spawn(const std::string& x) {
        write("rec.jsonl", "{\"tick\":0,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":" +
                               x + ",\"y\":0}}\n");
        const auto run =
            engine({"state", "--scene", "demo.ron", "--tick", "1", "--input", "rec.jsonl"});
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }
};

TEST_F(NumberText, RecordedFloatsRoundByValue) {
    const std::string fifty_zeros(50, '0');
    const std::string at_zero = state_after_spawn("0");
    const std::string at_edge = state_after_spawn("1e39");
    ASSERT_NE(at_zero, at_edge);
    // The spawned unit is the last entity; its x after one step tells where it began.
    const auto spawned_x = [](const std::string& state) {
        return nlohmann::json::parse(state)["entities"].back()["position"][0].get<float>();
    };
    EXPECT_LT(spawned_x(at_zero), 1.0f);
    EXPECT_GT(spawned_x(at_edge), 11.0f);

    struct Case {
        std::string x;
        const std::string* want;
    };
    const Case cases[] = {
        {"0." + fifty_zeros + "1", &at_zero},
        {"-0." + fifty_zeros + "1", &at_zero},
        {"1e-50", &at_zero},
        {"1" + fifty_zeros + "e-5", &at_edge},
        {"0." + fifty_zeros + "1e90", &at_edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(state_after_spawn(c.x), *c.want);
    }
}

TEST_F(NumberText, SceneCommentsBetweenAnyTwoTokens) {
    const std::string plain = engine({"state", "--scene", "demo.ron", "--tick", "5"}).out;
    ASSERT_NE(plain, "");
    const char* scenes[] = {
        "(format /* note */ : 1, name: \"demo\", simulation: Some((demo: \"skirmish\", seed: 7, "
        "rate_hz: 60)))",
        "(format // note\n: 1, name: \"demo\", simulation: Some((demo: \"skirmish\", seed: 7, "
        "rate_hz: 60)))",
        "/*a*/ ( /*b*/ format /*c*/ : /*d*/ 1 /*e*/ , /*f*/ name /*g*/ : /*h*/ \"demo\" /*i*/ , "
        "simulation /*j*/ : "
        "/*k*/ Some /*l*/ ( /*m*/ ( /*n*/ demo // o\n : \"skirmish\" , seed /* p /* nested */ */ : "
        "7 , rate_hz //\n"
        " : 60 /*q*/ ) /*r*/ ) /*s*/ ) // t",
    };
    for (const char* scene : scenes) {
        SCOPED_TRACE(scene);
        write("commented.ron", scene);
        const auto run = engine({"state", "--scene", "commented.ron", "--tick", "5"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, plain);
    }
}

}  // namespace
