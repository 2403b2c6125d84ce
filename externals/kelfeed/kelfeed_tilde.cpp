// SPDX-License-Identifier: GPL-3.0-or-later
// kelfeed~: writes a stereo signal from a Pd patch into the receive ring of a
// channel that a kelbra plug-in holds.
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "channel/channel_layout.h"
#include "externals/common/channel_hold.h"
#include "externals/common/identifier.h"
#include "externals/common/link_status.h"
#include "externals/common/pd_export.h"
#include "externals/common/pd_link.h"
#include "externals/common/ring_blocks.h"

namespace {

struct t_kelfeed_tilde {
  t_object x_obj;
  char x_id[externals::kIdentifierChars + 1];
  platform::SharedMemory* x_mapping;  // the opened channel, or null
  void* x_base;                       // where the channel is mapped, or null
  channel::RingHeader* x_header;      // the receive ring's header inside the mapping
  t_float x_f;                        // the left inlet's value when no signal is connected
  externals::LinkRecord x_link;       // how the plug-in reads behind this writer
  externals::PdLink* x_adapt;         // -adapt and the rate hint, or null
};

t_class* kelfeed_class = nullptr;

// Identifiers held by live objects of this Pd process: two writers on one
// receive ring would interleave their blocks into noise.
std::set<std::string>& identifierSet() {
  static std::set<std::string> ids;
  return ids;
}

bool kelfeed_connect(t_kelfeed_tilde* x) noexcept {
  void* base = nullptr;
  std::string cause;
  switch (externals::openChannel(x->x_id, x->x_mapping, base, &cause)) {
    case externals::OpenResult::noChannel:
      post("kelfeed %s: error! invalid id or fatal error", x->x_id);
      if (!cause.empty()) post("kelfeed %s: %s", x->x_id, cause.c_str());
      return false;
    case externals::OpenResult::cannotMap: post("kelfeed %s: can't map view", x->x_id); return false;
    case externals::OpenResult::opened: break;
  }
  x->x_header = &channel::layoutAt(base)->receiveHeader;
  channel::storeWord(x->x_header->writeCount, 0);
  x->x_link.restart();
  x->x_base = base;
  post("kelfeed : CONNECTED -> VST[%s]", x->x_id);
  return true;
}

void kelfeed_release(t_kelfeed_tilde* x) noexcept {
  externals::releaseChannel(x->x_mapping, x->x_base);
  x->x_header = nullptr;
}

using FeedPerform = externals::StereoPerform<t_kelfeed_tilde, const t_sample>;

// Added to the chain whether or not the object is connected: it looks at
// x_base every block, so a "connect" or "disconnect" while DSP runs takes
// effect at the next block and never leaves a released mapping in use.
t_int* kelfeed_tilde_perform(t_int* w) noexcept {
  const FeedPerform a(w);
  t_kelfeed_tilde* x = a.x;
  if (!x->x_base) return a.next;
  channel::ChannelLayout* layout = channel::layoutAt(x->x_base);
  channel::RingHeader& header = layout->receiveHeader;
  const std::int32_t distance = externals::feedBlock(layout->receiveRing, header, a.left, a.right, a.n);
  x->x_link.view.observe(distance, channel::loadLatency(header.latency), x->x_link.events);
  x->x_link.other.see(channel::loadWord(header.readCount), static_cast<std::uint32_t>(a.n > 0 ? a.n : 0));
  externals::linkObserve(x->x_adapt, channel::loadWord(header.readCount), a.n);
  return a.next;
}

// With -adapt: the resampler writes at the rate the plug-in reads, holding
// the ring's distance at the latency.
t_int* kelfeed_tilde_adapt_perform(t_int* w) noexcept {
  const FeedPerform a(w);
  t_kelfeed_tilde* x = a.x;
  if (!x->x_base) return a.next;
  channel::ChannelLayout* layout = channel::layoutAt(x->x_base);
  channel::RingHeader& header = layout->receiveHeader;
  x->x_adapt->feed.process(layout->receiveRing, header, a.left, a.right, a.n);
  x->x_link.other.see(channel::loadWord(header.readCount), static_cast<std::uint32_t>(a.n > 0 ? a.n : 0));
  return a.next;
}

void kelfeed_tilde_dsp(t_kelfeed_tilde* x, t_signal** sp) noexcept {
  if (x->x_base) channel::resetCounters(*x->x_header);
  x->x_link.restart();
  const bool adapt = externals::linkDsp(x->x_adapt, sp[0]->s_sr, sp[0]->s_n);
  externals::addStereoPerform(adapt ? kelfeed_tilde_adapt_perform : kelfeed_tilde_perform, x, sp);
}

// Moves the object's hold in the identifier set to `id`; false (and nothing
// changed) when another kelfeed~ holds it.
bool takeIdentifier(t_kelfeed_tilde* x, const char* id) noexcept {
  try {
    if (identifierSet().count(id) != 0) return false;
    identifierSet().insert(id);
    identifierSet().erase(x->x_id);
  } catch (...) {
    return false;
  }
  externals::copyIdentifier(x->x_id, id);
  return true;
}

// "connect" tries the identifier again; "connect NAME" takes another one,
// unless another kelfeed~ of this Pd holds it: then the box stays as it was.
void kelfeed_tilde_connect(t_kelfeed_tilde* x, t_symbol* s) noexcept {
  char id[externals::kIdentifierChars + 1];
  externals::copyIdentifier(id, s ? s->s_name : nullptr);
  if (id[0] != '\0' && std::strcmp(id, x->x_id) != 0 && !takeIdentifier(x, id)) {
    post("kelfeed: error! invalid id");
    return;
  }
  kelfeed_release(x);
  if (kelfeed_connect(x)) externals::linkRestart(x->x_adapt);
}

void kelfeed_tilde_disconnect(t_kelfeed_tilde* x) noexcept {
  kelfeed_release(x);
  post("kelfeed %s: disconnected", x->x_id);
}

void kelfeed_tilde_status(t_kelfeed_tilde* x) noexcept {
  externals::postStatus("kelfeed", x->x_id, x->x_header, x->x_link,
                        x->x_header ? channel::loadWord(x->x_header->readCount) : 0,
                        externals::activeAdaptive(x->x_adapt));
}

void kelfeed_tilde_free(t_kelfeed_tilde* x) noexcept {
  if (x->x_id[0] != '\0') identifierSet().erase(x->x_id);
  kelfeed_release(x);
  externals::linkFree(x->x_adapt);
}

// Refusal keeps x_id empty so that the free routine leaves the set alone: the
// identifier belongs to the object that already holds it.
void* refuse(t_kelfeed_tilde* x) noexcept {
  post("kelfeed: error! invalid id");
  x->x_id[0] = '\0';
  pd_free(&x->x_obj.ob_pd);
  return nullptr;
}

void* kelfeed_tilde_new(t_symbol*, int argc, t_atom* argv) noexcept {
  bool adapt = false;
  t_symbol* s = nullptr;
  if (!externals::parseCreation(argc, argv, adapt, s)) return nullptr;
  auto* x = reinterpret_cast<t_kelfeed_tilde*>(pd_new(kelfeed_class));
  externals::copyIdentifier(x->x_id, s ? s->s_name : nullptr);
  x->x_mapping = nullptr;
  x->x_base = nullptr;
  x->x_header = nullptr;
  x->x_f = 0;
  x->x_link.restart();
  x->x_adapt = externals::linkNew("kelfeed", x->x_id, &x->x_header, false, adapt);
  inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
  try {
    if (x->x_id[0] == '\0' || identifierSet().count(x->x_id) != 0) return refuse(x);
    kelfeed_connect(x);
    identifierSet().insert(x->x_id);
  } catch (...) {
    externals::releaseChannel(x->x_mapping, x->x_base);
    return refuse(x);
  }
  return x;
}

}  // namespace

KELBRA_PD_EXPORT void kelfeed_tilde_setup(void) noexcept {
  kelfeed_class =
      class_new(gensym("kelfeed~"), externals::asNewMethod(kelfeed_tilde_new), externals::asMethod(kelfeed_tilde_free),
                sizeof(t_kelfeed_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
  class_domainsignalin(kelfeed_class, static_cast<int>(offsetof(t_kelfeed_tilde, x_f)));
  // A_CANT: only Pd's graph builder may call "dsp"; a "dsp" message typed into
  // the inlet would otherwise run it without a signal array.
  class_addmethod(kelfeed_class, externals::asMethod(kelfeed_tilde_dsp), gensym("dsp"), A_CANT, A_NULL);
  // The left inlet also takes the messages connect, disconnect and status.
  class_addmethod(kelfeed_class, externals::asMethod(kelfeed_tilde_connect), gensym("connect"), A_DEFSYM, A_NULL);
  class_addmethod(kelfeed_class, externals::asMethod(kelfeed_tilde_disconnect), gensym("disconnect"), A_NULL);
  class_addmethod(kelfeed_class, externals::asMethod(kelfeed_tilde_status), gensym("status"), A_NULL);
  identifierSet().clear();
}
