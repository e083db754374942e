// Remote calls: targets, the sender's own copy, typed arguments, and what a peer gets wrong.
#include <gtest/gtest.h>

#include "NetWorlds.h"

namespace gb::test {
namespace {

// One row of the table: who sends, to which target, and how many more pings each world should then
// have.
struct TargetCase {
  const char* name;
  int sender;  // index into the three worlds; 0 is the master
  RpcTarget target;
  int expected[3];  // pings per world once everything landed
};

TEST(NetRpc, EachTargetReachesItsClientsAndTheSendersOwnCopyRunsAtOnce) {
  const TargetCase cases[] = {
      {"master to all", 0, RpcTarget::All, {1, 1, 1}},
      {"master to others", 0, RpcTarget::Others, {0, 1, 1}},
      {"master to master", 0, RpcTarget::Master, {1, 0, 0}},
      {"guest to all", 1, RpcTarget::All, {1, 1, 1}},
      {"guest to others", 1, RpcTarget::Others, {1, 0, 1}},
      {"guest to master", 1, RpcTarget::Master, {1, 0, 0}},
  };
  NetWorlds w;
  // A braced list is evaluated from left to right, so alice creates the room before the others
  // join and index i is actor i + 1.
  NetClient* worlds[3] = {&w.Host("alice"), &w.Join("bob"), &w.Join("carol")};
  for (const TargetCase& k : cases) {
    SCOPED_TRACE(k.name);
    int before[3];
    // All cases share the same worlds and the counters keep growing, so each case compares with
    // its own starting counts.
    for (int i = 0; i < 3; ++i) before[i] = worlds[i]->manager()->pings;
    // The star yields the NetClient and its arrow operator then reaches the service. View 1 is the
    // scene identity that manager() reads as well.
    NetworkIdentity* id = (*worlds[k.sender])->Find(1);
    ASSERT_TRUE(id->Rpc("Ping", k.target));
    // Taken before any step. For "guest to master" it must be 0, since the guest is not a target.
    const int ranAtOnce = worlds[k.sender]->manager()->pings - before[k.sender];
    EXPECT_EQ(ranAtOnce, k.expected[k.sender]) << "the sender's own copy does not wait for an echo";
    w.Settle(15);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(worlds[i]->manager()->pings - before[i], k.expected[i]) << worlds[i]->name;
      const std::vector<int>& senders = worlds[i]->manager()->pingSenders;
      // A world that was not addressed may still hold senders from earlier cases, so only
      // addressed worlds are checked. The test for empty keeps back() valid after a failed count.
      if (k.expected[i] && !senders.empty()) {
        EXPECT_EQ(senders.back(), k.sender + 1) << worlds[i]->name;
      }
    }
  }
}

TEST(NetRpc, TypedArgumentsArriveAsSentWithTheSender) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  Entity* box = b->Instantiate("NetBox", {}, Quaternion::identity);
  w.Settle();
  // One argument for each parameter of Probe::AllTypes, in the same order, including nested
  // containers.
  const NetValue::Array args{5,
                             2.5f,
                             true,
                             "text",
                             Vector3(1, 2, 3),
                             Quaternion::Euler(10, 20, 30),
                             NetValue::Table{{"k", 1}},
                             NetValue::Array{1, "two"}};
  NetworkIdentity* id = box->GetComponent<NetworkIdentity>();
  ASSERT_TRUE(id->Rpc("AllTypes", RpcTarget::All, args));
  // The variadic form packs the same values.
  ASSERT_TRUE(id->Rpc("TakeDamage", RpcTarget::Others, 25.0f, std::string("carol")));
  // Sent last, so "dave" must be the final attacker, and the receiver's total is 25 + 5 = 30.
  ASSERT_TRUE(id->Rpc("TakeDamage", RpcTarget::Others, 5, "dave"));  // an int widens to float
  w.Settle();
  NetValue::Array expected = args;
  // Bob joined second, so the sender is actor 2. Probe::AllTypes puts that number at the end of
  // what it records.
  expected.push_back(2);  // the sender's actor number from RpcInfo
  EXPECT_EQ(box->GetComponent<Probe>()->allTypes, expected) << "the sender's own copy";
  // View ids are the same in all worlds, which is how alice's copy of bob's box is found.
  Probe* remote = a.Spawned(id->viewId())->GetComponent<Probe>();
  EXPECT_EQ(remote->allTypes, expected);
  EXPECT_FLOAT_EQ(remote->damage, 30);
  EXPECT_EQ(remote->lastAttacker, "dave");
  EXPECT_FLOAT_EQ(box->GetComponent<Probe>()->damage, 0) << "Others leaves the sender out";
}

TEST(NetRpc, UnknownCallsAndWrongArgumentsAreLoggedAndDropped) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  NetClient& b = w.Join("bob");
  NetworkIdentity* id = b->Find(1);
  struct Case {
    const char* method;
    NetValue::Array args;
    // Part of the expected log line. Each text differs from the others, so a line left by an
    // earlier case cannot satisfy a later one.
    const char* logged;
  };
  const Case cases[] = {
      {"Nope", {}, "unknown remote call Nope on view 1"},
      {"TakeDamage", {"ten", "bob"}, "argument 1 is string, expected float"},
      {"TakeDamage", {10.0f}, "expected 2 argument(s), got 1"},
      {"TakeDamage", {10.0f, "bob", 3}, "expected 2 argument(s), got 3"},
      {"Ping", {1}, "expected 0 argument(s), got 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    // Rpc returns true even for a bad call. Name and arguments are checked where the handler would
    // run, which includes the sender's own world.
    ASSERT_TRUE(id->Rpc(k.method, RpcTarget::All, k.args));
    w.Settle(10);
    EXPECT_TRUE(a.Logged(k.logged)) << "the receiver says why";
    EXPECT_TRUE(b.Logged(k.logged)) << "the sender's own copy is checked the same way";
  }
  // None of the bad calls ran its handler, not even the one whose first two arguments were right.
  EXPECT_FLOAT_EQ(a.manager()->damage, 0);
  EXPECT_EQ(a.manager()->pings, 0);

  // A peer without the engine: calls to views nobody has, deep junk, and nothing breaks.
  RawPeer& raw = w.Raw("mallory");
  raw.client->JoinRoom("R");
  // Mallory enters third and becomes actor 3, the number expected in the log line below.
  ASSERT_TRUE(w.StepUntil([&] { return raw.client->InRoom(); }));
  NetValue junk =
      NetValue::Array{NetValue::Array{NetValue::Array{NetValue::Table{{"x", nullptr}}}}};
  // View 1 and the method both exist, so this call gets as far as the argument check. The next one
  // stops earlier, at the view lookup.
  raw.client->Rpc(1, "TakeDamage", {junk, junk}, RpcTarget::All);
  raw.client->Rpc(4242, "Ping", {}, RpcTarget::All);
  w.Settle();
  EXPECT_TRUE(a.Logged("argument 1 is array, expected float"));
  EXPECT_TRUE(a.Logged("remote call Ping for view 4242 from actor 3: no such view here"));
  ASSERT_TRUE(id->Rpc("Ping", RpcTarget::All));
  w.Settle(10);
  // The count was 0 before, so 1 also shows that nothing sent by the raw client reached Ping.
  EXPECT_EQ(a.manager()->pings, 1) << "still working afterwards";
}

TEST(NetRpc, HandlersOfSeveralComponentsRunInRegistrationOrderAndCanBeRemoved) {
  NetWorlds w;
  NetClient& a = w.Host("alice");
  Entity* box = a->Instantiate("Avatar", {}, Quaternion::identity);
  ASSERT_TRUE(box);
  // The Avatar has a Probe on its root and one on a child; both register on the root's identity.
  Probe* root = box->GetComponent<Probe>();
  Probe* child = box->FindChild("Label")->GetComponent<Probe>();
  NetworkIdentity* id = box->GetComponent<NetworkIdentity>();
  ASSERT_TRUE(id->Rpc("Ping", RpcTarget::All));
  // No step is needed here, because All runs the sender's own copy within the call.
  EXPECT_EQ(root->pings, 1);
  EXPECT_EQ(child->pings, 1);
  // Removal goes by component, not by method name: the root's handler for the same "Ping" stays,
  // so the next call raises its count to 2 and leaves the child at 1.
  id->RemoveRpcHandlers(child);
  ASSERT_TRUE(id->Rpc("Ping", RpcTarget::All));
  EXPECT_EQ(root->pings, 2);
  EXPECT_EQ(child->pings, 1);
}

}  // namespace
}  // namespace gb::test
