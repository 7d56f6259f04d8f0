// What every input source hands the fly camera for one pass: how far to move
// along its four directions and how far to turn. Keys and mouse
// (fly_camera.hpp) and game controllers (gamepad.hpp) each turn their own
// state into one of these; the camera takes the sum (steer_camera), so its
// speed and its pitch limit are applied in one place for all of them.
#pragma once

namespace kelvo {

// Each a share of the camera's speed, in [0, 1]: 1 is a full step, as a held
// key makes. Four shares rather than a signed pair, so that opposite keys
// held together take both steps, one after the other, as they always have.
struct Move {
    float forward = 0.0f;
    float backward = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

// Degrees this pass: positive yaw turns right, positive pitch looks up.
struct Turn {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

struct Steering {
    Move move;
    Turn turn;
};

// Two sources at once: each move share adds up to at most a full step, turns
// add. A source that does nothing (all zeros) leaves the other's values as
// they were, to the bit (but for a -0, which becomes +0).
Steering combined(const Steering& a, const Steering& b);

}  // namespace kelvo
