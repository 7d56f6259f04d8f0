// Writes the program's images, all computed here: the tile texture
// "kelvo-trixel.png" and the six sky-box faces, and, given a second folder,
// the desktop icon in the sizes of an icon theme, given a file name after
// that, the same icon as a Windows .ico, and given a folder after that, the
// web page's icons (its manifest's). Run by hand:
//   make_assets <assets-dir> [<icon-theme-dir> [<windows-ico> [<web-dir>]]]
// e.g. make_assets assets packaging/icons/hicolor packaging/windows/kelvo_hex.ico packaging/web

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image_encode.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::tools::PngColor;

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Rgb mix(Rgb a, Rgb b, double t) {
    return a * (1.0 - t) + b * t;
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint32_t hash2(std::int64_t a, std::int64_t b, std::uint32_t seed) {
    return hash(static_cast<std::uint32_t>(a) * 0x9e3779b1U ^
                hash(static_cast<std::uint32_t>(b) + seed));
}

double unit(std::uint32_t h) {
    return static_cast<double>(h >> 8) / 16777216.0;
}

// ---------------------------------------------------------------------------
// Tile texture: a lattice of small triangles ("trixels") in earthy tones, with
// four pale hexagons of six trixels each. One hexagon sits on the corners, so
// the texel average sampled at tex coords (0, 0) is a near-white warm tone.

constexpr std::uint32_t tile_size = 512;
constexpr int cells = 16;  // triangle lattice cells across and down the tile
constexpr double cell = static_cast<double>(tile_size) / cells;
constexpr Rgb pale{240, 235, 225};
constexpr Rgb line_colour{58, 38, 28};
constexpr std::array<Rgb, 6> earth{{
    {190, 96, 60},    // terracotta
    {206, 150, 66},   // ochre
    {150, 80, 44},    // sienna
    {220, 188, 138},  // sand
    {170, 118, 82},   // clay
    {112, 76, 52},    // umber
}};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A lattice vertex (p, q) in skewed coordinates, reduced by the tile's periods
// (cells, 0) and (-cells / 2, cells), so that the texture repeats seamlessly.
std::array<std::int64_t, 2> canonical(std::int64_t p, std::int64_t q) {
    const std::int64_t k = floor_div(q, cells);
    q -= k * cells;
    p += k * (cells / 2);
    p -= floor_div(p, cells) * cells;
    return {p, q};
}

bool pale_vertex(std::int64_t p, std::int64_t q) {
    const auto [cp, cq] = canonical(p, q);
    return cp % 8 == 0 && cq % 8 == 0;
}

Rgb trixel_sample(double x, double y) {
    // Skewed coordinates: rows are horizontal, each row shifted half a cell.
    const double v = y / cell;
    const double u = x / cell - v / 2.0;
    const double fp = std::floor(u);
    const double fq = std::floor(v);
    const auto p = static_cast<std::int64_t>(fp);
    const auto q = static_cast<std::int64_t>(fq);
    const double a = u - fp;
    const double b = v - fq;
    const bool upper = a + b >= 1.0;

    const std::array<std::array<std::int64_t, 2>, 3> corners =
        upper ? std::array<std::array<std::int64_t, 2>, 3>{{{p + 1, q}, {p, q + 1}, {p + 1, q + 1}}}
              : std::array<std::array<std::int64_t, 2>, 3>{{{p, q}, {p + 1, q}, {p, q + 1}}};
    for (const auto& c : corners) {
        if (pale_vertex(c[0], c[1])) return pale;
    }

    const auto [cp, cq] = canonical(p, q);
    const std::uint32_t h = hash2(cp, cq, upper ? 17U : 5U);
    Rgb colour = earth[h % earth.size()];
    // Facets: one orientation a little lighter, plus a small jitter per trixel.
    colour = colour * ((upper ? 0.93 : 1.05) + 0.1 * (unit(hash(h)) - 0.5));

    // Distance in pixels to the nearest of the three edge families.
    const double slant = cell * cell / std::hypot(cell, cell / 2.0);
    const double d_row = std::min(b, 1.0 - b) * cell;
    const double d_p = std::min(a, 1.0 - a) * slant;
    const double s = a + b - std::floor(a + b);
    const double d_pq = std::min(s, 1.0 - s) * slant;
    const double d = std::min({d_row, d_p, d_pq});
    return mix(colour, line_colour, 0.6 * (1.0 - smoothstep(0.6, 1.4, d)));
}

std::vector<std::uint8_t> make_trixel_texture() {
    constexpr int ss = 4;  // supersampling per axis, against jagged edges
    std::vector<std::uint8_t> rgba(std::size_t{tile_size} * tile_size * 4);
    for (std::uint32_t j = 0; j < tile_size; ++j) {
        for (std::uint32_t i = 0; i < tile_size; ++i) {
            Rgb sum;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    sum = sum + trixel_sample(i + (sx + 0.5) / ss, j + (sy + 0.5) / ss);
                }
            }
            sum = sum * (1.0 / (ss * ss));
            std::uint8_t* px = &rgba[(std::size_t{j} * tile_size + i) * 4];
            px[0] = to_byte(sum.r);
            px[1] = to_byte(sum.g);
            px[2] = to_byte(sum.b);
            px[3] = 255;
        }
    }
    return rgba;
}

// ---------------------------------------------------------------------------
// Sky: every texel is coloured from its direction on the cube, so the faces
// meet without seams.

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalize(Vec3 v) {
    const double len = std::sqrt(dot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

constexpr std::uint32_t face_size = 1024;
constexpr int jpeg_quality = 90;

constexpr Rgb zenith{24, 62, 142};
constexpr Rgb horizon{198, 218, 232};
constexpr Rgb ground_haze{132, 128, 112};
constexpr Rgb ground_deep{62, 60, 46};
constexpr Rgb sun_glow{255, 212, 158};
constexpr Rgb sun_disc{255, 251, 236};
constexpr Rgb cloud{246, 246, 250};

const Vec3 sun_dir = normalize({0.6, 0.35, -0.7});
constexpr double sun_radius = 0.035;  // radians, larger than the real sun to read clearly

double value_noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const double tx = x - fx;
    const double ty = y - fy;
    const double sx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    const double sy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    const double n00 = unit(hash2(ix, iy, 1));
    const double n10 = unit(hash2(ix + 1, iy, 1));
    const double n01 = unit(hash2(ix, iy + 1, 1));
    const double n11 = unit(hash2(ix + 1, iy + 1, 1));
    return (n00 * (1 - sx) + n10 * sx) * (1 - sy) + (n01 * (1 - sx) + n11 * sx) * sy;
}

double fbm(double x, double y) {
    double sum = 0;
    double amp = 0.5;
    double norm = 0;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amp * value_noise(x, y);
        norm += amp;
        // Rotate and shift each octave so the lattices do not line up.
        const double nx = 1.6 * x - 1.2 * y + 3.1;
        const double ny = 1.2 * x + 1.6 * y + 7.7;
        x = nx;
        y = ny;
        amp *= 0.5;
    }
    return sum / norm;
}

Rgb sky_colour(Vec3 d) {
    const double e = d.y;
    const Rgb sky = mix(horizon, zenith, std::pow(std::max(e, 0.0), 0.5));
    const Rgb ground = mix(ground_haze, ground_deep, std::pow(std::max(-e, 0.0), 0.35));
    // A narrow soft band instead of a hard step, against aliasing at the horizon.
    const double above = smoothstep(-0.012, 0.004, e);
    Rgb c = mix(ground, sky, above);

    const double angle = std::acos(std::clamp(dot(d, sun_dir), -1.0, 1.0));
    const double glow = 0.55 * std::exp(-angle * 9.0) + 0.22 * std::exp(-angle * 2.0);
    c = mix(c, sun_glow, glow * (0.35 + 0.65 * above));
    c = mix(c, sun_disc, 1.0 - smoothstep(sun_radius - 0.004, sun_radius + 0.004, angle));

    // Clouds on a plane above the viewer, faded out towards the horizon where
    // the projection would squeeze them below a texel.
    if (e > 0.0) {
        const double k = 1.0 / (e + 0.08);
        const double n = fbm(d.x * k * 1.2 + 11.0, d.z * k * 1.2 - 5.0);
        const double cover = smoothstep(0.5, 0.78, n) * smoothstep(0.04, 0.25, e) * 0.75;
        const Rgb lit = mix(cloud, sun_glow, 0.35 * std::exp(-angle * 3.0));
        c = mix(c, lit, cover);
    }
    return c;
}

// In the order +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<const char*, 6> face_files{"right.jpg",  "left.jpg", "top.jpg",
                                                "bottom.jpg", "back.jpg", "front.jpg"};

// OpenGL cube-map convention; image row 0 is t = 0, column 0 is s = 0.
Vec3 face_direction(std::size_t face, double sc, double tc) {
    switch (face) {
        case 0:
            return {1, -tc, -sc};
        case 1:
            return {-1, -tc, sc};
        case 2:
            return {sc, 1, tc};
        case 3:
            return {sc, -1, -tc};
        case 4:
            return {sc, -tc, 1};
        default:
            return {-sc, -tc, -1};
    }
}

std::vector<std::uint8_t> make_sky_face(std::size_t face) {
    constexpr int ss = 2;  // supersampling per axis, for the sun's rim and the clouds
    std::vector<std::uint8_t> rgb(std::size_t{face_size} * face_size * 3);
    for (std::uint32_t j = 0; j < face_size; ++j) {
        for (std::uint32_t i = 0; i < face_size; ++i) {
            Rgb sum;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    const double s = (i + (sx + 0.5) / ss) / face_size;
                    const double t = (j + (sy + 0.5) / ss) / face_size;
                    sum = sum + sky_colour(normalize(face_direction(face, 2 * s - 1, 2 * t - 1)));
                }
            }
            sum = sum * (1.0 / (ss * ss));
            std::uint8_t* px = &rgb[(std::size_t{j} * face_size + i) * 3];
            px[0] = to_byte(sum.r);
            px[1] = to_byte(sum.g);
            px[2] = to_byte(sum.b);
        }
    }
    return rgb;
}

// ---------------------------------------------------------------------------
// Desktop icon: one map tile seen from above, shaded as the map shader shades
// it: the tile texture sampled where the map samples it (tex coords (0, 0))
// times the object colour, Blinn-Phong under a white light off its lower
// right corner, and the darkened border.

constexpr std::array<std::uint32_t, 3> icon_sizes{48, 128, 256};
constexpr Rgb object_colour{1.0, 0.5, 0.31};
constexpr double ambient_strength = 0.3;
constexpr double highlight_strength = 0.5;
constexpr double shininess = 32.0;
// Wider than on the map, so that the border still reads at 48 pixels.
constexpr double icon_border_width = 0.09;
constexpr double border_shade = 0.55;
constexpr double icon_radius = 0.47;  // circumradius, in icon widths

// The texture's colour at tex coords (0, 0) under linear filtering with
// repeat: the mean of the four corner texels.
Rgb tile_albedo(std::span<const std::uint8_t> rgba) {
    Rgb sum;
    for (const std::uint32_t j : {0U, tile_size - 1}) {
        for (const std::uint32_t i : {0U, tile_size - 1}) {
            const std::uint8_t* px = &rgba[(std::size_t{j} * tile_size + i) * 4];
            sum = sum + Rgb{double(px[0]), double(px[1]), double(px[2])};
        }
    }
    const Rgb texel = sum * 0.25;
    return {texel.r * object_colour.r, texel.g * object_colour.g, texel.b * object_colour.b};
}

// Distance from p to the edge of a pointy-top hex of circumradius 1 centred at
// the origin; negative outside.
double distance_to_hex_edge(double x, double y) {
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    return std::sqrt(3.0) / 2.0 - std::max(ax, 0.5 * ax + std::sqrt(3.0) / 2.0 * ay);
}

Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Lit colour of the tile at (x, y), in tile units with y up.
Rgb tile_colour(Rgb albedo, double x, double y) {
    const Vec3 light{0.55, -0.6, 0.9};
    const Vec3 eye{0.0, 0.0, 3.0};
    const Vec3 normal{0.0, 0.0, 1.0};
    const Vec3 p{x, y, 0.0};
    const Vec3 to_light = normalize(sub(light, p));
    const Vec3 to_view = normalize(sub(eye, p));
    const Vec3 halfway = normalize(add(to_light, to_view));
    const double diffuse = std::max(dot(normal, to_light), 0.0);
    const double highlight =
        highlight_strength * std::pow(std::max(dot(normal, halfway), 0.0), shininess) * 255.0;
    const double shade =
        smoothstep(icon_border_width - 0.01, icon_border_width + 0.01, distance_to_hex_edge(x, y));
    const Rgb base =
        albedo * (ambient_strength + diffuse) * (border_shade + (1.0 - border_shade) * shade);
    return base + Rgb{highlight, highlight, highlight};
}

// The tile on transparent black, or, given a background, on that: the
// coverage mixes the two.
std::vector<std::uint8_t> make_icon(std::uint32_t size, Rgb albedo,
                                    double radius_share = icon_radius,
                                    const Rgb* background = nullptr) {
    constexpr int ss = 8;  // supersampling per axis: the coverage gives the alpha
    const double radius = radius_share * size;
    const double centre = size / 2.0;
    std::vector<std::uint8_t> rgba(std::size_t{size} * size * 4);
    for (std::uint32_t j = 0; j < size; ++j) {
        for (std::uint32_t i = 0; i < size; ++i) {
            Rgb sum;
            int covered = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    const double x = (i + (sx + 0.5) / ss - centre) / radius;
                    const double y = (centre - (j + (sy + 0.5) / ss)) / radius;
                    if (distance_to_hex_edge(x, y) < 0.0) continue;
                    sum = sum + tile_colour(albedo, x, y);
                    ++covered;
                }
            }
            std::uint8_t* px = &rgba[(std::size_t{j} * size + i) * 4];
            const double coverage = static_cast<double>(covered) / (ss * ss);
            if (background != nullptr) {
                const Rgb tile = covered == 0 ? *background : sum * (1.0 / covered);
                const Rgb c = mix(*background, tile, coverage);
                px[0] = to_byte(c.r);
                px[1] = to_byte(c.g);
                px[2] = to_byte(c.b);
                px[3] = 255;
                continue;
            }
            if (covered == 0) continue;  // transparent black
            sum = sum * (1.0 / covered);
            px[0] = to_byte(sum.r);
            px[1] = to_byte(sum.g);
            px[2] = to_byte(sum.b);
            px[3] = to_byte(255.0 * coverage);
        }
    }
    return rgba;
}

// ---------------------------------------------------------------------------
// Windows icon: the same picture in the sizes Explorer and the task bar ask
// for. Below 256 pixels each is an uncompressed 32-bit bitmap (straight
// alpha, plus the 1-bit mask that older readers use), which every reader
// takes; 256 is PNG-compressed, the one PNG entry Windows reads everywhere.

constexpr std::array<std::uint32_t, 6> ico_sizes{16, 24, 32, 48, 64, 256};
constexpr std::uint32_t ico_png_size = 256;

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// The icon image as a bitmap: BITMAPINFOHEADER (height doubled, as it covers
// the colour rows and the mask rows), BGRA rows bottom first, then the mask,
// each of its rows padded to 4 bytes, set where the pixel is transparent.
std::vector<std::uint8_t> ico_bitmap(std::uint32_t size, std::span<const std::uint8_t> rgba) {
    const std::uint32_t mask_row = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, size);
    put32(out, 2 * size);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // BI_RGB
    put32(out, size * size * 4 + mask_row * size);
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, palette
    for (std::uint32_t row = size; row-- > 0;) {
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint8_t* px = &rgba[(std::size_t{row} * size + x) * 4];
            out.insert(out.end(), {px[2], px[1], px[0], px[3]});
        }
    }
    for (std::uint32_t row = size; row-- > 0;) {
        std::vector<std::uint8_t> bits(mask_row, 0);
        for (std::uint32_t x = 0; x < size; ++x) {
            if (rgba[(std::size_t{row} * size + x) * 4 + 3] == 0) {
                bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | (0x80u >> (x % 8)));
            }
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

// ICONDIR, one ICONDIRENTRY per image, then the images.
std::vector<std::uint8_t> ico_file(std::span<const std::uint32_t> sizes,
                                   std::span<const std::vector<std::uint8_t>> images) {
    std::vector<std::uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon
    put16(out, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::uint32_t edge = sizes[i] >= 256 ? 0 : sizes[i];  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(edge));
        out.push_back(static_cast<std::uint8_t>(edge));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// ---------------------------------------------------------------------------

bool write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Streams write chars; the bytes are the same memory seen as char.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), bytes.size());
    return true;
}

// The .ico file, its folder made if need be.
bool write_windows_icon(const fs::path& ico, Rgb albedo) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const std::uint32_t size : ico_sizes) {
        const std::vector<std::uint8_t> rgba = make_icon(size, albedo);
        if (size != ico_png_size) {
            images.push_back(ico_bitmap(size, rgba));
            continue;
        }
        auto png = kelvo::tools::encode_png(size, size, PngColor::rgba, rgba);
        if (!png) {
            std::fprintf(stderr, "make_assets: ico %u: %s\n", size, png.error().c_str());
            return false;
        }
        images.push_back(std::move(*png));
    }
    std::error_code ec;
    if (ico.has_parent_path()) fs::create_directories(ico.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "make_assets: %s: %s\n", ico.parent_path().string().c_str(),
                     ec.message().c_str());
        return false;
    }
    return write_file(ico, ico_file(ico_sizes, images));
}

// The desktop icon in the sizes of an icon theme, under theme/<n>x<n>/apps.
bool write_theme_icons(const fs::path& theme, Rgb albedo) {
    for (const std::uint32_t size : icon_sizes) {
        const std::string edge = std::to_string(size);
        std::string dims = edge;
        dims += 'x';
        dims += edge;
        const fs::path folder = theme / dims / "apps";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_assets: %s: %s\n", folder.string().c_str(),
                         ec.message().c_str());
            return false;
        }
        const auto icon =
            kelvo::tools::encode_png(size, size, PngColor::rgba, make_icon(size, albedo));
        if (!icon) {
            std::fprintf(stderr, "make_assets: icon %s: %s\n", edge.c_str(), icon.error().c_str());
            return false;
        }
        if (!write_file(folder / "kelvo-hex.png", *icon)) return false;
    }
    return true;
}

// Web icons: the manifest's 192 and 512 pixel ones as the desktop's, and a
// maskable one, which a launcher crops to its own shape: opaque, in the
// page's background colour, the tile within the middle circle of 40% of the
// width in radius that every mask keeps.
constexpr Rgb web_background{0, 0, 0};
constexpr double maskable_radius = 0.38;

bool write_web_icons(const fs::path& dir, Rgb albedo) {
    struct WebIcon {
        const char* file;
        std::uint32_t size;
        bool maskable;
    };
    constexpr std::array<WebIcon, 3> web_icons{{{"icon-192.png", 192, false},
                                                {"icon-512.png", 512, false},
                                                {"icon-maskable-512.png", 512, true}}};
    for (const WebIcon& w : web_icons) {
        const auto rgba = w.maskable ? make_icon(w.size, albedo, maskable_radius, &web_background)
                                     : make_icon(w.size, albedo);
        const auto icon = kelvo::tools::encode_png(w.size, w.size, PngColor::rgba, rgba);
        if (!icon) {
            std::fprintf(stderr, "make_assets: %s: %s\n", w.file, icon.error().c_str());
            return false;
        }
        if (!write_file(dir / w.file, *icon)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(
            stderr,
            "usage: make_assets <assets-dir> [<icon-theme-dir> [<windows-ico> [<web-dir>]]]\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_assets: %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return 1;
    }

    const std::vector<std::uint8_t> trixels = make_trixel_texture();
    const auto png = kelvo::tools::encode_png(tile_size, tile_size, PngColor::rgba, trixels);
    if (!png) {
        std::fprintf(stderr, "make_assets: kelvo-trixel.png: %s\n", png.error().c_str());
        return 1;
    }
    if (!write_file(dir / "kelvo-trixel.png", *png)) return 1;

    for (std::size_t face = 0; face < face_files.size(); ++face) {
        const auto jpeg =
            kelvo::tools::encode_jpeg(face_size, face_size, make_sky_face(face), jpeg_quality);
        if (!jpeg) {
            std::fprintf(stderr, "make_assets: %s: %s\n", face_files[face], jpeg.error().c_str());
            return 1;
        }
        if (!write_file(dir / face_files[face], *jpeg)) return 1;
    }

    const Rgb albedo = tile_albedo(trixels);
    if (argc >= 3 && !write_theme_icons(argv[2], albedo)) return 1;
    if (argc >= 4 && !write_windows_icon(argv[3], albedo)) return 1;
    if (argc == 5 && !write_web_icons(argv[4], albedo)) return 1;
    return 0;
}
