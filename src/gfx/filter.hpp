#pragma once

#include "gfx/geometry.hpp"
#include "gfx/texture.hpp"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vrw::gfx {

// A uniform's value: float, int, vec2, vec3, vec4, float array, or an extra texture (bound to
// the next free texture unit).
using UniformValue = std::variant<double, int, Vec2, std::array<double, 3>, std::array<double, 4>,
                                  std::vector<double>, Texture>;

// A fragment program run over a node's picture (or the whole stage). The source is the body of
// a GLSL 3.30 fragment shader; these come predeclared:
//   in vec2 vTextureCoord;     // where to sample the input
//   out vec4 fragColor;
//   uniform sampler2D uSampler;  // the input, premultiplied alpha
//   uniform vec4 uInputSize;     // input texture size in pixels, and its reciprocal
//   uniform vec4 uInputClamp;    // the visible input rectangle in texture coordinates
//   uniform vec4 uOutputFrame;   // where the result lands, in target pixels (x, y, w, h)
class Filter {
public:
  explicit Filter(std::string fragmentSource);
  virtual ~Filter() = default;

  const std::string& fragmentSource() const { return source_; }

  std::map<std::string, UniformValue, std::less<>> uniforms;
  // Extra pixels around the node's bounds that the program may draw into (outlines, glows).
  double padding = 0;
  bool enabled = true;

private:
  std::string source_;
};

// out = M · (r, g, b, a, 1) on straight colours; `mix` blends from the input (0) to the
// result (1). Offsets (the fifth column) are in 0…1.
class ColorMatrixFilter : public Filter {
public:
  using Matrix5x4 = std::array<double, 20>;

  ColorMatrixFilter();
  explicit ColorMatrixFilter(const Matrix5x4& m);

  void setMatrix(const Matrix5x4& m);
  const Matrix5x4& matrix() const { return matrix_; }
  void setMix(double mix);

  static Matrix5x4 identity();
  static Matrix5x4 brightness(double b);
  static Matrix5x4 greyscale(double amount);
  static Matrix5x4 saturation(double s);
  static Matrix5x4 tint(Colour c);
  static Matrix5x4 multiply(const Matrix5x4& outer, const Matrix5x4& inner);

private:
  Matrix5x4 matrix_;
};

// Group opacity: the node is drawn whole, then faded, so overlapping children do not show
// through each other the way per-child alpha would.
class AlphaFilter : public Filter {
public:
  explicit AlphaFilter(double alpha = 1);
  void setAlpha(double alpha);
  double alpha() const { return alpha_; }

private:
  double alpha_;
};

} // namespace vrw::gfx
