// SPDX-License-Identifier: GPL-3.0-or-later
// The creation flag, the adaptive link and the hint clock for both classes.
#include "externals/common/pd_link.h"

#include <cstring>
#include <new>
#include <string>

#include "externals/common/rate_hint.h"

namespace externals {
namespace {

constexpr double kHintPeriodMs = 1000;

// Runs from the Pd clock, never from perform. It posts at most one hint per link and re-arms
// itself every second until a hint is posted or -adapt is on. It waits for a connected ring,
// because the latency comes from the mapped header.
void hintTick(PdLink* link) noexcept {
  try {
    if (!link->hinted && !link->adapt && link->id && link->header && *link->header) {
      HintInput in;
      in.object = link->object;
      in.id = link->id;
      in.reader = link->reader;
      in.pdRate = link->pdRate;
      in.latency = channel::loadLatency((*link->header)->latency);
      in.otherBlock = link->meter.otherBlock();
      in.estimate = link->meter.estimate();
      const std::string hint = rateHint(in);
      if (!hint.empty()) {
        post("%s", hint.c_str());
        link->hinted = true;
      }
    }
  } catch (...) {
  }
  // Re-arming sits outside the try, so a failure while the string is built costs one tick, not the
  // clock.
  if (!link->hinted && !link->adapt) clock_delay(link->clock, kHintPeriodMs);
}

}  // namespace

// For example, "-adapt foo" gives adapt and foo; "foo" gives foo; "-adapt" alone gives the empty
// symbol; "3" gives false. Atoms after the identifier are ignored.
bool parseCreation(int argc, const t_atom* argv, bool& adapt, t_symbol*& id) noexcept {
  adapt = false;
  id = &s_;
  if (argc > 0 && argv[0].a_type == A_SYMBOL && std::strcmp(argv[0].a_w.w_symbol->s_name, "-adapt") == 0) {
    adapt = true;
    --argc;
    ++argv;
  }
  if (argc == 0) return true;
  if (argv[0].a_type != A_SYMBOL) return false;
  id = argv[0].a_w.w_symbol;
  return true;
}

PdLink* linkNew(const char* object, const char* id, channel::RingHeader* const* header, bool reader,
                bool adapt) noexcept {
  auto* link = new (std::nothrow) PdLink();
  if (!link) return nullptr;
  link->object = object;
  link->id = id;
  link->header = header;
  link->reader = reader;
  link->adapt = adapt;
  link->clock = clock_new(link, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(hintTick)));
  return link;
}

void linkFree(PdLink*& link) noexcept {
  if (!link) return;
  // The clock is freed before the link, so no pending tick can reach a deleted link.
  if (link->clock) clock_free(link->clock);
  delete link;
  link = nullptr;
}

namespace {

// The engine that matches the object's side of the ring.
AdaptiveLink& adaptiveOf(PdLink& link) noexcept {
  if (link.reader) return link.tap;
  return link.feed;
}

}  // namespace

bool linkDsp(PdLink* link, double pdRate, int blockFrames) noexcept {
  if (!link) return false;
  link->pdRate = pdRate;
  link->meter.restart();
  link->ownFrames = 0;
  // Without -adapt the fixed routine runs, and the hint clock starts again while no hint has been
  // posted.
  if (!link->adapt) {
    if (!link->hinted && link->clock) clock_delay(link->clock, kHintPeriodMs);
    return false;
  }
  AdaptiveLink& adaptive = adaptiveOf(*link);
  // When preparing fails, the object falls back to the fixed path for this DSP run.
  if (!adaptive.prepare(pdRate, blockFrames)) {
    post("%s %s: -adapt needs more memory than there is; running without it", link->object, link->id);
    return false;
  }
  adaptive.restart();
  return true;
}

void linkRestart(PdLink* link) noexcept {
  if (!link) return;
  link->meter.restart();
  link->ownFrames = 0;
  AdaptiveLink& adaptive = adaptiveOf(*link);
  // An engine that failed to prepare is left alone, matching the routine linkDsp chose.
  if (link->adapt && adaptive.prepared()) adaptive.restart();
}

}  // namespace externals
