/*
 * Checks how SDL events steer a fly camera, in three stages. Hand-built events go straight to
 * handle_event, which turns key presses and releases into movement flags on a FlyCamera and adds
 * mouse motion to a MouseDelta. The update_camera tests then spend that delta on yaw and pitch,
 * and check the front vector rebuilt from those angles and the position moved along it. The last
 * group sends events through the real SDL queue with drain_events, so it needs SDL's event
 * subsystem running and an empty queue before each test. Many tests loop over a table of cases and
 * name the current one with SCOPED_TRACE, so a failure shows which row broke.
 */
#include "app/loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "app/fly_camera.hpp"

namespace kelvo {
namespace {

// --- Events -----------------------------------------------------------------

SDL_Event zeroed(Uint32 type) {
    SDL_Event event;
    // SDL_Event is a union, so the whole of it is cleared to make fields a test does not set read
    // as 0 instead of indeterminate bytes. The type goes in afterwards because the memset would
    // wipe it.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

// The scancode (physical key) and the keycode (what the layout produces) are separate arguments so
// a test can make them disagree. With the defaults the keycode is SDLK_UNKNOWN, so a case built by
// key_down or key_up can only pass if the scancode is what gets matched.
SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = 0,
              Uint8 repeat = 0) {
    SDL_Event event = zeroed(type);
    // The state is derived from the type so the two cannot contradict each other; a type other
    // than SDL_KEYDOWN counts as released.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event key_down(SDL_Scancode scancode) {
    return key(SDL_KEYDOWN, scancode);
}
SDL_Event key_up(SDL_Scancode scancode) {
    return key(SDL_KEYUP, scancode);
}

// SDL counts yrel downwards, so a negative value is an upward movement of the mouse.
SDL_Event motion(Sint32 xrel, Sint32 yrel) {
    SDL_Event event = zeroed(SDL_MOUSEMOTION);
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    // Absolute coordinates are not what turns the camera.
    event.motion.x = 500;
    event.motion.y = 400;
    return event;
}

// Window events share one SDL type and differ only in this inner kind, so closing a window arrives
// here as SDL_WINDOWEVENT and not as SDL_QUIT.
SDL_Event window_event(Uint8 kind) {
    SDL_Event event = zeroed(SDL_WINDOWEVENT);
    event.window.event = kind;
    return event;
}

// --- Camera state -------------------------------------------------------------

struct Flags {
    // The tables below fill this struct by position, so the order forward, backward, right, left
    // must stay as it is: {true, false, false, true} means forward and left. Swapping two members
    // would still compile and silently change what the cases mean.
    bool forward = false;
    bool backward = false;
    bool right = false;
    bool left = false;
    // Comparing the four flags as a whole makes a test fail when an event also changes a flag it
    // should have left alone.
    bool operator==(const Flags&) const = default;
};

// GoogleTest picks this operator up to print both sides of a failed comparison; without it the
// message would show raw bytes. The flags appear as 0 or 1.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{forward " << f.forward << ", backward " << f.backward << ", right " << f.right
               << ", left " << f.left << "}";
}

Flags flags_of(const FlyCamera& c) {
    // Filled by position, so this list has to follow the member order of Flags.
    return {c.moving_forward, c.moving_backward, c.moving_right, c.moving_left};
}

// The reverse of flags_of. It leaves position, angles and front alone, so a test can set the pose
// before or after calling it.
void set_flags(FlyCamera& c, Flags f) {
    c.moving_forward = f.forward;
    c.moving_backward = f.backward;
    c.moving_right = f.right;
    c.moving_left = f.left;
}

// Exact float comparison, meant for values that must be untouched or that are computed without
// rounding. 0.0 and -0.0 compare equal here, while a NaN fails. The checks are non-fatal, so one
// run reports every wrong component.
void expect_vec_eq(glm::vec3 actual, glm::vec3 expected, const char* what) {
    EXPECT_EQ(actual.x, expected.x) << what << ".x";
    EXPECT_EQ(actual.y, expected.y) << what << ".y";
    EXPECT_EQ(actual.z, expected.z) << what << ".z";
}

// The tolerance is absolute and applies to each component separately, not to the length of the
// difference.
void expect_vec_near(glm::vec3 actual, glm::vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ".x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ".y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << ".z";
}

// Everything but the flags, which the callers check on their own.
void expect_pose_unchanged(const FlyCamera& actual, const FlyCamera& before) {
    // Exact comparison is right even for rounded values, because an untouched field keeps the same
    // bits as its copy.
    expect_vec_eq(actual.position, before.position, "position");
    expect_vec_eq(actual.front, before.front, "front");
    expect_vec_eq(actual.up, before.up, "up");
    EXPECT_EQ(actual.speed, before.speed);
    EXPECT_EQ(actual.pitch, before.pitch);
    EXPECT_EQ(actual.yaw, before.yaw);
}

// The viewing direction as the text defines it, written independently.
glm::vec3 reference_front(float yaw, float pitch) {
    // Yaw and pitch are held in degrees, while cos and sin take radians.
    const float y = yaw * 0.017453292f;
    const float p = pitch * 0.017453292f;
    // Yaw turns in the x-z plane starting from +x: at pitch 0, yaw 0 gives (1, 0, 0), yaw 90 gives
    // (0, 0, 1) and yaw 270 gives (0, 0, -1). The factor cos(p) shrinks the horizontal part as the
    // view tilts.
    const float dx = std::cos(y) * std::cos(p);
    const float dy = std::sin(p);
    const float dz = std::sin(y) * std::cos(p);
    // Mathematically the length is already 1, so this step only removes rounding error.
    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    return {dx * inv, dy * inv, dz * inv};
}

// Unit-vector components are compared to 1e-6: about 8 float ulps at 1.0,
// far below any visible error, but a wrong axis, sign or unit is off by much more.
constexpr float unit_tolerance = 1e-6f;

// --- handle_event ---------------------------------------------------------------

TEST(HandleEventTest, TableOfEvents) {
    // Key presses start mostly from none, so a flag being set is visible. Releases of movement
    // keys start from all, which shows both the cleared flag and that the other three survive.
    const Flags none{};
    const Flags all{true, true, true, true};
    // One row is one call: starting from the flags in before, the event must return result and
    // leave the flags in after.
    struct Case {
        const char* name;
        SDL_Event event;
        Flags before;
        EventResult result;
        Flags after;
    };
    const Case cases[] = {
        {"W down",
         key_down(SDL_SCANCODE_W),
         none,
         EventResult::carry_on,
         {true, false, false, false}},
        {"Up down",
         key_down(SDL_SCANCODE_UP),
         none,
         EventResult::carry_on,
         {true, false, false, false}},
        {"S down",
         key_down(SDL_SCANCODE_S),
         none,
         EventResult::carry_on,
         {false, true, false, false}},
        {"Down down",
         key_down(SDL_SCANCODE_DOWN),
         none,
         EventResult::carry_on,
         {false, true, false, false}},
        {"D down",
         key_down(SDL_SCANCODE_D),
         none,
         EventResult::carry_on,
         {false, false, true, false}},
        {"Right down",
         key_down(SDL_SCANCODE_RIGHT),
         none,
         EventResult::carry_on,
         {false, false, true, false}},
        {"A down",
         key_down(SDL_SCANCODE_A),
         none,
         EventResult::carry_on,
         {false, false, false, true}},
        {"Left down",
         key_down(SDL_SCANCODE_LEFT),
         none,
         EventResult::carry_on,
         {false, false, false, true}},
        {"W up", key_up(SDL_SCANCODE_W), all, EventResult::carry_on, {false, true, true, true}},
        {"Up up", key_up(SDL_SCANCODE_UP), all, EventResult::carry_on, {false, true, true, true}},
        {"S up", key_up(SDL_SCANCODE_S), all, EventResult::carry_on, {true, false, true, true}},
        {"Down up",
         key_up(SDL_SCANCODE_DOWN),
         all,
         EventResult::carry_on,
         {true, false, true, true}},
        {"D up", key_up(SDL_SCANCODE_D), all, EventResult::carry_on, {true, true, false, true}},
        {"Right up",
         key_up(SDL_SCANCODE_RIGHT),
         all,
         EventResult::carry_on,
         {true, true, false, true}},
        {"A up", key_up(SDL_SCANCODE_A), all, EventResult::carry_on, {true, true, true, false}},
        {"Left up",
         key_up(SDL_SCANCODE_LEFT),
         all,
         EventResult::carry_on,
         {true, true, true, false}},
        {"repeated W down sets again",
         key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 0, 1),
         none,
         EventResult::carry_on,
         {true, false, false, false}},
        {"modifiers are not looked at",
         key(SDL_KEYDOWN, SDL_SCANCODE_D, SDLK_d, KMOD_LSHIFT | KMOD_CTRL),
         none,
         EventResult::carry_on,
         {false, false, true, false}},
        // Matched by physical position: W on an AZERTY layout produces 'z'.
        {"scancode W with keycode z",
         key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_z),
         none,
         EventResult::carry_on,
         {true, false, false, false}},
        {"keycode w on another scancode", key(SDL_KEYDOWN, SDL_SCANCODE_Z, SDLK_w), none,
         EventResult::carry_on, none},
        {"unrelated key down", key_down(SDL_SCANCODE_Q), none, EventResult::carry_on, none},
        {"unrelated key up", key_up(SDL_SCANCODE_Q), all, EventResult::carry_on, all},
        {"space up", key_up(SDL_SCANCODE_SPACE), all, EventResult::carry_on, all},
        {"scancode 0 down", key_down(SDL_SCANCODE_UNKNOWN), none, EventResult::carry_on, none},
        {"scancode 0 up", key_up(SDL_SCANCODE_UNKNOWN), all, EventResult::carry_on, all},
        {"Escape down quits", key_down(SDL_SCANCODE_ESCAPE), none, EventResult::quit, none},
        {"Escape down quits, flags kept", key_down(SDL_SCANCODE_ESCAPE), all, EventResult::quit,
         all},
        {"Escape up does nothing", key_up(SDL_SCANCODE_ESCAPE), none, EventResult::carry_on, none},
        {"Escape up keeps flags", key_up(SDL_SCANCODE_ESCAPE), all, EventResult::carry_on, all},
        {"keycode Escape on another scancode", key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_ESCAPE), none,
         EventResult::carry_on, none},
        {"SDL_QUIT quits", zeroed(SDL_QUIT), all, EventResult::quit, all},
        {"window close event is ignored", window_event(SDL_WINDOWEVENT_CLOSE), none,
         EventResult::carry_on, none},
        {"window resize is ignored", window_event(SDL_WINDOWEVENT_RESIZED), all,
         EventResult::carry_on, all},
        {"user event is ignored", zeroed(SDL_USEREVENT), all, EventResult::carry_on, all},
        {"mouse button is ignored", zeroed(SDL_MOUSEBUTTONDOWN), none, EventResult::carry_on, none},
        {"mouse wheel is ignored", zeroed(SDL_MOUSEWHEEL), none, EventResult::carry_on, none},
        {"text input is ignored", zeroed(SDL_TEXTINPUT), none, EventResult::carry_on, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlyCamera camera;
        set_flags(camera, c.before);
        // The copy is taken after set_flags, so it holds the exact state the event is about to
        // meet.
        const FlyCamera before = camera;
        // Non-zero and of opposite signs, so both a reset to zero and a stray addition would show
        // up in the checks at the end of the loop.
        MouseDelta delta{3, -4};
        EXPECT_EQ(handle_event(c.event, camera, delta), c.result);
        EXPECT_EQ(flags_of(camera), c.after);
        expect_pose_unchanged(camera, before);
        // Only mouse motion touches the pending delta.
        EXPECT_EQ(delta.dx, 3);
        EXPECT_EQ(delta.dy, -4);
    }
}

// Running totals: dx goes 5, then 5 - 12 = -7; dy goes -7, then -7 + 2 = -5. The third event
// carries no motion and must leave the sums alone instead of clearing them.
TEST(HandleEventTest, MouseMotionIsSummed) {
    FlyCamera camera;
    const FlyCamera before = camera;
    MouseDelta delta;
    EXPECT_EQ(handle_event(motion(5, -7), camera, delta), EventResult::carry_on);
    EXPECT_EQ(delta.dx, 5);
    EXPECT_EQ(delta.dy, -7);
    EXPECT_EQ(handle_event(motion(-12, 2), camera, delta), EventResult::carry_on);
    EXPECT_EQ(delta.dx, -7);
    EXPECT_EQ(delta.dy, -5);
    EXPECT_EQ(handle_event(motion(0, 0), camera, delta), EventResult::carry_on);
    EXPECT_EQ(delta.dx, -7);
    EXPECT_EQ(delta.dy, -5);
    // Motion is only collected here; the camera turns in update_camera.
    expect_pose_unchanged(camera, before);
    EXPECT_EQ(flags_of(camera), Flags{});
}

TEST(HandleEventTest, HugeMotionDoesNotOverflow) {
    FlyCamera camera;
    // Both sums start one step inside the Sint32 range. Plain addition would end 9 beyond each
    // limit, and signed overflow is undefined behaviour in C++, so the handler has to check the
    // range before it stores the sum.
    MouseDelta delta{std::numeric_limits<Sint32>::max() - 1,
                     std::numeric_limits<Sint32>::min() + 1};
    handle_event(motion(10, -10), camera, delta);
    // Saturated rather than wrapped: the direction of the motion survives.
    EXPECT_EQ(delta.dx, std::numeric_limits<Sint32>::max());
    EXPECT_EQ(delta.dy, std::numeric_limits<Sint32>::min());
}

TEST(HandleEventTest, ReleasingOneOfTwoForwardKeysClearsTheFlag) {
    struct Case {
        SDL_Scancode first;
        SDL_Scancode second;
        SDL_Scancode released;
        // A pointer to member lets each row name the flag it is about; it is read with .* on the
        // result of flags_of.
        bool Flags::*flag;
    };
    const Case cases[] = {
        {SDL_SCANCODE_W, SDL_SCANCODE_UP, SDL_SCANCODE_UP, &Flags::forward},
        {SDL_SCANCODE_W, SDL_SCANCODE_UP, SDL_SCANCODE_W, &Flags::forward},
        {SDL_SCANCODE_S, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, &Flags::backward},
        {SDL_SCANCODE_D, SDL_SCANCODE_RIGHT, SDL_SCANCODE_D, &Flags::right},
        {SDL_SCANCODE_A, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, &Flags::left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.released));
        FlyCamera camera;
        MouseDelta delta;
        handle_event(key_down(c.first), camera, delta);
        handle_event(key_down(c.second), camera, delta);
        // Without this check the later EXPECT_FALSE would also pass if the presses had never set
        // the flag.
        EXPECT_TRUE(flags_of(camera).*c.flag);
        handle_event(key_up(c.released), camera, delta);
        // The other key is still held, but the flag is one bit, not a count.
        EXPECT_FALSE(flags_of(camera).*c.flag);
        // Nothing else may be set either, so a key mapped to a second direction would fail here.
        EXPECT_EQ(flags_of(camera), Flags{});
    }
}

// --- update_camera --------------------------------------------------------------

TEST(FlyCameraTest, InitialValues) {
    const FlyCamera camera;
    expect_vec_eq(camera.position, {0.0f, 0.0f, 0.0f}, "position");
    expect_vec_eq(camera.front, {0.0f, 0.0f, -1.0f}, "front");
    expect_vec_eq(camera.up, {0.0f, 1.0f, 0.0f}, "up");
    EXPECT_EQ(camera.speed, 0.1f);
    EXPECT_EQ(camera.pitch, 0.0f);
    // Yaw 270 and the initial front agree: cos 270 is 0 and sin 270 is -1, which gives (0, 0, -1)
    // at pitch 0. Changing one default without the other would make the view jump on the first
    // update.
    EXPECT_EQ(camera.yaw, 270.0f);
    EXPECT_EQ(flags_of(camera), Flags{});
    const MouseDelta delta;
    EXPECT_EQ(delta.dx, 0);
    EXPECT_EQ(delta.dy, 0);
}

// An update with no motion and no flags set still rebuilds front from the starting angles. It must
// reproduce the initial direction and leave the position exactly at the origin.
TEST(FlyCameraTest, FirstUpdateLooksDownNegativeZ) {
    FlyCamera camera;
    MouseDelta delta;
    update_camera(camera, delta);
    // cos(270 degrees) in float is about -4.4e-8, not 0, so x is only near 0.
    EXPECT_NEAR(camera.front.x, 0.0f, unit_tolerance);
    EXPECT_EQ(camera.front.y, 0.0f);  // sin(0) is exactly 0
    EXPECT_NEAR(camera.front.z, -1.0f, unit_tolerance);
    expect_vec_eq(camera.position, {0.0f, 0.0f, 0.0f}, "position");
    EXPECT_EQ(camera.yaw, 270.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
}

TEST(FlyCameraTest, FrontFollowsYawAndPitch) {
    struct Case {
        float yaw;
        float pitch;
        glm::vec3 expected;
    };
    // Both sin 45 and cos 45, about 0.7071. In the row with yaw 270 and pitch -45, y is sin(-45) =
    // -c45 and z is sin(270) * cos(-45) = -c45.
    const float c45 = std::sqrt(0.5f);
    // The yaws -90, 270 and 630 name the same direction, so these rows show that angles outside 0
    // to 360 are accepted as they are.
    const Case cases[] = {
        {0.0f, 0.0f, {1.0f, 0.0f, 0.0f}},    {90.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
        {180.0f, 0.0f, {-1.0f, 0.0f, 0.0f}}, {270.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
        {-90.0f, 0.0f, {0.0f, 0.0f, -1.0f}}, {630.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
        {0.0f, 45.0f, {c45, c45, 0.0f}},     {270.0f, -45.0f, {0.0f, -c45, -c45}},
        {45.0f, 0.0f, {c45, 0.0f, c45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        FlyCamera camera;
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
        MouseDelta delta;
        update_camera(camera, delta);
        // 630 degrees in radians carries an angle error of a few 1e-7.
        expect_vec_near(camera.front, c.expected, 4 * unit_tolerance, "front");
        // Same formula, same single-precision functions: agreement to the
        // tolerance above (exact unless the steps are reordered).
        expect_vec_near(camera.front, reference_front(c.yaw, c.pitch), unit_tolerance, "reference");
    }
}

TEST(FlyCameraTest, NoMotionStillRecomputesFront) {
    FlyCamera camera;
    // Neither a unit vector nor related to the angles. It has to vanish completely, which proves
    // that front is built from yaw and pitch and not by rotating the old front.
    camera.front = {7.0f, -3.0f, 42.0f};
    camera.yaw = 0.0f;
    camera.pitch = 0.0f;
    MouseDelta delta;
    update_camera(camera, delta);
    // cos(0) = 1 and sin(0) = 0 exactly, so this front is exact.
    expect_vec_eq(camera.front, {1.0f, 0.0f, 0.0f}, "front");
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);

    // A zero vector cannot be normalised, so code that reused the old front would produce NaN here
    // and fail the comparison below.
    camera.front = {0.0f, 0.0f, 0.0f};
    camera.yaw = 123.0f;
    camera.pitch = 30.0f;
    update_camera(camera, delta);
    EXPECT_EQ(camera.yaw, 123.0f);
    EXPECT_EQ(camera.pitch, 30.0f);
    expect_vec_near(camera.front, reference_front(123.0f, 30.0f), unit_tolerance, "front");
}

// The rule is yaw += dx / 4 and pitch -= dy / 4, with pitch then limited to the range -89 to 89. A
// dy of -356 lands on 89 by itself, while -357 would give 89.25 and is cut back.
TEST(FlyCameraTest, MouseMotionTurnsByAQuarterDegreePerUnit) {
    struct Case {
        MouseDelta delta;
        float yaw;
        float pitch;
    };
    const Case cases[] = {
        {{4, 0}, 271.0f, 0.0f},
        {{-4, 0}, 269.0f, 0.0f},
        // Upward motion (negative dy) raises the view.
        {{0, -4}, 270.0f, 1.0f},
        {{0, 4}, 270.0f, -1.0f},
        {{1, -1}, 270.25f, 0.25f},
        // Yaw is never wrapped: 270 + 400 * 0.25 = 370 exactly.
        {{400, 0}, 370.0f, 0.0f},
        {{-1200, 0}, -30.0f, 0.0f},
        // Pitch stops at exactly 89 or -89.
        {{0, -1000}, 270.0f, 89.0f},
        {{0, 1000}, 270.0f, -89.0f},
        {{0, -356}, 270.0f, 89.0f},
        {{0, -357}, 270.0f, 89.0f},
        {{0, 356}, 270.0f, -89.0f},
        // -dy must not overflow for the most negative dy.
        {{0, std::numeric_limits<Sint32>::min()}, 270.0f, 89.0f},
        {{0, std::numeric_limits<Sint32>::max()}, 270.0f, -89.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dx " << c.delta.dx << " dy " << c.delta.dy);
        FlyCamera camera;
        // update_camera clears the delta it is given, so it works on a copy and the table row
        // stays const.
        MouseDelta delta = c.delta;
        update_camera(camera, delta);
        // Exact comparison works because the results are multiples of 0.25 and small enough for a
        // float to hold without rounding.
        EXPECT_EQ(camera.yaw, c.yaw);
        EXPECT_EQ(camera.pitch, c.pitch);
        EXPECT_EQ(delta.dx, 0);
        EXPECT_EQ(delta.dy, 0);
        expect_vec_near(camera.front, reference_front(c.yaw, c.pitch), unit_tolerance, "front");
    }
}

// The limit stops short of 90 degrees, where front would be parallel to an up of (0, 1, 0) and
// their cross product, which gives the sideways direction, would be zero.
TEST(FlyCameraTest, LongVerticalMotionStopsAtTheLimit) {
    struct Case {
        Sint32 dy;
        float limit;
    };
    // A dy of 1000 reaches the limit in the first pass. A dy of 7 turns 1.75 degrees per pass and
    // gets there in pass 51, so the limit is also approached in small steps that do not land on
    // it.
    const Case cases[] = {{-1000, 89.0f}, {1000, -89.0f}, {-7, 89.0f}, {7, -89.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        FlyCamera camera;
        for (int pass = 0; pass < 200; ++pass) {
            MouseDelta delta{0, c.dy};
            update_camera(camera, delta);
            // Checked in every pass, so a pitch that overshoots once and is corrected later still
            // fails.
            EXPECT_GE(camera.pitch, -89.0f);
            EXPECT_LE(camera.pitch, 89.0f);
        }
        EXPECT_EQ(camera.pitch, c.limit);
        // Coming back from the limit starts at the limit, not beyond it.
        MouseDelta back{0, c.dy > 0 ? -4 : 4};
        update_camera(camera, back);
        // For dy -1000 the pitch sits at 89, and 4 units back is 1 degree, giving 88. If the
        // excess of the 200 passes had been stored, this small motion would leave the pitch at 89.
        EXPECT_EQ(camera.pitch, c.limit > 0 ? 88.0f : -88.0f);
    }
}

TEST(FlyCameraTest, YawKeepsGrowingPast360) {
    FlyCamera camera;
    for (int pass = 0; pass < 10; ++pass) {
        MouseDelta delta{400, 0};
        update_camera(camera, delta);
    }
    // 270 + 10 * 100, all exact in float.
    EXPECT_EQ(camera.yaw, 1270.0f);
    // 1270 = 3 * 360 + 190; float angle error at 22 rad is a few 1e-6.
    expect_vec_near(camera.front, reference_front(190.0f, 0.0f), 1e-5f, "front");
}

TEST(FlyCameraTest, SingleMovementsAtTheStart) {
    struct Case {
        const char* name;
        Flags flags;
        glm::vec3 expected;
        // Whether the non-zero components of expected must match to the last bit instead of within
        // the tolerance.
        bool exact_main_axis;
    };
    // Each active direction adds its own full step and the sum is not rescaled, so forward and
    // right together cover about 0.141 and not 0.1.
    const Case cases[] = {
        {"forward", {true, false, false, false}, {0.0f, 0.0f, -0.1f}, true},
        {"backward", {false, true, false, false}, {0.0f, 0.0f, 0.1f}, true},
        {"right", {false, false, true, false}, {0.1f, 0.0f, 0.0f}, true},
        {"left", {false, false, false, true}, {-0.1f, 0.0f, 0.0f}, true},
        // The second step adds the first's off-axis -4.4e-9 to 0.1, which may
        // round to the float next to 0.1: no exact check.
        {"forward and right", {true, false, true, false}, {0.1f, 0.0f, -0.1f}, false},
        {"all four cancel", {true, true, true, true}, {0.0f, 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlyCamera camera;
        set_flags(camera, c.flags);
        MouseDelta delta;
        update_camera(camera, delta);
        // Off-axis components come from cos(270 degrees) ~ -4.4e-8 times the
        // step 0.1, so they are below 1e-8; 1e-7 allows that and nothing more.
        expect_vec_near(camera.position, c.expected, 1e-7f, "position");
        // The step along the main axis is exactly speed (the unit vectors'
        // main components are exactly +-1 in float).
        if (c.exact_main_axis) {
            // An expected 0 marks an off-axis component, which carries rounding and is left to the
            // tolerance check. The row where all four cancel therefore gets no exact comparison on
            // x or z, although its exact_main_axis is true.
            if (c.expected.x != 0.0f) {
                EXPECT_EQ(camera.position.x, c.expected.x);
            }
            if (c.expected.z != 0.0f) {
                EXPECT_EQ(camera.position.z, c.expected.z);
            }
        }
        // Exact, because at pitch 0 the front has y = sin(0) = 0 and the sideways direction is
        // horizontal.
        EXPECT_EQ(camera.position.y, 0.0f);
        // An update reads the flags without clearing them, so a held key goes on moving the camera
        // in later passes.
        EXPECT_EQ(flags_of(camera), c.flags);
    }
}

TEST(FlyCameraTest, RightIsFrontCrossUp) {
    // Facing +x (yaw 0), right is +z.
    FlyCamera camera;
    // front (1, 0, 0) cross up (0, 1, 0) is (0, 0, 1). The camera still holds its initial front
    // when the update starts, and that one would give a step along +x, so the test also proves
    // that front is rebuilt before the movement.
    camera.yaw = 0.0f;
    camera.moving_right = true;
    MouseDelta delta;
    update_camera(camera, delta);
    expect_vec_eq(camera.position, {0.0f, 0.0f, 0.1f}, "position");

    // Looking up, sideways motion stays horizontal and has length speed.
    FlyCamera up;
    // At pitch 60 front is about (0, 0.866, -0.5), and its cross product with up has length 0.5
    // only. Without normalising it the step would be 0.05 instead of 0.1.
    up.pitch = 60.0f;
    up.moving_left = true;
    update_camera(up, delta);
    // Normalised right vector times 0.1: rounding of a few ulps at 0.1.
    expect_vec_near(up.position, {-0.1f, 0.0f, 0.0f}, 1e-7f, "position");
    EXPECT_EQ(up.position.y, 0.0f);
}

TEST(FlyCameraTest, ForwardFollowsPitch) {
    FlyCamera camera;
    camera.moving_forward = true;
    MouseDelta delta{0, -120};  // pitch 30
    // The turn takes effect before the step of the same pass. If movement came first, the camera
    // would end at (0, 0, -0.1) with no height gained.
    update_camera(camera, delta);
    EXPECT_EQ(camera.pitch, 30.0f);
    // Step of 0.1 along (0, sin 30, -cos 30); a few ulps of rounding at 0.1.
    expect_vec_near(camera.position, {0.0f, 0.05f, -0.1f * std::sqrt(0.75f)}, 1e-7f, "position");
}

TEST(FlyCameraTest, OppositeKeysCancel) {
    struct Case {
        const char* name;
        Flags flags;
    };
    const Case cases[] = {
        {"forward and backward", {true, true, false, false}},
        {"right and left", {false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlyCamera camera;
        // A start away from the origin and uneven angles make the steps round on all three axes,
        // so cancelling is tested under worse conditions than at zero.
        camera.position = {1.3f, -2.7f, 5.1f};
        camera.yaw = 33.0f;
        camera.pitch = 12.0f;
        set_flags(camera, c.flags);
        const glm::vec3 start = camera.position;
        for (int pass = 0; pass < 100; ++pass) {
            MouseDelta delta;
            update_camera(camera, delta);
        }
        // Each pass adds and subtracts the same step, which returns p exactly
        // unless p + step crosses a power of two or ties; even then a pass is
        // off by at most one ulp below 8 (4.8e-7). 100 passes: at most 4.8e-5,
        // while a missing or doubled step would be off by 10.
        expect_vec_near(camera.position, start, 5e-5f, "position");
    }
}

TEST(FlyCameraTest, MovementIsPerPass) {
    FlyCamera camera;
    camera.moving_forward = true;
    // update_camera takes no elapsed time, so speed is a distance per call: 60 calls of 0.1 move
    // the camera 6 units, however long they take.
    for (int pass = 0; pass < 60; ++pass) {
        MouseDelta delta;
        update_camera(camera, delta);
    }
    // 60 float additions of 0.1 to values below 6: each rounds by at most
    // 2.4e-7, so the sum is within 1.5e-5 of 6.
    EXPECT_NEAR(camera.position.z, -6.0f, 2e-5f);
    EXPECT_NEAR(camera.position.x, 0.0f, 1e-6f);  // 60 * 4.4e-9 from cos(270 degrees)
    EXPECT_EQ(camera.position.y, 0.0f);
}

TEST(FlyCameraTest, MotionPendingIsTakenOnce) {
    FlyCamera camera;
    MouseDelta delta{40, -8};
    // 40 units right add 10 degrees to the yaw of 270, and 8 units up add 2 degrees to the pitch
    // of 0.
    update_camera(camera, delta);
    EXPECT_EQ(camera.yaw, 280.0f);
    EXPECT_EQ(camera.pitch, 2.0f);
    EXPECT_EQ(delta.dx, 0);
    EXPECT_EQ(delta.dy, 0);
    // A second pass with no new motion does not turn again.
    update_camera(camera, delta);
    EXPECT_EQ(camera.yaw, 280.0f);
    EXPECT_EQ(camera.pitch, 2.0f);
}

TEST(FlyCameraTest, UnrelatedKeyUpsChangeNothing) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_Q,      SDL_SCANCODE_E,
                                 SDL_SCANCODE_SPACE,   SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE,
                                 SDL_SCANCODE_KP_8};
    for (const SDL_Scancode k : keys) {
        SCOPED_TRACE(static_cast<int>(k));
        FlyCamera camera;
        // Two flags are set and two are clear, so an event that wrongly clears or sets a flag can
        // be noticed.
        set_flags(camera, {true, false, true, false});
        MouseDelta delta;
        EXPECT_EQ(handle_event(key_up(k), camera, delta), EventResult::carry_on);
        EXPECT_EQ(handle_event(key_down(SDL_SCANCODE_UNKNOWN), camera, delta),
                  EventResult::carry_on);
        EXPECT_EQ(flags_of(camera), (Flags{true, false, true, false}));
        update_camera(camera, delta);
        // Forward and right still move the camera after the ignored events.
        expect_vec_near(camera.position, {0.1f, 0.0f, -0.1f}, 1e-7f, "position");
    }
}

// --- drain_events -----------------------------------------------------------------

// Only the event subsystem: no display is needed.
class DrainEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Events may already be queued once SDL has started; removing them means a test sees only
        // what it pushes. If SDL_Init fails, the ASSERT returns from SetUp and GoogleTest skips
        // the test body.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Shuts SDL down completely, so the next test starts with its own SDL_Init.
        SDL_Quit();
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
    // value on error, so comparing with 1 catches both failures. It takes a pointer, and the
    // by-value parameter gives temporaries from the helpers an address. A failed ASSERT leaves
    // only this function; the calling test runs on.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // SDL_PEEKEVENT copies events without removing them, so a test can look at the queue and still
    // drain it afterwards. At most 64 events are returned, in queue order.
    static std::vector<SDL_Event> queued() {
        std::vector<SDL_Event> events(64);
        const int n = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_PEEKEVENT,
                                     SDL_FIRSTEVENT, SDL_LASTEVENT);
        // A fatal ASSERT is not possible in a function that returns a value. The failure is
        // recorded here and the next line turns a negative count into an empty list, since
        // converting it to size_t would ask for an enormous vector.
        EXPECT_GE(n, 0) << SDL_GetError();
        events.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        return events;
    }

    // GoogleTest creates a new fixture object for every test, so both members start from their
    // defaults each time.
    FlyCamera camera;
    MouseDelta delta;
};

// An empty queue is the normal case for an idle pass: the call must return at once instead of
// waiting for an event.
TEST_F(DrainEventsTest, EmptyQueueCarriesOn) {
    EXPECT_EQ(drain_events(camera, delta), EventResult::carry_on);
    EXPECT_EQ(flags_of(camera), Flags{});
}

// Ignored events sit between the ones that count, so stopping at the first of them would lose the
// later key and motion. The two motions add up to 40 + 60 = 100 and -8 - 12 = -20.
TEST_F(DrainEventsTest, HandlesEveryQueuedEvent) {
    push(key_down(SDL_SCANCODE_W));
    push(motion(40, -8));
    push(zeroed(SDL_USEREVENT));
    push(key_down(SDL_SCANCODE_LEFT));
    push(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(motion(60, -12));
    push(key_up(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(drain_events(camera, delta), EventResult::carry_on);
    EXPECT_EQ(flags_of(camera), (Flags{true, false, false, true}));
    EXPECT_EQ(delta.dx, 100);
    EXPECT_EQ(delta.dy, -20);
    EXPECT_TRUE(queued().empty());
}

TEST_F(DrainEventsTest, MotionsInOnePassAreSummedThenReset) {
    push(motion(40, -8));
    push(motion(60, -12));
    // Fatal, because the exact angles below mean nothing if the events were not drained.
    ASSERT_EQ(drain_events(camera, delta), EventResult::carry_on);
    update_camera(camera, delta);
    // 270 + 100 * 0.25 and 0 + 20 * 0.25, both exact.
    EXPECT_EQ(camera.yaw, 295.0f);
    EXPECT_EQ(camera.pitch, 5.0f);
    EXPECT_EQ(delta.dx, 0);
    EXPECT_EQ(delta.dy, 0);
    expect_vec_near(camera.front, reference_front(295.0f, 5.0f), unit_tolerance, "front");

    // The next pass starts from nothing.
    ASSERT_EQ(drain_events(camera, delta), EventResult::carry_on);
    update_camera(camera, delta);
    EXPECT_EQ(camera.yaw, 295.0f);
    EXPECT_EQ(camera.pitch, 5.0f);
}

// Quitting takes effect at once: events behind Escape are neither applied nor thrown away, and a
// later call picks them up in order.
TEST_F(DrainEventsTest, EscapeEndsThePassAndLeavesTheRestQueued) {
    push(key_down(SDL_SCANCODE_ESCAPE));
    push(key_down(SDL_SCANCODE_W));
    push(motion(8, 8));
    EXPECT_EQ(drain_events(camera, delta), EventResult::quit);
    EXPECT_FALSE(camera.moving_forward);
    EXPECT_EQ(delta.dx, 0);
    EXPECT_EQ(delta.dy, 0);

    const std::vector<SDL_Event> rest = queued();
    // Fatal, because the lines below index both elements.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(rest[0].key.keysym.scancode, SDL_SCANCODE_W);
    EXPECT_EQ(rest[1].type, static_cast<Uint32>(SDL_MOUSEMOTION));

    // Draining again finds them.
    EXPECT_EQ(drain_events(camera, delta), EventResult::carry_on);
    EXPECT_TRUE(camera.moving_forward);
    EXPECT_EQ(delta.dx, 8);
}

// The quit event splits the queue: D before it is applied, A after it stays queued.
TEST_F(DrainEventsTest, QuitEventEndsThePass) {
    push(key_down(SDL_SCANCODE_D));
    push(zeroed(SDL_QUIT));
    push(key_down(SDL_SCANCODE_A));
    EXPECT_EQ(drain_events(camera, delta), EventResult::quit);
    EXPECT_EQ(flags_of(camera), (Flags{false, false, true, false}));
    const std::vector<SDL_Event> rest = queued();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].key.keysym.scancode, SDL_SCANCODE_A);
}

TEST_F(DrainEventsTest, IgnoredEventsDoNotEndThePass) {
    struct Case {
        const char* name;
        SDL_Event event;
    };
    const Case cases[] = {
        {"Escape up", key_up(SDL_SCANCODE_ESCAPE)},
        {"scancode 0 down", key_down(SDL_SCANCODE_UNKNOWN)},
        {"scancode 0 up", key_up(SDL_SCANCODE_UNKNOWN)},
        {"window event", window_event(SDL_WINDOWEVENT_EXPOSED)},
        {"user event", zeroed(SDL_USEREVENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New objects per row, since the fixture's camera lives for the whole loop and would carry
        // the backward flag from one row into the next.
        FlyCamera fresh;
        MouseDelta none;
        push(c.event);
        // Acts as a marker: its flag can only be set if draining went past the ignored event in
        // front of it.
        push(key_down(SDL_SCANCODE_S));
        EXPECT_EQ(drain_events(fresh, none), EventResult::carry_on);
        // The event behind it was handled too.
        EXPECT_EQ(flags_of(fresh), (Flags{false, true, false, false}));
        // Also keeps the rows independent, as a leftover event would be handled during the next
        // one.
        EXPECT_TRUE(queued().empty());
    }
}

}  // namespace
}  // namespace kelvo
