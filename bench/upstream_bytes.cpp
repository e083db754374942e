// Upstream bytes of one player: a headless game client in a room on "Desert", its character
// walking, turning, looking up and down and crouching, for --seconds of real time (10 by default)
// at the game's own send rates, over a real ENet link on loopback to an in-process room
// service. Every datagram the client sends goes through a counting UDP relay, so the figure is
// what leaves the machine above UDP: messages, ENet's protocol and command headers, its
// acknowledgements and pings.
//
//   bench_upstream_bytes [--seconds 10] [--data DIR] [--plain 1]
//
// --plain 1 switches the character's pose and animation blocks back to plain float32 values
// (no steps, full rotation), the wire format before quantisation, for comparison.
//
// Beside it, in the same run and over the same kind of link, a naive stream of the same
// character: each of its values (crouch flag, look angle, aiming weight, position, rotation,
// velocity, the six float and three bool animation parameters) sent every tick as a message of
// its own, in its plain encoding (float32, Vector3, Quaternion, bool), each in its own datagram.
//
// Prints `upstream: X B/s` and `naive: Y B/s` (bytes of UDP payload per second).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/GameClient.h"
#include "game/player/PlayerMyController.h"
#include "platform/core/Log.h"
#include "platform/engine/Animator.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetworkService.h"
#include "platform/net/TransformSync.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/net/protocol/RoomClient.h"
#include "platform/net/server/RoomService.h"
#include "platform/physics/Rigidbody.h"

using namespace gb;

namespace {

using Clock = std::chrono::steady_clock;

int BoundUdpSocket(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (port) *port = ntohs(a.sin_port);
  return fd;
}

// A UDP relay for one client: what the client sends to port() goes on to the service from a
// socket of its own, the answers come back. Counts the client's datagrams and bytes.
class CountingRelay {
 public:
  explicit CountingRelay(uint16_t servicePort) {
    front_ = BoundUdpSocket(&port_);
    back_ = BoundUdpSocket(nullptr);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    s.sin_port = htons(servicePort);
    if (connect(back_, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) std::perror("connect");
    thread_ = std::thread([this] { Run(); });
  }
  ~CountingRelay() {
    stop_ = true;
    thread_.join();
    close(front_);
    close(back_);
  }
  uint16_t port() const { return port_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t datagrams() const { return datagrams_; }

 private:
  void Run() {
    uint8_t buf[65536];
    sockaddr_in client{};
    bool haveClient = false;
    while (!stop_) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      if (poll(fds, 2, 5) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        socklen_t len = sizeof client;
        const ssize_t n =
            recvfrom(front_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &len);
        if (n >= 0) {
          haveClient = true;
          bytes_ += static_cast<uint64_t>(n);
          ++datagrams_;
          send(back_, buf, static_cast<size_t>(n), 0);
        }
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = recv(back_, buf, sizeof buf, 0);
        if (n >= 0 && haveClient)
          sendto(front_, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&client),
                 sizeof client);
      }
    }
  }

  int front_ = -1, back_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0}, datagrams_{0};
  std::thread thread_;
};

// Each value of the character's stream as a message of its own, flushed alone.
void SendNaive(RoomClient& client, int32_t viewId, double now, Entity& character) {
  auto* controller = character.GetComponent<game::PlayerMyController>();
  auto* body = character.GetComponent<Rigidbody>();
  auto* animator = character.GetComponent<Animator>();
  NetValue::Array values;
  values.emplace_back(controller->crouching);
  values.emplace_back(controller->V_LookAngle);
  values.emplace_back(controller->aimingWeightControl);
  values.emplace_back(character.transform().position());
  values.emplace_back(character.transform().rotation());
  values.emplace_back(body ? body->velocity() : Vector3::zero);
  for (const char* f : {"h", "v", "bSpeed", "MType_Move", "MType_Attack", "MType_Reload"})
    values.emplace_back(animator->GetFloat(f));
  for (const char* b : {"aiming", "crouching", "death"}) values.emplace_back(animator->GetBool(b));
  for (NetValue& v : values) {
    NetValue::Array envelope{NetValue(now), NetValue(NetValue::Array{std::move(v)})};
    client.SendStream(viewId, envelope);
    client.Flush();
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::string dataDir = GRAVBOX_DATA_DIR;
  bool plain = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    } else if (key == "--data") {
      dataDir = argv[i + 1];
    } else if (key == "--plain") {
      plain = std::atoi(argv[i + 1]) != 0;
    } else {
      std::fprintf(stderr, "usage: bench_upstream_bytes [--seconds 10] [--data DIR] [--plain 1]\n");
      return 2;
    }
  }

  Logger serviceLog("service");
  std::string error;
  auto listener = EnetTransport::Listen(0, 1, EnetOptions{}, &error);
  if (!listener) {
    std::fprintf(stderr, "listen: %s\n", error.c_str());
    return 1;
  }
  RoomService service(serviceLog);
  service.AddTransport(*listener);
  CountingRelay gameRelay(listener->Port());
  CountingRelay naiveRelay(listener->Port());

  app::GameData data(dataDir);
  app::ClientConfig config;
  config.name = "player";
  config.headless = true;
  config.server = ServerAddress{.host = "127.0.0.1", .port = gameRelay.port()};
  config.prepareStore = [](SettingsStore& store) { store.SetInt("result_gdpr", 1); };
  app::GameClient game(data, config);
  NetworkService& net = game.net();
  const std::string version = "bench-upstream";

  Logger naiveLog("naive");
  RoomClient naive(naiveLog);

  const Clock::time_point start = Clock::now();
  const double frame = 1.0 / 60;
  auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  auto step = [&](int frameIndex) {
    service.Poll(now());
    game.Tick(static_cast<float>(frame));
    naive.Poll(now());
    RoomEvent ev;
    while (naive.NextEvent(ev)) {
    }
    service.Poll(now());
    std::this_thread::sleep_until(start + std::chrono::duration<double>(frame * (frameIndex + 1)));
  };

  // Into a room on Desert with a character: the match manager spawns it.
  net.SetNickName("Walker");
  net.ConnectUsingSettings(version);
  int f = 0;
  Entity* character = nullptr;
  bool created = false, loading = false;
  for (; f < 60 * 20 && !character; ++f) {
    if (net.inLobby() && !created) {
      RoomOptions room;
      room.maxPlayers = 4;
      room.props = {{"Map", NetValue("Desert")}, {"GameMode", NetValue(0)}};
      net.CreateRoom("Bench", room);
      created = true;
    }
    if (net.inRoom() && !loading) {
      net.LoadLevel("Desert");
      loading = true;
    }
    if (loading) {
      Entity* p = game.world().FindWithTag("Player");
      if (p && p->GetComponent<game::PlayerMyController>() &&
          p->GetComponent<NetworkIdentity>()->isMine())
        character = p;
    }
    step(f);
  }
  if (!character) {
    std::fprintf(stderr, "no character after 20 s\n");
    return 1;
  }
  naive.ConnectUdp("127.0.0.1", naiveRelay.port(), version, "Naive");
  int32_t naiveView = 0;
  for (int i = 0; i < 60 * 10 && !naiveView; ++i, ++f) {
    if (naive.State() == ClientState::ConnectedToLobby) naive.JoinRoom("Bench");
    // An unknown template: the player's client logs and drops it, so only upstream counts.
    if (naive.InRoom())
      naiveView = naive.Instantiate("BenchProbe", {0, 0, 0}, Quaternion::identity);
    step(f);
  }
  if (!naiveView) {
    std::fprintf(stderr, "the naive client did not get into the room\n");
    return 1;
  }
  if (plain) {
    auto* pose = character->GetComponent<TransformSync>();
    pose->yawOnly = false;
    pose->positionStep = pose->velocityStep = pose->angleStep = 0;
    character->GetComponent<AnimatorSync>()->floatStep = 0;
  }
  // Walking, not running; warm up for a second first.
  VirtualInput& input = game.world().input();
  input.SetButton("Run", true);
  step(f++);
  input.SetButton("Run", false);
  const int warmup = 60;
  const int frames = static_cast<int>(seconds * 60);
  uint64_t gameBytes0 = 0, naiveBytes0 = 0, gameDatagrams0 = 0;
  const double interval = 1.0 / net.serializationRate;
  double nextNaive = now();
  const Vector3 begin = character->transform().position();
  for (int i = 0; i < warmup + frames; ++i, ++f) {
    if (i == warmup) {
      gameBytes0 = gameRelay.bytes();
      gameDatagrams0 = gameRelay.datagrams();
      naiveBytes0 = naiveRelay.bytes();
    }
    const double t = i * frame;
    // Walks a wavy path, looks up and down, turns the view, crouches for a second every three.
    input.SetAxis("Vertical", 1);
    input.SetAxis("Horizontal", static_cast<float>(std::sin(t * 0.9)));
    input.SetAxis("Mouse Y", static_cast<float>(0.4 * std::sin(t * 1.7)));
    input.SetAxis("Mouse X", static_cast<float>(0.3 * std::sin(t * 0.5)));
    const int phase = static_cast<int>(t * 60) % 180;
    input.SetButton("Sit", phase == 0 || phase == 60);
    if (now() >= nextNaive) {
      SendNaive(naive, naiveView, now(), *character);
      nextNaive += interval;
    }
    step(f);
  }
  const Vector3 end = character->transform().position();
  const auto* controller = character->GetComponent<game::PlayerMyController>();
  std::printf("the character walked %.1f m, ended looking %.1f degrees, %s%s\n",
              Vector3::Distance(begin, end), controller->V_LookAngle,
              controller->crouching ? "crouching" : "standing",
              plain ? " (plain float32 blocks)" : "");
  const double gameRate = static_cast<double>(gameRelay.bytes() - gameBytes0) / seconds;
  const double naiveRate = static_cast<double>(naiveRelay.bytes() - naiveBytes0) / seconds;
  const double datagramRate = static_cast<double>(gameRelay.datagrams() - gameDatagrams0) / seconds;
  std::printf(
      "one character, %.0f s, serialization %d/s, send %d/s: %.1f datagrams/s, %.1f B each\n",
      seconds, net.serializationRate, net.sendRate, datagramRate,
      datagramRate > 0 ? gameRate / datagramRate : 0.0);
  std::printf("upstream: %.0f B/s\n", gameRate);
  std::printf("naive: %.0f B/s\n", naiveRate);
  return 0;
}
