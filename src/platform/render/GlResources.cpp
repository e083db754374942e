/*
 * Creates, fills and frees the GL objects the renderer draws with, so its GL calls need a current
 * context, the freeing ones included. ShaderProgram deletes its program in its destructor, while
 * the plain structs hold their GL names until Release is called; a name of 0 means no object.
 * Uploads reuse the names they already have and replace the contents, whereas RenderTarget and
 * ShadowMap are torn down and rebuilt when their size changes. A multisampled RenderTarget is
 * drawn through msFbo and must be resolved before colorTexture shows the result.
 */
#include "platform/render/GlResources.h"

#include "platform/engine/Mesh.h"
#include "platform/render/Material.h"
#include "platform/render/Shaders.h"

namespace gb {

namespace {

// Returns a shader the caller must delete, or 0 after deleting the failed one itself. The log is
// prefixed with the stage, since Build reports both stages through the same string; error may be
// null.
GLuint Compile(GLenum type, const std::string& source, std::string* error) {
  GLuint s = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // GL's length counts the terminating zero. A reported length of 0 still gives a one-byte
    // buffer.
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    if (error) *error = (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
  if (id_) glDeleteProgram(id_);
}

// Works on local names until the link has succeeded, so a failed Build leaves the previous program
// in id_ and still usable. Each early return deletes what was created before it.
bool ShaderProgram::Build(const char* vertexBody, const char* fragmentBody, bool gles,
                          std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, shaders::WithVersion(vertexBody, gles), error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, shaders::WithVersion(fragmentBody, gles), error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here and go away together with the program, so
  // this covers the failed link below as well.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetProgramInfoLog(p, len, nullptr, log.data());
    if (error) *error = "link: " + log;
    glDeleteProgram(p);
    return false;
  }
  // The old program goes only now that its replacement is known to link. Uniform locations fetched
  // from the old one do not carry over and must be queried again.
  if (id_) glDeleteProgram(id_);
  id_ = p;
  return true;
}

// Packs each vertex into 8 floats, so 100 vertices take 800 floats or 3200 bytes. Normals and uvs
// may be shorter than positions: the missing ones become up and zero. Calling it again keeps the
// three GL names and replaces the buffer contents.
void GpuMesh::Upload(const Mesh& mesh) {
  std::vector<float> data;
  data.reserve(mesh.positions.size() * 8);
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vector3 p = mesh.positions[i];
    const Vector3 n = i < mesh.normals.size() ? mesh.normals[i] : Vector3::up;
    const Vector2 t = i < mesh.uvs.size() ? mesh.uvs[i] : Vector2::zero;
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
  }
  if (!vao) glGenVertexArrays(1, &vao);
  if (!vbo) glGenBuffers(1, &vbo);
  if (!ibo) glGenBuffers(1, &ibo);
  // The vertex array must be bound first, because it records the index buffer binding and the
  // attribute setup that follow.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
               GL_STATIC_DRAW);
  // One vertex is 32 bytes: position at byte 0, normal after 3 floats at 12, uv after 6 floats at
  // 24. These offsets must match the order of the insert above.
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
  // Instance attributes 3..6 are pointed at the frame's instance buffer before each draw.
  for (GLuint a = 3; a <= 6; ++a) {
    // Enabling and the divisor are stored in the vertex array, so they are set once here. Divisor
    // 1 advances the attribute once per instance instead of once per vertex.
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // Unbinding keeps a later index buffer bind from changing this mesh's vertex array.
  glBindVertexArray(0);
  indexCount = static_cast<GLsizei>(mesh.indices.size());
}

void GpuMesh::Release() {
  if (vao) glDeleteVertexArrays(1, &vao);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (ibo) glDeleteBuffers(1, &ibo);
  vao = vbo = ibo = 0;
}

// Can be called repeatedly on one texture; the image may change size. The texture stays bound to
// the active unit afterwards.
void GpuTexture::Upload(const TextureImage& image, bool srgb, bool mipmaps) {
  if (!id) glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows in rgba follow each other without padding. Under an alignment of 8, a one-texel row of 4
  // bytes would be read as 8. The setting is global and stays in force after this call.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, image.width, image.height, 0,
               GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // GL's default minifying filter expects mipmaps; without this line a texture lacking them
    // would be incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  width = image.width;
  height = image.height;
}

void GpuTexture::Release() {
  if (id) glDeleteTextures(1, &id);
  id = 0;
}

// Cheap to call every frame, as an unchanged size and sample count returns at once. A rebuild
// changes all GL names, so callers must not keep old ones, and it leaves framebuffer 0 bound.
bool RenderTarget::Resize(int w, int h, int msaa) {
  if (w == width && h == height && msaa == samples && fbo) return true;
  Release();
  width = w;
  height = h;
  // Keeps the requested count even when multisampling is dropped below, so the same request does
  // not trigger a rebuild each time.
  samples = msaa;
  glGenTextures(1, &colorTexture);
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Multisampled storage comes on top of the plain target, which remains as the destination of
  // Resolve. Failure here does not change ok.
  if (ok && msaa > 0) {
    glGenRenderbuffers(1, &msColor);
    glBindRenderbuffer(GL_RENDERBUFFER, msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &msDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &msFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              msDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // No multisampling then; the single-sample target still works.
      glDeleteFramebuffers(1, &msFbo);
      glDeleteRenderbuffers(1, &msColor);
      glDeleteRenderbuffers(1, &msDepth);
      msFbo = msColor = msDepth = 0;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

// Averages the samples into colorTexture. Only colour is copied, so depthBuffer does not receive
// the multisampled depth. Without msFbo drawing went straight into fbo and nothing is left to do.
void RenderTarget::Resolve() const {
  if (!msFbo) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  // Source and destination rectangles are equal because a multisample blit cannot scale.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderTarget::Release() {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (colorTexture) glDeleteTextures(1, &colorTexture);
  if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
  if (msFbo) glDeleteFramebuffers(1, &msFbo);
  if (msColor) glDeleteRenderbuffers(1, &msColor);
  if (msDepth) glDeleteRenderbuffers(1, &msDepth);
  fbo = colorTexture = depthBuffer = msFbo = msColor = msDepth = 0;
  // Clearing the sizes along with the names makes the next Resize build everything anew.
  width = height = samples = 0;
}

// A size of 0 or less frees the map and counts as success, leaving fbo at 0. Otherwise the map is
// square, and an unchanged size keeps the existing one.
bool ShadowMap::Resize(int texels) {
  if (texels == size && fbo) return true;
  Release();
  if (texels <= 0) return true;
  size = texels;
  glGenTextures(1, &depthTexture);
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, texels, texels, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Makes a shadow sampler return the result of a depth comparison instead of the depth. The test
  // passes where the reference is at most the stored depth: 0.4 against a stored 0.5 passes, 0.6
  // fails.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
  // No colour attachment: depth only.
  GLenum none = GL_NONE;
  // Both settings belong to the framebuffer bound above. Some GL versions treat a framebuffer as
  // incomplete when its draw or read buffer names a missing attachment.
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

void ShadowMap::Release() {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (depthTexture) glDeleteTextures(1, &depthTexture);
  fbo = depthTexture = 0;
  size = 0;
}

// Entry (r, c) goes to out[r * 4 + c], so the translation column lands at 3, 7 and 11. The fourth
// row is dropped because an affine matrix has 0, 0, 0, 1 there.
void AffineRows(const Matrix4x4& m, float out[12]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.at(r, c);
}

}  // namespace gb
