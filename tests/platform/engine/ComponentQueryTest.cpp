// Finding components by type: GetComponents, GetComponentsInChildren and FindObjectsOfType give
// every component that is a T (subclasses, and classes that also derive from an interface), in
// tree order, active entities only unless asked, never a destroyed one; the same answers when
// asked again, and after more types than the remembered answers first had room for.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"

namespace gb::test {
namespace {

// These types have no GB_COMPONENT line and are not added to assets.types(), so the test also
// shows that queries by type need neither.
class QueryShape : public Component {
 public:
  std::string label;
};
class QueryCircle : public QueryShape {};
class QuerySquare : public QueryShape {};
class QueryMarked {  // an interface, not a component
 public:
  virtual ~QueryMarked() = default;
  virtual int mark() const { return 7; }
};
// With two bases, the QueryMarked part has an address of its own inside the object. A query for
// the interface must return that adjusted pointer, not the component's address reinterpreted.
class QueryMarkedSquare : public QuerySquare, public QueryMarked {};
// Each N makes a separate type, which gives a cheap way to ask about many types.
template <int N>
class QueryFiller : public Component {};

template <class T>
std::vector<std::string> QueryLabels(const std::vector<T*>& found) {
  std::vector<std::string> out;
  for (T* t : found)
    out.push_back(dynamic_cast<QueryShape*>(t) ? dynamic_cast<QueryShape*>(t)->label : "?");
  return out;
}

// The fold over the comma adds one filler for each number, in order, all to the same entity.
template <int... N>
void AddQueryFillers(Entity* e, std::integer_sequence<int, N...>) {
  (e->AddComponent<QueryFiller<N>>(), ...);
}

TEST_F(EngineTest, ComponentsAreFoundByTypeInTreeOrderAskedAgainAndAfterManyTypes) {
  Entity* root = world.CreateEntity("Root");
  root->AddComponent<QueryCircle>()->label = "c1";
  Entity* child = world.CreateEntity("Child", root);
  child->AddComponent<QuerySquare>()->label = "s1";
  Entity* grandchild = world.CreateEntity("Grandchild", child);
  auto* marked = grandchild->AddComponent<QueryMarkedSquare>();
  marked->label = "m1";
  Entity* off = world.CreateEntity("Off", root);
  off->AddComponent<QueryCircle>()->label = "c2";
  // From here c2 appears only when inactive entities are asked for. It then comes after m1,
  // because the whole of Child's subtree is listed before its sibling Off.
  off->SetActive(false);
  Entity* other = world.CreateEntity("Other");
  auto* gone = other->AddComponent<QueryCircle>();
  gone->label = "gone";
  other->AddComponent<QueryCircle>()->label = "c3";
  // No Tick follows, so the removal is still pending during the queries; even those that include
  // inactive entities must leave this one out.
  world.Destroy(gone);

  // Round 0 asks for the first time, round 1 repeats the questions unchanged, and round 2 asks
  // again after 150 more types have been added. Fillers are not shapes, so the shape answers must
  // stay the same.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round == 2) AddQueryFillers(child, std::make_integer_sequence<int, 150>{});
    EXPECT_EQ(QueryLabels(world.FindObjectsOfType<QueryShape>()),
              (std::vector<std::string>{"c1", "s1", "m1", "c3"}));
    EXPECT_EQ(QueryLabels(world.FindObjectsOfType<QueryShape>(true)),
              (std::vector<std::string>{"c1", "s1", "m1", "c2", "c3"}));
    EXPECT_EQ(QueryLabels(world.FindObjectsOfType<QueryCircle>()),
              (std::vector<std::string>{"c1", "c3"}));
    EXPECT_EQ(QueryLabels(world.FindObjectsOfType<QuerySquare>()),
              (std::vector<std::string>{"s1", "m1"}));
    const std::vector<QueryMarked*> marks = world.FindObjectsOfType<QueryMarked>();
    // Ends the test when the count is wrong, since marks[0] is read next.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], static_cast<QueryMarked*>(marked)) << "the interface's own address";
    EXPECT_EQ(marks[0]->mark(), 7);
    std::vector<QueryShape*> under;
    // The search starts at the entity itself, so s1 is found along with m1 below it.
    child->GetComponentsInChildren(under);
    EXPECT_EQ(QueryLabels(under), (std::vector<std::string>{"s1", "m1"}));
    std::vector<QueryCircle*> own;
    grandchild->GetComponents(own);
    // The only component here is a QueryMarkedSquare, which shares QueryShape with QueryCircle but
    // is not one.
    EXPECT_TRUE(own.empty());
    // The first two rounds find none, so an empty answer that was remembered must not survive the
    // adding of the fillers.
    EXPECT_EQ(world.FindObjectsOfType<QueryFiller<3>>().size(), round == 2 ? 1u : 0u);
    EXPECT_EQ(world.FindObjectsOfType<QueryFiller<149>>().size(), round == 2 ? 1u : 0u);
    std::vector<Component*> all;
    child->GetComponents(all);
    EXPECT_EQ(all.size(), round == 2 ? 151u : 1u) << "the square, and the fillers";
  }
}

}  // namespace
}  // namespace gb::test
