// One player on Desert with a window: the helicopter and aeroplane view tests fly there and draw
// the vehicle camera's view (GRAVBOX_SCREENSHOT_DIR set: written as the docs' screenshots).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/player/PlayerMyController.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::game::match_test {

class FlightViewRig {
 public:
  bool Start(std::string* error) {
    WindowOptions o;
    o.title = "gravbox flight view test";
    o.width = 1280;
    o.height = 720;
    o.vsync = false;
    o.resizable = false;
    window_ = Window::Create(o, error);
    if (!window_) return false;
    rig_ = std::make_unique<MatchRig>();
    pilot_ = &rig_->AddClient("pilot");
    materials_ = std::make_unique<MaterialLibrary>(rig_->assets());
    renderer_ = Renderer::Install(*pilot_->world, window_.get(), materials_.get());
    if (!renderer_->ok()) return false;
    renderer_->SetDrawing(false);  // seconds of set-up and flight nobody looks at
    pilot_->net->SetNickName("Ann");
    pilot_->net->ConnectUsingSettings("flight-view");
    if (!rig_->RunUntil([&] { return pilot_->net->inLobby(); })) return false;
    RoomOptions room;
    room.props = {{"Map", NetValue("Desert")}};
    pilot_->net->CreateRoom("Sky", room);
    if (!rig_->RunUntil([&] { return pilot_->net->inRoom(); })) return false;
    pilot_->net->LoadLevel("Desert");
    return rig_->RunUntil([&] { return Character() != nullptr; }, 10);
  }

  Entity* Character() const {
    for (Entity* e : pilot_->world->FindAllWithTag("Player")) {
      auto* id = e->GetComponent<NetworkIdentity>();
      if (id && id->isMine() && e->GetComponent<PlayerMyController>()) return e;
    }
    return nullptr;
  }
  // A vehicle created by the room beside the character, close enough to stand in its volume.
  Entity* Spawn(const std::string& name, Vector3 offset) {
    const Vector3 at = Character()->transform().position() + offset;
    Entity* e = pilot_->net->InstantiateRoomObject(name, at, Quaternion::identity);
    rig_->Run(0.5f);
    return e;
  }
  // From here on frames are drawn: call it a few frames before the picture that counts.
  void Look() { renderer_->SetDrawing(true); }
  void Save(const char* file) {
    if (const char* dir = std::getenv("GRAVBOX_SCREENSHOT_DIR")) {
      std::string error;
      EXPECT_TRUE(renderer_->SaveScreenshot(std::string(dir) + "/" + file, &error)) << error;
    }
  }

  MatchRig& rig() { return *rig_; }
  MatchClient& pilot() { return *pilot_; }
  Renderer& renderer() { return *renderer_; }

 private:
  std::unique_ptr<Window> window_;
  std::unique_ptr<MatchRig> rig_;
  MatchClient* pilot_ = nullptr;
  std::unique_ptr<MaterialLibrary> materials_;
  Renderer* renderer_ = nullptr;
};

}  // namespace gb::game::match_test
