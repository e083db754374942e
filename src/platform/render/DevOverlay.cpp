/*
 * Builds the developer windows anew each frame with ImGui and keeps what must outlast the frame:
 * the selection, the smoothed timings and the field being edited. Draw first handles picking, then
 * draws the main window with its statistics, switches and entity tree, and then the inspector for
 * the selected entity. Picking, the tree and Select all write selected_, which the inspector
 * reads. Draw also records window areas, open pop-ups and text focus, so that Covers and
 * textActive can answer for the last drawn frame. It has to run inside an ImGui frame.
 */
#include "platform/render/DevOverlay.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/FramePacer.h"
#include "platform/render/ImGuiBackend.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiSystem.h"

namespace gb {

bool DevOverlay::Covers(Vector2 p) const {
  if (popupOpen_) return true;
  // Left and top edges count as inside, right and bottom edges do not, so a point on the border
  // between two touching windows belongs to just one.
  for (const Area& a : areas_)
    if (p.x >= a.min.x && p.x < a.max.x && p.y >= a.min.y && p.y < a.max.y) return true;
  return false;
}

// Inside Begin/End: remembers where the current window lies.
void DevOverlay::RecordWindowArea() {
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  areas_.push_back({{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}});
}

void DevOverlay::Draw(World& world) {
  const ImGuiIO& io = ImGui::GetIO();
  // Rebuilt on every draw, so a window that has closed stops covering its old place.
  areas_.clear();
  textActive_ = false;
  const float ms = io.DeltaTime * 1000.0f;
  // The first frame sets the value outright; later ones move it a tenth of the way. From 16 ms, a
  // 26 ms frame gives 17 ms.
  smoothedMs_ = smoothedMs_ <= 0 ? ms : smoothedMs_ + (ms - smoothedMs_) * 0.1f;
  const RenderStats& s = renderer_.previousStats();

  // Ctrl+click picks what is under the cursor: a UI element first, else a renderer.
  if (!io.WantCaptureMouse && io.KeyCtrl && ImGui::IsMouseClicked(0)) {
    // ImGui measures y from the top, while picking takes it from the bottom: on a 720 pixel
    // screen, mouse y 100 becomes 620.
    const Vector2 p(io.MousePos.x, static_cast<float>(renderer_.screenHeight()) - io.MousePos.y);
    Entity* hit = nullptr;
    if (UiSystem* ui = world.tryUi()) hit = ui->Raycast(p);
    if (!hit)
      if (MeshRendererBase* r = renderer_.PickRenderer(p)) hit = &r->entity();
    // A click on empty space keeps the current selection.
    if (hit) selected_ = hit;
  }

  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(330, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.8f);
  const bool expanded = ImGui::Begin("Gravbox developer overlay (F1)");
  RecordWindowArea();  // a collapsed window still has its title bar
  if (expanded) {
    ImGui::Text("frame %.2f ms (%.0f fps)  render CPU %.2f ms", smoothedMs_,
                smoothedMs_ > 0 ? 1000.0f / smoothedMs_ : 0.0f, s.cpuMilliseconds);
    // Where the frame's time goes, each phase timed with the steady clock and smoothed.
    const FramePhaseTimes& t = world.phaseTimes();
    FramePacer* pacer = renderer_.framePacer;
    // The order must match phaseMs_ and the labels below. Game time and GL submit are what remains
    // after subtracting the separately timed parts, held at 0 because the timings may not add up
    // exactly.
    const float now[7] = {
        Mathf::Max(0.0f, t.total - t.physics - t.render),
        t.physics,
        s.cullMilliseconds,
        Mathf::Max(0.0f, s.cpuMilliseconds - s.cullMilliseconds - s.uiMilliseconds),
        s.uiMilliseconds,
        s.presentMilliseconds,
        pacer ? pacer->lastWaitMilliseconds() : 0.0f};
    // These averages start from 0, so they climb over the first few dozen frames instead of
    // starting at the measured value.
    for (int i = 0; i < 7; ++i) phaseMs_[i] += (now[i] - phaseMs_[i]) * 0.1f;
    ImGui::Text("ms  game %.2f  physics %.2f", phaseMs_[0], phaseMs_[1]);
    ImGui::Text("    cull+build %.2f  GL submit %.2f", phaseMs_[2], phaseMs_[3]);
    ImGui::Text("    UI %.2f  present %.2f  idle %.2f", phaseMs_[4], phaseMs_[5], phaseMs_[6]);
    if (pacer) {
      static const int kCaps[] = {30, 60, 120, 0};
      const auto name = [](int cap) {
        return cap ? std::to_string(cap) : std::string("unlimited");
      };
      const bool match = renderer_.inMatch && renderer_.inMatch();
      // Outside a match the label adds the cap that menus get: a cap of 120 shows as "120 (menus:
      // 60)".
      const std::string shown =
          name(pacer->cap()) + (match ? "" : " (menus: " + name(pacer->EffectiveCap(false)) + ")");
      if (ImGui::BeginCombo("frame cap", shown.c_str())) {
        for (int cap : kCaps)
          if (ImGui::Selectable(name(cap).c_str(), cap == pacer->cap())) pacer->SetCap(cap);
        ImGui::EndCombo();
      }
    }
    ImGui::Text("draw calls %d: mesh %d, shadow %d, particles %d, ui %d, other %d", s.drawCalls,
                s.meshDrawCalls, s.shadowDrawCalls, s.particleDrawCalls, s.uiDrawCalls,
                s.otherDrawCalls);
    ImGui::Text("renderers drawn %d, culled %d; particles %d; cameras %d", s.renderersDrawn,
                s.renderersCulled, s.particlesDrawn, s.cameras);
    ImGui::Text("entities %zu; scene '%s'", world.entityCount(), world.activeSceneName().c_str());
    QualitySettings& q = renderer_.quality();
    int level = q.GetQualityLevel();
    const auto& names = q.names();
    if (ImGui::BeginCombo("quality", names[level].c_str())) {
      for (int i = 0; i < q.levelCount(); ++i)
        if (ImGui::Selectable(names[i].c_str(), i == level)) q.SetQualityLevel(i);
      ImGui::EndCombo();
    }
    ImGui::Checkbox("instancing", &renderer_.instancing);
    if (renderer_.overlayInfo) {
      ImGui::Separator();
      // Kept in a local so the text outlives the call that draws it.
      const std::string info = renderer_.overlayInfo();
      ImGui::TextUnformatted(info.c_str());
    }
    ImGui::Separator();
    ImGui::TextDisabled("Ctrl+click an object or pick one below");
    if (ImGui::BeginChild("hierarchy", ImVec2(0, 220), true)) {
      for (Entity* root : world.roots()) DrawHierarchy(root);
    }
    // ImGui wants EndChild and End called whatever BeginChild and Begin returned, unlike EndCombo
    // and TreePop, which are called only after an open result.
    ImGui::EndChild();
  }
  ImGui::End();

  if (Entity* e = selected_.Get()) {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 388, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(380, 480), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.85f);
    bool open = true;
    const bool shown = ImGui::Begin("Inspector", &open);
    RecordWindowArea();
    if (shown) DrawInspector(world, *e);
    ImGui::End();
    // The window's close button clears the selection, so the inspector is not drawn again until
    // something is selected.
    if (!open) selected_ = nullptr;
  }
  // Asked after all windows are drawn, so a pop-up opened or closed in this frame is already
  // counted when Covers is next called.
  popupOpen_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void DevOverlay::DrawHierarchy(Entity* e) {
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (e->children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  if (selected_.Get() == e) flags |= ImGuiTreeNodeFlags_Selected;
  // The same test guards the push and the pop, and nothing between them changes the active state,
  // so the style stack stays balanced.
  if (!e->activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
  // The slot serves as the ImGui id, so siblings with equal names keep separate open states.
  const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<uintptr_t>(e->slot())),
                                      flags, "%s", e->name().c_str());
  if (!e->activeInHierarchy()) ImGui::PopStyleColor();
  // A click that opens or closes the node does not also select it.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = e;
  if (open) {
    for (Entity* c : e->children()) DrawHierarchy(c);
    ImGui::TreePop();
  }
}

void DevOverlay::DrawInspector(World& world, Entity& e) {
  bool active = e.activeSelf();
  if (ImGui::Checkbox("active", &active)) e.SetActive(active);
  ImGui::SameLine();
  ImGui::TextUnformatted(EntityPath(&e).c_str());
  ImGui::Text("tag %s, layer %d", e.tag().c_str(), e.layer());
  const Transform& t = e.transform();
  const Vector3 p = t.position(), r = t.eulerAngles(), sc = t.localScale();
  ImGui::Text("position %.2f %.2f %.2f", p.x, p.y, p.z);
  ImGui::Text("rotation %.1f %.1f %.1f", r.x, r.y, r.z);
  ImGui::Text("scale    %.2f %.2f %.2f", sc.x, sc.y, sc.z);
  LoadContext ctx;
  ctx.world = &world;
  ctx.assets = &world.assets();
  int index = 0;
  for (const auto& c : e.components()) {
    const TypeInfo& type = c->GetType();
    // The index keeps two components of the same type apart in ImGui's id stack.
    ImGui::PushID(index++);
    if (ImGui::CollapsingHeader(type.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (const FieldInfo* f : type.AllFields()) {
        std::string value;
        // A getter that throws costs only its own row, which then shows the error text in place of
        // a value.
        try {
          value = f->get(*c).dump();
        } catch (const std::exception& ex) {
          value = std::string("<") + ex.what() + ">";
        }
        // Names one field of one component, such as "12/radius", so a single edit buffer serves
        // the whole inspector and at most one field is open at a time.
        const std::string key = std::to_string(c->slot()) + "/" + f->name;
        ImGui::PushID(f->name.c_str());
        if (editKey_ == key) {
          ImGui::SetNextItemWidth(-1);
          if (ImGui::InputText("##value", edit_, sizeof(edit_),
                               ImGuiInputTextFlags_EnterReturnsTrue)) {
            textActive_ = true;  // still this frame's keyboard owner
            try {
              // Malformed JSON and a value the setter rejects by throwing both end in the warning
              // below. The edit box closes either way.
              f->set(*c, Json::parse(edit_), ctx);
            } catch (const std::exception& ex) {
              world.log().Warn("inspector: {}.{}: {}", type.name, f->name, ex.what());
            }
            editKey_.clear();
          }
          textActive_ = textActive_ || ImGui::IsItemActive();
          // Losing focus without Enter drops the typed text and leaves the field as it was.
          if (ImGui::IsItemDeactivated()) editKey_.clear();
        } else {
          ImGui::TextWrapped("%s: %s", f->name.c_str(), value.c_str());
          if (ImGui::IsItemClicked()) {
            editKey_ = key;
            // Editing starts from the value as shown, up to 511 characters. strncpy writes no
            // terminator when the source fills the space, hence the explicit one.
            std::strncpy(edit_, value.c_str(), sizeof(edit_) - 1);
            edit_[sizeof(edit_) - 1] = 0;
          }
        }
        ImGui::PopID();
      }
    }
    ImGui::PopID();
  }
}

}  // namespace gb
