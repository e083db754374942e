// Small owners of GL objects used by the renderer (private to the render module).
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace gb {

struct Mesh;
struct TextureImage;

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;
  // Compiles and links; false with the compiler's log in *error.
  bool Build(const char* vertexBody, const char* fragmentBody, bool gles, std::string* error);
  void Use() const { glUseProgram(id_); }
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

// A mesh in GPU buffers: interleaved position, normal, uv and 32-bit indices.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  void Upload(const Mesh& mesh);
  void Release();
};

// 2D texture; sRGB colour data gets GL_SRGB8_ALPHA8 so sampling returns linear values.
struct GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
  void Upload(const TextureImage& image, bool srgb, bool mipmaps);
  void Release();
};

// An offscreen colour + depth target, optionally multisampled (then resolved into `resolved`).
struct RenderTarget {
  GLuint fbo = 0, colorTexture = 0, depthBuffer = 0;
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  int width = 0, height = 0, samples = 0;
  bool Resize(int w, int h, int msaa);
  GLuint drawFbo() const { return msFbo ? msFbo : fbo; }
  void Resolve() const;
  void Release();
};

struct ShadowMap {
  GLuint fbo = 0, depthTexture = 0;
  int size = 0;
  bool Resize(int texels);
  void Release();
};

// Adds to GL the row-major affine rows of a TRS matrix (12 floats).
void AffineRows(const Matrix4x4& m, float out[12]);

}  // namespace gb
