// Procedural meshes and the data/meshes loader behind MeshLibrary.
//
// Winding: triangles are counter-clockwise as seen from outside, which is what OpenGL's default
// front face expects once our left-handed view (x right, y up, z into the screen) is projected.
// In this frame the plain cross product (b - a) x (c - a) of such a triangle points inwards.
#include "platform/engine/Mesh.h"

#include "platform/engine/Assets.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace gb {

namespace fs = std::filesystem;

void Mesh::ComputeBounds() {
  if (positions.empty()) {
    boundsMin = boundsMax = Vector3::zero;
    return;
  }
  boundsMin = boundsMax = positions[0];
  for (const Vector3& p : positions) {
    boundsMin = Vector3::Min(boundsMin, p);
    boundsMax = Vector3::Max(boundsMax, p);
  }
}

namespace {

constexpr float kTau = 2.0f * Mathf::PI;

// Builds meshes one vertex and one face at a time.
struct MeshBuilder {
  Mesh mesh;

  uint32_t Vertex(Vector3 p, Vector3 n, Vector2 uv) {
    mesh.positions.push_back(p);
    mesh.normals.push_back(n);
    mesh.uvs.push_back(uv);
    return static_cast<uint32_t>(mesh.positions.size() - 1);
  }
  // a, b, c counter-clockwise seen from outside.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }
  // Corners in order around the quad, counter-clockwise seen from outside.
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // A flat quad from its outward normal and two half-edge vectors in its plane.
  void FlatQuad(Vector3 center, Vector3 normal, Vector3 right, Vector3 up, float uScale = 1,
                float vScale = 1) {
    const uint32_t a = Vertex(center - right - up, normal, {0, 0});
    const uint32_t b = Vertex(center + right - up, normal, {uScale, 0});
    const uint32_t c = Vertex(center + right + up, normal, {uScale, vScale});
    const uint32_t d = Vertex(center - right + up, normal, {0, vScale});
    Quad(a, b, c, d);
  }
  // Procedural shapes know their normals exactly, so each triangle is turned to face the side its
  // normals point to rather than trusting hand-ordered corners.
  void OrientToNormals() {
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
      const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
      const Vector3 n = mesh.normals[a] + mesh.normals[b] + mesh.normals[c];
      const Vector3 formula = Vector3::Cross(mesh.positions[b] - mesh.positions[a],
                                             mesh.positions[c] - mesh.positions[a]);
      // Counter-clockwise from outside means the formula cross product points inwards.
      if (Vector3::Dot(formula, n) > 0) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
  }
  std::unique_ptr<Mesh> Finish(std::string name, bool orient = true) {
    if (orient) OrientToNormals();
    auto out = std::make_unique<Mesh>(std::move(mesh));
    out->name = std::move(name);
    out->ComputeBounds();
    return out;
  }
};

// Two unit axes spanning the plane of a face with the given normal.
void FaceAxes(Vector3 normal, Vector3& right, Vector3& up) {
  up = Mathf::Abs(normal.y) > 0.9f ? Vector3::forward : Vector3::up;
  right = Vector3::Cross(up, normal);
}

std::unique_ptr<Mesh> MakeBox() {
  MeshBuilder b;
  const Vector3 normals[6] = {Vector3::right, Vector3::left,    Vector3::up,
                              Vector3::down,  Vector3::forward, Vector3::back};
  for (const Vector3& n : normals) {
    Vector3 right, up;
    FaceAxes(n, right, up);
    b.FlatQuad(n * 0.5f, n, right * 0.5f, up * 0.5f);
  }
  return b.Finish("box");
}

std::unique_ptr<Mesh> MakePlane() {
  // 10 x 10 in x-z facing +y, 10 x 10 cells so vertex fog and lighting stay smooth.
  MeshBuilder b;
  const int cells = 10;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
      b.Vertex({-5 + 10 * u, 0, -5 + 10 * v}, Vector3::up, {u * 10, v * 10});
    }
  }
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const uint32_t a = j * (cells + 1) + i, bIdx = a + 1, c = a + cells + 2, d = a + cells + 1;
      b.Quad(a, bIdx, c, d);
    }
  }
  return b.Finish("plane");
}

std::unique_ptr<Mesh> MakeQuad() {
  // 1 x 1 in x-y facing -z (towards a camera looking along +z), for billboards and sprites.
  MeshBuilder b;
  b.FlatQuad(Vector3::zero, Vector3::back, Vector3::right * 0.5f, Vector3::up * 0.5f);
  return b.Finish("quad");
}

// Unit direction on a circle in the x-z plane; angle 0 is +z, growing towards +x.
Vector3 Ring(float angle) {
  return {std::sin(angle), 0, std::cos(angle)};
}

// Longitude/latitude sphere of the given radius, or a capsule when halfCylinder > 0 (the
// hemispheres pushed apart along y).
std::unique_ptr<Mesh> MakeRoundShape(const char* name, float radius, float halfCylinder,
                                     int segments, int rings) {
  MeshBuilder b;
  // rings must be even so the equator is a ring of its own for the capsule's split.
  const int half = rings / 2;
  std::vector<uint32_t> rowStart;
  const float totalHeight = 2 * radius + 2 * halfCylinder;
  auto addRow = [&](float lat, float yOffset) {
    rowStart.push_back(static_cast<uint32_t>(b.mesh.positions.size()));
    const float y = std::sin(lat), r = std::cos(lat);
    for (int s = 0; s <= segments; ++s) {
      const float angle = kTau * s / segments;
      const Vector3 dir = Ring(angle) * r + Vector3::up * y;
      const Vector3 p = dir * radius + Vector3::up * yOffset;
      b.Vertex(p, dir, {static_cast<float>(s) / segments, (p.y + totalHeight / 2) / totalHeight});
    }
  };
  for (int j = 0; j <= half; ++j) addRow(-Mathf::PI / 2 + Mathf::PI * j / rings, -halfCylinder);
  for (int j = half; j <= rings; ++j) addRow(-Mathf::PI / 2 + Mathf::PI * j / rings, halfCylinder);
  for (size_t j = 0; j + 1 < rowStart.size(); ++j) {
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = rowStart[j] + s, bIdx = rowStart[j] + s + 1;
      const uint32_t c = rowStart[j + 1] + s + 1, d = rowStart[j + 1] + s;
      b.Quad(a, d, c, bIdx);
    }
  }
  // Degenerate triangles at the poles are harmless but waste fill: drop zero-area ones.
  std::vector<uint32_t> kept;
  kept.reserve(b.mesh.indices.size());
  for (size_t i = 0; i < b.mesh.indices.size(); i += 3) {
    const Vector3 pa = b.mesh.positions[b.mesh.indices[i]];
    const Vector3 pb = b.mesh.positions[b.mesh.indices[i + 1]];
    const Vector3 pc = b.mesh.positions[b.mesh.indices[i + 2]];
    if (Vector3::Cross(pb - pa, pc - pa).sqrMagnitude() < 1e-12f) continue;
    kept.insert(kept.end(), {b.mesh.indices[i], b.mesh.indices[i + 1], b.mesh.indices[i + 2]});
  }
  b.mesh.indices = std::move(kept);
  return b.Finish(name);
}

// A solid of revolution about y: radius rBottom at y = -h/2 to rTop at +h/2, with caps.
std::unique_ptr<Mesh> MakeLathe(const char* name, float rBottom, float rTop, float height,
                                int segments) {
  MeshBuilder b;
  const float y0 = -height / 2, y1 = height / 2;
  // Side normal tilts up when the shape narrows towards the top.
  const float slope = (rBottom - rTop) / height;
  const uint32_t side = static_cast<uint32_t>(b.mesh.positions.size());
  for (int s = 0; s <= segments; ++s) {
    const float angle = kTau * s / segments;
    const Vector3 n = (Ring(angle) + Vector3::up * slope).normalized();
    const float u = static_cast<float>(s) / segments;
    b.Vertex(Ring(angle) * rBottom + Vector3::up * y0, n, {u, 0});
    b.Vertex(Ring(angle) * rTop + Vector3::up * y1, n, {u, 1});
  }
  for (int s = 0; s < segments; ++s) {
    const uint32_t a = side + 2 * s, top = a + 1, a2 = a + 2, top2 = a + 3;
    if (rTop > 0) {
      b.Triangle(a, top, top2);
    } else {
      b.Triangle(a, top, a2);  // apex: one triangle per segment
      continue;
    }
    b.Triangle(a, top2, a2);
  }
  auto cap = [&](float y, float r, Vector3 n) {
    if (r <= 0) return;
    const uint32_t center = b.Vertex(Vector3::up * y, n, {0.5f, 0.5f});
    const uint32_t first = static_cast<uint32_t>(b.mesh.positions.size());
    for (int s = 0; s <= segments; ++s) {
      const Vector3 d = Ring(kTau * s / segments);
      b.Vertex(d * r + Vector3::up * y, n, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f});
    }
    for (int s = 0; s < segments; ++s) b.Triangle(center, first + s, first + s + 1);
  };
  cap(y1, rTop, Vector3::up);
  cap(y0, rBottom, Vector3::down);
  return b.Finish(name);
}

std::unique_ptr<Mesh> MakeWedge() {
  // The box's volume cut along a diagonal: full-height back face at z = +0.5, the slope rising
  // from the front bottom edge (z = -0.5, y = -0.5) to the back top edge, so it works as a ramp
  // driven up along +z.
  MeshBuilder b;
  const float h = 0.5f;
  // Bottom (normal -y).
  {
    Vector3 right, up;
    FaceAxes(Vector3::down, right, up);
    b.FlatQuad({0, -h, 0}, Vector3::down, right * h, up * h);
  }
  // Back (normal +z).
  {
    Vector3 right, up;
    FaceAxes(Vector3::forward, right, up);
    b.FlatQuad({0, 0, h}, Vector3::forward, right * h, up * h);
  }
  // Slope: normal (0, 1, -1) / sqrt 2, spanned by x and the line up the slope.
  {
    const Vector3 n = Vector3(0, 1, -1).normalized();
    const Vector3 right = Vector3::right * h, up = Vector3(0, h, h);
    b.FlatQuad(Vector3::zero, n, right, up, 1, 1.41421356f);
  }
  // Sides: triangles (z, y) = (-h,-h), (h,-h), (h,h).
  for (float sx : {1.0f, -1.0f}) {
    const Vector3 n = Vector3::right * sx;
    const uint32_t a = b.Vertex({sx * h, -h, -h}, n, {0, 0});
    const uint32_t c = b.Vertex({sx * h, -h, h}, n, {1, 0});
    const uint32_t d = b.Vertex({sx * h, h, h}, n, {1, 1});
    b.Triangle(a, c, d);
  }
  return b.Finish("wedge");
}

std::unique_ptr<Mesh> MakeTorus(float majorRadius, float minorRadius, int segments, int sides) {
  // Lies in the x-z plane; outer radius majorRadius + minorRadius = 0.5.
  MeshBuilder b;
  for (int s = 0; s <= segments; ++s) {
    const float a = kTau * s / segments;
    const Vector3 dir = Ring(a);
    for (int t = 0; t <= sides; ++t) {
      const float c = kTau * t / sides;
      const Vector3 n = dir * std::cos(c) + Vector3::up * std::sin(c);
      b.Vertex(dir * majorRadius + n * minorRadius, n,
               {static_cast<float>(s) / segments, static_cast<float>(t) / sides});
    }
  }
  for (int s = 0; s < segments; ++s) {
    for (int t = 0; t < sides; ++t) {
      const uint32_t a = s * (sides + 1) + t, nextS = a + sides + 1;
      b.Quad(a, nextS, nextS + 1, a + 1);
    }
  }
  return b.Finish("torus");
}

std::unique_ptr<Mesh> MakeProcedural(std::string_view name) {
  if (name == "box" || name == "cube") return MakeBox();
  if (name == "sphere") return MakeRoundShape("sphere", 0.5f, 0, 24, 16);
  if (name == "capsule") return MakeRoundShape("capsule", 0.5f, 0.5f, 24, 16);
  if (name == "cylinder") return MakeLathe("cylinder", 0.5f, 0.5f, 2.0f, 24);
  if (name == "cone") return MakeLathe("cone", 0.5f, 0.0f, 1.0f, 24);
  if (name == "plane") return MakePlane();
  if (name == "quad") return MakeQuad();
  if (name == "wedge" || name == "ramp") return MakeWedge();
  if (name == "torus") return MakeTorus(0.35f, 0.15f, 32, 16);
  return nullptr;
}

const char* const kProceduralNames[] = {"box",  "capsule", "cone",   "cube",  "cylinder", "plane",
                                        "quad", "ramp",    "sphere", "torus", "wedge"};

bool IsSafeStem(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == ' '))
      return false;
  return true;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Wavefront OBJ: v, vt, vn and f (polygons fanned, negative indices allowed). The file's
// right-handed frame (-z forward) becomes ours by mirroring z: the same physical shape, so its
// faces keep their order and stay counter-clockwise seen from outside.
std::unique_ptr<Mesh> LoadObj(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  std::vector<Vector3> v, vn;
  std::vector<Vector2> vt;
  MeshBuilder b;
  std::map<std::tuple<int, int, int>, uint32_t> seen;
  std::string line;
  bool anyNormals = true;
  auto resolve = [](int idx, size_t count) -> int {
    if (idx < 0) return static_cast<int>(count) + idx;
    return idx - 1;
  };
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      Vector3 p;
      ls >> p.x >> p.y >> p.z;
      v.push_back({p.x, p.y, -p.z});
    } else if (tag == "vn") {
      Vector3 n;
      ls >> n.x >> n.y >> n.z;
      vn.push_back(Vector3(n.x, n.y, -n.z).normalized());
    } else if (tag == "vt") {
      Vector2 t;
      ls >> t.x >> t.y;
      vt.push_back(t);
    } else if (tag == "f") {
      std::vector<uint32_t> face;
      std::string corner;
      while (ls >> corner) {
        int iv = 0, it = 0, in_ = 0;
        const size_t s1 = corner.find('/');
        iv = std::stoi(corner.substr(0, s1));
        if (s1 != std::string::npos) {
          const size_t s2 = corner.find('/', s1 + 1);
          const std::string t = corner.substr(s1 + 1, s2 == std::string::npos ? s2 : s2 - s1 - 1);
          if (!t.empty()) it = std::stoi(t);
          if (s2 != std::string::npos && s2 + 1 < corner.size())
            in_ = std::stoi(corner.substr(s2 + 1));
        }
        const int pv = resolve(iv, v.size());
        const int pt = it ? resolve(it, vt.size()) : -1;
        const int pn = in_ ? resolve(in_, vn.size()) : -1;
        if (pv < 0 || pv >= static_cast<int>(v.size()) || pt >= static_cast<int>(vt.size()) ||
            pn >= static_cast<int>(vn.size()))
          throw std::runtime_error("face index out of range");
        if (pn < 0) anyNormals = false;
        auto key = std::make_tuple(pv, pt, pn);
        auto found = seen.find(key);
        if (found == seen.end()) {
          const uint32_t idx =
              b.Vertex(v[pv], pn >= 0 ? vn[pn] : Vector3::zero, pt >= 0 ? vt[pt] : Vector2::zero);
          found = seen.emplace(key, idx).first;
        }
        face.push_back(found->second);
      }
      for (size_t i = 1; i + 1 < face.size(); ++i) b.Triangle(face[0], face[i], face[i + 1]);
    }
  }
  if (b.mesh.indices.empty()) throw std::runtime_error("no faces");
  if (!anyNormals) {
    // Area-weighted smooth normals for files that carry none; the formula cross product points
    // inwards for our winding (see the top of this file), hence the minus.
    std::fill(b.mesh.normals.begin(), b.mesh.normals.end(), Vector3::zero);
    auto& m = b.mesh;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const Vector3 a = m.positions[m.indices[i]], bb = m.positions[m.indices[i + 1]],
                    c = m.positions[m.indices[i + 2]];
      const Vector3 n = Vector3::Cross(bb - a, c - a) * -1.0f;
      for (int k = 0; k < 3; ++k) m.normals[m.indices[i + k]] += n;
    }
    for (Vector3& n : m.normals) n = n.normalized();
  }
  return b.Finish(path.stem().string(), false);
}

// Our own JSON form: {"positions": [x,y,z,...], "normals": [...], "uvs": [u,v,...],
// "indices": [...]} in our coordinates and winding.
std::unique_ptr<Mesh> LoadJsonMesh(const fs::path& path) {
  const std::string file = path.string();
  const Json j = ParseDataJson(ReadFile(path), file);
  if (!j.is_object()) throw DataError(file, "", "", "expected an object with \"indices\"");
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "positions" && it.key() != "normals" && it.key() != "uvs" &&
        it.key() != "indices" && it.key() != "note")
      throw DataError(file, "/" + it.key(), it.key(),
                      "unknown key (expected positions, normals, uvs, indices)");
  auto list = [&](const char* key, auto element) {
    std::vector<decltype(element)> out;
    if (!j.contains(key)) return out;
    try {
      out = j.at(key).get<std::vector<decltype(element)>>();
    } catch (const nlohmann::json::exception&) {
      throw DataError(file, std::string("/") + key, key,
                      std::is_same_v<decltype(element), float>
                          ? "expected an array of numbers"
                          : "expected an array of vertex indices");
    }
    return out;
  };
  const std::vector<float> p = list("positions", 0.0f), n = list("normals", 0.0f),
                           t = list("uvs", 0.0f);
  const std::vector<uint32_t> idx = list("indices", uint32_t{0});
  if (p.empty() || p.size() % 3 != 0)
    throw DataError(file, "/positions", "positions", "must be x,y,z triples");
  const size_t count = p.size() / 3;
  if (!n.empty() && n.size() != p.size())
    throw DataError(file, "/normals", "normals", "do not match positions");
  if (!t.empty() && t.size() != count * 2)
    throw DataError(file, "/uvs", "uvs", "do not match positions");
  if (idx.empty() || idx.size() % 3 != 0)
    throw DataError(file, "/indices", "indices", "must be triangles");
  for (size_t i = 0; i < idx.size(); ++i)
    if (idx[i] >= count)
      throw DataError(file, "/indices/" + std::to_string(i), "", "vertex index out of range");
  MeshBuilder b;
  for (size_t i = 0; i < count; ++i) {
    b.Vertex({p[3 * i], p[3 * i + 1], p[3 * i + 2]},
             n.empty() ? Vector3::up : Vector3(n[3 * i], n[3 * i + 1], n[3 * i + 2]).normalized(),
             t.empty() ? Vector2::zero : Vector2(t[2 * i], t[2 * i + 1]));
  }
  b.mesh.indices = idx;
  return b.Finish(path.stem().string(), false);
}

}  // namespace

MeshLibrary::MeshLibrary(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

const Mesh* MeshLibrary::Get(std::string_view name) const {
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second.get();
  if (errors_.count(name)) return nullptr;
  std::unique_ptr<Mesh> mesh = MakeProcedural(name);
  if (!mesh && !dataDir_.empty() && IsSafeStem(name)) {
    // Only a plain file name inside data/meshes, so a name from data or the network can never
    // reach another path.
    const fs::path dir = dataDir_ / "meshes";
    std::error_code ec;
    for (const char* ext : {".obj", ".json"}) {
      const fs::path path = dir / (std::string(name) + ext);
      if (!fs::is_regular_file(path, ec)) continue;
      // A broken file reads as an unknown mesh (the renderer or collider names it in the log);
      // why it broke stays in LoadError, and the file is not read again.
      try {
        mesh = std::string(ext) == ".obj" ? LoadObj(path) : LoadJsonMesh(path);
        mesh->name = std::string(name);
      } catch (const DataError& e) {
        errors_[std::string(name)] = e.what();
        mesh = nullptr;
      } catch (const std::exception& e) {
        errors_[std::string(name)] = DataError(path.string(), "", "", e.what()).what();
        mesh = nullptr;
      }
      break;
    }
  }
  if (!mesh) return nullptr;
  const Mesh* raw = mesh.get();
  meshes_.emplace(std::string(name), std::move(mesh));
  return raw;
}

const std::string& MeshLibrary::LoadError(std::string_view name) const {
  static const std::string none;
  auto it = errors_.find(name);
  return it == errors_.end() ? none : it->second;
}

std::vector<std::string> MeshLibrary::Names() const {
  std::vector<std::string> out(std::begin(kProceduralNames), std::end(kProceduralNames));
  std::error_code ec;
  const fs::path dir = dataDir_ / "meshes";
  if (!dataDir_.empty() && fs::is_directory(dir, ec)) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string ext = entry.path().extension().string();
      const std::string stem = entry.path().stem().string();
      if ((ext == ".obj" || ext == ".json") && IsSafeStem(stem)) out.push_back(stem);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace gb
