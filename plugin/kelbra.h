// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in: two inputs, two outputs, one program, four parameters, and a
// connection to the shared audio channel named by its identifier.
//
// Threads:
//  - processReplacing: the host's audio thread. Real-time safe: no allocation,
//    lock or system call; reaches the channel only through the ChannelGate.
//  - setParameter / getParameter: any thread (the audio thread included);
//    real-time safe: members and the record's values are atomics, the latency
//    and resync paths take no lock.
//  - setConnectionId, setProgram, setChunk, getChunk, the program name and
//    destruction: non-audio threads, any of them at once. They may wait for
//    one processing call to leave the channel before unmapping it, and take
//    short locks around the identifier and the record's texts.
//
// The latency parameter is the choice index / 5 at the host boundary
// (setParameter, getParameter, the editor's automation) and the index itself
// in the program record and the chunk; plugin/parameters.h converts.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "channel/ring_distance.h"
#include "platform/shared_memory.h"
#include "plugin/channel_gate.h"
#include "plugin/link_stats.h"
#include "plugin/parameters.h"
#include "plugin/program_store.h"
#include "vst/audio_effect_x.h"

class Kelbra : public AudioEffectX {
 public:
  explicit Kelbra(vst::audioMasterCallback callback);
  ~Kelbra() override;

  void mainsOff() override;
  void mainsOn() override;
  void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;

  void setParameter(std::int32_t index, float value) override;
  float getParameter(std::int32_t index) override;
  void setProgram(std::int32_t program) override;
  void setProgramName(char* text) override;
  void getProgramName(char* text) override;
  void getParamDisplay(std::int32_t index, char* text) override;
  void getParamName(std::int32_t index, char* text) override;
  std::int32_t getChunk(void** data, bool isPreset) override;
  std::int32_t setChunk(void* data, std::int32_t size, bool isPreset) override;

  std::int32_t processEvents(vst::VstEvents*) override { return 1; }
  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text) override;
  std::int32_t shellGetNextPlugin(char* text) override;
  std::int32_t getVendorVersion() override { return 1000; }
  std::int32_t canDo(char*) override { return -1; }

  // Connects to the channel named by `text` (its first 32 characters),
  // releasing the current one first. Reports the outcome on the status line.
  void setConnectionId(const char* text);
  std::string connectionId();
  void resyncChannel() noexcept;
  bool isConnected() const noexcept { return channelBase.isPublished(); }
  // Real-time safe.
  std::int32_t latencyInFrames() const noexcept {
    return latencyChoiceFrames(latencyChoice.load(std::memory_order_relaxed));
  }
  // Underruns, overruns and realignments on the receive ring; any thread.
  const LinkStats& linkStats() const noexcept { return linkStats_; }

 private:
  // setConnectionId under connectionMutex.
  void connect(const char* text);
  void storeConnectionId(std::string_view text);
  bool openChannel();
  bool mapChannel();
  void showStatus(const char* text);
  // The record's four values through setParameter (the latency from its
  // stored index), then its identifier, when it has one.
  void applyProgram();
  // Waits out processing, optionally resets the counters, zeroes the samples,
  // unmaps and closes.
  void releaseChannel(bool resetCounters);
  ProgramStore& currentProgram() { return programs[static_cast<std::size_t>(curProgram)]; }

  std::atomic<float> sendGain{0.0f};
  std::atomic<float> receiveGain{0.0f};
  std::atomic<float> dryGain{0.0f};
  // The buffer choice 0..5; the frames follow from it, so the two can never
  // disagree.
  std::atomic<std::int32_t> latencyChoice{0};
  platform::SharedMemory mapping;
  ChannelGate channelBase;
  // The receive ring's reader state: processReplacing only.
  channel::RingReader receiveReader;
  LinkStats linkStats_;
  std::string connectionId_;          // under connectionMutex
  bool identifierRegistered = false;  // under connectionMutex: connectionId_ is ours in the registry
  std::unique_ptr<ProgramStore[]> programs;
  // Serialises connecting and disconnecting; processing never takes it.
  std::mutex connectionMutex;
};
