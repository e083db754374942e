// Mesh shapes shared across the worlds of one process (see SharedShapes in PhysicsEngine.h).
#include <cstring>
#include <mutex>

#include "platform/physics/PhysicsEngine.h"

namespace gb::physics_detail {

namespace {

// What a shared shape is made of. The points and triangles are the entry's own copy: the mesh
// a world's library loaded may go before the shape does, and a tree reads them in every query.
struct SharedShapeEntry {
  bool hull = false;
  Vector3 scale;
  std::vector<Vector3> positions;
  std::vector<uint32_t> indices;  // trees only
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::unique_ptr<btCollisionShape> shape;
};

struct SharedShapeSlot {
  uint64_t hash = 0;
  std::weak_ptr<SharedShapeEntry> entry;
};

std::mutex& SharedShapeMutex() {
  static std::mutex m;
  return m;
}

// Slots of live entries, and of entries freed since the last sweep.
std::vector<SharedShapeSlot>& SharedShapeSlots() {
  static std::vector<SharedShapeSlot> slots;
  return slots;
}

uint64_t SharedShapeHash(const void* data, size_t bytes, uint64_t h) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

uint64_t SharedShapeKey(const Mesh& mesh, bool hull, Vector3 scale) {
  uint64_t h = 14695981039346656037ull;
  h = SharedShapeHash(&hull, sizeof hull, h);
  h = SharedShapeHash(&scale, sizeof scale, h);
  h = SharedShapeHash(mesh.positions.data(), mesh.positions.size() * sizeof(Vector3), h);
  if (!hull) h = SharedShapeHash(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t), h);
  return h;
}

bool SharedShapeSameFloats(const void* a, const void* b, size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

bool SharedShapeMatches(const SharedShapeEntry& e, const Mesh& mesh, bool hull, Vector3 scale) {
  if (e.hull != hull || !SharedShapeSameFloats(&e.scale, &scale, sizeof scale)) return false;
  if (e.positions.size() != mesh.positions.size() ||
      !SharedShapeSameFloats(e.positions.data(), mesh.positions.data(),
                             mesh.positions.size() * sizeof(Vector3)))
    return false;
  if (hull) return true;
  return e.indices == mesh.indices;
}

void SharedShapeBuild(SharedShapeEntry& e, const Mesh& mesh) {
  e.positions = mesh.positions;
  if (e.hull) {
    auto hull = std::make_unique<btConvexHullShape>();
    for (const Vector3& p : e.positions) hull->addPoint(ToBt(Vector3::Scale(p, e.scale)), false);
    hull->recalcLocalAabb();
    hull->optimizeConvexHull();
    hull->setMargin(0.01f);
    e.shape = std::move(hull);
    return;
  }
  e.indices = mesh.indices;
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(e.indices.size() / 3);
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(e.indices.data());
  part.m_triangleIndexStride = 3 * sizeof(uint32_t);
  part.m_numVertices = static_cast<int>(e.positions.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(e.positions.data());
  part.m_vertexStride = sizeof(Vector3);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  e.triangles = std::make_unique<btTriangleIndexVertexArray>();
  e.triangles->addIndexedMesh(part, PHY_INTEGER);
  e.shape = std::make_unique<btBvhTriangleMeshShape>(e.triangles.get(), true);
}

std::shared_ptr<SharedShapeEntry> SharedShapeFind(const Mesh& mesh, bool hull, Vector3 scale) {
  const uint64_t key = SharedShapeKey(mesh, hull, scale);
  // Built under the lock: two worlds asking for one hull at once build it once. Entries are
  // freed outside it (a world drops its last reference wherever it is), which only expires
  // their slot; slots are swept here.
  std::lock_guard<std::mutex> lock(SharedShapeMutex());
  std::vector<SharedShapeSlot>& slots = SharedShapeSlots();
  for (size_t i = 0; i < slots.size();) {
    if (slots[i].entry.expired()) {
      slots[i] = std::move(slots.back());
      slots.pop_back();
      continue;
    }
    if (slots[i].hash == key)
      if (std::shared_ptr<SharedShapeEntry> e = slots[i].entry.lock();
          e && SharedShapeMatches(*e, mesh, hull, scale))
        return e;
    ++i;
  }
  auto e = std::shared_ptr<SharedShapeEntry>(new SharedShapeEntry);
  e->hull = hull;
  e->scale = scale;
  SharedShapeBuild(*e, mesh);
  slots.push_back({key, e});
  return e;
}

}  // namespace

std::shared_ptr<btCollisionShape> SharedShapes::Hull(const Mesh& mesh, Vector3 scale) {
  std::shared_ptr<SharedShapeEntry> e = SharedShapeFind(mesh, true, scale);
  btCollisionShape* shape = e->shape.get();
  return std::shared_ptr<btCollisionShape>(std::move(e), shape);
}

std::shared_ptr<btBvhTriangleMeshShape> SharedShapes::Tree(const Mesh& mesh) {
  std::shared_ptr<SharedShapeEntry> e = SharedShapeFind(mesh, false, Vector3::one);
  auto* shape = static_cast<btBvhTriangleMeshShape*>(e->shape.get());
  return std::shared_ptr<btBvhTriangleMeshShape>(std::move(e), shape);
}

size_t SharedShapes::LiveCount() {
  std::lock_guard<std::mutex> lock(SharedShapeMutex());
  size_t n = 0;
  for (const SharedShapeSlot& s : SharedShapeSlots()) n += s.entry.expired() ? 0 : 1;
  return n;
}

}  // namespace gb::physics_detail
