// Process start to the first frame shown, split into stages.
//
// Run without arguments it is the launcher: it starts itself again as a
// fresh child for every measurement, reading the clock just before the spawn,
// and prints the medians. Three settings take turns: everything warm; a cold
// file cache (the pages of the executable, of every file the child had mapped,
// of the assets and of Mesa's shader cache dropped with
// posix_fadvise(POSIX_FADV_DONTNEED)); and MESA_SHADER_CACHE_DISABLE=true.
// A page that some running process has mapped cannot be dropped: the table
// says how much of those files stayed in memory. The child (--child) runs the program's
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
// usage: startup_probe [--runs N] [--csv FILE]
// --csv writes one line per run, every stage in the order it happens.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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

    std::string report;
    const auto field = [&report](const char* key, std::int64_t value) {
        report += std::string(key) + "=" + std::to_string(value) + " ";
    };
    field("main", t_main);
    field("end", t_end);
    field("context", t_context_done - t_context);
    field("decode", decode);
    field("upload_2d", upload_2d);
    field("upload_cube", upload_cube);
    field("mipmap", marks.mipmap_ns);
    field("shaders", marks.shader_ns);
    field("first_draws", marks.draw_ns);
    field("frame_rest", (t_end - t_frame) - marks.draw_ns);
    field("other", other);
    // The parts of "decode" and "other", for the stages in the order they happen.
    field("pre_context", t_context - t_main);
    field("events", t_scene - t_context_done);
    field("decode_2d", marks.first_texture - t_scene);
    field("decode_cube", marks.cube_start - marks.texture_2d_done);
    field("scene_rest", scene_other);
    field("frame_prep", t_frame - t_scene_done);
    report += "\n";
    // Every file mapped now (executable, libraries, the GL driver): what a
    // cold start reads from disk besides the assets.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find(" /");
        if (slash != std::string::npos) files.insert(line.substr(slash + 1));
    }
    for (const auto& f : files) report += "file=" + f + "\n";
    std::size_t written = 0;
    while (written < report.size()) {
        const ssize_t n = write(report_fd, report.data() + written, report.size() - written);
        if (n <= 0) return child_fail("cannot write the report");
        written += static_cast<std::size_t>(n);
    }
    return EXIT_SUCCESS;
}

// ---- the launcher -----------------------------------------------------------

enum class Setting { warm, cold_files, shader_cache_off };
constexpr std::array<Setting, 3> settings = {Setting::warm, Setting::cold_files,
                                             Setting::shader_cache_off};

const char* key(Setting s) {
    switch (s) {
        case Setting::warm:
            return "warm";
        case Setting::cold_files:
            return "cold_files";
        case Setting::shader_cache_off:
            break;
    }
    return "shader_cache_off";
}

const char* title(Setting s) {
    switch (s) {
        case Setting::warm:
            return "Warm: file cache and Mesa shader cache";
        case Setting::cold_files:
            return "Cold file cache: program, libraries, assets and shader cache dropped";
        case Setting::shader_cache_off:
            break;
    }
    return "MESA_SHADER_CACHE_DISABLE=true, file cache warm";
}

using Run = std::map<std::string, double>;  // stage -> milliseconds

struct Launched {
    Run run;
    std::vector<std::string> files;  // mapped by the child
};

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

const std::vector<const char*> child_keys = {
    "context", "decode",      "upload_2d",   "upload_cube", "mipmap",
    "shaders", "first_draws", "frame_rest",  "other",       "pre_context",
    "events",  "decode_2d",   "decode_cube", "scene_rest",  "frame_prep"};

std::optional<Launched> launch(bool cache_disabled) {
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
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return std::nullopt;

    Launched launched;
    std::map<std::string, long long> raw;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("file=", 0) == 0) {
            launched.files.push_back(line.substr(5));
            continue;
        }
        std::istringstream fields(line);
        for (std::string field; fields >> field;) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) {
                raw[field.substr(0, eq)] = std::stoll(field.substr(eq + 1));
            }
        }
    }
    const auto ms = [](long long ns) { return static_cast<double>(ns) * 1e-6; };
    Run& run = launched.run;
    run["launch"] = ms(raw["main"] - t_launch);
    for (const char* k : child_keys) run[k] = ms(raw[k]);
    run["total"] = ms(raw["end"] - t_launch);
    return launched;
}

// ---- dropping files from the page cache -------------------------------------

struct Residency {
    double size_mib = 0.0;
    double resident_mib = 0.0;
};

// Bytes of the open file `fd` in the page cache, by mincore on a mapping that
// touches nothing.
double resident_mib(int fd, std::size_t size) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return 0.0;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((size + page - 1) / page);
    std::size_t resident = 0;
    if (mincore(map, size, pages.data()) == 0) {
        for (const unsigned char p : pages) resident += p & 1U;
    }
    munmap(map, size);
    return static_cast<double>(resident * page) / (1024.0 * 1024.0);
}

// Drops each file's clean pages from the page cache (written-back first) and
// tells how much of the files is still there: the pages that a running
// process, this launcher or the X server among them, has mapped.
Residency drop_from_cache(const std::vector<std::string>& files) {
    Residency after;
    for (const std::string& path : files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const auto size = static_cast<std::size_t>(st.st_size);
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            after.size_mib += static_cast<double>(size) / (1024.0 * 1024.0);
            after.resident_mib += resident_mib(fd, size);
        }
        close(fd);
    }
    return after;
}

// Mesa's on-disk shader cache, where Mesa 22 puts it.
std::filesystem::path shader_cache_folder() {
    if (const char* dir = std::getenv("MESA_SHADER_CACHE_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "mesa_shader_cache";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".cache" / "mesa_shader_cache";
}

// The files a cold start reads: what the child mapped, the assets and the
// shader cache.
std::vector<std::string> start_up_files(std::vector<std::string> mapped) {
    std::error_code error;
    const auto self = std::filesystem::canonical("/proc/self/exe", error);
    if (!error) mapped.push_back(self.string());
    for (const auto& folder : {std::filesystem::path(asset_folder), shader_cache_folder()}) {
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) mapped.push_back(it->path().string());
        }
        error.clear();
    }
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    return mapped;
}

// ---- the tables -------------------------------------------------------------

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

double print_table(const char* heading, const std::vector<Run>& runs) {
    std::printf("\n### %s (%zu runs)\n\n", heading, runs.size());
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

// The stages in the order they happen; they add up to the total.
const std::vector<const char*> waterfall_keys = {
    "launch",     "pre_context", "context",     "events",  "decode_2d",
    "upload_2d",  "decode_cube", "upload_cube", "shaders", "scene_rest",
    "frame_prep", "first_draws", "frame_rest",  "total"};

bool write_csv(const std::string& path, const std::map<Setting, std::vector<Run>>& runs) {
    std::ofstream out(path);
    out << "setting,run";
    for (const char* k : waterfall_keys) out << ',' << k;
    out << ",mipmap,files_mib,files_resident_mib\n";
    for (const auto& [setting, list] : runs) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            out << key(setting) << ',' << i;
            for (const char* k : waterfall_keys) out << ',' << list[i].at(k);
            out << ',' << list[i].at("mipmap") << ',' << list[i].at("files_mib") << ','
                << list[i].at("files_resident_mib") << '\n';
        }
    }
    out.close();
    return static_cast<bool>(out);
}

int launcher(int runs, const std::string& csv) {
    // One run first, not counted: it fills the shader cache and the page
    // cache, and names the files the child maps.
    const auto first = launch(false);
    if (!first) {
        std::fprintf(stderr, "startup_probe: the first child failed\n");
        return EXIT_FAILURE;
    }
    const auto files = start_up_files(first->files);
    std::map<Setting, std::vector<Run>> results;
    std::vector<double> resident;
    Residency dropped;
    for (int i = 0; i < runs; ++i) {
        for (const Setting setting : settings) {
            Residency residency;
            if (setting == Setting::cold_files) {
                residency = drop_from_cache(files);
                resident.push_back(residency.resident_mib);
                dropped = residency;
            }
            auto launched = launch(setting == Setting::shader_cache_off);
            if (!launched) {
                std::fprintf(stderr, "startup_probe: a child failed\n");
                return EXIT_FAILURE;
            }
            launched->run["files_mib"] = residency.size_mib;
            launched->run["files_resident_mib"] = residency.resident_mib;
            results[setting].push_back(launched->run);
        }
    }
    std::printf("\n## Start-up: process launch to first frame shown\n\n");
    std::printf(
        "Each run a fresh process; the three settings take turns. Shares are medians of each\n"
        "run's share, so a column need not add up to 100 %%. Before each cold run the pages of\n"
        "%zu files (%.1f MiB: the executable, every file the child maps, the assets, Mesa's\n"
        "shader cache) were dropped with posix_fadvise(POSIX_FADV_DONTNEED); %.1f MiB of them\n"
        "stayed (median), mapped by running processes such as this launcher and the X server.\n",
        files.size(), dropped.size_mib, median(resident));
    std::map<Setting, double> rest;
    for (const Setting setting : settings)
        rest[setting] = print_table(title(setting), results[setting]);
    std::printf(
        "\nGoal rest <= 10 %% of the whole: warm %s (%.1f %%), cold file cache %s (%.1f %%), "
        "shader cache disabled %s (%.1f %%)\n",
        rest[Setting::warm] <= 10.0 ? "met" : "MISSED", rest[Setting::warm],
        rest[Setting::cold_files] <= 10.0 ? "met" : "MISSED", rest[Setting::cold_files],
        rest[Setting::shader_cache_off] <= 10.0 ? "met" : "MISSED",
        rest[Setting::shader_cache_off]);
    if (!csv.empty() && !write_csv(csv, results)) {
        std::fprintf(stderr, "startup_probe: cannot write %s\n", csv.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t t_main = monotonic_ns();
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(t_main);
    int runs = 9;
    std::string csv;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--csv") == 0) csv = argv[i + 1];
    }
    return launcher(runs, csv);
}
