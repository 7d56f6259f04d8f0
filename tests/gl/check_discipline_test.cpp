// Every GL call the program makes is followed at once by one glGetError:
// every entry of the GL table is wrapped to log its name, then start-up,
// frames and shutdown run for real and the log is read back.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "app/frame.hpp"
#include "gl_test.hpp"

namespace kelvo {
namespace {

std::vector<std::string_view> calls;

enum class Entry : std::size_t {
#define KELVO_ENTRY(type, member, name) member,
    KELVO_GL_FUNCTIONS(KELVO_ENTRY)
#undef KELVO_ENTRY
};

constexpr std::array names = {
#define KELVO_NAME(type, member, name) std::string_view(name),
    KELVO_GL_FUNCTIONS(KELVO_NAME)
#undef KELVO_NAME
};

template <Entry E, class F>
struct Logged;
template <Entry E, class R, class... A>
struct Logged<E, R(APIENTRYP)(A...)> {
    static inline R(APIENTRYP next)(A...) = nullptr;
    static R APIENTRY call(A... args) {
        calls.push_back(names[static_cast<std::size_t>(E)]);
        return next(args...);
    }
};

// Logs every call through the table for the scope.
class LogEveryCall {
  public:
    LogEveryCall() : saved_(gl) {
#define KELVO_WRAP(type, member, name)             \
    Logged<Entry::member, type>::next = gl.member; \
    gl.member = &Logged<Entry::member, type>::call;
        KELVO_GL_FUNCTIONS(KELVO_WRAP)
#undef KELVO_WRAP
        calls.clear();
    }
    LogEveryCall(const LogEveryCall&) = delete;
    LogEveryCall& operator=(const LogEveryCall&) = delete;
    ~LogEveryCall() { gl = saved_; }

  private:
    GlApi saved_;
};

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
