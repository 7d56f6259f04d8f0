// The one path every input source takes to the camera, and the pads' part of
// it, without SDL: steer_camera, combined, stick_deflection, pad_steering.
#include "app/steering.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "app/fly_camera.hpp"
#include "app/gamepad.hpp"

namespace kelvo {
namespace {

// Same bits, not only equal: -0 and +0 differ here.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same(const FlyCamera& a, const FlyCamera& b, int pass) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same_bits(a.position[i], b.position[i]))
            << "pass " << pass << " position[" << i << "] " << a.position[i] << " vs "
            << b.position[i];
        EXPECT_TRUE(same_bits(a.front[i], b.front[i])) << "pass " << pass << " front[" << i << "]";
    }
    EXPECT_TRUE(same_bits(a.yaw, b.yaw)) << "pass " << pass;
    EXPECT_TRUE(same_bits(a.pitch, b.pitch)) << "pass " << pass;
}

// The camera update as it was before any source but the keys and the mouse
// existed, step by step: one step of speed per held flag, forward, backward,
// left, right, in that order.
void reference_update(FlyCamera& c, MouseDelta& delta) {
    const MouseDelta d = delta;
    delta = MouseDelta{};
    c.yaw = c.yaw + static_cast<float>(d.dx) * 0.25f;
    c.pitch = c.pitch + static_cast<float>(-std::int64_t{d.dy}) * 0.25f;
    if (c.pitch > 89.0f) c.pitch = 89.0f;
    if (c.pitch < -89.0f) c.pitch = -89.0f;
    const float y = c.yaw * 0.017453292f;
    const float p = c.pitch * 0.017453292f;
    const glm::vec3 v{std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)};
    const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    c.front = {v.x * inv, v.y * inv, v.z * inv};
    const glm::vec3 f = c.front;
    const glm::vec3 step{f.x * c.speed, f.y * c.speed, f.z * c.speed};
    if (c.moving_forward) c.position = c.position + step;
    if (c.moving_backward) c.position = c.position - step;
    if (c.moving_left || c.moving_right) {
        const glm::vec3 u = c.up;
        const glm::vec3 r{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        const float rinv = 1.0f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        const glm::vec3 side{r.x * rinv * c.speed, r.y * rinv * c.speed, r.z * rinv * c.speed};
        if (c.moving_left) c.position = c.position - side;
        if (c.moving_right) c.position = c.position + side;
    }
}

// A fixed pseudo-random script of held keys and mouse motion.
struct Script {
    std::uint32_t state = 12345u;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

TEST(SteeringTest, KeysAndMouseGiveTheSameFloatsAsTheStepByStepUpdate) {
    // Both loops' paths: the keys and mouse alone (update_camera), and summed
    // with a source that does nothing (what the loop does with no pad).
    FlyCamera reference;
    FlyCamera alone;
    FlyCamera summed;
    Script script;
    bool pitch_limited = false;
    bool yaw_beyond_a_turn = false;
    for (int pass = 0; pass < 2000; ++pass) {
        const std::uint32_t keys = script.next();
        const Sint32 dx = static_cast<Sint32>(script.next() % 81) - 40;
        const Sint32 dy = static_cast<Sint32>(script.next() % 81) - 40;
        for (FlyCamera* c : {&reference, &alone, &summed}) {
            c->moving_forward = (keys & 1u) != 0;
            c->moving_backward = (keys & 2u) != 0;
            c->moving_left = (keys & 4u) != 0;
            c->moving_right = (keys & 8u) != 0;
        }
        MouseDelta r{dx, dy};
        MouseDelta a{dx, dy};
        MouseDelta s{dx, dy};
        reference_update(reference, r);
        update_camera(alone, a);
        steer_camera(summed, combined(take_keys_and_mouse(summed, s), pad_steering(PadState{})));
        expect_same(alone, reference, pass);
        expect_same(summed, reference, pass);
        EXPECT_EQ(a.dx, 0);
        EXPECT_EQ(s.dy, 0);
        if (::testing::Test::HasFailure()) break;
        pitch_limited = pitch_limited || std::fabs(reference.pitch) == 89.0f;
        yaw_beyond_a_turn = yaw_beyond_a_turn || reference.yaw < 0.0f || reference.yaw >= 360.0f;
    }
    // The script went through the corners: the pitch limit, yaw unwrapped.
    EXPECT_TRUE(pitch_limited);
    EXPECT_TRUE(yaw_beyond_a_turn);
}

TEST(SteeringTest, CombinedAddsSharesUpToAFullStepAndAddsTurns) {
    const Steering a{{1.0f, 0.25f, 0.0f, 0.5f}, {3.5f, -1.25f}};
    const Steering b{{0.5f, 0.5f, 0.75f, 0.75f}, {-1.0f, 2.0f}};
    const Steering sum = combined(a, b);
    EXPECT_EQ(sum.move.forward, 1.0f);
    EXPECT_EQ(sum.move.backward, 0.75f);
    EXPECT_EQ(sum.move.left, 0.75f);
    EXPECT_EQ(sum.move.right, 1.0f);
    EXPECT_EQ(sum.turn.yaw, 2.5f);
    EXPECT_EQ(sum.turn.pitch, 0.75f);

    // Nothing added leaves a value's bits as they were.
    const float values[] = {0.0f,   1.0f,  0.1f,
                            -7.75f, 1e30f, std::numeric_limits<float>::denorm_min()};
    for (const float v : values) {
        const Steering s{{v > 0 && v <= 1 ? v : 0.0f, 0.0f, 1.0f, 0.0f}, {v, v * -0.5f - 1.0f}};
        const Steering t = combined(s, Steering{});
        EXPECT_TRUE(same_bits(t.move.forward, s.move.forward)) << v;
        EXPECT_TRUE(same_bits(t.move.left, s.move.left)) << v;
        EXPECT_TRUE(same_bits(t.turn.yaw, s.turn.yaw)) << v;
        EXPECT_TRUE(same_bits(t.turn.pitch, s.turn.pitch)) << v;
    }
}

TEST(SteeringTest, SpeedAndPitchLimitHoldForEverySource) {
    // A pad's full deflection forward and the W key: the same floats.
    FlyCamera by_key;
    by_key.moving_forward = true;
    FlyCamera by_pad;
    PadState pad;
    pad.left_y = -32768;
    pad.right_x = 32767;
    for (int pass = 0; pass < 100; ++pass) {
        MouseDelta mouse{8, 0};  // 2 degrees, the stick's full rate
        update_camera(by_key, mouse);
        steer_camera(by_pad, pad_steering(pad));
        expect_same(by_pad, by_key, pass);
    }
    // Turns stop at the pitch limit whatever turns them.
    FlyCamera looking_up;
    PadState up;
    up.right_y = -32768;
    for (int pass = 0; pass < 100; ++pass) {
        steer_camera(looking_up, combined(pad_steering(up), Steering{{}, {0.0f, 50.0f}}));
        EXPECT_LE(looking_up.pitch, 89.0f);
    }
    EXPECT_EQ(looking_up.pitch, 89.0f);
    // Yaw is not wrapped: 100 passes of 2 degrees from 270.
    EXPECT_EQ(by_pad.yaw, 470.0f);
}

TEST(SteeringTest, StickDeadZoneAndGrowth) {
    const auto at = [](float share) { return static_cast<Sint16>(std::lround(share * 32767.0f)); };
    struct Case {
        const char* name;
        Sint16 x;
        Sint16 y;
        float length;  // of the deflection; -1: only its direction is checked
        float tolerance;
    };
    const Case cases[] = {
        {"at rest", 0, 0, 0.0f, 0.0f},
        {"resting a little off centre", 1200, -900, 0.0f, 0.0f},
        {"just inside the dead zone, along x", at(0.239f), 0, 0.0f, 0.0f},
        {"just inside the dead zone, diagonally", at(0.168f), at(0.168f), 0.0f, 0.0f},
        // Just past the edge the motion starts from nothing, not from a quarter.
        {"just past the edge", at(0.25f), 0, 0.01f / 0.76f, 1e-4f},
        {"half way", 0, at(0.62f), 0.5f, 1e-4f},
        {"full along x", 32767, 0, 1.0f, 0.0f},
        {"full along -x", -32768, 0, 1.0f, 0.0f},
        {"full along -x, 32767 down", -32767, 0, 1.0f, 0.0f},
        {"full along y", 0, 32767, 1.0f, 0.0f},
        {"a square gate's corner", 32767, -32767, 1.0f, 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StickDeflection d = stick_deflection(c.x, c.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (c.tolerance == 0.0f) {
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_NEAR(length, c.length, c.tolerance);
        }
        // In the stick's own direction.
        if (length > 0.0f) {
            const float cross = d.x * static_cast<float>(c.y) - d.y * static_cast<float>(c.x);
            EXPECT_NEAR(cross / (std::hypot(static_cast<float>(c.x), static_cast<float>(c.y))),
                        0.0f, 1e-6f);
            EXPECT_GT(d.x * static_cast<float>(c.x) + d.y * static_cast<float>(c.y), 0.0f);
        }
    }
    // Growing all the way, without a step anywhere from the edge outwards.
    float last = 0.0f;
    for (int v = 0; v <= 32767; v += 7) {
        const StickDeflection d = stick_deflection(static_cast<Sint16>(v), 0);
        EXPECT_GE(d.x, last) << v;
        EXPECT_LE(d.x - last, 7.0f / 32767.0f / 0.76f * 1.01f) << v;
        last = d.x;
    }
    EXPECT_EQ(last, 1.0f);
}

TEST(SteeringTest, WhatEachControlOfAPadDoes) {
    struct Case {
        const char* name;
        PadState pad;
        Move move;
        Turn turn;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"left stick up flies forward", {0, -32768}, {1, 0, 0, 0}, {}},
        {"left stick down flies back", {0, 32767}, {0, 1, 0, 0}, {}},
        {"left stick left flies left", {-32768, 0}, {0, 0, 1, 0}, {}},
        {"left stick right flies right", {32767, 0}, {0, 0, 0, 1}, {}},
        {"right stick right turns right", {0, 0, 32767, 0}, {}, {2, 0}},
        {"right stick left turns left", {0, 0, -32768, 0}, {}, {-2, 0}},
        {"right stick up looks up", {0, 0, 0, -32768}, {}, {0, 2}},
        {"right stick down looks down", {0, 0, 0, 32767}, {}, {0, -2}},
        {"sticks within the dead zone do nothing", {5000, -5000, -4000, 4000}, {}, {}},
        {"direction pad up", {0, 0, 0, 0, true}, {1, 0, 0, 0}, {}},
        {"direction pad down", {0, 0, 0, 0, false, true}, {0, 1, 0, 0}, {}},
        {"direction pad left", {0, 0, 0, 0, false, false, true}, {0, 0, 1, 0}, {}},
        {"direction pad right", {0, 0, 0, 0, false, false, false, true}, {0, 0, 0, 1}, {}},
        {"direction pad and stick: one full step", {0, -32768, 0, 0, true}, {1, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Steering s = pad_steering(c.pad);
        EXPECT_EQ(s.move.forward, c.move.forward);
        EXPECT_EQ(s.move.backward, c.move.backward);
        EXPECT_EQ(s.move.left, c.move.left);
        EXPECT_EQ(s.move.right, c.move.right);
        EXPECT_EQ(s.turn.yaw, c.turn.yaw);
        EXPECT_EQ(s.turn.pitch, c.turn.pitch);
    }
    // A diagonal flies at the stick's speed, not the sum of two keys'.
    const Steering diagonal = pad_steering({32767, -32768});
    EXPECT_NEAR(diagonal.move.forward, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(diagonal.move.right, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(diagonal.move.backward, 0.0f);
    EXPECT_EQ(diagonal.move.left, 0.0f);
}

}  // namespace
}  // namespace kelvo
