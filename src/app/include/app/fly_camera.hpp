// The first-person fly camera: heading and elevation from relative mouse
// motion, position from four held movement keys, a fixed step per pass.
#pragma once

#include <SDL.h>

#include <glm/glm.hpp>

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

// Takes the pending motion, turns and moves the camera (all in 32-bit float).
void update_camera(FlyCamera& camera, MouseDelta& mouse_delta);

}  // namespace kelvo
