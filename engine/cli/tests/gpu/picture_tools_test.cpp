// The picture tools: `engine shot`, `engine test`, `engine bench` and the
// per-step pictures of `engine play`. The refusals come first and touch no GPU;
// the drawing cases run on lavapipe and stay few and small.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/app/tests/plain_game.hpp"
#include "engine/assets/bake_run.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_bench.hpp"
#include "engine/cli/cmd_pictures.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_test.hpp"
#include "engine/core/image.hpp"
#include "engine/core/tests/scratch_dir.hpp"
#include "engine/core/text.hpp"
#include "engine/core/time.hpp"
#include "engine/gpu/tests/gpu_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_cli::entry::Commands;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;

// The tag becomes part of the directory name, so every test in this file works in a directory of
// its own.
struct Scratch : engine_core_test::ScratchDir {
    explicit Scratch(const std::string& tag) : ScratchDir("cli-pictures-" + tag) {}
    // A 3 x 3 earth map and a scene of 96 x 64 pixels on it; `simulation` is the
    // scene's simulation section ("" for none).
    fs::path scene(const std::string& simulation = "") const {
        // Written anew on each call, which also puts back the earth map if a test has changed it.
        write("a.map", engine_core::expect(
                           Terrain::from_parts(3, 3, 1, 1, std::vector<Ground>(9, Ground::Earth),
                                               std::vector<std::uint8_t>(9, 0), {0}, {4}),
                           "map")
                           .to_text());
        // The file is "s.ron" on every call. A second call replaces the first scene, and a path
        // returned earlier then reads the new text.
        return write(
            "s.ron",
            "(format: 1, name: \"klein\", " + simulation +
                "view: Some((terrain: \"a.map\", tile_size: (32, 16), center_tile: (1, 1), "
                "size: (96, 64), layers: [Ground], background: (10, 20, 30))))");
    }
};

// Only the cases that draw use this fixture; those of the plain PictureTools suite run without it.
class PictureToolsGpu : public engine_gpu::testing::GpuTest {};

// The outcome has three forms: an error for a refusal or failure, true for success, and false for
// a comparison that found differences. Only standard output is kept with it.
struct Printed {
    engine_core::Result<bool> outcome;
    std::string out;
};

// Fills the arguments by hand, since no command line is parsed here. Demo, scene and frame stay
// unset, so each caller adds just what its case is about. The height 540 reappears in the expected
// message "got 0x540".
Commands::Shot shot_args(const fs::path& out) {
    Commands::Shot a;
    a.camera = "perspective";
    a.width = 960;
    a.height = 540;
    a.zoom = 1;
    a.out = out;
    return a;
}

// Runs the command with no game (nullptr), which is why scenes that name one are refused here with
// "this build carries none". The streams are local; the standard output is copied into the result
// and the error output is dropped.
Printed shot(Commands::Shot a, bool json = false) {
    std::ostringstream out, err;
    auto outcome = engine_cli::cmd_shot::run(std::move(a), nullptr, json, {out, err});
    return Printed{std::move(outcome), out.str()};
}

struct Refusal {
    const char* what;
    // Alters arguments that are otherwise usable. The scratch directory is handed in so that a
    // case can name a path in it or write a scene first.
    std::function<void(Commands::Shot&, const Scratch&)> setup;
    ErrorCode code;
    std::string message;
};

// Several cases carry two mistakes at once, and the expected message then fixes which check runs
// first. Width 0 with the unknown demo "Cube" reports the size; "Cube" with the unknown camera
// "Perspective" reports the demo.
TEST(PictureTools, RefusalsComeBeforeAnyDrawing) {
    Scratch s("refuse");
    const fs::path out = s.dir / "x.png";
    const std::vector<Refusal> cases{
        {"zoom 0, even for a scene that is not there",
         [](Commands::Shot& a, const Scratch& s) {
             // The file does not exist, yet the message is about the zoom, so the zoom is checked
             // before the scene is opened.
             a.scene = s.dir / "missing.ron";
             a.zoom = 0;
         },
         ErrorCode::InvalidArgument, "--zoom 0 shows no tile; the zoom is at least 1"},
        {"both",
         [](Commands::Shot& a, const Scratch& s) { a.demo = "cube", a.scene = s.dir / "s.ron"; },
         ErrorCode::InvalidArgument, "both --demo and --scene were given"},
        {"neither", [](Commands::Shot&, const Scratch&) {}, ErrorCode::InvalidArgument,
         "neither --demo nor --scene was given"},
        {"demo frame", [](Commands::Shot& a, const Scratch&) { a.demo = "cube", a.frame = 3; },
         ErrorCode::InvalidArgument, "--frame 3 was given with --demo cube, which has no steps"},
        {"size before name",
         [](Commands::Shot& a, const Scratch&) { a.demo = "Cube", a.width = 0; },
         ErrorCode::InvalidDimensions, "width and height must both be at least 1 pixel, got 0x540"},
        {"demo before camera",
         [](Commands::Shot& a, const Scratch&) { a.demo = "Cube", a.camera = "Perspective"; },
         ErrorCode::AssetMissing, "unknown demo scene: Cube"},
        {"camera",
         [](Commands::Shot& a, const Scratch&) { a.demo = "cube", a.camera = "Perspective"; },
         ErrorCode::AssetMissing, "unknown camera: Perspective"},
        {"bloom without scene",
         [](Commands::Shot& a, const Scratch&) { a.demo = "cube", a.bloom = true; },
         ErrorCode::InvalidArgument,
         "--bloom and --light draw a scene through the effect compositor and need --scene"},
        {"light without game",
         [](Commands::Shot& a, const Scratch& s) { a.scene = s.dir / "none.ron", a.light = true; },
         ErrorCode::InvalidArgument,
         "--bloom and --light need the scene's game, and this build carries none"},
        {"scene frame without game",
         [](Commands::Shot& a, const Scratch& s) {
             // This case writes the scene, because the answer depends on its content: that it
             // names no game is known only after reading it. The cases above merely name a path.
             a.scene = s.scene();
             a.frame = 1;
         },
         ErrorCode::InvalidArgument,
         "--frame 1 asks for step 1 of a simulation, and the scene " +
             engine_core::text::display_path(s.dir / "s.ron") + " names no game to step"},
        {"scene of a game, no game carried",
         [](Commands::Shot& a, const Scratch& s) {
             // The scene is complete and its game is named; the refusal comes from shot() passing
             // no game.
             a.scene = s.scene("simulation: Some((game: \"morvane\", seed: 1, rate_hz: 60)), ");
         },
         ErrorCode::GameMissing,
         "the scene " + engine_core::text::display_path(s.dir / "s.ron") +
             " asks for the game \"morvane\", and this build carries none"},
    };
    for (const Refusal& c : cases) {
        // Fresh arguments for each case, so that nothing set by one setup reaches the next.
        Commands::Shot a = shot_args(out);
        c.setup(a, s);
        Printed p = shot(std::move(a));
        ASSERT_FALSE(p.outcome.ok()) << c.what;
        EXPECT_EQ(p.outcome.error().code(), c.code) << c.what;
        EXPECT_EQ(p.outcome.error().message(), c.message) << c.what;
        // A refusal leaves standard output empty; the message travels only in the outcome.
        EXPECT_TRUE(p.out.empty()) << c.what;
        // All cases share this path, so a picture written by one of them would show up here at
        // once.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(PictureToolsGpu, ShotWritesDemoAndScenePictures) {
    Scratch s("shot");
    Commands::Shot cube = shot_args(s.dir / "c.png");
    cube.demo = "cube";
    Printed p = shot(std::move(cube));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.error().to_text();
    EXPECT_EQ(p.out,
              "written: " + engine_core::text::display_path(s.dir / "c.png") + " (960x540)\n");
    // The picture is loaded back from the file, so size and pixels are checked on what was written
    // and not on what was reported.
    const Rgba8Image picture = engine_core::expect(Rgba8Image::load(s.dir / "c.png"), "picture");
    ASSERT_EQ(picture.width, 960u);
    ASSERT_EQ(picture.height, 540u);
    // The clear colour as opaque RGBA. The first and the last four bytes of the picture are its
    // top left and bottom right pixels, which the cube does not reach.
    const std::vector<std::uint8_t> clear{18, 20, 26, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(picture.pixels.begin(), picture.pixels.begin() + 4), clear);
    EXPECT_EQ(std::vector<std::uint8_t>(picture.pixels.end() - 4, picture.pixels.end()), clear);

    // A scene's picture has the view's size whatever --width says.
    Commands::Shot scene = shot_args(s.dir / "t.png");
    scene.scene = s.scene();
    // Differs from the view's width of 96, so the report and the loaded picture show which of the
    // two was used.
    scene.width = 100;
    Printed q = shot(std::move(scene), true);
    ASSERT_TRUE(q.outcome.ok()) << q.outcome.error().to_text();
    // The JSON line has its keys in alphabetical order, and the comparison covers the whole line
    // with its newline.
    EXPECT_EQ(q.out, "{\"file\":\"" + engine_core::text::display_path(s.dir / "t.png") +
                         "\",\"height\":64,\"status\":\"written\",\"width\":96}\n");
    const Rgba8Image terrain = engine_core::expect(Rgba8Image::load(s.dir / "t.png"), "terrain");
    EXPECT_EQ(terrain.width, 96u);
    // The corner shows the background; the centre tile does not.
    EXPECT_EQ(std::vector<std::uint8_t>(terrain.pixels.begin(), terrain.pixels.begin() + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 255}));
    // Byte offset of pixel (48, 32) in a picture 96 wide: 32 * 96 + 48 = 3120 pixels, times 4
    // bytes is 12480. The view centres tile (1, 1), the middle of the 3 x 3 map, so ground lies
    // there.
    const std::size_t centre = (32u * 96u + 48u) * 4u;
    EXPECT_NE(std::vector<std::uint8_t>(terrain.pixels.begin() + centre,
                                        terrain.pixels.begin() + centre + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 255}));

    // A directory that does not exist: the picture is drawn, nothing is written or printed.
    Commands::Shot lost = shot_args(s.dir / "nowhere" / "c.png");
    lost.demo = "textured";
    lost.camera = "isometric";
    lost.width = 16;
    lost.height = 16;
    Printed r = shot(std::move(lost));
    ASSERT_FALSE(r.outcome.ok());
    // The missing parent directory is reported as a failed write; it is not created on the way.
    EXPECT_EQ(r.outcome.error().code(), ErrorCode::IoWriteFailed);
    EXPECT_TRUE(r.out.empty());
}

// Every call renders the same 40 x 30 cube, so the outcome depends only on what lies in the golden
// directory and on accept_new.
Printed golden_test(const fs::path& golden, bool accept_new, bool json = false) {
    Commands::Test a;
    a.demo = "cube";
    a.camera = "isometric";
    a.width = 40;
    a.height = 30;
    a.golden = golden;
    a.accept_new = accept_new;
    std::ostringstream out, err;
    auto outcome = engine_cli::cmd_test::run(std::move(a), nullptr, json, {out, err});
    return Printed{std::move(outcome), out.str()};
}

// The steps build on each other and must keep their order: no reference, reference created, equal,
// changed by hand, different. Each one finds the directory as the step before left it.
TEST_F(PictureToolsGpu, TestCreatesComparesAndReportsDifferences) {
    Scratch s("golden");
    const fs::path golden = s.dir / "g" / "deep";
    // The reference is named after the demo with the suffix "-soll"; the current render and the
    // difference picture use "-ist" and "-diff" in the same directory.
    const fs::path reference = golden / "cube-soll.png";
    Printed missing = golden_test(golden, false);
    ASSERT_FALSE(missing.outcome.ok());
    EXPECT_EQ(missing.outcome.error().code(), ErrorCode::GoldenMissing);
    EXPECT_EQ(missing.outcome.error().message(),
              "no reference image exists at " + engine_core::text::display_path(reference));
    // Without accept_new a missing reference is an error, and not even the directory is made.
    EXPECT_FALSE(fs::exists(golden));

    // Neither "g" nor "deep" exists yet, so creating the reference also has to create both levels.
    Printed created = golden_test(golden, true);
    ASSERT_TRUE(created.outcome.ok()) << created.outcome.error().to_text();
    EXPECT_TRUE(*created.outcome);
    // The prose form is the status, a colon and then the JSON object; with the JSON flag, as in
    // the next step, the object stands alone.
    EXPECT_EQ(created.out,
              "created: {\"note\":\"no reference existed, the current render was accepted as the "
              "reference\",\"reference\":\"" +
                  engine_core::text::display_path(reference) + "\",\"status\":\"created\"}\n");

    // accept_new is still set, but now a reference exists and the render is compared with it. The
    // total is 40 * 30 = 1200 pixels.
    Printed equal = golden_test(golden, true, true);
    ASSERT_TRUE(equal.outcome.ok());
    EXPECT_TRUE(*equal.outcome);
    EXPECT_EQ(equal.out, "{\"differing_pixels\":0,\"status\":\"equal\",\"total_pixels\":1200}\n");

    // One pixel's alpha changed in the reference: different, exit 1, two pictures beside it.
    Rgba8Image changed = engine_core::expect(Rgba8Image::load(reference), "reference");
    // Byte 3 is the alpha of the top left pixel. It goes from 255 to 200, which gives the expected
    // delta of 55 and shows that alpha takes part in the comparison.
    changed.pixels[3] = 200;
    ASSERT_TRUE(changed.save(reference).ok());
    Printed different = golden_test(golden, true);
    ASSERT_TRUE(different.outcome.ok());
    // A difference is a valid result with the value false and not an error, so a caller has to
    // look at the value as well as at ok().
    EXPECT_FALSE(*different.outcome);
    EXPECT_EQ(different.out,
              "different: {\"differing_pixels\":1,\"max_channel_delta\":55,\"reference\":\"" +
                  engine_core::text::display_path(reference) +
                  "\",\"status\":\"different\",\"total_pixels\":1200}\n");
    // accept_new only fills a gap: a reference that differs is kept exactly as it was.
    EXPECT_EQ(engine_core::expect(Rgba8Image::load(reference), "kept").pixels, changed.pixels);
    EXPECT_TRUE(fs::exists(golden / "cube-ist.png"));
    // The difference picture marks the one changed pixel, the first, in opaque red.
    const Rgba8Image diff = engine_core::expect(Rgba8Image::load(golden / "cube-diff.png"), "diff");
    EXPECT_EQ(std::vector<std::uint8_t>(diff.pixels.begin(), diff.pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));

    // A golden directory that is a file: its parent is not what is wrong.
    const fs::path blocked = s.write("blocked", "a file");
    // accept_new is set because only then is the directory created, and creating it is the step
    // that has to fail here.
    Printed refused = golden_test(blocked, true);
    ASSERT_FALSE(refused.outcome.ok());
    EXPECT_EQ(refused.outcome.error().code(), ErrorCode::IoWriteFailed);
    EXPECT_EQ(refused.outcome.error().message(), "cannot create golden directory " +
                                                     engine_core::text::display_path(blocked) +
                                                     ": Not a directory");
    EXPECT_EQ(refused.outcome.error().hint(), "a file stands where the directory should be");
}

TEST_F(PictureToolsGpu, BenchAndPlayPictures) {
    // The values are demo, camera, width, height and repeats, in this order; the JSON checks below
    // find them again under their keys.
    Commands::Bench a{"cube", "perspective", 24, 16, 1};
    std::ostringstream out, err;
    auto outcome = engine_cli::cmd_bench::run(Commands::Bench(a), nullptr, true, {out, err});
    ASSERT_TRUE(outcome.ok()) << outcome.error().to_text();
    const std::string line = out.str();
    // rfind with position 0 tests for a prefix. The adapter name and the times vary with the
    // machine, so only the fixed parts of the line are compared.
    EXPECT_EQ(line.rfind("{\"adapter\":\"", 0), 0u) << line;
    EXPECT_NE(line.find(" | Vulkan\",\"camera\":\"perspective\",\"demo\":\"cube\",\"height\":16,"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(",\"repeats\":1,\"width\":24}\n"), std::string::npos) << line;

    Scratch s("play");
    const fs::path scene =
        s.scene("simulation: Some((demo: \"skirmish\", seed: 1, rate_hz: 60)), ");
    engine_sim::world::World world(
        engine_core::expect(engine_core::time::TickRate::create(60), "rate"), 1);
    // The tick is set by hand and no step is run. The picture's name comes from it, padded to six
    // digits: 12 becomes "tick-000012.png".
    world.tick = 12;
    engine_cli::cmd_play::SnapshotContext context{s.dir / "snap", scene, {}, nullptr, true};
    // The directory is made by the caller here, before write_tick_picture is asked to put a file
    // into it.
    fs::create_directories(context.directory);
    auto written = engine_cli::cmd_pictures::write_tick_picture(context, world);
    ASSERT_TRUE(written.ok()) << written.error().to_text();
    EXPECT_EQ(*written, engine_core::text::display_path(s.dir / "snap" / "tick-000012.png"));
    // The height is that of the scene's view; no size is passed in this call.
    EXPECT_EQ(
        engine_core::expect(Rgba8Image::load(s.dir / "snap" / "tick-000012.png"), "tick").height,
        64u);
}

// Without a timed run there is no time to tell: "no runs" in prose, null for all
// three times in JSON (the keys stay, in their order).
TEST(PictureTools, BenchStatistics) {
    struct Case {
        std::vector<double> samples;
        std::string prose;
        // The part of the JSON line that depends on the samples; the loop puts it between the
        // fixed keys "height" and "repeats".
        std::string times;
    };
    // The samples are out of order, so minimum and maximum have to be searched for: 2.0, 1.0 and
    // 4.5 add up to 7.5, which over three runs is 2.5. With no samples there is no division to
    // make, and the times are null.
    const std::vector<Case> cases{
        {{},
         "cube at 8x4: no runs on gpu\n",
         "\"max_milliseconds_per_run\":null,\"milliseconds_per_run\":null,"
         "\"min_milliseconds_per_run\":null,"},
        {{2.0, 1.0, 4.5},
         "cube at 8x4: 2.5 ms per run (min 1.0, max 4.5) on gpu\n",
         "\"max_milliseconds_per_run\":4.5,\"milliseconds_per_run\":2.5,"
         "\"min_milliseconds_per_run\":1.0,"},
    };
    for (const Case& c : cases) {
        // The repeats are set to the number of samples, so the empty case reports 0. No device is
        // involved: "gpu" is just the adapter text handed to both formatters.
        const Commands::Bench a{"cube", "isometric", 8, 4,
                                static_cast<std::uint32_t>(c.samples.size())};
        const auto stats = engine_cli::cmd_bench::statistics(c.samples);
        EXPECT_EQ(engine_cli::cmd_bench::prose(a, stats, "gpu"), c.prose);
        EXPECT_EQ(engine_cli::cmd_bench::json_line(a, stats, "gpu"),
                  "{\"adapter\":\"gpu\",\"camera\":\"isometric\",\"demo\":\"cube\",\"height\":4," +
                      c.times + "\"repeats\":" + std::to_string(c.samples.size()) +
                      ",\"width\":8}\n");
    }
}

// Draws the same scene from its source, from a fresh bake, from a bake whose source has changed
// and from a bake whose source is gone.
TEST_F(PictureToolsGpu, BakedTerrainIsCheckedAgainstItsSource) {
    Scratch s("baked");
    const fs::path scene = s.scene();
    // The bake reads the scratch directory that holds "a.map" and writes into a subdirectory of
    // it, which is then passed to render_scene.
    ASSERT_TRUE(engine_assets::bake_run::bake_directory(s.dir, s.dir / "baked").ok());
    auto plain = engine_cli::cmd_shot::render_scene(scene, {}, std::nullopt, false, nullptr, 0);
    auto baked = engine_cli::cmd_shot::render_scene(scene, {}, s.dir / "baked", false, nullptr, 0);
    ASSERT_TRUE(plain.ok() && baked.ok());
    // Baking must not change the picture, so all pixels are compared and not just a sample.
    EXPECT_EQ(baked->image.pixels, plain->image.pixels);

    // A changed source makes the bake stale; without the source the bake is taken unchecked.
    s.write("a.map", engine_core::expect(
                         Terrain::from_parts(3, 3, 1, 2, std::vector<Ground>(9, Ground::Sand),
                                             std::vector<std::uint8_t>(9, 0), {0}, {4}),
                         "map")
                         .to_text());
    // Only the map was rewritten; the bake is the one made from the earth map, and the mismatch is
    // an error, not a silent fall back to the source.
    auto stale = engine_cli::cmd_shot::render_scene(scene, {}, s.dir / "baked", false, nullptr, 0);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().code(), ErrorCode::BakedAssetStale);
    fs::remove(s.dir / "a.map");
    auto unchecked =
        engine_cli::cmd_shot::render_scene(scene, {}, s.dir / "baked", false, nullptr, 0);
    ASSERT_TRUE(unchecked.ok()) << unchecked.error().to_text();
    // The result equals the earth picture and not the sand that "a.map" held last, so the pixels
    // come from the bake.
    EXPECT_EQ(unchecked->image.pixels, plain->image.pixels);
}

TEST_F(PictureToolsGpu, ShotNeverWritesOverAFileTheSceneNames) {
    // The map, the baked terrain and the bake manifest come through the scene, not the
    // command line; a picture written over one of them would destroy it.
    Scratch s("inputs");
    const fs::path scene = s.scene();
    ASSERT_TRUE(engine_assets::bake_run::bake_directory(s.dir, s.dir / "baked").ok());
    // Reads the whole file in binary mode. A file that cannot be opened gives an empty string,
    // which is why the loop insists on a non-empty content before it compares.
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* what;
        bool baked;
        fs::path out;
    };
    // The last two are names that the bake produces: "a.terrain" from "a.map", and its manifest.
    const std::vector<Case> cases{
        {"the map", false, s.dir / "a.map"},
        {"the baked terrain", true, s.dir / "baked" / "a.terrain"},
        {"the bake manifest", true, s.dir / "baked" / "manifest.ron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = bytes(c.out);
        ASSERT_FALSE(before.empty());
        Commands::Shot a = shot_args(c.out);
        a.scene = scene;
        // The bake is named only where the output is one of its files; the message speaks of a
        // file that this run read, so the run has to use it.
        if (c.baked) a.baked = s.dir / "baked";
        Printed p = shot(std::move(a));
        ASSERT_FALSE(p.outcome.ok());
        EXPECT_EQ(p.outcome.error().code(), ErrorCode::InvalidArgument);
        const std::string message = p.outcome.error().message();
        // The start and the ending of the message are compared; how the input is described between
        // them is left open.
        EXPECT_EQ(
            message.rfind(
                "--out " + engine_core::text::display_path(c.out) + " is the same file as ", 0),
            0u)
            << message;
        EXPECT_NE(message.find(", which this run read"), std::string::npos) << message;
        // Comparing the bytes shows that the file was left alone; that it still exists would not
        // be enough.
        EXPECT_EQ(bytes(c.out), before);
        EXPECT_EQ(p.out, "");
    }
}

// A stand-in game: the skirmish demo as its match, the terrain atlas as its main
// sheet and one magenta square in the picture's top left corner as its sprites.
namespace painting {
using namespace engine_app::game;
class PaintingGame : public engine_app::testing::SkirmishGame {
  public:
    // Both fields are written by sprites(). They start at 0 and 99, while the test expects layer 1
    // and tick 2, so a sprites() that is never called fails the test.
    std::uint8_t sprite_layer = 0;
    std::uint64_t drawn_tick = 99;

    std::string_view name() const override { return "Bild"; }
    // Returns one sheet with a single 8 x 8 cell of opaque magenta, 64 pixels of four bytes. A
    // failure to create or paint it is passed on to the caller.
    Result<std::vector<SpriteSheet>> extra_sheets(const IsoGrid&) override {
        ENGINE_TRY_ASSIGN(SpriteSheet square, SpriteSheet::create(8, 8, 1, 1));
        std::vector<std::uint8_t> magenta;
        for (int i = 0; i < 64; ++i) magenta.insert(magenta.end(), {255, 0, 255, 255});
        ENGINE_TRY(square.paint_cell(0, magenta));
        return std::vector<SpriteSheet>{std::move(square)};
    }
    // Records what it was called with and adds one quad. The quad's position is left at its
    // default, which puts it in the picture's top left corner.
    void sprites(const World& world, const IsoView&, std::uint8_t layer,
                 std::vector<SpriteQuad>& out) override {
        sprite_layer = layer;
        drawn_tick = world.tick;
        SpriteQuad q;
        // Far beyond any row of the 3 x 3 map. The layer is the one the caller asked for.
        q.key.row = 1000;
        q.key.layer = layer;
        q.width = 8;
        q.height = 8;
        // Sheet 0 is the main terrain sheet, so 1 is the first of extra_sheets().
        q.sheet = 1;
        out.push_back(q);
    }
};
}  // namespace painting

TEST_F(PictureToolsGpu, GameScenesDrawTheGamesSprites) {
    Scratch s("game");
    const fs::path scene = s.scene("simulation: Some((game: \"Bild\", seed: 3, rate_hz: 60)), ");
    painting::PaintingGame game;
    auto drawn = engine_cli::cmd_shot::render_scene(scene, {}, std::nullopt, false, &game, 2);
    ASSERT_TRUE(drawn.ok()) << drawn.error().to_text();
    EXPECT_EQ(drawn->name, "klein");
    // Frame 2 means that the world has been stepped twice before the sprites are asked for.
    EXPECT_EQ(game.drawn_tick, 2u);
    EXPECT_EQ(game.sprite_layer, 1u);
    const auto& px = drawn->image.pixels;
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 255, 255}));
    // The square covers x 0 to 7 of the first row; x = 9 is byte 36 and clear of it.
    const std::size_t beside = 9u * 4u;  // just right of the square: the background
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin() + beside, px.begin() + beside + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 255}));

    // One more than the largest accepted step, so the number is refused; the upper bound itself is
    // included in the range.
    auto too_far =
        engine_cli::cmd_shot::render_scene(scene, {}, std::nullopt, false, &game, 1000000001);
    ASSERT_FALSE(too_far.ok());
    EXPECT_EQ(too_far.error().message(),
              "--frame 1000000001 is beyond the accepted range 0..=1000000000");

    // This replaces "s.ron", so the path in `scene` now leads to this text too, and the case has
    // to come after those that draw "Bild".
    const fs::path other = s.scene("simulation: Some((game: \"Andere\", seed: 3, rate_hz: 60)), ");
    auto wrong = engine_cli::cmd_shot::render_scene(other, {}, std::nullopt, false, &game, 0);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code(), ErrorCode::GameMissing);
    EXPECT_EQ(wrong.error().message(),
              "the scene " + engine_core::text::display_path(other) +
                  " asks for the game \"Andere\", and this build carries \"Bild\"");
}

}  // namespace
