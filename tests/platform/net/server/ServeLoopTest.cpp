/*
 * Runs the blocking serve loop as a process would and judges it from outside. One test puts
 * RunServeLoop on its own thread, learns the port through onListening, drives a UDP client from
 * the test thread and ends the loop with SIGTERM. The next expects the return value 1 when the
 * port is already held. The last passes "name=value" strings to SetServeLimit and checks where the
 * numbers land in ServeOptions.
 */
#include "platform/net/server/ServeLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/net/protocol/RoomClient.h"

namespace gb {
namespace {

TEST(ServeLoop, ServesUdpClientsAndStopsCleanlyOnSigterm) {
  Logger serverLog("serve-test");
  std::atomic<uint16_t> port{0};
  ServeOptions options;
  options.port = 0;
  options.statusIntervalSeconds = 0.05;
  options.onListening = [&](uint16_t p) { port = p; };
  // Starts at -1 because the loop returns 0 for a clean stop and 1 for a taken port, so an unset
  // result cannot pass the check.
  std::atomic<int> result{-1};
  std::thread loop([&] { result = RunServeLoop(options, serverLog); });
  // The port is written on the loop's thread, hence the atomic and this wait of 2000 rounds of 1
  // ms.
  for (int i = 0; i < 2000 && port == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(port.load(), 0);

  Logger clientLog("client");
  RoomClient client(clientLog);
  ASSERT_TRUE(client.ConnectUdp("127.0.0.1", port, "1.0", "alice"));
  double t = 0;
  for (int i = 0; i < 3000 && client.State() != ClientState::ConnectedToLobby; ++i) {
    // The client's clock is just a counter that gains 1 ms per poll, whatever the sleep really
    // took.
    client.Poll(t += 0.001);
    RoomEvent ev;
    while (client.NextEvent(ev)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(client.State(), ClientState::ConnectedToLobby);
  for (int i = 0; i < 150; ++i) {  // long enough for a few status lines
    client.Poll(t += 0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::raise(SIGTERM);  // the loop's handler turns it into a clean stop
  loop.join();
  EXPECT_EQ(result.load(), 0);
  // The client hears that the service went away.
  bool told = false;
  for (int i = 0; i < 2000 && !told; ++i) {
    client.Poll(t += 0.001);
    RoomEvent ev;
    while (client.NextEvent(ev)) told |= ev.kind == RoomEventKind::Disconnected;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(client.LastDisconnectReason(), DisconnectReason::ServerShutdown);
  bool status = false;
  // Read after the join, when the loop's thread no longer adds lines.
  for (const LogLine& line : serverLog.Capture())
    status |= line.text.find("rooms,") != std::string::npos;
  EXPECT_TRUE(status);
}

TEST(ServeLoop, ReportsATakenPort) {
  std::string error;
  auto holder = EnetTransport::Listen(0, 1, {}, &error);
  ASSERT_TRUE(holder);
  Logger log("serve-test");
  ServeOptions options;
  // The holder lives to the end of the test, so its port stays bound while the loop tries to
  // listen.
  options.port = holder->Port();
  EXPECT_EQ(RunServeLoop(options, log), 1);
}

TEST(ServeLoop, LimitsAreSetByNameFromTheCommandLine) {
  ServeOptions o;
  std::string error;
  EXPECT_TRUE(SetServeLimit(o, "maxConnectionsPerAddress=500", &error)) << error;
  EXPECT_EQ(o.limits.maxConnectionsPerAddress, 500);
  EXPECT_TRUE(SetServeLimit(o, "serviceWorkPerSecond=1e6", &error)) << error;
  EXPECT_EQ(o.limits.serviceWorkPerSecond, 1e6);
  EXPECT_TRUE(SetServeLimit(o, "lostPeerTimeoutMs=2500", &error)) << error;
  EXPECT_EQ(o.enet.lostPeerTimeoutMs, 2500u);
  // The highest value taken: 214748 is among the refusals below.
  EXPECT_TRUE(SetServeLimit(o, "maxActorNumber=214747", &error)) << error;
  EXPECT_TRUE(SetServeLimit(o, "sendTickMs=16.7", &error)) << error;
  EXPECT_EQ(o.limits.sendTickMs, 16.7);
  EXPECT_TRUE(SetServeLimit(o, "shedBusyFraction=0.8", &error)) << error;
  EXPECT_EQ(o.limits.shedBusyFraction, 0.8);
  EXPECT_TRUE(SetServeLimit(o, "socketBufferBytes=1048576", &error)) << error;
  EXPECT_EQ(o.enet.socketBufferBytes, 1 << 20);
  const std::vector<std::string> refused = {
      "sendTickMs=2000", "shedBusyFraction=1.5",  "noSuchLimit=1", "maxRooms",
      "maxRooms=ten",    "maxRooms=1.5",          "maxRooms=-1",   "maxActorNumber=214748",
      "maxPeers=5000",   "idleTimeoutSeconds=nan"};
  for (const std::string& a : refused) {
    // Emptied each round, so every refusal has to write its own message.
    error.clear();
    EXPECT_FALSE(SetServeLimit(o, a, &error)) << a;
    EXPECT_FALSE(error.empty()) << a;
  }
  EXPECT_EQ(o.limits.maxRooms, ServiceLimits().maxRooms);  // untouched by the refusals
}

}  // namespace
}  // namespace gb
