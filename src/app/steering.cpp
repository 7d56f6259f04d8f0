/*
 * Merges two steering inputs into one: each movement share is added and capped at 1, while the
 * turn angles add up without a limit.
 */
#include "app/steering.hpp"

#include <algorithm>

namespace kelvo {
namespace {

float share_sum(float a, float b) {
    // Two sources at 0.7 give 1.0, not 1.4.
    return std::min(1.0f, a + b);
}

}  // namespace

Steering combined(const Steering& a, const Steering& b) {
    return {
        {share_sum(a.move.forward, b.move.forward), share_sum(a.move.backward, b.move.backward),
         share_sum(a.move.left, b.move.left), share_sum(a.move.right, b.move.right)},
        {a.turn.yaw + b.turn.yaw, a.turn.pitch + b.turn.pitch},
    };
}

}  // namespace kelvo
