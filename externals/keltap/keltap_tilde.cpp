// SPDX-License-Identifier: GPL-3.0-or-later
// keltap~: brings the send ring of a channel that a kelbra plug-in holds into
// a Pd patch as two signal outlets.
#include <algorithm>
#include <cstddef>
#include <string>

#include "channel/channel_layout.h"
#include "externals/common/channel_hold.h"
#include "externals/common/identifier.h"
#include "externals/common/link_status.h"
#include "externals/common/pd_export.h"
#include "externals/common/pd_link.h"
#include "externals/common/ring_blocks.h"

namespace {

struct t_keltap_tilde {
  t_object x_obj;
  char x_id[externals::kIdentifierChars + 1];
  platform::SharedMemory* x_mapping;  // the opened channel, or null
  void* x_base;                       // where the channel is mapped, or null
  channel::RingHeader* x_header;      // the send ring's header inside the mapping
  externals::LinkRecord x_link;       // freshness and counts of the reading
  externals::PdLink* x_adapt;         // -adapt and the rate hint, or null
};

t_class* keltap_class = nullptr;

bool keltap_connect(t_keltap_tilde* x) noexcept {
  if (x->x_id[0] == '\0') {
    post("keltap: error! invalid id");
    return false;
  }
  void* base = nullptr;
  std::string cause;
  switch (externals::openChannel(x->x_id, x->x_mapping, base, &cause)) {
    case externals::OpenResult::noChannel:
      post("keltap %s: error! invalid id or fatal error", x->x_id);
      if (!cause.empty()) post("keltap %s: %s", x->x_id, cause.c_str());
      return false;
    case externals::OpenResult::cannotMap: post("keltap %s: can't map view", x->x_id); return false;
    case externals::OpenResult::opened: break;
  }
  x->x_header = &channel::layoutAt(base)->sendHeader;
  channel::storeWord(x->x_header->readCount, 0);
  x->x_link.restart();
  x->x_base = base;
  post("keltap %s: SUCCESS CONNECT VST", x->x_id);
  return true;
}

void keltap_release(t_keltap_tilde* x) noexcept {
  externals::releaseChannel(x->x_mapping, x->x_base);
  x->x_header = nullptr;
}

using TapPerform = externals::StereoPerform<t_keltap_tilde, t_sample>;

// Not connected: silence. Pd hands out recycled signal vectors, so the outlets
// must be cleared.
bool silentWhileUnmapped(const TapPerform& a) noexcept {
  if (a.x->x_base) return false;
  std::fill(a.left, a.left + a.n, 0.0f);
  std::fill(a.right, a.right + a.n, 0.0f);
  return true;
}

// Added to the chain whether or not the object is connected: it looks at
// x_base every block, so a "connect" or "disconnect" while DSP runs takes
// effect at the next block and never leaves a released mapping in use.
t_int* keltap_tilde_perform(t_int* w) noexcept {
  const TapPerform a(w);
  if (silentWhileUnmapped(a)) return a.next;
  t_keltap_tilde* x = a.x;
  channel::ChannelLayout* layout = channel::layoutAt(x->x_base);
  const channel::ReadPlan plan =
      externals::tapBlock(layout->sendRing, layout->sendHeader, x->x_link.reader, a.left, a.right, a.n);
  x->x_link.events.count(plan);
  x->x_link.other.see(channel::loadWord(layout->sendHeader.writeCount), static_cast<std::uint32_t>(a.n));
  externals::linkObserve(x->x_adapt, channel::loadWord(layout->sendHeader.writeCount), a.n);
  return a.next;
}

// With -adapt: the resampler takes the place of the plain copy and keeps the
// ring's distance at the latency by itself; it plays silence for frames the
// plug-in has not written.
t_int* keltap_tilde_adapt_perform(t_int* w) noexcept {
  const TapPerform a(w);
  if (silentWhileUnmapped(a)) return a.next;
  t_keltap_tilde* x = a.x;
  channel::ChannelLayout* layout = channel::layoutAt(x->x_base);
  x->x_adapt->tap.process(layout->sendRing, layout->sendHeader, a.left, a.right, a.n);
  x->x_link.other.see(channel::loadWord(layout->sendHeader.writeCount), static_cast<std::uint32_t>(a.n));
  return a.next;
}

void keltap_tilde_dsp(t_keltap_tilde* x, t_signal** sp) noexcept {
  if (x->x_base) channel::resetCounters(*x->x_header);
  x->x_link.restart();
  const bool adapt = externals::linkDsp(x->x_adapt, sp[0]->s_sr, sp[0]->s_n);
  externals::addStereoPerform(adapt ? keltap_tilde_adapt_perform : keltap_tilde_perform, x, sp);
}

// "connect" tries the identifier again; "connect NAME" takes another one.
void keltap_tilde_connect(t_keltap_tilde* x, t_symbol* s) noexcept {
  if (s && s->s_name[0] != '\0') externals::copyIdentifier(x->x_id, s->s_name);
  keltap_release(x);
  if (keltap_connect(x)) externals::linkRestart(x->x_adapt);
}

void keltap_tilde_disconnect(t_keltap_tilde* x) noexcept {
  keltap_release(x);
  if (x->x_id[0] == '\0') {
    post("keltap: disconnected");
  } else {
    post("keltap %s: disconnected", x->x_id);
  }
}

void keltap_tilde_status(t_keltap_tilde* x) noexcept {
  externals::postStatus("keltap", x->x_id, x->x_header, x->x_link,
                        x->x_header ? channel::loadWord(x->x_header->writeCount) : 0,
                        externals::activeAdaptive(x->x_adapt));
}

void keltap_tilde_free(t_keltap_tilde* x) noexcept {
  keltap_release(x);
  externals::linkFree(x->x_adapt);
}

void* keltap_tilde_new(t_symbol*, int argc, t_atom* argv) noexcept {
  bool adapt = false;
  t_symbol* s = nullptr;
  if (!externals::parseCreation(argc, argv, adapt, s)) return nullptr;
  auto* x = reinterpret_cast<t_keltap_tilde*>(pd_new(keltap_class));
  externals::copyIdentifier(x->x_id, s ? s->s_name : nullptr);
  x->x_mapping = nullptr;
  x->x_base = nullptr;
  x->x_header = nullptr;
  x->x_link.restart();
  x->x_adapt = externals::linkNew("keltap", x->x_id, &x->x_header, true, adapt);
  outlet_new(&x->x_obj, &s_signal);
  outlet_new(&x->x_obj, &s_signal);
  keltap_connect(x);
  return x;
}

}  // namespace

KELBRA_PD_EXPORT void keltap_tilde_setup(void) noexcept {
  // The left inlet takes the messages connect, disconnect and status.
  keltap_class =
      class_new(gensym("keltap~"), externals::asNewMethod(keltap_tilde_new), externals::asMethod(keltap_tilde_free),
                sizeof(t_keltap_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
  // A_CANT: only Pd's graph builder may call "dsp".
  class_addmethod(keltap_class, externals::asMethod(keltap_tilde_dsp), gensym("dsp"), A_CANT, A_NULL);
  class_addmethod(keltap_class, externals::asMethod(keltap_tilde_connect), gensym("connect"), A_DEFSYM, A_NULL);
  class_addmethod(keltap_class, externals::asMethod(keltap_tilde_disconnect), gensym("disconnect"), A_NULL);
  class_addmethod(keltap_class, externals::asMethod(keltap_tilde_status), gensym("status"), A_NULL);
}
