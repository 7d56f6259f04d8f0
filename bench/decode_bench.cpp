// The six sky faces decoded by kelvo::decode_jpeg and by stb_image
// (stbi_load_from_memory, 4 channels), from the same bytes, read once:
// Google Benchmark's repetitions in random interleaved order, then paired
// rounds of our own, which decide the goal.
//
// usage: decode_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-align"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "bench_support.hpp"
#include "world/image_decode.hpp"

namespace {

using namespace kelvo;

constexpr std::array<const char*, 6> face_names = {"right.jpg",  "left.jpg", "top.jpg",
                                                   "bottom.jpg", "back.jpg", "front.jpg"};
std::array<std::vector<std::uint8_t>, face_names.size()> faces;

void BM_kelvo_decode_jpeg(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& bytes : faces) {
            auto image = decode_jpeg(bytes);
            if (!image) {
                state.SkipWithError(image.error().c_str());
                return;
            }
            benchmark::DoNotOptimize(image->pixels.data());
        }
    }
}

void BM_stb_image(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& bytes : faces) {
            int w = 0;
            int h = 0;
            int channels = 0;
            stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                    &w, &h, &channels, 4);
            if (!pixels) {
                state.SkipWithError(stbi_failure_reason());
                return;
            }
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
}

// Wall time: a decoder may use threads of its own.
BENCHMARK(BM_kelvo_decode_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_stb_image)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's median for the ratio.
class MedianKeeper : public benchmark::ConsoleReporter {
  public:
    MedianKeeper() : ConsoleReporter(OO_Tabular) {}  // plain text: it goes into a page

    struct Times {
        double wall;  // ms for the six faces
        double cpu;
    };
    std::map<std::string, Times> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = times;
            } else if (run.run_type == Run::RT_Iteration) {
                // A single repetition has no aggregates: its own time stands in.
                medians.try_emplace(run.run_name.function_name, times);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Each face decoded by one decoder, then the other, the order swapped every
// round; one ratio per round (six faces each). Load from elsewhere on a shared
// machine shifts slowly, so it falls on both halves of a round alike, which
// it does not between Google Benchmark's separate repetitions.
struct Paired {
    double kelvo_ms;  // medians over the rounds, six faces
    double stb_ms;
    double ratio;  // median of the rounds' ratios
    double ratio_min;
    double ratio_max;
};

Paired paired_rounds(int rounds) {
    const auto decode_ours = [](const std::vector<std::uint8_t>& bytes) {
        const std::int64_t start = bench::monotonic_ns();
        const auto image = decode_jpeg(bytes);
        benchmark::DoNotOptimize(image->pixels.data());
        return bench::monotonic_ns() - start;
    };
    const auto decode_stb = [](const std::vector<std::uint8_t>& bytes) {
        const std::int64_t start = bench::monotonic_ns();
        int w = 0;
        int h = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w,
                                                &h, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
        return bench::monotonic_ns() - start;
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        for (const auto& bytes : faces) {
            if (round % 2 == 0) {
                a += decode_ours(bytes);
                b += decode_stb(bytes);
            } else {
                b += decode_stb(bytes);
                a += decode_ours(bytes);
            }
        }
        ours.push_back(static_cast<double>(a) * 1e-6);
        theirs.push_back(static_cast<double>(b) * 1e-6);
        ratios.push_back(static_cast<double>(a) / static_cast<double>(b));
    }
    return {bench::median(ours), bench::median(theirs), bench::median(ratios),
            *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

// Both decoders must give the same sizes; the pixels may differ a little (IDCT, upsampling).
bool compare_outputs() {
    std::printf(
        "| face | bytes | size | mean abs. difference kelvo vs stb (0-255) |\n"
        "|---|---|---|---|\n");
    bool same_sizes = true;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto ours = decode_jpeg(faces[i]);
        int w = 0;
        int h = 0;
        int channels = 0;
        stbi_uc* theirs = stbi_load_from_memory(faces[i].data(), static_cast<int>(faces[i].size()),
                                                &w, &h, &channels, 4);
        if (!ours || !theirs || ours->width != static_cast<std::uint32_t>(w) ||
            ours->height != static_cast<std::uint32_t>(h)) {
            same_sizes = false;
            std::printf("| %s | %zu | differs or fails | - |\n", face_names[i], faces[i].size());
        } else {
            double total = 0.0;
            for (std::size_t p = 0; p < ours->pixels.size(); ++p) {
                total += std::abs(int{ours->pixels[p]} - int{theirs[p]});
            }
            std::printf("| %s | %zu | %dx%d | %.3f |\n", face_names[i], faces[i].size(), w, h,
                        total / static_cast<double>(ours->pixels.size()));
        }
        stbi_image_free(theirs);
    }
    return same_sizes;
}

}  // namespace

int main(int argc, char** argv) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        auto bytes = read_file_to_bytes(join_path(bench::asset_folder, face_names[i]));
        if (!bytes) {
            std::fprintf(stderr, "decode_bench: %s: %s\n", face_names[i],
                         bytes.error().message.c_str());
            return EXIT_FAILURE;
        }
        faces[i] = std::move(*bytes);
    }

    // Defaults first, so that flags given on the command line win.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string min_time = "--benchmark_min_time=0.5";
    for (std::string* s : {&repetitions, &interleave, &aggregates, &min_time})
        args.push_back(s->data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::printf("\n## JPEG decoding: the six sky faces\n\n");
    const bool same_sizes = compare_outputs();
    std::printf("\n");
    std::fflush(stdout);  // the reporter writes through std::cout
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout.flush();

    const auto ours = reporter.medians.find("BM_kelvo_decode_jpeg");
    const auto theirs = reporter.medians.find("BM_stb_image");
    if (ours == reporter.medians.end() || theirs == reporter.medians.end()) return EXIT_FAILURE;
    const auto& a = ours->second;
    const auto& b = theirs->second;
    constexpr int rounds = 41;
    const Paired paired = paired_rounds(rounds);

    std::printf(
        "\n| decoder | Google Benchmark: median wall ms | median CPU ms | "
        "paired rounds: median wall ms |\n|---|---|---|---|\n");
    std::printf("| kelvo::decode_jpeg | %.3f | %.3f | %.3f |\n", a.wall, a.cpu, paired.kelvo_ms);
    std::printf("| stb_image, 4 channels | %.3f | %.3f | %.3f |\n", b.wall, b.cpu, paired.stb_ms);
    std::printf("\n| ratio kelvo / stb, six faces | value |\n|---|---|\n");
    std::printf("| paired rounds (%d): median (min - max) | %.3f (%.3f - %.3f) |\n", rounds,
                paired.ratio, paired.ratio_min, paired.ratio_max);
    std::printf("| Google Benchmark medians, wall | %.3f |\n", a.wall / b.wall);
    std::printf("| Google Benchmark medians, CPU | %.3f |\n", a.cpu / b.cpu);
    // Judged on the paired rounds, the design least moved by other load.
    std::printf("\nGoal decoding not slower than stb_image: %s (paired median %.3f)\n",
                paired.ratio <= 1.0 ? "met" : "MISSED", paired.ratio);
    return same_sizes ? EXIT_SUCCESS : EXIT_FAILURE;
}
