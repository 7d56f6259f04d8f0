// Generic scene graph: nodes in one list addressed by index, each optionally carrying
// render data and a placement relative to its parent, walked depth-first with the
// placements accumulated from the root.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "scene/transformation.hpp"

namespace scene {

// Stops the program: an index naming no element is a broken invariant, not a failure value.
[[noreturn]] void index_out_of_bounds(std::size_t len, std::size_t index);

// Bounds-checked element access used for every lookup of the walk.
template <class T>
const T& checked_at(const std::vector<T>& list, std::size_t index) {
    if (index >= list.size()) {
        index_out_of_bounds(list.size(), index);
    }
    return list[index];
}

template <class R>
struct Node {
    // Set by the builder; nothing reads it.
    std::optional<std::size_t> parent;
    // Walk order is the order of this list.
    std::vector<std::size_t> children;
    // Absent for pure grouping nodes.
    std::optional<R> data;
    // Absent means the node shares its parent's frame.
    std::optional<Transformation> transformation;
};

template <class R>
struct Scene {
    // Append-only, so an index stays valid for the life of the scene.
    std::vector<Node<R>> nodes;
    std::optional<std::size_t> root;

    // Appends and returns the new node's index; links nothing.
    std::size_t push(Node<R> node) {
        nodes.push_back(std::move(node));
        return nodes.size() - 1;
    }
};

// Pre-order depth-first walk from the root yielding (node index, accumulated
// transformation). Borrows the scene, which must not change during the walk; allocates
// only its stack, one frame per level below the root.
template <class R>
class DFNodeIterator {
  public:
    explicit DFNodeIterator(const Scene<R>& scene) : scene_(&scene) {}
    // The iterator only borrows; a temporary scene would dangle.
    explicit DFNodeIterator(const Scene<R>&& scene) = delete;

    // One step; nothing means the walk is over, and stays over.
    std::optional<std::pair<std::size_t, Transformation>> next() {
        if (!started_) {
            started_ = true;
            if (!scene_->root) {
                return std::nullopt;
            }
            current_ = *scene_->root;
            const Node<R>& root = checked_at(scene_->nodes, current_);
            accumulated_ = root.transformation.value_or(Transformation::identity());
            return std::pair{current_, accumulated_};
        }
        // A rootless walk never had a current node.
        if (!scene_->root) {
            return std::nullopt;
        }
        if (!checked_at(scene_->nodes, current_).children.empty()) {
            return visit(0, accumulated_);
        }
        while (!stack_.empty()) {
            const Frame frame = stack_.back();
            stack_.pop_back();
            const Node<R>& parent = checked_at(scene_->nodes, frame.parent);
            if (frame.position + 1 < parent.children.size()) {
                current_ = frame.parent;
                return visit(frame.position + 1, frame.transformation);
            }
        }
        return std::nullopt;
    }

  private:
    struct Frame {
        std::size_t parent;
        // Position in the parent's children of the child being walked.
        std::size_t position;
        // The parent's accumulated transformation.
        Transformation transformation;
    };

    // Enters child `position` of the current node, whose accumulated transformation is
    // `transformation`.
    std::pair<std::size_t, Transformation> visit(std::size_t position,
                                                 Transformation transformation) {
        stack_.push_back(Frame{current_, position, transformation});
        const Node<R>& node = checked_at(scene_->nodes, current_);
        current_ = checked_at(node.children, position);
        const Node<R>& child = checked_at(scene_->nodes, current_);
        accumulated_ =
            child.transformation ? transformation * *child.transformation : transformation;
        return {current_, accumulated_};
    }

    const Scene<R>* scene_;
    std::vector<Frame> stack_;
    std::size_t current_ = 0;
    Transformation accumulated_ = Transformation::identity();
    bool started_ = false;
};

}  // namespace scene
