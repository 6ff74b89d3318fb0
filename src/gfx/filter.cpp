/*
 * Supplies the fragment programs that recolour or fade a picture, and the values they read. The
 * filters draw nothing here: their setters write to the `uniforms` map under the names used in the
 * GLSL source, and those names must match. The static builders return matrices that can be chained
 * with multiply and then given to setMatrix.
 */
#include "gfx/filter.hpp"

namespace vrw::gfx {

namespace {

// The input is premultiplied, so the colour is divided by alpha before the matrix and multiplied
// by the new alpha at the end. The test on alpha avoids dividing by zero. The mix is made on
// straight colours.
constexpr const char* colorMatrixSource = R"(
uniform float uMatrix[20];
uniform float uMix;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  if (c.a > 0.0) {
    c.rgb /= c.a;
  }
  vec4 r;
  r.r = uMatrix[0] * c.r + uMatrix[1] * c.g + uMatrix[2] * c.b + uMatrix[3] * c.a + uMatrix[4];
  r.g = uMatrix[5] * c.r + uMatrix[6] * c.g + uMatrix[7] * c.b + uMatrix[8] * c.a + uMatrix[9];
  r.b = uMatrix[10] * c.r + uMatrix[11] * c.g + uMatrix[12] * c.b + uMatrix[13] * c.a + uMatrix[14];
  r.a = uMatrix[15] * c.r + uMatrix[16] * c.g + uMatrix[17] * c.b + uMatrix[18] * c.a + uMatrix[19];
  r = clamp(mix(c, r, uMix), 0.0, 1.0);
  fragColor = vec4(r.rgb * r.a, r.a);
}
)";

// With premultiplied input, one factor on all four channels is a plain fade.
constexpr const char* alphaSource = R"(
uniform float uAlpha;
void main() { fragColor = texture(uSampler, vTextureCoord) * uAlpha; }
)";

} // namespace

Filter::Filter(std::string fragmentSource) : source_(std::move(fragmentSource)) {}

ColorMatrixFilter::ColorMatrixFilter() : ColorMatrixFilter(identity()) {}

ColorMatrixFilter::ColorMatrixFilter(const Matrix5x4& m) : Filter(colorMatrixSource) {
  setMatrix(m);
  // A uniform left unset reads as 0 in GL, which here would show the input unchanged.
  setMix(1);
}

// The copy answers matrix() and the uniform feeds the program, so both must change together.
void ColorMatrixFilter::setMatrix(const Matrix5x4& m) {
  matrix_ = m;
  uniforms["uMatrix"] = std::vector<double>(m.begin(), m.end());
}

void ColorMatrixFilter::setMix(double mix) { uniforms["uMix"] = mix; }

ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::identity() {
  // Five values per row: indices 0, 6, 12 and 18 are the diagonal, and 4, 9, 14 and 19 the
  // offsets.
  return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
}

ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::brightness(double b) {
  return {b, 0, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, 1, 0};
}

ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::greyscale(double amount) {
  // Rec. 601 luma weights, blended with the identity by `amount`.
  Matrix5x4 m = identity();
  const double w[3] = {0.299, 0.587, 0.114};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // With amount 0.5 the first row is 0.6495, 0.2935, 0.057. The weights add up to 1, so greys
      // keep their brightness at any amount.
      m[row * 5 + col] = (1 - amount) * (row == col ? 1 : 0) + amount * w[col];
    }
  }
  return m;
}

ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::saturation(double s) {
  // s = 1 gives the identity and s = 0 full grey. Above 1 the amount turns negative and pushes
  // colours away from grey: s = 2 puts 1.701 first in the red row.
  Matrix5x4 m = greyscale(1 - s);
  return m;
}

ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::tint(Colour c) {
  Rgb t = Rgb::of(c);
  return {t.r, 0, 0, 0, 0, 0, t.g, 0, 0, 0, 0, 0, t.b, 0, 0, 0, 0, 0, 1, 0};
}

// The result applies `inner` first, then `outer`.
ColorMatrixFilter::Matrix5x4 ColorMatrixFilter::multiply(const Matrix5x4& outer,
                                                         const Matrix5x4& inner) {
  // Treat each as a 5x5 matrix whose last row is (0, 0, 0, 0, 1).
  auto at = [](const Matrix5x4& m, int row, int col) {
    // The added row carries offsets through the product: an inner offset of 0.1 under
    // brightness(2) becomes 0.2, and the outer offset is added to it.
    return row < 4 ? m[row * 5 + col] : (col == 4 ? 1.0 : 0.0);
  };
  Matrix5x4 r{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) {
        sum += at(outer, row, k) * at(inner, k, col);
      }
      r[row * 5 + col] = sum;
    }
  }
  return r;
}

AlphaFilter::AlphaFilter(double alpha) : Filter(alphaSource), alpha_(alpha) { setAlpha(alpha); }

void AlphaFilter::setAlpha(double alpha) {
  alpha_ = alpha;
  uniforms["uAlpha"] = alpha;
}

} // namespace vrw::gfx
