// The game-controller source: the pads SDL's game controller API reports
// (SDL's own mappings turn each pad's layout into the standard one), opened
// when plugged in and closed when pulled out, and what their sticks and
// direction pad make of a pass.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sdl.hpp"
#include "app/steering.hpp"
#include "base/expected.hpp"

namespace kelvo {

// One pad's controls for one pass, as SDL reports them: stick axes from
// -32768 to 32767, x growing to the right and y downwards.
struct PadState {
    Sint16 left_x = 0;
    Sint16 left_y = 0;
    Sint16 right_x = 0;
    Sint16 right_y = 0;
    bool dpad_up = false;
    bool dpad_down = false;
    bool dpad_left = false;
    bool dpad_right = false;
};

// Share of a stick's range around its centre that counts as at rest. Worn
// sticks come to rest well off centre; this is XInput's suggested dead zone
// for the left stick (7849 of 32767), so that a pad left alone never creeps.
inline constexpr float STICK_DEAD_ZONE = 0.24f;
// Degrees a pass at full deflection of the right stick. Like the keys' step
// it is per pass: at 60 frames a second, a display's rate and a browser's,
// 120 degrees a second, a full turn in 3 s; within the 90 to 180 degrees a
// second that first-person games on pads turn by default, slow enough to aim
// at a tile, fast enough to look behind in a moment. A whole number, so that
// turning right and then as long left comes back to the same yaw exactly.
inline constexpr float STICK_TURN_DEGREES = 2.0f;

// A stick's deflection with the dead zone taken out: (0, 0) within it, then
// growing from 0 at its edge to a length of 1 at full deflection and beyond,
// in the stick's own direction.
struct StickDeflection {
    float x = 0.0f;
    float y = 0.0f;
};
StickDeflection stick_deflection(Sint16 x, Sint16 y);

// The left stick flies (up forward, down back, sideways to the sides; a full
// deflection along one of them is a key's full step), the right stick turns
// (right turns right, up looks up), the direction pad flies as the arrow keys.
Steering pad_steering(const PadState& pad);

// One open pad; closes it once, when it goes.
class Gamepad {
  public:
    // SDL_GameControllerOpen of the pad at this device index.
    static kelvo::expected<Gamepad, std::string> open(int device_index);

    SDL_JoystickID instance_id() const;
    PadState state() const;

  private:
    struct Close {
        void operator()(SDL_GameController* controller) const {
            SDL_GameControllerClose(controller);
        }
    };
    explicit Gamepad(SDL_GameController* controller) : controller_(controller) {}
    std::unique_ptr<SDL_GameController, Close> controller_;
};

// Every pad plugged in while the game controller subsystem is held.
class Gamepads {
  public:
    // Without the subsystem: never sees a pad.
    Gamepads() = default;
    // Takes a hold on SDL's game controller subsystem. Pads plugged in
    // already arrive as SDL_CONTROLLERDEVICEADDED events, as later ones do.
    static kelvo::expected<Gamepads, std::string> start(std::shared_ptr<const SdlLibrary> library);

    // SDL_CONTROLLERDEVICEADDED opens the pad (once, however often it is
    // reported; a pad that is gone again or cannot be opened is left out, as
    // if it had not been plugged in), SDL_CONTROLLERDEVICEREMOVED closes it;
    // every other event is ignored.
    void handle_event(const SDL_Event& event);

    // This pass's steering from every open pad together.
    Steering steering() const;

    std::size_t open_count() const { return pads_.size(); }

  private:
    explicit Gamepads(SdlSubsystem subsystem) : subsystem_(std::move(subsystem)) {}
    // Declared first, released last: the pads are closed before it goes.
    std::optional<SdlSubsystem> subsystem_;
    std::vector<Gamepad> pads_;
};

}  // namespace kelvo
