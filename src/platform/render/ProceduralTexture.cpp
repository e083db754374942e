// Pattern textures made from tileable noise, so levels look like places and guns wear real
// camouflage without shipping image files. Every pattern wraps seamlessly at the texture edge.
#include <algorithm>
#include <cmath>

#include "platform/render/Material.h"

namespace gb {

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  // Different odd multipliers keep x, y and seed from cancelling out, and the shifts and
  // multiplications below spread each input bit. Unsigned overflow is intended here.
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

float Hash01(int x, int y, uint32_t seed) {
  return (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) >> 8) / 16777215.0f;
}

int Wrap(int v, int period) {
  const int m = v % period;
  // The C++ remainder takes the sign of v, so negatives need the correction: -1 with period 4
  // becomes 3. The period must be positive.
  return m < 0 ? m + period : m;
}

float Smooth(float t) {
  // The slope is zero at 0 and 1, so neighbouring noise cells join without visible creases.
  return t * t * (3 - 2 * t);
}

float Frac(float v) {
  return v - std::floor(v);
}

float SmoothStep(float a, float b, float v) {
  // The edges a and b must differ, or this divides by zero.
  const float t = Mathf::Clamp01((v - a) / (b - a));
  return Smooth(t);
}

// Value noise on a lattice of period cells across the texture (u, v in [0, 1)), wrapping.
float ValueNoise(float u, float v, int period, uint32_t seed) {
  const float x = u * period, y = v * period;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = Smooth(x - x0), fy = Smooth(y - y0);
  const float a = Hash01(Wrap(x0, period), Wrap(y0, period), seed);
  // Wrapping the right and lower corners makes the texture tile: with period 4 and u = 0.9, x is
  // 3.6, so the corners are columns 3 and 0.
  const float b = Hash01(Wrap(x0 + 1, period), Wrap(y0, period), seed);
  const float c = Hash01(Wrap(x0, period), Wrap(y0 + 1, period), seed);
  const float d = Hash01(Wrap(x0 + 1, period), Wrap(y0 + 1, period), seed);
  return Mathf::LerpUnclamped(Mathf::LerpUnclamped(a, b, fx), Mathf::LerpUnclamped(c, d, fx), fy);
}

// Fractal sum, periods doubling per octave; about 0..1 with mean 0.5.
float Fbm(float u, float v, int period, int octaves, uint32_t seed, float gain = 0.5f) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Doubling a whole period keeps it whole, so the sum still wraps at the edge. The seed changes
    // per octave so that the layers do not repeat one another's lattice values.
    sum += ValueNoise(u, v, period << o, seed + 101u * o) * amp;
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}

// Stretches fBm's narrow middle-heavy range to use 0..1 properly.
float Contrast(float n, float k) {
  // With k = 2, 0.6 becomes 0.7, and anything below 0.25 or above 0.75 is clamped flat.
  return Mathf::Clamp01((n - 0.5f) * k + 0.5f);
}

Color Mix(Color a, Color b, float t) {
  return Color::Lerp(a, b, t);
}

Color Shade(Color c, float f) {
  return {c.r * f, c.g * f, c.b * f, c.a};
}

// Picks the material's own colours, or the fallback when it has none. Indices wrap, so a pattern
// may ask for a third colour from a palette of two and gets the first. The colours are held by
// reference, so the material's palette must outlive this object.
struct Palette {
  const std::vector<Color>& colors;
  std::vector<Color> fallback;
  Color operator[](size_t i) const {
    const auto& list = colors.empty() ? fallback : colors;
    return list.empty() ? Color::white : list[i % list.size()];
  }
  size_t size() const { return colors.empty() ? fallback.size() : colors.size(); }
};

// The order of the colours matters, because PatternPixel picks them by index: for bricks, 0 is the
// brick and 1 the mortar. Noise has no case of its own and gets the white and grey default.
std::vector<Color> DefaultPalette(MaterialPattern p) {
  auto c = [](const char* hex) {
    Color out;
    Color::Parse(hex, out);
    return out;
  };
  switch (p) {
    case MaterialPattern::Stripes:
      return {c("#f2c12e"), c("#1e1e1e")};
    case MaterialPattern::Camo:
    case MaterialPattern::DigitalCamo:
      return {c("#5b6b3a"), c("#3b4a2a"), c("#7a6a48"), c("#22261a")};
    case MaterialPattern::TigerCamo:
      return {c("#7c8a4e"), c("#2a2f1c"), c("#4f5a33")};
    case MaterialPattern::Checker:
      return {c("#d8d8d8"), c("#5a5a5a")};
    case MaterialPattern::Bricks:
      return {c("#9a4a32"), c("#cfc6b8")};
    case MaterialPattern::Sand:
      return {c("#d9bf8c"), c("#b99a66")};
    case MaterialPattern::Grass:
      return {c("#4f7d2c"), c("#2f5219"), c("#8a9a3c")};
    case MaterialPattern::Concrete:
      return {c("#9a9890"), c("#6e6c66")};
    case MaterialPattern::MetalPanel:
      return {c("#8c939a"), c("#3c4046"), c("#b8bec4")};
    case MaterialPattern::Wood:
      return {c("#a2703f"), c("#6b4423")};
    case MaterialPattern::Tiles:
      return {c("#d6d2c8"), c("#8a867e")};
    case MaterialPattern::Asphalt:
      return {c("#3a3a3c"), c("#707074")};
    case MaterialPattern::Rock:
      return {c("#8a8276"), c("#5c554c"), c("#a49c8e")};
    default:
      return {c("#ffffff"), c("#808080")};
  }
}

Color PatternPixel(const Material& m, const Palette& pal, float u, float v) {
  // Multiplying keeps neighbouring seeds far apart, so the small offsets added below for extra
  // noise layers do not land on another material's seed.
  const uint32_t s = m.seed * 7919u;
  switch (m.pattern) {
    case MaterialPattern::None:
      return Color::white;
    case MaterialPattern::Stripes: {
      // Diagonal bands with softened edges, two per colour per tile so they wrap.
      const float t = Frac((u + v) * 2.0f) * static_cast<float>(pal.size());
      const int band = static_cast<int>(t);
      // The product drops towards 0 at both sides of a band, which darkens its borders to 85%.
      // With two colours, u = 0.3 and v = 0.1 give t = 1.6: the middle of band 1, at full colour.
      const float edge = SmoothStep(0.0f, 0.04f, t - band) * SmoothStep(0.0f, 0.04f, band + 1 - t);
      return Mix(Shade(pal[band], 0.85f), pal[band], edge);
    }
    case MaterialPattern::Noise: {
      return Mix(pal[0], pal[1], Contrast(Fbm(u, v, 4, 5, s), 1.8f));
    }
    case MaterialPattern::Camo:
    case MaterialPattern::DigitalCamo: {
      if (m.pattern == MaterialPattern::DigitalCamo) {
        const float cells = 48;
        // Snapping to the centre of one of 48 x 48 cells before any noise is read gives every
        // pixel of a cell the same colour, hence the square blotches.
        u = (std::floor(u * cells) + 0.5f) / cells;
        v = (std::floor(v * cells) + 0.5f) / cells;
      }
      // A warped base so blotches look organic, then layer by layer on top.
      const float wu = u + (Fbm(u, v, 2, 3, s + 11) - 0.5f) * 0.25f;
      const float wv = v + (Fbm(u, v, 2, 3, s + 13) - 0.5f) * 0.25f;
      Color out = pal[0];
      // Later colours cover earlier ones wherever their own noise passes the threshold. At least
      // one layer runs, so a one-colour palette wraps round and comes out flat.
      for (size_t layer = 1; layer < std::max<size_t>(pal.size(), 2); ++layer) {
        const float n = Fbm(Frac(wu), Frac(wv), 3, 4, s + 31u * static_cast<uint32_t>(layer));
        if (n > 0.53f) out = pal[layer];
      }
      return out;
    }
    case MaterialPattern::TigerCamo: {
      const float warp = Fbm(u, v, 3, 4, s) * 1.2f;
      // Five whole waves over v keep the stripes continuous at the edge; another count must also
      // be whole. The noise in thin lowers the threshold below, widening the dark stripes in
      // places.
      const float band = std::sin((v * 5.0f + warp) * 2 * Mathf::PI);
      const float thin = Fbm(u, v, 8, 2, s + 5);
      if (band > 0.55f - thin * 0.4f) return pal[1];
      if (band < -0.75f) return pal[2];
      return pal[0];
    }
    case MaterialPattern::Checker: {
      const int cx = static_cast<int>(u * 2), cy = static_cast<int>(v * 2);
      // The parity of column plus row alternates the first two colours: u = 0.6, v = 0.2 is cell
      // (1, 0) and takes colour 1.
      const Color base = pal[(cx + cy) & 1];
      return Shade(base, 0.94f + 0.06f * Fbm(u, v, 16, 2, s));
    }
    case MaterialPattern::Bricks: {
      const int rows = 4;
      const float y = v * rows;
      const int row = static_cast<int>(y);
      // Odd rows shift by half a brick. The row count must stay even, or the offset would not
      // match where the texture repeats.
      const float x = u * 2 + ((row & 1) ? 0.5f : 0.0f);
      const int col = static_cast<int>(std::floor(x));
      const float fx = x - col, fy = y - row;
      // A brick is 1/2 wide and 1/4 high in texture units, so 0.03 and 0.06 both come to 0.015 and
      // the joints look equally thick.
      const float mortarX = 0.03f, mortarY = 0.06f;
      const float n = Fbm(u, v, 16, 3, s);
      if (fx < mortarX || fx > 1 - mortarX || fy < mortarY || fy > 1 - mortarY)
        return Shade(pal[1], 0.85f + 0.3f * n);
      // In a shifted row the brick cut by the right edge has column 2, which wraps to 0 and so
      // gets the tone of its other half on the left.
      const float tone = 0.82f + 0.3f * Hash01(Wrap(col, 2), row, s);
      return Shade(pal[0], tone * (0.85f + 0.3f * n));
    }
    case MaterialPattern::Sand: {
      const float ripple = std::sin((v * 6 + Fbm(u, v, 2, 3, s) * 1.5f) * 2 * Mathf::PI);
      const float grain = Hash01(static_cast<int>(u * 512), static_cast<int>(v * 512), s);
      // The ripple stays between 0.25 and 0.75 of the blend, so neither sand colour appears pure.
      Color c = Mix(pal[0], pal[1], Mathf::Clamp01(0.5f + ripple * 0.25f));
      return Shade(c, 0.92f + grain * 0.12f);
    }
    case MaterialPattern::Grass: {
      const float patches = Contrast(Fbm(u, v, 2, 4, s), 2.0f);
      Color c = Mix(pal[0], pal[2], patches * 0.6f);
      const float blades = Fbm(u, v, 32, 2, s + 7);
      // Blade noise starts to bring in the second colour at 0.45 and covers the patches fully at
      // 0.85.
      c = Mix(c, pal[1], Mathf::Clamp01((blades - 0.45f) * 2.5f));
      return Shade(c,
                   0.9f + 0.2f * Hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), s));
    }
    case MaterialPattern::Concrete: {
      const float n = Fbm(u, v, 4, 6, s);
      const float stains = Contrast(Fbm(u, v, 2, 3, s + 3), 2.5f);
      Color c = Mix(pal[0], pal[1], stains * 0.35f);
      c = Shade(c, 0.85f + 0.3f * n);
      // About 1.5% of the 256 x 256 cells are darkened as small pores.
      if (Hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), s + 9) > 0.985f)
        c = Shade(c, 0.6f);
      return c;
    }
    case MaterialPattern::MetalPanel: {
      const float px = Frac(u * 2), py = Frac(v * 2);
      const float seam = 0.012f;
      // Testing just the low edges is enough, since a panel's far edge meets the next panel's
      // seam; testing both would double the line.
      if (px < seam || py < seam) return pal[1];
      // Rivets near each panel corner.
      for (float cx : {0.06f, 0.94f})
        for (float cy : {0.06f, 0.94f}) {
          const float dx = px - cx, dy = py - cy;
          if (dx * dx + dy * dy < 0.0006f) return pal[2];
        }
      const float brushed = ValueNoise(u, v * 0.0f + Frac(v * 64) / 64.0f, 64, s) * 0.5f +
                            ValueNoise(u, v, 8, s + 1) * 0.5f;
      return Shade(pal[0], 0.9f + 0.2f * brushed);
    }
    case MaterialPattern::Wood: {
      const float warp = Fbm(u, v, 2, 4, s) * 2.0f;
      // The sawtooth climbs slowly and drops at once, giving a ring that darkens gradually and
      // ends sharply. Six whole rings over v let the pattern wrap.
      const float ring = Frac(v * 6 + warp);
      const float grain = ValueNoise(u, v, 64, s + 3) * 0.15f;
      return Mix(pal[0], pal[1], SmoothStep(0.4f, 0.95f, ring) * 0.8f + grain);
    }
    case MaterialPattern::Tiles: {
      const float tx = Frac(u * 4), ty = Frac(v * 4);
      const float grout = 0.04f;
      if (tx < grout || ty < grout) return pal[1];
      // The hash takes the tile's index, not the pixel's position, so the tone is constant across
      // a tile.
      const float tone = 0.92f + 0.1f * Hash01(static_cast<int>(u * 4), static_cast<int>(v * 4), s);
      return Shade(pal[0], tone * (0.96f + 0.08f * Fbm(u, v, 16, 2, s)));
    }
    case MaterialPattern::Asphalt: {
      const float n = Fbm(u, v, 8, 4, s);
      Color c = Shade(pal[0], 0.85f + 0.3f * n);
      const float h = Hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), s);
      // About 4% of the cells become light stones and 3% dark pits; the two ranges do not overlap.
      if (h > 0.96f) c = Mix(c, pal[1], 0.6f);
      if (h < 0.03f) c = Shade(c, 0.6f);
      return c;
    }
    case MaterialPattern::Rock: {
      const float n = Fbm(u, v, 3, 6, s);
      // The value peaks at 1 where the noise crosses 0.5, so the test above 0.93 keeps a thin
      // band, roughly 0.465 to 0.535, that winds along like a crack.
      const float ridge = 1 - std::fabs(2 * Fbm(u, v, 4, 4, s + 17) - 1);
      Color c = Mix(pal[1], pal[2], Contrast(n, 2.0f));
      if (ridge > 0.93f) c = Shade(pal[1], 0.6f);  // cracks
      return Mix(c, pal[0], 0.3f);
    }
  }
  return Color::white;
}

uint8_t ToByte(float v) {
  // Clamping matters because Shade factors can exceed 1 and a converted value over 255 does not
  // fit a byte. Adding 0.5 rounds to nearest, so 0.5 becomes 128.
  return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f);
}

}  // namespace

const char* PatternName(MaterialPattern p) {
  // Indexed by the enum's value, so the names must stay in the order of MaterialPattern. Values
  // outside the table read as "none".
  static const char* const kNames[] = {"none",         "stripes",    "noise",    "camo",
                                       "digital_camo", "tiger_camo", "checker",  "bricks",
                                       "sand",         "grass",      "concrete", "metal_panel",
                                       "wood",         "tiles",      "asphalt",  "rock"};
  const int i = static_cast<int>(p);
  return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "none";
}

TextureImage GeneratePattern(const Material& material, int size) {
  TextureImage img;
  img.width = img.height = size;
  img.rgba.resize(static_cast<size_t>(size) * size * 4);
  const Palette pal{material.palette, DefaultPalette(material.pattern)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sampling pixel centres keeps u and v inside 0 to 1 and the spacing even across the wrap:
      // at size 4 they are 0.125, 0.375, 0.625 and 0.875.
      const Color c = PatternPixel(material, pal, (x + 0.5f) / size, (y + 0.5f) / size);
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
      p[3] = ToByte(c.a);
    }
  }
  return img;
}

}  // namespace gb
