// Every GL call the program makes is followed at once by one glGetError:
// every entry of the GL table is wrapped to log its name, then start-up,
// frames and shutdown run for real and the log is read back.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/frame.hpp"
#include "gl_call_log.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

using testing::LogEveryCall;
const std::vector<std::string_view>& calls = testing::gl_calls;

TEST(CheckDiscipline, EveryCallOfStartUpFramesAndShutdownIsCheckedAtOnce) {
    testing::clear_gl_errors();
    {
        LogEveryCall logging;
        {
            ::testing::internal::CaptureStdout();
            // The plan that checks every call (a browser's defers them to
            // each step's end: textures_test.cpp).
            auto loaded = load_scene(KELVO_ASSET_DIR, StepPlan{});
            ::testing::internal::GetCapturedStdout();
            ASSERT_TRUE(loaded);
            FlyCamera camera;
            camera.moving_forward = true;
            for (int frame = 0; frame < 3; ++frame) {
                MouseDelta turn{10, -5};
                update_camera(camera, turn);
                ASSERT_TRUE(draw_scene(testing::gl_test_window(), camera, *loaded));
            }
        }  // the scene's textures and programs are deleted here
        ASSERT_GT(calls.size(), 300u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == "glGetError") continue;
            ASSERT_LT(i + 1, calls.size()) << calls[i] << " is the last call, unchecked";
            EXPECT_EQ(calls[i + 1], "glGetError") << "call " << i << ": " << calls[i];
        }
        // No draining: at most two checks in a row (a call's own check and
        // one of the few checks that follow no call of their own).
        for (std::size_t i = 2; i < calls.size(); ++i) {
            EXPECT_FALSE(calls[i] == "glGetError" && calls[i - 1] == "glGetError" &&
                         calls[i - 2] == "glGetError")
                << "three checks in a row at " << i;
        }
    }
}

}  // namespace
}  // namespace kelvo
