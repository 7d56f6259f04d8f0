#include "app/gamepad.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvo {
namespace {

float step(bool held) {
    return held ? 1.0f : 0.0f;
}

// An axis as a share of its range: -32768 is one step beyond the opposite of
// 32767, and both are a full deflection.
float axis_share(Sint16 value) {
    return std::max(-1.0f, static_cast<float>(value) / 32767.0f);
}

}  // namespace

StickDeflection stick_deflection(Sint16 x, Sint16 y) {
    const float fx = axis_share(x);
    const float fy = axis_share(y);
    // Round, not per axis: a stick pushed along a diagonal leaves the dead
    // zone at the same distance as along an axis, and a stick resting a
    // little off centre in x does not creep forward in y.
    const float length = std::sqrt(fx * fx + fy * fy);
    if (length <= STICK_DEAD_ZONE) return {};
    // Counted from the dead zone's edge, so that motion starts from nothing
    // there rather than jumping to a quarter of its full speed; a full
    // deflection, and a square gate's corners beyond it, give exactly 1.
    const float grown = std::min(1.0f, (length - STICK_DEAD_ZONE) / (1.0f - STICK_DEAD_ZONE));
    return {fx / length * grown, fy / length * grown};
}

Steering pad_steering(const PadState& pad) {
    const StickDeflection fly = stick_deflection(pad.left_x, pad.left_y);
    const StickDeflection look = stick_deflection(pad.right_x, pad.right_y);
    // SDL's stick y grows downwards: up is forward, and up looks up, as the
    // mouse does (and as the sticks of most games do by default).
    const Steering sticks{
        {std::max(0.0f, -fly.y), std::max(0.0f, fly.y), std::max(0.0f, -fly.x),
         std::max(0.0f, fly.x)},
        {look.x * STICK_TURN_DEGREES, -look.y * STICK_TURN_DEGREES},
    };
    const Steering dpad{
        {step(pad.dpad_up), step(pad.dpad_down), step(pad.dpad_left), step(pad.dpad_right)},
        {},
    };
    return combined(sticks, dpad);
}

kelvo::expected<Gamepad, std::string> Gamepad::open(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return kelvo::unexpected(sdl_error());
    return Gamepad(controller);
}

SDL_JoystickID Gamepad::instance_id() const {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_.get()));
}

PadState Gamepad::state() const {
    SDL_GameController* c = controller_.get();
    const auto held = [c](SDL_GameControllerButton button) {
        return SDL_GameControllerGetButton(c, button) != 0;
    };
    return {
        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY),
        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY),
        held(SDL_CONTROLLER_BUTTON_DPAD_UP),
        held(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
        held(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
        held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
    };
}

kelvo::expected<Gamepads, std::string> Gamepads::start(std::shared_ptr<const SdlLibrary> library) {
    auto subsystem = SdlSubsystem::init(std::move(library), SDL_INIT_GAMECONTROLLER);
    if (!subsystem) return kelvo::unexpected(std::move(subsystem.error()));
    return Gamepads(std::move(*subsystem));
}

void Gamepads::handle_event(const SDL_Event& event) {
    if (!subsystem_) return;
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is a device index here. Were a pad reported twice, SDL
            // would hand the same pad out again, counted, and one close would
            // then leave it open: an open pad is not opened again.
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(event.cdevice.which);
            if (id < 0) return;  // gone again before this event was read
            const auto same = [id](const Gamepad& p) { return p.instance_id() == id; };
            if (std::any_of(pads_.begin(), pads_.end(), same)) return;
            // A pad that cannot be opened steers nothing, like one not plugged
            // in; the user can plug it in again.
            if (auto pad = Gamepad::open(event.cdevice.which)) pads_.push_back(std::move(*pad));
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            // `which` is the instance id of the pad that went.
            std::erase_if(pads_, [&event](const Gamepad& p) {
                return p.instance_id() == event.cdevice.which;
            });
            return;
        default:
            return;
    }
}

Steering Gamepads::steering() const {
    Steering total;
    for (const Gamepad& pad : pads_) total = combined(total, pad_steering(pad.state()));
    return total;
}

}  // namespace kelvo
