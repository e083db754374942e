// CPU-side triangle meshes shared by the renderer (drawing) and physics (mesh colliders).
//
//   const Mesh* ramp = meshes.Get("wedge");   // procedural: box, sphere, capsule, cylinder, cone,
//                                             // plane, wedge, torus; others from data/meshes/
// Procedural meshes are unit-sized and centred on the origin (a box spans -0.5..0.5; a capsule is
// 2 high and 0.5 in radius along y; a plane is 10 x 10 in x-z facing +y, as the classic engines
// have it) so an entity's scale sizes them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace gb {

struct Mesh {
  std::string name;
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;
  std::vector<Vector2> uvs;
  std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
  Vector3 boundsMin, boundsMax;
  void ComputeBounds();
};

class MeshLibrary {
 public:
  // dataDir/meshes/*.json or *.obj are loaded on first use; procedural names are always there.
  explicit MeshLibrary(std::filesystem::path dataDir = {});
  const Mesh* Get(std::string_view name) const;  // null when unknown
  bool Has(std::string_view name) const { return Get(name) != nullptr; }
  std::vector<std::string> Names() const;
  // Why data/meshes/<name> did not load, as a DataError names it (the file, the path in it and
  // the fault); empty when it loaded or was never tried.
  const std::string& LoadError(std::string_view name) const;

 private:
  std::filesystem::path dataDir_;
  mutable std::map<std::string, std::unique_ptr<Mesh>, std::less<>> meshes_;
  mutable std::map<std::string, std::string, std::less<>> errors_;  // files that failed to load
};

}  // namespace gb
