// SPDX-License-Identifier: GPL-3.0-or-later
// Echo fitting for the end-to-end tests.
#include "tests/externals/round_trip.h"

#include <cmath>

namespace pdtest {

// The echo energy does not depend on the lag, so it is summed once. Each lag then scores cross /
// sqrt(inputEnergy * echoEnergy), a cosine in [-1, 1].
EchoFit fitEcho(const std::vector<float>& input, const std::vector<float>& echo, std::size_t start, std::size_t window,
                std::size_t minLag, std::size_t maxLag) {
  EchoFit best;
  double echoEnergy = 0;
  for (std::size_t t = start; t < start + window; ++t) echoEnergy += double(echo[t]) * echo[t];
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    double cross = 0;
    double inputEnergy = 0;
    for (std::size_t t = start; t < start + window; ++t) {
      const double x = input[t - lag];
      cross += x * echo[t];
      inputEnergy += x * x;
    }
    // A silent input stretch or a silent echo leaves the score undefined, so that lag is skipped.
    // If every lag is skipped, the default fit (lag 0, gain 0, correlation 0) comes back.
    if (inputEnergy <= 0 || echoEnergy <= 0) continue;
    const double correlation = cross / std::sqrt(inputEnergy * echoEnergy);
    // Only a strictly higher score replaces the best, so among equal scores the smallest lag wins,
    // and a lag whose score is at most 0 never wins. The gain cross / inputEnergy is the
    // least-squares scale at that lag.
    if (correlation > best.correlation) best = {lag, cross / inputEnergy, correlation};
  }
  return best;
}

}  // namespace pdtest
