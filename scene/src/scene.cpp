/*
 * Prints the list length and the offending index to stderr, then aborts the process.
 */
#include "scene/scene.hpp"

#include <cstdio>
#include <cstdlib>

namespace scene {

void index_out_of_bounds(std::size_t len, std::size_t index) {
    std::fprintf(stderr, "index out of bounds: the len is %zu but the index is %zu\n", len, index);
    std::abort();
}

}  // namespace scene
