/*
 * Flies the camera by keyboard and mouse. Events only record state: key events set held flags on
 * the camera, and mouse motion adds up in a delta. Once per update that state becomes a Steering,
 * which turns the camera and then moves it. Steering is a separate step, so input from another
 * source can drive the same code. Distances are per update and take no account of elapsed time.
 */
#include "app/fly_camera.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo {
namespace {

// Motion is summed; saturate so that an absurd stream of events cannot overflow.
Sint32 saturating_add(Sint32 a, Sint32 b) {
    // Two 32-bit values always fit in a 64-bit sum, so the limits can be tested afterwards:
    // 2147483647 + 10 gives 2147483647 instead of overflowing.
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    if (sum > std::numeric_limits<Sint32>::max()) return std::numeric_limits<Sint32>::max();
    if (sum < std::numeric_limits<Sint32>::min()) return std::numeric_limits<Sint32>::min();
    return static_cast<Sint32>(sum);
}

// Scancodes name positions on the keyboard, so the movement keys stay in place under other
// layouts. Two keys share each flag, and the latest event on either decides it.
void set_movement(FlyCamera& camera, SDL_Scancode scancode, bool held) {
    switch (scancode) {
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_UP:
            camera.moving_forward = held;
            break;
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_DOWN:
            camera.moving_backward = held;
            break;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_RIGHT:
            camera.moving_right = held;
            break;
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_LEFT:
            camera.moving_left = held;
            break;
        default:
            break;
    }
}

glm::vec3 scaled(glm::vec3 v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

glm::vec3 normalised(glm::vec3 v) {
    // The vector must not be zero, as its length is divided by.
    return scaled(v, 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

// Single-precision nearest to pi / 180 (bit pattern 0x3C8EFA35).
constexpr float degrees_to_radians = 0.017453292f;
// A motion of 40 units turns the camera by 10 degrees.
constexpr float mouse_degrees_per_unit = 0.25f;

}  // namespace

EventResult handle_event(const SDL_Event& event, FlyCamera& camera, MouseDelta& mouse_delta) {
    switch (event.type) {
        case SDL_QUIT:
            return EventResult::quit;
        case SDL_KEYDOWN:
            if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return EventResult::quit;
            // Key repeat sends further key-down events while a key is held; setting the flag again
            // changes nothing.
            set_movement(camera, event.key.keysym.scancode, true);
            return EventResult::carry_on;
        case SDL_KEYUP:
            set_movement(camera, event.key.keysym.scancode, false);
            return EventResult::carry_on;
        case SDL_MOUSEMOTION:
            mouse_delta.dx = saturating_add(mouse_delta.dx, event.motion.xrel);
            mouse_delta.dy = saturating_add(mouse_delta.dy, event.motion.yrel);
            return EventResult::carry_on;
        default:
            return EventResult::carry_on;
    }
}

Steering take_keys_and_mouse(const FlyCamera& camera, MouseDelta& mouse_delta) {
    const MouseDelta delta = mouse_delta;
    // Emptied as it is read, so each motion turns the camera once. The held flags stay, since a
    // key goes on moving the camera until its release.
    mouse_delta = MouseDelta{};
    const auto step = [](bool held) { return held ? 1.0f : 0.0f; };
    return {
        {step(camera.moving_forward), step(camera.moving_backward), step(camera.moving_left),
         step(camera.moving_right)},
        {static_cast<float>(delta.dx) * mouse_degrees_per_unit,
         // Negated in 64 bits: the most negative dy has no 32-bit opposite.
         static_cast<float>(-std::int64_t{delta.dy}) * mouse_degrees_per_unit},
    };
}

void steer_camera(FlyCamera& camera, const Steering& steering) {
    camera.yaw = camera.yaw + steering.turn.yaw;
    camera.pitch = camera.pitch + steering.turn.pitch;
    // At 90 degrees front would be parallel to a vertical up vector, their cross product below
    // would be zero, and normalising it would divide by zero. The limit must therefore come before
    // front is computed.
    if (camera.pitch > 89.0f) camera.pitch = 89.0f;
    if (camera.pitch < -89.0f) camera.pitch = -89.0f;

    const float y = camera.yaw * degrees_to_radians;
    const float p = camera.pitch * degrees_to_radians;
    // Yaw 0 with pitch 0 looks along +x, and yaw -90 looks along -z. Positive pitch raises y.
    const glm::vec3 d{std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)};
    camera.front = normalised(d);

    // A share of exactly 1 (a key) makes the step speed * 1 = speed exactly,
    // and a share of 0 takes no step at all: keys move the camera by the
    // same floats as a step of speed per held flag.
    const Move& move = steering.move;
    if (move.forward > 0.0f) {
        camera.position = camera.position + scaled(camera.front, camera.speed * move.forward);
    }
    if (move.backward > 0.0f) {
        camera.position = camera.position - scaled(camera.front, camera.speed * move.backward);
    }
    if (move.left > 0.0f || move.right > 0.0f) {
        // The sideways direction is front x up, taken from the front just computed, so movement
        // follows this update's turn. For front (0, 0, -1) and up (0, 1, 0) it is (1, 0, 0).
        // Normalising keeps sideways speed the same when looking up or down.
        const glm::vec3 f = camera.front;
        const glm::vec3 u = camera.up;
        const glm::vec3 right =
            normalised({f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x});
        if (move.left > 0.0f) {
            camera.position = camera.position - scaled(right, camera.speed * move.left);
        }
        if (move.right > 0.0f) {
            camera.position = camera.position + scaled(right, camera.speed * move.right);
        }
    }
}

void update_camera(FlyCamera& camera, MouseDelta& mouse_delta) {
    steer_camera(camera, take_keys_and_mouse(camera, mouse_delta));
}

}  // namespace kelvo
