// The embedded host: its own player in-process and a LAN player over real UDP on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetWorlds.h"
#include "platform/net/EmbeddedHost.h"

namespace gb::test {
namespace {

// Runs an embedded host and two worlds in one process, one player connected directly and the other
// over UDP, and takes them through a shared room, a spawned entity, a move, a remote call and a
// departure. Nothing advances unless the test's step function pumps the host and ticks both
// worlds, so each result from the other side is awaited with a bounded loop. The host runs on real
// time in seconds from the steady clock, which never goes backwards, while the worlds advance by a
// fixed frame.
double RealNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

TEST(NetEmbeddedHost, AnInProcessAndAUdpPlayerShareARoom) {
  NetWorlds types;  // for the data folder and the registered component types
  Logger hostLog("host");
  EmbeddedHostOptions options;
  options.port = 0;  // any free port
  options.portsToTry = 1;
  EmbeddedHost host(hostLog, options);
  ASSERT_TRUE(host.lanOpen());
  // Port 0 was only a request for a free one; the LAN player's address below needs the number
  // actually bound.
  ASSERT_NE(host.udpPort(), 0);

  WorldOptions ao, bo;
  ao.name = "host-player";
  bo.name = "lan-player";
  World a(ao, types.assets), b(bo, types.assets);
  NetworkService* an = InstallNetworkService(a);
  NetworkService* bn = InstallNetworkService(b);
  host.Connect(*an);
  EXPECT_TRUE(host.address().inProcess);
  ServerAddress lan;
  lan.host = "127.0.0.1";
  lan.port = host.udpPort();
  bn->SetServer(lan);
  a.LoadSceneNow("Lobby");
  b.LoadSceneNow("Lobby");
  an->SetNickName("host");
  bn->SetNickName("guest");

  auto step = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.Pump(RealNow());
    a.Tick(NetWorlds::kFrame);
    b.Tick(NetWorlds::kFrame);
  };
  auto until = [&](const std::function<bool()>& done) {
    // Gives up after 3000 steps of at least 1 ms each, so a failing wait lasts three seconds or
    // more. The condition is evaluated again on return, so success in the very last step still
    // counts.
    for (int i = 0; i < 3000 && !done(); ++i) step();
    return done();
  };

  ASSERT_TRUE(an->ConnectUsingSettings("1.0"));
  ASSERT_TRUE(bn->ConnectUsingSettings("1.0"));
  ASSERT_TRUE(until([&] { return an->inLobby() && bn->inLobby(); }));
  ASSERT_TRUE(an->CreateRoom("LAN", RoomOptions{}));
  // The room has to exist before the guest asks for it by name, or the join could be refused.
  ASSERT_TRUE(until([&] { return an->inRoom(); }));
  ASSERT_TRUE(bn->JoinRoom("LAN"));
  ASSERT_TRUE(until([&] { return bn->inRoom(); }));
  EXPECT_EQ(bn->playerList().size(), 2u);
  EXPECT_EQ(bn->masterClient()->nickname, "host");

  Entity* box = bn->Instantiate("NetBox", {1, 0, 0}, Quaternion::identity, {3});
  ASSERT_TRUE(box);
  const int viewId = box->GetComponent<NetworkIdentity>()->viewId();
  ASSERT_TRUE(until([&] { return an->Find(viewId) != nullptr; }));
  Entity* copy = &an->Find(viewId)->entity();
  EXPECT_EQ(an->Find(viewId)->instantiationData(), (NetValue::Array{3}));

  // The guest moves its own box from x = 1 to x = 4, and the host player's copy has to follow to
  // within 0.001.
  box->transform().SetPosition({4, 0, 0});
  ASSERT_TRUE(until([&] {
    return Vector3::Distance(copy->transform().position(), {4, 0, 0}) < 1e-3f;
  }));

  // Others leaves out the sender, so the damage is looked for on the host player's copy.
  ASSERT_TRUE(box->GetComponent<NetworkIdentity>()->Rpc("TakeDamage", RpcTarget::Others, 12.0f,
                                                        std::string("guest")));
  Probe* remote = copy->GetComponent<Probe>();
  ASSERT_TRUE(until([&] { return remote->damage > 0; }));
  EXPECT_FLOAT_EQ(remote->damage, 12);
  EXPECT_EQ(remote->lastAttacker, "guest");

  bn->Disconnect();
  ASSERT_TRUE(until([&] { return an->Find(viewId) == nullptr; })) << "the leaver's entity goes";
}

}  // namespace
}  // namespace gb::test
