// Pads through SDL's game controller API, as the loop meets them: SDL's
// virtual joysticks, made game controllers by their description, plugged in
// and out while the camera flies (drain_events and update_camera, the loop's
// own two steps of a pass).
#include "app/gamepad.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "app/fly_camera.hpp"
#include "app/loop.hpp"
#include "app/sdl.hpp"

namespace kelvo {
namespace {

// A virtual pad with the standard controls: axes and buttons in the order of
// SDL's game controller enums, which its virtual driver then maps one to one.
class VirtualPad {
  public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.name = "kelvo test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The test's own hold, through which it moves the controls.
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
        if (joystick_) id_ = SDL_JoystickInstanceID(joystick_);
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad() { unplug(); }

    SDL_JoystickID id() const { return id_; }

    void axis(SDL_GameControllerAxis axis, Sint16 value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, axis, value), 0) << SDL_GetError();
    }
    void button(SDL_GameControllerButton button, bool held) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, held ? 1 : 0), 0)
            << SDL_GetError();
    }

    void unplug() {
        if (!joystick_) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
                break;
            }
        }
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

class GamepadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto library = SdlLibrary::init();
        ASSERT_TRUE(library) << library.error();
        library_ = std::move(*library);
        // The test's own hold on the joysticks, under the game controller
        // subsystem that Gamepads starts: its pads can exist before that.
        auto own = SdlSubsystem::init(library_, SDL_INIT_JOYSTICK);
        ASSERT_TRUE(own) << own.error();
        own_.emplace(std::move(*own));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        own_.reset();
        library_.reset();
    }

    Gamepads start() {
        auto pads = Gamepads::start(library_);
        EXPECT_TRUE(pads) << pads.error();
        return pads ? std::move(*pads) : Gamepads{};
    }

    // One pass of the loop's input: the queue drained, the camera steered.
    void pass(Gamepads& pads) {
        ASSERT_EQ(drain_events(camera, mouse, pads), EventResult::carry_on);
        update_camera(camera, mouse, pads);
    }

    static bool open_in_sdl(SDL_JoystickID id) {
        return SDL_GameControllerFromInstanceID(id) != nullptr;
    }

    static int device_index(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        }
        return -1;
    }

    std::shared_ptr<const SdlLibrary> library_;
    std::optional<SdlSubsystem> own_;
    FlyCamera camera;
    MouseDelta mouse;
};

TEST_F(GamepadTest, APadPluggedInBeforeTheStartIsOpened) {
    VirtualPad pad;
    Gamepads pads = start();
    EXPECT_EQ(pads.open_count(), 0u);  // not before its event is read
    pass(pads);
    EXPECT_EQ(pads.open_count(), 1u);
    EXPECT_TRUE(open_in_sdl(pad.id()));
}

TEST_F(GamepadTest, PluggingInAndOutWhileRunning) {
    Gamepads pads = start();
    pass(pads);
    EXPECT_EQ(pads.open_count(), 0u);

    auto pad = std::make_unique<VirtualPad>();
    const SDL_JoystickID id = pad->id();
    pass(pads);
    EXPECT_EQ(pads.open_count(), 1u);
    EXPECT_TRUE(open_in_sdl(id));

    // Held forward, it flies; pulled out while held, the flight stops.
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pass(pads);
    const glm::vec3 flown = camera.position;
    EXPECT_NEAR(flown.z, -0.1f, 1e-6f);
    pad.reset();
    pass(pads);
    EXPECT_EQ(pads.open_count(), 0u);
    // Closed by its owner (the test's own hold keeps SDL from doing it).
    EXPECT_FALSE(open_in_sdl(id));
    pass(pads);
    EXPECT_EQ(camera.position.z, flown.z);

    // Plugged in again: a new pad, which flies too.
    VirtualPad again;
    again.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pass(pads);
    pass(pads);
    EXPECT_EQ(pads.open_count(), 1u);
    EXPECT_LT(camera.position.z, flown.z - 0.05f);
}

TEST_F(GamepadTest, TheLeftStickFliesAsTheKeysDo) {
    struct Case {
        const char* name;
        SDL_GameControllerAxis axis;
        Sint16 value;
        bool FlyCamera::*key;
    };
    const Case cases[] = {
        {"up: forward, as W", SDL_CONTROLLER_AXIS_LEFTY, -32768, &FlyCamera::moving_forward},
        {"down: back, as S", SDL_CONTROLLER_AXIS_LEFTY, 32767, &FlyCamera::moving_backward},
        {"left, as A", SDL_CONTROLLER_AXIS_LEFTX, -32768, &FlyCamera::moving_left},
        {"right, as D", SDL_CONTROLLER_AXIS_LEFTX, 32767, &FlyCamera::moving_right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera = FlyCamera{};
        camera.yaw = 30.0f;  // off the axes, so every component counts
        camera.pitch = 20.0f;
        FlyCamera by_key = camera;
        by_key.*c.key = true;
        Gamepads pads = start();
        VirtualPad pad;
        pad.axis(c.axis, c.value);
        pass(pads);  // opened; its axis is read from the next pass
        camera = FlyCamera{};
        camera.yaw = 30.0f;
        camera.pitch = 20.0f;
        for (int i = 0; i < 20; ++i) {
            pass(pads);
            MouseDelta none;
            update_camera(by_key, none);
        }
        // Full deflection is a key's full step: the same floats.
        EXPECT_EQ(camera.position.x, by_key.position.x);
        EXPECT_EQ(camera.position.y, by_key.position.y);
        EXPECT_EQ(camera.position.z, by_key.position.z);
        EXPECT_NE(camera.position.x, 0.0f);
        EXPECT_FALSE(camera.*c.key);  // the pad does not hold the keys' flags
    }
}

TEST_F(GamepadTest, TheRightStickTurnsAtASteadyRate) {
    Gamepads pads = start();
    VirtualPad pad;
    pass(pads);
    ASSERT_EQ(pads.open_count(), 1u);

    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    for (int i = 0; i < 10; ++i) pass(pads);
    EXPECT_EQ(camera.yaw, 290.0f);  // 2 degrees a pass from 270
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.position.z, 0.0f);

    // Up looks up, and stops at the limit.
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    for (int i = 0; i < 10; ++i) pass(pads);
    EXPECT_EQ(camera.yaw, 290.0f);
    EXPECT_EQ(camera.pitch, 20.0f);
    for (int i = 0; i < 50; ++i) pass(pads);
    EXPECT_EQ(camera.pitch, 89.0f);

    // Half way past the dead zone, half the rate.
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -20316);  // 0.62 of the range
    pass(pads);
    EXPECT_NEAR(camera.yaw, 289.0f, 1e-3f);
}

TEST_F(GamepadTest, AStickInItsDeadZoneDoesNothing) {
    Gamepads pads = start();
    VirtualPad pad;
    pass(pads);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 5000);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -5000);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -4000);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 4000);
    for (int i = 0; i < 10; ++i) pass(pads);
    EXPECT_EQ(camera.position, glm::vec3(0.0f));
    EXPECT_EQ(camera.yaw, 270.0f);
    EXPECT_EQ(camera.pitch, 0.0f);

    // Just past its edge the flight starts slowly, from nothing.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -8192);  // 0.25 of the range
    pass(pads);
    EXPECT_LT(camera.position.z, 0.0f);
    EXPECT_GT(camera.position.z, -0.1f * 0.02f);
}

TEST_F(GamepadTest, TheDirectionPadFliesAsTheArrowKeys) {
    Gamepads pads = start();
    VirtualPad pad;
    pass(pads);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pass(pads);
    EXPECT_EQ(camera.position.z, -0.1f);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    pass(pads);
    EXPECT_NEAR(camera.position.x, 0.1f, 1e-7f);
    EXPECT_NEAR(camera.position.z, -0.1f, 1e-8f);
}

TEST_F(GamepadTest, TwoPadsAndTheKeysSteerTogether) {
    Gamepads pads = start();
    VirtualPad one;
    VirtualPad two;
    pass(pads);
    ASSERT_EQ(pads.open_count(), 2u);
    one.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    two.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    camera.moving_forward = true;
    two.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    mouse = {4, 0};  // and one degree from the mouse
    pass(pads);
    EXPECT_EQ(camera.yaw, 275.0f);
    // Forward from the key and the stick together: still one full step.
    EXPECT_NEAR(glm::length(camera.position), 0.1f, 1e-7f);

    two.unplug();
    pass(pads);
    EXPECT_EQ(pads.open_count(), 1u);
    EXPECT_EQ(camera.yaw, 277.0f);
}

TEST_F(GamepadTest, EachPadIsOpenedOnceAndClosedByItsOwner) {
    VirtualPad pad;
    const SDL_JoystickID id = pad.id();
    std::optional<SdlSubsystem> hold;  // keeps SDL from closing pads itself
    {
        Gamepads pads = start();
        auto held = SdlSubsystem::init(library_, SDL_INIT_GAMECONTROLLER);
        ASSERT_TRUE(held) << held.error();
        hold.emplace(std::move(*held));
        pass(pads);
        ASSERT_EQ(pads.open_count(), 1u);
        // Reported again (SDL may): still one pad, still one hold on it.
        SDL_Event added;
        std::memset(&added, 0, sizeof added);
        added.type = SDL_CONTROLLERDEVICEADDED;
        added.cdevice.which = device_index(id);
        ASSERT_EQ(SDL_PushEvent(&added), 1) << SDL_GetError();
        pass(pads);
        EXPECT_EQ(pads.open_count(), 1u);
        // A device index that no pad has (gone again before it was read).
        added.cdevice.which = 99;
        ASSERT_EQ(SDL_PushEvent(&added), 1) << SDL_GetError();
        pass(pads);
        EXPECT_EQ(pads.open_count(), 1u);
        EXPECT_TRUE(open_in_sdl(id));
    }
    // Gone with its owner, although the subsystem stays up.
    EXPECT_FALSE(open_in_sdl(id));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), static_cast<Uint32>(SDL_INIT_GAMECONTROLLER));
}

TEST_F(GamepadTest, WithoutTheSubsystemNoPadIsSeen) {
    VirtualPad pad;
    Gamepads none;
    SDL_Event added;
    std::memset(&added, 0, sizeof added);
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = device_index(pad.id());
    ASSERT_EQ(SDL_PushEvent(&added), 1) << SDL_GetError();
    pass(none);
    EXPECT_EQ(none.open_count(), 0u);
    EXPECT_FALSE(open_in_sdl(pad.id()));
    // The loop's pass without pads is the keys and mouse alone.
    camera.moving_forward = true;
    pass(none);
    EXPECT_EQ(camera.position.z, -0.1f);
}

}  // namespace
}  // namespace kelvo
