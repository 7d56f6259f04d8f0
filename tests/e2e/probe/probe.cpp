// Looks at what kelvo_hex shows, for the end-to-end scripts.
//
//   probe shoot SHOT.png          saves the screen as SHOT.png, then measures it
//   probe measure SHOT.png        key=value facts about one screenshot
//   probe sky-diff A.png B.png    how much of the sky that both show has changed
//   probe differ A.png B.png      how many pixels differ at all
//   probe wait-frame SECONDS      exits 0 once the screen shows a drawn frame
//   probe settle REF.png SPAN SECONDS
//                                 exits 0 once the screen differs from REF.png and
//                                 then stays the same for SPAN seconds
//   probe track SECONDS           samples the screen; one line per sample:
//                                 "<ms> <map pixels> <map centroid x> <left> <right> <horizon>"
//
// The live modes read the root window of $DISPLAY with XGetImage, which is
// fast enough to follow the map while a key is held.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Rgb {
    int r;
    int g;
    int b;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // rows top first

    friend bool operator==(const Image&, const Image&) = default;

    Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

enum class Kind { map, sky, ground, other };

constexpr std::array<std::string_view, 4> kind_names = {"map", "sky", "ground", "other"};

// Thresholds come from screenshots of the shipped assets on llvmpipe:
//  - map: lit orange/brown, from (24,12,7) in the unlit top to (205,105,65)
//    and the pale highlight; red clearly above green (ratio >= 1.25) and
//    green >= blue. Near-black (r < 12) is too dark to tell and is "other".
//  - sky: blue sky (104,132,180), bluish-white clouds and the pale band at the
//    horizon (185,200,209): blue on top, and enough red (>= 40) that the clear
//    colour (0,0,255) never counts as sky.
//  - ground: olive grey (88..101, 85..98, 70..83): red and green about equal
//    (within 10% / 25%), blue a little lower, not dark.
Kind classify(Rgb p) {
    if (p.r >= 12 && p.r * 4 >= p.g * 5 && p.g >= p.b) return Kind::map;
    if (p.b > p.r && p.b >= p.g && p.r >= 40) return Kind::sky;
    if (p.g >= p.b && p.r >= p.b && p.r * 10 >= p.g * 9 && p.r * 4 < p.g * 5 && p.g >= 40) {
        return Kind::ground;
    }
    return Kind::other;
}

bool is_clear_colour(Rgb p) {
    return p.b == 255 && p.r <= 5 && p.g <= 5;
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;
// libspng hands an encoded buffer over as malloc'd memory.
struct CFree {
    void operator()(void* p) const noexcept { std::free(p); }
};

std::optional<Image> read_png(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "probe: cannot open %s\n", path);
        return std::nullopt;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    const Spng ctx{spng_ctx_new(0)};
    std::size_t size = 0;
    spng_ihdr ihdr{};
    int rc = ctx ? spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) : SPNG_EMEM;
    if (rc == 0) rc = spng_get_ihdr(ctx.get(), &ihdr);
    if (rc == 0) rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    std::vector<std::uint8_t> rgb(size);
    if (rc == 0) rc = spng_decode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0);
    if (rc != 0) {
        std::fprintf(stderr, "probe: %s: %s\n", path, spng_strerror(rc));
        return std::nullopt;
    }
    Image image{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), {}};
    image.pixels.reserve(rgb.size() / 3);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    }
    return image;
}

// The root window, as 8-bit RGB.
class Screen {
  public:
    Screen() : display_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return display_ != nullptr; }

    std::optional<Image> grab() {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root, &attributes);
        XImage* raw = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (raw == nullptr) return std::nullopt;
        Image image{attributes.width, attributes.height, {}};
        image.pixels.resize(static_cast<std::size_t>(image.width) *
                            static_cast<std::size_t>(image.height));
        // Xvfb at depth 24 gives 32-bit pixels with 8-bit masks; read those
        // directly, since XGetPixel per pixel is too slow to follow the map.
        const bool direct = raw->bits_per_pixel == 32 && raw->byte_order == LSBFirst &&
                            raw->red_mask == 0xff0000UL && raw->green_mask == 0x00ff00UL &&
                            raw->blue_mask == 0x0000ffUL;
        Rgb* out = image.pixels.data();
        for (int y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(raw->data) +
                              static_cast<std::ptrdiff_t>(y) * raw->bytes_per_line;
            for (int x = 0; x < image.width; ++x, ++out) {
                if (direct) {
                    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
                    *out = {p[2], p[1], p[0]};
                    continue;
                }
                const unsigned long pixel = XGetPixel(raw, x, y);
                *out = {channel(pixel, raw->red_mask), channel(pixel, raw->green_mask),
                        channel(pixel, raw->blue_mask)};
            }
        }
        XDestroyImage(raw);
        return image;
    }

  private:
    // The 8 bits of one channel; Xvfb at depth 24 has 8-bit masks.
    static int channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1UL) == 0) ++shift;
        return static_cast<int>(((pixel & mask) >> shift) & 0xffUL);
    }

    Display* display_;
};

struct MapExtent {
    long pixels = 0;
    long centroid_x = -1;
    int left = -1;   // first column with at least min_column map pixels
    int right = -1;  // last such column
};

// A column counts as map only with a few map pixels in it, so that a stray
// orange-ish pixel at an edge (anti-aliasing, clouds) does not move the edge.
constexpr int min_column = 4;

MapExtent map_extent(const Image& image) {
    std::vector<int> columns(static_cast<std::size_t>(image.width), 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (classify(image.at(x, y)) == Kind::map) ++columns[static_cast<std::size_t>(x)];
        }
    }
    MapExtent extent;
    long long sum_x = 0;
    for (int x = 0; x < image.width; ++x) {
        const int in_column = columns[static_cast<std::size_t>(x)];
        extent.pixels += in_column;
        sum_x += static_cast<long long>(in_column) * x;
        if (in_column >= min_column) {
            if (extent.left < 0) extent.left = x;
            extent.right = x;
        }
    }
    if (extent.pixels > 0) extent.centroid_x = static_cast<long>(sum_x / extent.pixels);
    return extent;
}

// The kind that fills at least 90% of the box, else "mixed".
std::string_view region_kind(const Image& image, int x0, int y0, int x1, int y1) {
    std::array<long, 4> counts{};
    long total = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            ++counts[static_cast<std::size_t>(classify(image.at(x, y)))];
            ++total;
        }
    }
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] * 10 >= total * 9) return kind_names[k];
    }
    return "mixed";
}

// Median row at which the sky ends and the ground starts, over the columns
// that show no map at all (every 4th column); -1 if none does. In a column it
// is the split with the most sky above it plus ground below it: bright clouds
// are warm grey and count as ground, and a cloud at the top of a column must
// not pass for the horizon, however few columns the map leaves free. A column
// counts only if its split fits nine tenths of it, with sky above and ground
// below.
int horizon_y(const Image& image) {
    constexpr int stride = 4;
    // Row y splits a column into rows 0 to y - 1 and the rest. With the
    // column's ground fixed, the best split has the most sky minus ground
    // above it, so one walk down the column finds it; the columns are walked
    // together, row by row, which is what the tracker can afford per sample.
    struct Column {
        bool has_map = false;
        int sky = 0;        // above the current row
        int ground = 0;     // above the current row; in the column at the end
        int best_lead = 0;  // sky minus ground above the best split
        int best_y = 0;
        int best_sky = 0;
        int best_ground = 0;
    };
    const int w = image.width;
    const int h = image.height;
    std::vector<Column> columns(static_cast<std::size_t>((w + stride - 1) / stride));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += stride) {
            Column& c = columns[static_cast<std::size_t>(x / stride)];
            switch (classify(image.at(x, y))) {
                case Kind::map:
                    c.has_map = true;
                    break;
                case Kind::sky:
                    ++c.sky;
                    break;
                case Kind::ground:
                    ++c.ground;
                    break;
                case Kind::other:
                    break;
            }
            // Ties go to the lower split: the first ground row under the
            // blurred band at the horizon.
            if (c.sky - c.ground >= c.best_lead) {
                c.best_lead = c.sky - c.ground;
                c.best_y = y + 1;
                c.best_sky = c.sky;
                c.best_ground = c.ground;
            }
        }
    }
    std::vector<int> rows;
    for (const Column& c : columns) {
        const int ground_below = c.ground - c.best_ground;
        if (!c.has_map && (c.best_sky + ground_below) * 10 >= h * 9 && c.best_sky >= 4 &&
            ground_below >= 4) {
            rows.push_back(c.best_y);
        }
    }
    if (rows.empty()) return -1;
    std::ranges::nth_element(rows, rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2));
    return rows[rows.size() / 2];
}

int measure(const Image& image) {
    std::array<long, 4> counts{};
    long clear = 0;
    for (const Rgb p : image.pixels) {
        ++counts[static_cast<std::size_t>(classify(p))];
        if (is_clear_colour(p)) ++clear;
    }
    const MapExtent map = map_extent(image);
    const int w = image.width;
    const int h = image.height;
    std::printf("width=%d\nheight=%d\n", w, h);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        std::printf("%s_pixels=%ld\n", kind_names[k].data(), counts[k]);
    }
    std::printf("clear_blue=%ld\n", clear);
    std::printf("map_cx=%ld\nmap_left=%d\nmap_right=%d\n", map.centroid_x, map.left, map.right);
    std::printf("horizon_y=%d\n", horizon_y(image));
    // Boxes of a twentieth of each side: the centre, and the left corners.
    const int bw = w / 20;
    const int bh = h / 20;
    std::printf("centre=%s\n",
                region_kind(image, (w - bw) / 2, (h - bh) / 2, (w + bw) / 2, (h + bh) / 2).data());
    std::printf("top_left=%s\n", region_kind(image, 0, 0, bw, bh).data());
    std::printf("bottom_left=%s\n", region_kind(image, 0, h - bh, bw, h).data());
    return 0;
}

// Pixels that are sky in both shots, and how many of them differ by more than
// 24 levels in some channel: far above the shot-to-shot noise (0: the sky box
// is drawn the same way each frame) and well below cloud-against-sky contrast.
int sky_diff(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "probe: the shots differ in size\n");
        return 2;
    }
    long both = 0;
    long changed = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = a.pixels[i];
        const Rgb q = b.pixels[i];
        if (classify(p) != Kind::sky || classify(q) != Kind::sky) continue;
        ++both;
        if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) {
            ++changed;
        }
    }
    std::printf("sky_both=%ld\nsky_changed=%ld\n", both, changed);
    return 0;
}

// A still camera draws the very same pixels every frame: any pixel that
// differs is a change of the picture.
int differ(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "probe: the shots differ in size\n");
        return 2;
    }
    long differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] != b.pixels[i]) ++differing;
    }
    std::printf("differing=%ld\n", differing);
    return 0;
}

bool write_png(const Image& image, const char* path) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const Rgb p : image.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(p.r));
        rgb.push_back(static_cast<std::uint8_t>(p.g));
        rgb.push_back(static_cast<std::uint8_t>(p.b));
    }
    const Spng ctx{spng_ctx_new(SPNG_CTX_ENCODER)};
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int rc = ctx ? spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) : SPNG_EMEM;
    if (rc == 0) rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == 0) {
        rc = spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    }
    std::size_t size = 0;
    const std::unique_ptr<void, CFree> png{rc == 0 ? spng_get_png_buffer(ctx.get(), &size, &rc)
                                                   : nullptr};
    if (!png) {
        std::fprintf(stderr, "probe: %s\n", spng_strerror(rc != 0 ? rc : SPNG_EMEM));
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(png.get()), static_cast<std::streamsize>(size));
    if (!out.flush()) {
        std::fprintf(stderr, "probe: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Saving and measuring the very same grab: ImageMagick's import takes seconds
// on a busy machine, and a picture decoded again could only differ.
int shoot(const char* path) {
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 2;
    }
    const auto image = screen.grab();
    if (!image) {
        std::fprintf(stderr, "probe: cannot read the screen\n");
        return 2;
    }
    return write_png(*image, path) ? measure(*image) : 2;
}

using Clock = std::chrono::steady_clock;

std::optional<double> parse_seconds(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value <= 0.0 || value > 600.0) return std::nullopt;
    return value;
}

// A frame is up once nearly everything on screen is map, sky or ground; before
// the first swap the window is black. 5% leaves room for the light cube and
// for near-black map pixels.
int wait_frame(double seconds) {
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 2;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (const auto image = screen.grab()) {
            long other = 0;
            for (const Rgb p : image->pixels) {
                if (classify(p) == Kind::other) ++other;
            }
            if (other * 20 <= static_cast<long>(image->pixels.size())) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "probe: no drawn frame within %.1f s\n", seconds);
    return 1;
}

// A still scene draws the very same pixels every frame, so a picture that
// stays the same for longer than a frame takes is where the camera stopped.
int settle(const Image& reference, double span, double seconds) {
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 2;
    }
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    const auto still_for = std::chrono::duration<double>(span);
    std::optional<Image> last;
    auto since = start;
    while (Clock::now() < deadline) {
        auto image = screen.grab();
        if (!image) continue;
        const auto now = Clock::now();
        if (!last || *image != *last) {
            last = std::move(image);
            since = now;
        } else if (*last != reference && now - since >= still_for) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "probe: no new picture that stayed the same for %.1f s within %.1f s\n",
                 span, seconds);
    return 1;
}

int track(double seconds) {
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 2;
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto image = screen.grab();
        if (!image) continue;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const MapExtent map = map_extent(*image);
        std::printf("%lld %ld %ld %d %d %d\n", static_cast<long long>(ms), map.pixels,
                    map.centroid_x, map.left, map.right, horizon_y(*image));
        // The script waits for the first line before it presses a key.
        std::fflush(stdout);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: probe shoot SHOT.png | measure SHOT.png | sky-diff A.png B.png | "
                 "differ A.png B.png | "
                 "wait-frame SECONDS | settle REF.png SPAN SECONDS | track SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    if (args.size() < 3) return usage();
    const std::string_view mode = args[1];
    if (mode == "shoot" && args.size() == 3) return shoot(args[2]);
    if (mode == "measure" && args.size() == 3) {
        const auto image = read_png(args[2]);
        return image ? measure(*image) : 2;
    }
    if ((mode == "sky-diff" || mode == "differ") && args.size() == 4) {
        const auto a = read_png(args[2]);
        const auto b = read_png(args[3]);
        if (!a || !b) return 2;
        return mode == "differ" ? differ(*a, *b) : sky_diff(*a, *b);
    }
    if (mode == "settle" && args.size() == 5) {
        const auto reference = read_png(args[2]);
        const auto span = parse_seconds(args[3]);
        const auto seconds = parse_seconds(args[4]);
        if (!span || !seconds) return usage();
        return reference ? settle(*reference, *span, *seconds) : 2;
    }
    if ((mode == "wait-frame" || mode == "track") && args.size() == 3) {
        const auto seconds = parse_seconds(args[2]);
        if (!seconds) return usage();
        return mode == "track" ? track(*seconds) : wait_frame(*seconds);
    }
    return usage();
}
