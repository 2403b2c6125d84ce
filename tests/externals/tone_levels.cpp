// SPDX-License-Identifier: GPL-3.0-or-later
// Windowed FFT readings of a tone.
#include "tests/externals/tone_levels.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace spectrum {
namespace {

constexpr double kBeta = 20.0;  // Kaiser: sidelobes near -150 dB, main lobe about 6.4 bins wide each side
constexpr int kLobeBins = 12;   // bins either side that belong to a tone

// This sums the power series of ((x/2)^k / k!)^2, each term being the last times (x/2k)^2. It
// stops once a term adds under 1e-20 of the sum, or after 199 terms. For x = 20 the terms grow
// until k = 10.
double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 200; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-20 * sum) break;
  }
  return sum;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // This is an in-place radix-2 transform. The first loop steps j as a bit-reversed counter and
  // swaps each pair once (i < j), so n must be a power of two.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each pass merges transforms of length len/2 using twiddles e^(-2 pi i k / len), built by
  // repeated multiplication by step.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

// tone is in cycles per sample, so its bin is tone * n: tone 0.1 at n = 4096 gives bin 410. n must
// be at least 2 for the window's n - 1, and a power of two for fft.
ToneReading readTone(const std::vector<double>& signal, double tone) {
  const std::size_t n = signal.size();
  std::vector<std::complex<double>> a(n);
  double windowEnergy = 0;
  const double norm = besselI0(kBeta);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
    // fmax guards against 1 - r*r rounding slightly below zero at the window's ends.
    const double w = besselI0(kBeta * std::sqrt(std::fmax(0.0, 1 - r * r))) / norm;
    windowEnergy += w * w;
    a[i] = signal[i] * w;
  }
  fft(a);
  const auto center = static_cast<long>(std::lround(tone * static_cast<double>(n)));
  double lobeEnergy = 0, peak = 0, spur = 0;
  ToneReading out;
  // Only bins 0 to n/2 are read, since a real signal's spectrum mirrors above. Bins within
  // kLobeBins of the centre count as the tone. The largest remaining bin is the spur, stored with
  // its frequency in cycles per sample.
  for (long k = 0; k <= static_cast<long>(n / 2); ++k) {
    const double m = std::abs(a[static_cast<std::size_t>(k)]);
    if (std::labs(k - center) <= kLobeBins) {
      lobeEnergy += m * m;
      peak = std::fmax(peak, m);
    } else if (m > spur) {
      spur = m;
      out.spurAt = static_cast<double>(k) / static_cast<double>(n);
    }
  }
  // A tone of amplitude A leaves A^2/4 * sum(w^2) * n in each of its two lobes.
  out.amplitude = std::sqrt(4 * lobeEnergy / (static_cast<double>(n) * windowEnergy));
  // The spur is measured against the lobe's peak bin. -400 is returned when either is zero, since
  // log10 would otherwise diverge.
  out.spurDb = peak > 0 && spur > 0 ? 20 * std::log10(spur / peak) : -400;
  return out;
}

}  // namespace spectrum
