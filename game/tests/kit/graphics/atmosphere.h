#pragma once

#include <array>
#include <vector>

namespace game_kit {

// The sky's atmosphere model on the CPU, in double precision, as the sky-table programs compute
// it: heights in metres from the planet's centre, cosines of the sun's zenith angle.
namespace atmosphere {

constexpr double RPlanet = 6360000.0;
constexpr double RAtmos  = 6460000.0;

using Rgb = std::array<double, 3>;

struct Scattering {
  Rgb rayleigh;
  double mie;
  Rgb extinction;
};
Scattering scattering(double heightAboveGround);

double rayleighPhase(double cosTheta);
double miePhase(double cosTheta);

// Transmittance along the zenith angle up to the atmosphere's edge, 40 steps; 0 through the ground.
Rgb transmittance(double height, double cosZenith);
// The transmittance table of w x h texels at their centres, read bilinearly with clamped edges
// as the GPU programs read theirs.
struct TransmittanceTable {
  TransmittanceTable(int w, int h);
  Rgb at(double height, double cosZenith) const;
  int w, h;
  std::vector<Rgb> texels;
};
// The multiple-scattering term of the table's texel, with transmittances from the table.
Rgb multiScattering(double height, double cosZenith, const TransmittanceTable& table);

}  // namespace atmosphere
}  // namespace game_kit
