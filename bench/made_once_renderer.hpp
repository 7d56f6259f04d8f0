// The frame bench's reference: draw_scene's programs, uniform lists, state
// changes and draw calls, every GL call checked as there, but each object's
// vertex array and buffer made and filled once, before the first frame.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "app/fly_camera.hpp"
#include "base/expected.hpp"
#include "gl/vao.hpp"
#include "gl/vbo.hpp"
#include "world/kelvoscene.hpp"

namespace kelvo::bench {

class MadeOnceRenderer {
  public:
    // Uploads every node's vertices and the sky box's and records the
    // attribute bindings in each vertex array.
    static kelvo::expected<MadeOnceRenderer, std::string> create(const LoadedScene& loaded);

    // One frame of `loaded` (the scene given to create), swapped.
    kelvo::expected<void, std::string> draw(SDL_Window* window, const FlyCamera& camera,
                                            const LoadedScene& loaded) const;

  private:
    struct Arrays {
        VAORef vao;
        VBORef vbo;
    };
    MadeOnceRenderer(std::vector<std::optional<Arrays>> nodes, Arrays sky)
        : nodes_(std::move(nodes)), sky_(std::move(sky)) {}

    std::vector<std::optional<Arrays>> nodes_;  // by node index; none for nodes without data
    Arrays sky_;
};

}  // namespace kelvo::bench
