// The first-person fly camera, steered each pass by what the input sources
// hand it (steering.hpp), a fixed step per pass; and the keys-and-mouse
// source: four held movement keys and relative mouse motion.
#pragma once

#include <SDL.h>

#include <glm/glm.hpp>

#include "app/steering.hpp"

namespace kelvo {

struct FlyCamera {
    glm::vec3 position{0.0f, 0.0f, 0.0f};
    glm::vec3 front{0.0f, 0.0f, -1.0f};  // recomputed from yaw and pitch every pass
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float speed = 0.1f;  // world units per pass and held direction
    float pitch = 0.0f;  // degrees, kept within [-89, 89]
    float yaw = 270.0f;  // degrees, never wrapped
    bool moving_forward = false;
    bool moving_backward = false;
    bool moving_right = false;
    bool moving_left = false;
};

// Relative mouse motion waiting for the next camera update.
struct MouseDelta {
    Sint32 dx = 0;
    Sint32 dy = 0;
};

enum class EventResult { carry_on, quit };

// One event: movement keys by scancode, Escape key-down and SDL_QUIT end the
// loop, mouse motion adds to the pending delta (several motions in one pass
// all count), everything else is ignored.
EventResult handle_event(const SDL_Event& event, FlyCamera& camera, MouseDelta& mouse_delta);

// Turns the camera by `steering.turn` (pitch kept within [-89, 89], yaw never
// wrapped), recomputes `front`, then moves it by each share of `speed`: forward,
// backward, left, right, in that order. The one place the camera turns and
// moves, whatever the source; all in 32-bit float.
void steer_camera(FlyCamera& camera, const Steering& steering);

// The keys and the mouse for this pass: a full step for each held flag, a
// quarter degree per unit of the pending motion (upward motion, negative dy,
// looks up), which is taken, leaving (0, 0).
Steering take_keys_and_mouse(const FlyCamera& camera, MouseDelta& mouse_delta);

// The camera steered by the keys and the mouse alone.
void update_camera(FlyCamera& camera, MouseDelta& mouse_delta);

}  // namespace kelvo
