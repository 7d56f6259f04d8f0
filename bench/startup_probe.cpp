// Process start to the first frame shown, split into stages.
//
// Run without arguments it is the launcher: it starts itself again as a
// fresh child for every measurement (warm Mesa shader cache and
// MESA_SHADER_CACHE_DISABLE=true, alternating), reading the clock just before
// the spawn, and prints the medians. The child (--child) runs the program's
// own start_up, reading the clock at its stage boundaries, draws the first
// frame, waits for it with glFinish, reports on fd 3 and exits.
//
// start_up finds its assets as the program does, in Resources/assets beside
// the executable's folder: bench/CMakeLists.txt links that to the source
// tree's assets.
//
// load_scene is timed from outside: wrappers in the GL table note when its
// first texture call, its texture unbinds and its shader calls happen, which
// splits it into reading + decoding, texture upload and shader builds.
//
// usage: startup_probe [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.hpp"
#include "app/loop.hpp"
#include "app/startup.hpp"
#include "bench_support.hpp"
#include "gl/gl_api.hpp"

extern char** environ;

namespace {

using namespace kelvo;
using namespace kelvo::bench;

constexpr int report_fd = 3;
constexpr const char* cache_off = "MESA_SHADER_CACHE_DISABLE";

// ---- the child --------------------------------------------------------------

struct Marks {
    PFNGLGENTEXTURESPROC gen_textures = nullptr;
    PFNGLBINDTEXTUREPROC bind_texture = nullptr;
    PFNGLCREATESHADERPROC create_shader = nullptr;
    PFNGLDELETESHADERPROC delete_shader = nullptr;
    PFNGLDRAWARRAYSPROC draw_arrays = nullptr;
    PFNGLGENERATEMIPMAPPROC generate_mipmap = nullptr;

    std::int64_t first_texture = 0;    // entry of the first glGenTextures
    std::int64_t texture_2d_done = 0;  // exit of glBindTexture(GL_TEXTURE_2D, 0)
    std::int64_t cube_start = 0;       // entry of the first glBindTexture(GL_TEXTURE_CUBE_MAP, 0)
    std::int64_t cube_done = 0;        // exit of the second one
    int cube_unbinds = 0;
    int shaders_created = 0;
    int shaders_deleted = 0;
    std::int64_t program_start = 0;
    std::int64_t shader_ns = 0;  // inside the three Program::create calls
    bool in_first_frame = false;
    int draws = 0;
    std::int64_t draw_ns = 0;
    std::int64_t mipmap_ns = 0;
};
Marks marks;

void APIENTRY timed_gen_textures(GLsizei n, GLuint* names) {
    if (marks.first_texture == 0) marks.first_texture = monotonic_ns();
    marks.gen_textures(n, names);
}

void APIENTRY timed_bind_texture(GLenum target, GLuint name) {
    const bool cube_unbind = target == GL_TEXTURE_CUBE_MAP && name == 0;
    if (cube_unbind && marks.cube_unbinds == 0) marks.cube_start = monotonic_ns();
    marks.bind_texture(target, name);
    if (target == GL_TEXTURE_2D && name == 0 && marks.texture_2d_done == 0) {
        marks.texture_2d_done = monotonic_ns();
    }
    if (cube_unbind && ++marks.cube_unbinds == 2) marks.cube_done = monotonic_ns();
}

// Program::create makes the vertex, then the fragment shader, and ends by
// releasing the fragment, then the vertex shader.
GLuint APIENTRY timed_create_shader(GLenum stage) {
    if (marks.shaders_created++ % 2 == 0) marks.program_start = monotonic_ns();
    return marks.create_shader(stage);
}

void APIENTRY timed_delete_shader(GLuint name) {
    marks.delete_shader(name);
    if (++marks.shaders_deleted % 2 == 0) marks.shader_ns += monotonic_ns() - marks.program_start;
}

void APIENTRY timed_draw_arrays(GLenum mode, GLint first, GLsizei count) {
    const std::int64_t start = monotonic_ns();
    marks.draw_arrays(mode, first, count);
    if (marks.in_first_frame) {
        marks.draw_ns += monotonic_ns() - start;
        ++marks.draws;
    }
}

void APIENTRY timed_generate_mipmap(GLenum target) {
    const std::int64_t start = monotonic_ns();
    marks.generate_mipmap(target);
    marks.mipmap_ns += monotonic_ns() - start;
}

void install_timers() {
    marks.gen_textures = std::exchange(gl.GenTextures, &timed_gen_textures);
    marks.bind_texture = std::exchange(gl.BindTexture, &timed_bind_texture);
    marks.create_shader = std::exchange(gl.CreateShader, &timed_create_shader);
    marks.delete_shader = std::exchange(gl.DeleteShader, &timed_delete_shader);
    marks.draw_arrays = std::exchange(gl.DrawArrays, &timed_draw_arrays);
    marks.generate_mipmap = std::exchange(gl.GenerateMipmap, &timed_generate_mipmap);
}

int child_fail(const std::string& message) {
    std::fprintf(stderr, "startup_probe: %s\n", message.c_str());
    return EXIT_FAILURE;
}

// The clock at each stage boundary of start_up, by stage.
std::array<std::int64_t, static_cast<std::size_t>(StartupStage::scene_loaded) + 1> stage_ns{};

void note_stage(StartupStage stage) {
    // The wrappers go in first, so that their own set-up is not counted in load_scene.
    if (stage == StartupStage::scene_loading) install_timers();
    stage_ns[static_cast<std::size_t>(stage)] = monotonic_ns();
}

std::int64_t at(StartupStage stage) {
    return stage_ns[static_cast<std::size_t>(stage)];
}

// The program's own start-up with the clock read at its stage boundaries,
// then one pass of the main loop.
int child(std::int64_t t_main) {
    install_out_of_memory_handler();
    auto started = start_up(&note_stage);
    if (!started) return EXIT_FAILURE;
    LoopState& state = started->loop;
    const std::int64_t t_frame = monotonic_ns();
    marks.in_first_frame = true;
    (void)drain_events(state.camera, state.mouse_delta);
    update_camera(state.camera, state.mouse_delta);
    if (!draw_scene(state.window.get(), state.camera, state.scene)) return EXIT_FAILURE;
    gl.Finish();
    const std::int64_t t_end = monotonic_ns();
    marks.in_first_frame = false;

    if (std::ranges::find(stage_ns, 0) != stage_ns.end()) {
        return child_fail("start_up did not pass every stage boundary");
    }
    const std::int64_t t_context = at(StartupStage::sdl_starting);
    const std::int64_t t_context_done = at(StartupStage::gl_ready);
    const std::int64_t t_scene = at(StartupStage::scene_loading);
    const std::int64_t t_scene_done = at(StartupStage::scene_loaded);
    if (marks.first_texture == 0 || marks.texture_2d_done == 0 || marks.cube_done == 0 ||
        marks.shaders_created != 6 || marks.shaders_deleted != 6 || marks.draws != 3) {
        return child_fail("load_scene or the first frame did not make the calls expected");
    }
    const std::int64_t decode =
        (marks.first_texture - t_scene) + (marks.cube_start - marks.texture_2d_done);
    const std::int64_t upload_2d = marks.texture_2d_done - marks.first_texture;
    const std::int64_t upload_cube = marks.cube_done - marks.cube_start;
    const std::int64_t upload = upload_2d + upload_cube;
    const std::int64_t scene_other = (t_scene_done - t_scene) - decode - upload - marks.shader_ns;
    const std::int64_t other =
        (t_context - t_main) + (t_scene - t_context_done) + scene_other + (t_frame - t_scene_done);

    char line[512];
    const int n = std::snprintf(
        line, sizeof line,
        "main=%lld end=%lld context=%lld decode=%lld upload_2d=%lld upload_cube=%lld mipmap=%lld "
        "shaders=%lld "
        "first_draws=%lld frame_rest=%lld other=%lld\n",
        static_cast<long long>(t_main), static_cast<long long>(t_end),
        static_cast<long long>(t_context_done - t_context), static_cast<long long>(decode),
        static_cast<long long>(upload_2d), static_cast<long long>(upload_cube),
        static_cast<long long>(marks.mipmap_ns), static_cast<long long>(marks.shader_ns),
        static_cast<long long>(marks.draw_ns),
        static_cast<long long>((t_end - t_frame) - marks.draw_ns), static_cast<long long>(other));
    if (n <= 0 || write(report_fd, line, static_cast<std::size_t>(n)) != n) {
        return child_fail("cannot write the report");
    }
    return EXIT_SUCCESS;
}

// ---- the launcher -----------------------------------------------------------

using Run = std::map<std::string, double>;  // stage -> milliseconds

std::vector<char*> child_environment(bool cache_disabled, std::vector<std::string>& storage) {
    storage.clear();
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, cache_off, std::strlen(cache_off)) == 0) continue;
        storage.emplace_back(*e);
    }
    if (cache_disabled) storage.push_back(std::string(cache_off) + "=true");
    std::vector<char*> pointers;
    for (auto& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::optional<Run> launch(bool cache_disabled) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], report_fd);
    // The start-up lines go nowhere, as they would to an unread terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> storage;
    auto env = child_environment(cache_disabled, storage);
    char exe[] = "/proc/self/exe";
    char flag[] = "--child";
    char* argv[] = {exe, flag, nullptr};

    pid_t pid = 0;
    const std::int64_t t_launch = monotonic_ns();
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return std::nullopt;

    std::map<std::string, long long> raw;
    std::istringstream in(text);
    for (std::string field; in >> field;) {
        const auto eq = field.find('=');
        if (eq != std::string::npos) raw[field.substr(0, eq)] = std::stoll(field.substr(eq + 1));
    }
    const auto ms = [](long long ns) { return static_cast<double>(ns) * 1e-6; };
    Run run;
    run["launch"] = ms(raw["main"] - t_launch);
    for (const char* key : {"context", "decode", "upload_2d", "upload_cube", "mipmap", "shaders",
                            "first_draws", "frame_rest", "other"}) {
        run[key] = ms(raw[key]);
    }
    run["total"] = ms(raw["end"] - t_launch);
    return run;
}

struct Row {
    const char* label;
    std::vector<const char*> keys;  // summed
    bool is_rest = false;           // the figure the goal is about
};

const std::vector<Row> rows = {
    {"context creation (SDL init, window, GL context, entry points)", {"context"}},
    {"decoding (read + decode, 1 PNG + 6 JPEG)", {"decode"}},
    {"shader builds (3 x Program::create)", {"shaders"}},
    {"first draws (3 x glDrawArrays of frame 1)", {"first_draws"}},
    {"upload (textures)", {"upload_2d", "upload_cube"}},
    {"... of which 2D texture, glGenerateMipmap included", {"upload_2d"}},
    {"... of which glGenerateMipmap alone", {"mipmap"}},
    {"... of which cube map, 6 faces", {"upload_cube"}},
    {"rest: launch to main() (exec, dynamic linking)", {"launch"}},
    {"rest: other start-up steps (report, events, shader reads, mesh, scene)", {"other"}},
    {"rest: frame 1 beside its draws (buffers, uniforms, raster, swap, glFinish)", {"frame_rest"}},
    {"**rest, all three**", {"launch", "other", "frame_rest"}, true},
    {"**total: launch to first frame done**", {"total"}},
};

double sum(const Run& run, const std::vector<const char*>& keys) {
    double s = 0.0;
    for (const char* k : keys) s += run.at(k);
    return s;
}

double print_table(const char* title, const std::vector<Run>& runs) {
    std::printf("\n### %s (%zu runs)\n\n", title, runs.size());
    std::printf("| stage | median ms | min | max | median share |\n|---|---|---|---|---|\n");
    double rest_share = 0.0;
    for (const Row& row : rows) {
        std::vector<double> values;
        std::vector<double> shares;
        for (const Run& run : runs) {
            values.push_back(sum(run, row.keys));
            shares.push_back(100.0 * sum(run, row.keys) / run.at("total"));
        }
        const double share = median(shares);
        if (row.is_rest) rest_share = share;
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f %% |\n", row.label, median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()), share);
    }
    return rest_share;
}

int launcher(int runs) {
    // One run first, not counted: it fills the shader cache and the page cache.
    if (!launch(false)) {
        std::fprintf(stderr, "startup_probe: the first child failed\n");
        return EXIT_FAILURE;
    }
    std::vector<Run> warm;
    std::vector<Run> cold;
    for (int i = 0; i < runs; ++i) {
        for (const bool disabled : {false, true}) {
            const auto run = launch(disabled);
            if (!run) {
                std::fprintf(stderr, "startup_probe: a child failed\n");
                return EXIT_FAILURE;
            }
            (disabled ? cold : warm).push_back(*run);
        }
    }
    std::printf("\n## Start-up: process launch to first frame shown\n\n");
    std::printf(
        "Each run a fresh process; warm and cache-disabled runs alternate. Shares are\n"
        "medians of each run's share, so a column need not add up to 100 %%.\n");
    const double warm_rest = print_table("Mesa shader cache warm", warm);
    const double cold_rest = print_table("MESA_SHADER_CACHE_DISABLE=true", cold);
    std::printf(
        "\nGoal rest <= 10 %% of the whole: warm %s (%.1f %%), cache disabled %s (%.1f %%)\n",
        warm_rest <= 10.0 ? "met" : "MISSED", warm_rest, cold_rest <= 10.0 ? "met" : "MISSED",
        cold_rest);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t t_main = monotonic_ns();
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(t_main);
    int runs = 9;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    return launcher(runs);
}
