/*
 * Checks the walk over small hand-built trees: the order of the nodes, the transformation handed
 * out with each, and the abort on a bad index. Most trees come from make_scene, which turns lists
 * of child indices into nodes numbered in list order. Expected transformations are built with the
 * same product the walk uses, so they can be compared without a tolerance.
 */
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "death_test.hpp"
#include "test_util.hpp"

namespace {

using scene::DFNodeIterator;
using scene::Node;
using scene::Scene;
using scene::Transformation;
using scene_test::expect_transformation_eq;

// Stand-in for the render record; the library never looks inside it.
struct Payload {
    int id;
};

// Builds a scene from one children list per node, linking parents as the program's builder
// does.
Scene<Payload> make_scene(const std::vector<std::vector<std::size_t>>& children,
                          std::optional<std::size_t> root) {
    Scene<Payload> scene;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node<Payload> node;
        node.children = children[i];
        node.data = Payload{static_cast<int>(i)};
        scene.push(std::move(node));
    }
    // A second pass, because a parent may be listed before or after its child; the bounds test
    // needs the full node count.
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t child : children[i]) {
            // Broken trees name missing nodes on purpose; those get no parent.
            if (child < scene.nodes.size()) {
                scene.nodes[child].parent = i;
            }
        }
    }
    scene.root = root;
    return scene;
}

// One tree with its expected walk. The name becomes part of the test's name, so it must be unique
// in the suite and made of letters, digits or underscores.
struct WalkCase {
    std::string name;
    std::vector<std::vector<std::size_t>> children;
    std::optional<std::size_t> root;
    std::vector<std::size_t> expected;
};

class WalkOrder : public ::testing::TestWithParam<WalkCase> {};

// The expected list also sets how many steps must succeed. The calls after it check that a
// finished walk stays finished, since next keeps being callable.
TEST_P(WalkOrder, YieldsPreOrderThenNothingForever) {
    const WalkCase& c = GetParam();
    const Scene<Payload> scene = make_scene(c.children, c.root);
    DFNodeIterator it(scene);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const auto step = it.next();
        // Has to be an ASSERT: the next line dereferences step, so the test must stop here if the
        // walk ended early.
        ASSERT_TRUE(step.has_value()) << "step " << i;
        order.push_back(step->first);
    }
    EXPECT_EQ(order, c.expected);
    EXPECT_FALSE(it.next().has_value());
    EXPECT_FALSE(it.next().has_value());
    EXPECT_FALSE(it.next().has_value());
}

// Indices: root first unless a case says otherwise; letters name the nodes of the notes.
INSTANTIATE_TEST_SUITE_P(
    Trees, WalkOrder,
    ::testing::Values(
        WalkCase{"NoRoot", {{}, {}}, std::nullopt, {}},
        WalkCase{"EmptyScene", {}, std::nullopt, {}}, WalkCase{"RootAlone", {{}}, 0, {0}},
        // 0 root [1 A, 2 B], A [3 A1].
        WalkCase{"ChildOfFirstChildBeforeSecondChild", {{1, 2}, {3}, {}, {}}, 0, {0, 1, 3, 2}},
        // 0 root [1 A, 2 B], B [3 B0, 4 B1].
        WalkCase{"ChildrenOfLastChild", {{1, 2}, {}, {3, 4}, {}, {}}, 0, {0, 1, 2, 3, 4}},
        // Root pushed last, children listed out of index order: the list order decides.
        WalkCase{"RootNotFirstAndChildrenOutOfOrder", {{}, {}, {1, 0}}, 2, {2, 1, 0}},
        // 0 [1 [2 [3]], 4]: climbing back several levels at once.
        WalkCase{"DeepChainThenSibling", {{1, 4}, {2}, {3}, {}, {}}, 0, {0, 1, 2, 3, 4}},
        // Nodes not reachable from the root are not walked.
        WalkCase{"UnreachableNodesSkipped", {{}, {}, {1}}, 2, {2, 1}}),
    [](const ::testing::TestParamInfo<WalkCase>& param_info) { return param_info.param.name; });

Transformation translated(float x, float y, float z) {
    Transformation t = Transformation::identity();
    t.translation = glm::vec3(x, y, z);
    return t;
}

// The columns send x to y and y to -x, so (x, y, z) becomes (-y, x, z). Using just 0, 1 and -1
// keeps the rotation free of rounding.
Transformation quarter_turn_z_scaled(float scale) {
    Transformation t = Transformation::identity();
    t.rotation = glm::mat3(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f),
                           glm::vec3(0.0f, 0.0f, 1.0f));
    t.scale = scale;
    return t;
}

// The walk composes with the same operator, so results compare exactly.
TEST(SceneWalk, AccumulatesTransformationsDownTheTree) {
    const Transformation tr = quarter_turn_z_scaled(2.0f);
    const Transformation tc = translated(1.0f, 2.0f, 3.0f);
    const Transformation tg = translated(-4.0f, 0.5f, 7.0f);

    // 0 root [1 child [2 with Tg, 3 without]].
    Scene<Payload> scene = make_scene({{1}, {2, 3}, {}, {}}, 0);
    scene.nodes[0].transformation = tr;
    scene.nodes[1].transformation = tc;
    scene.nodes[2].transformation = tg;

    DFNodeIterator it(scene);
    const auto root = it.next();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->first, 0u);
    expect_transformation_eq(root->second, tr);

    const auto child = it.next();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->first, 1u);
    // The turn takes (1, 2, 3) to (-2, 1, 3). The root's scale of 2 does not stretch that offset
    // but carries into the accumulated scale.
    expect_transformation_eq(child->second, tr * tc);

    const auto with_own = it.next();
    ASSERT_TRUE(with_own);
    EXPECT_EQ(with_own->first, 2u);
    // The accumulated turn takes (-4, 0.5, 7) to (-0.5, -4, 7); added to (-2, 1, 3) this gives
    // (-2.5, -3, 10), still at scale 2.
    expect_transformation_eq(with_own->second, (tr * tc) * tg);

    const auto without_own = it.next();
    ASSERT_TRUE(without_own);
    EXPECT_EQ(without_own->first, 3u);
    // Without a placement of its own, node 3 gets its parent's frame unchanged, and nothing of tg
    // from the sibling walked just before it.
    expect_transformation_eq(without_own->second, tr * tc);

    EXPECT_FALSE(it.next());
}

TEST(SceneWalk, SiblingStartsFromParentNotFromPreviousSibling) {
    // 0 root [1 with T1 [2], 3 with T3]: node 3 must not inherit T1.
    Scene<Payload> scene = make_scene({{1, 3}, {2}, {}, {}}, 0);
    const Transformation t1 = translated(5.0f, 0.0f, 0.0f);
    const Transformation t3 = quarter_turn_z_scaled(0.5f);
    scene.nodes[1].transformation = t1;
    scene.nodes[3].transformation = t3;

    DFNodeIterator it(scene);
    std::vector<std::pair<std::size_t, Transformation>> steps;
    // The loop ends on the empty optional. With this tree the order is 0, 1, 2, 3, so steps[2] is
    // the grandchild under node 1.
    while (const auto step = it.next()) {
        steps.push_back(*step);
    }
    ASSERT_EQ(steps.size(), 4u);
    // Node 2 has no placement and so repeats node 1's. The root has none either and starts the
    // product with the identity.
    expect_transformation_eq(steps[2].second, Transformation::identity() * t1);
    EXPECT_EQ(steps[3].first, 3u);
    // Returning from node 1's subtree takes the parent's transformation from the saved frame;
    // continuing from the last accumulated value would shift node 3 by 5 along x.
    expect_transformation_eq(steps[3].second, Transformation::identity() * t3);
}

TEST(SceneWalk, ProgramScene) {
    Scene<Payload> scene;
    // The root carries neither data nor a placement, and the walk still yields it as the first
    // step.
    const std::size_t root = scene.push(Node<Payload>{});
    Node<Payload> map;
    map.parent = root;
    map.data = Payload{1};
    const std::size_t map_index = scene.push(std::move(map));
    Transformation light_placement = Transformation::identity();
    light_placement.translation = glm::vec3(1.2f, 1.0f, -4.5f);
    light_placement.scale = 0.2f;
    Node<Payload> light;
    light.parent = root;
    light.data = Payload{2};
    light.transformation = light_placement;
    const std::size_t light_index = scene.push(std::move(light));
    // Children are linked by the indices push returned, so this has to follow the pushes. The list
    // order puts the map before the light.
    scene.nodes[root].children = {map_index, light_index};
    scene.root = root;

    DFNodeIterator it(scene);
    const auto first = it.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, root);
    expect_transformation_eq(first->second, Transformation::identity());

    const auto second = it.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, map_index);
    // The map has no placement, so it stays in the root's identity frame.
    expect_transformation_eq(second->second, Transformation::identity());

    // Composing with the identity on the left is exact.
    const auto third = it.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->first, light_index);
    expect_transformation_eq(third->second, light_placement);

    EXPECT_FALSE(it.next());
}

TEST(Scene, NewSceneIsEmpty) {
    const Scene<Payload> scene;
    EXPECT_TRUE(scene.nodes.empty());
    EXPECT_FALSE(scene.root.has_value());
}

// The returned index equals the list size before the call, so the first four pushes give 0, 1, 2
// and 3.
TEST(Scene, PushReturnsNumberOfNodesBefore) {
    Scene<Payload> scene;
    EXPECT_EQ(scene.push(Node<Payload>{}), 0u);
    EXPECT_EQ(scene.push(Node<Payload>{}), 1u);
    EXPECT_EQ(scene.push(Node<Payload>{}), 2u);
    EXPECT_EQ(scene.push(Node<Payload>{}), 3u);
    EXPECT_EQ(scene.nodes.size(), 4u);
    // push links nothing.
    EXPECT_FALSE(scene.root.has_value());
    EXPECT_TRUE(scene.nodes[0].children.empty());
}

TEST(SceneDeathTest, ChildIndexOutOfRangeStops) {
    // Node 0 lists child 7 in a scene of two nodes. The first step yields the root without looking
    // at its children, and the second aborts on entering the child.
    const Scene<Payload> scene = make_scene({{7}, {}}, 0);
    KELVO_EXPECT_DEATH(
        {
            DFNodeIterator it(scene);
            (void)it.next();
            (void)it.next();
        },
        "index out of bounds: the len is 2 but the index is 7");
}

TEST(SceneDeathTest, RootIndexOutOfRangeStops) {
    // Building the iterator does not look at the root index, so the abort comes in the first step,
    // where 5 is checked against 3 nodes.
    const Scene<Payload> scene = make_scene({{}, {}, {}}, 5);
    KELVO_EXPECT_DEATH(
        {
            DFNodeIterator it(scene);
            (void)it.next();
        },
        "index out of bounds: the len is 3 but the index is 5");
}

TEST(CheckedAt, ReturnsElementInRange) {
    const std::vector<int> list{4, 5, 6};
    // Index 2 is the last valid one of three elements, the edge of the bounds check.
    EXPECT_EQ(scene::checked_at(list, 2), 6);
}

}  // namespace
