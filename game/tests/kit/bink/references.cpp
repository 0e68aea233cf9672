/*
 * Computes transforms directly from their formulas in double precision, as expected values to
 * compare faster or integer versions with. idctReference runs the 8-point idct8 over columns and
 * then rows, while the other three sum every term for each output and so take quadratic time.
 */
#include "references.h"

#include <cmath>

namespace BinkKit {

namespace {

void idct8(const double* s, double* d) {
  // The factors are scaled by 2048, so 2896 stands for about 1.414. Dividing in double keeps the
  // fraction that an integer shift would drop.
  auto mul  = [](double k, double x) { return k * x / 2048.0; };
  double a0 = s[0] + s[4], a1 = s[0] - s[4], a2 = s[2] + s[6], a3 = mul(2896, s[2] - s[6]);
  double a4 = s[5] + s[3], a5 = s[5] - s[3], a6 = s[1] + s[7], a7 = s[1] - s[7];
  double b0 = a4 + a6, b1 = mul(3784, a5 + a7);
  double b2 = mul(-5352, a5) - b0 + b1;
  double b3 = mul(2896, a6 - a4) - b2;
  double b4 = mul(2217, a7) + b3 - b1;
  d[0]      = a0 + a2 + b0;
  d[1]      = a1 + a3 - a2 + b2;
  d[2]      = a1 - a3 + a2 + b3;
  d[3]      = a0 - a2 - b4;
  d[4]      = a0 - a2 + b4;
  d[5]      = a1 - a3 + a2 - b3;
  d[6]      = a1 + a3 - a2 - b2;
  d[7]      = a0 + a2 - b0;
}

}  // namespace

void idctReference(const int32_t coef[64], double out[64]) {
  double temp[64];
  for (int c = 0; c < 8; ++c) {
    double s[8], d[8];
    for (int r = 0; r < 8; ++r) s[r] = coef[8 * r + c];
    idct8(s, d);
    for (int r = 0; r < 8; ++r) temp[8 * r + c] = d[r];
  }
  for (int r = 0; r < 8; ++r) {
    double d[8];
    idct8(temp + 8 * r, d);
    // A lone coef[0] of 256 passes both passes unchanged and gives (256 + 127) / 256, about 1.496,
    // everywhere.
    for (int c = 0; c < 8; ++c) out[8 * r + c] = (d[c] + 127.0) / 256.0;
  }
}

// Needs an even number of coefficients, at least two. d[1] belongs to the highest frequency, whose
// cosine just alternates in sign between samples.
std::vector<double> rdftClosedForm(const std::vector<float>& d) {
  const size_t n = d.size();
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    double v = d[0] / 2.0 + (i % 2 ? -1.0 : 1.0) * d[1] / 2.0;
    for (size_t k = 1; k < n / 2; ++k) {
      // Reducing i * k modulo n drops whole turns, which keeps the angle small and the cosine
      // accurate.
      const double w = 2.0 * M_PI * double(i * k % n) / double(n);
      v += d[2 * k] * std::cos(w) + d[2 * k + 1] * std::sin(w);
    }
    x[i] = v;
  }
  return x;
}

std::vector<double> dctClosedForm(const std::vector<float>& X) {
  const size_t n = X.size();
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    double v = X[0];
    for (size_t k = 1; k < n; ++k)
      v += X[k] * std::cos(M_PI * double(k * (2 * i + 1) % (4 * n)) / double(2 * n));
    x[i] = 2.0 / double(n) * v;
  }
  return x;
}

// Since neither direction divides by m, forward followed by backward returns the input times m.
std::vector<std::complex<double>> naiveDft(const std::vector<std::complex<double>>& z, bool backward) {
  const size_t m = z.size();
  std::vector<std::complex<double>> out(m);
  for (size_t k = 0; k < m; ++k) {
    std::complex<double> s = 0;
    for (size_t j = 0; j < m; ++j) {
      const double a = (backward ? 2.0 : -2.0) * M_PI * double(j * k % m) / double(m);
      s += z[j] * std::complex<double>(std::cos(a), std::sin(a));
    }
    out[k] = s;
  }
  return out;
}

}  // namespace BinkKit
