#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace BinkKit {

// The inverse transform's formulas in double precision: the row outputs before the conversion
// to integers, scaled as the converted values ((d + 127) / 256).
void idctReference(const int32_t coef[64], double out[64]);

// Samples of an inverse real DFT block from its N coefficients (c0, c1, then a_k, b_k pairs).
std::vector<double> rdftClosedForm(const std::vector<float>& coeffs);
// Samples of a DCT-codec block from the coefficients read (before the doubling of c[0]).
std::vector<double> dctClosedForm(const std::vector<float>& coeffs);
// X[k] = sum z[j] e^(-+2 pi i j k / M), unscaled.
std::vector<std::complex<double>> naiveDft(const std::vector<std::complex<double>>& z, bool backward);

}  // namespace BinkKit
