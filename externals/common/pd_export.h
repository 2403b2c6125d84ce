// SPDX-License-Identifier: GPL-3.0-or-later
// Pd's interface for externals, included once for both classes, the one
// attribute that makes a set-up function the library's only export, and the
// way both classes hand a stereo perform routine its arguments.
#pragma once

#include <m_pd.h>

#include <type_traits>

static_assert(std::is_same_v<t_sample, float>, "the channel carries 32-bit floats; build against 32-bit Pd");

#define KELBRA_PD_EXPORT extern "C" __attribute__((visibility("default")))

namespace externals {

// class_new takes every creator as the generic t_newmethod; the detour through
// void(*)() is the conversion the compiler accepts without a warning.
template <typename Creator>
t_newmethod asNewMethod(Creator creator) noexcept {
  return reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(creator));
}

template <typename Method>
t_method asMethod(Method method) noexcept {
  return reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(method));
}

// What a stereo perform routine gets from dsp_add: the object, the left and
// right signal vectors and the block size. Real-time safe.
template <typename Object, typename Sample>
struct StereoPerform {
  explicit StereoPerform(t_int* w) noexcept
      : x(reinterpret_cast<Object*>(w[1])),
        left(reinterpret_cast<Sample*>(w[2])),
        right(reinterpret_cast<Sample*>(w[3])),
        n(static_cast<int>(w[4])),
        next(w + 5) {}
  Object* x;
  Sample* left;
  Sample* right;
  int n;
  t_int* next;  // what the routine returns: the next routine's arguments
};

// Puts `routine` in the DSP chain with the arguments StereoPerform reads.
template <typename Object>
void addStereoPerform(t_perfroutine routine, Object* x, t_signal** sp) noexcept {
  dsp_add(routine, 4, x, sp[0]->s_vec, sp[1]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

}  // namespace externals
