// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, identity, parameters, program and state chunk of the plug-in.
#include "plugin/kelbra.h"

#include <cstdio>
#include <cstring>

#include "plugin/editor_factory.h"
#include "plugin/identifier_registry.h"
#include "plugin/parameters.h"
#include "vst/aeff_editor.h"
#include "vst/float_conversion.h"
#include "vst/host_text.h"

namespace {
constexpr const char* kParamNames[kNumParams] = {"send", "recieve", "dry", "latency"};
}

Kelbra::Kelbra(vst::audioMasterCallback callback)
    : AudioEffectX(callback, 1, kNumParams), programs(new ProgramStore[1]) {
  setProgram(0);
  setCanReplacing(true);
  setProgramsAreChunks(true);
  setNumInputs(2);
  setNumOutputs(2);
  setUniqueId(vst::fourCharCode('k', 'e', 'l', 'b'));
  IdentifierRegistry::instance().instanceCreated();
  // Last, so the editor finds a finished instance; without one the host
  // offers no editor window.
  attachEditor(createEditor(this));
}

Kelbra::~Kelbra() {
  // The channel goes first, then the identifier and the count in one step:
  // until then the identifier stays taken, so no instance made meanwhile on
  // another thread can open the channel this one is still clearing, nor find
  // the count at zero and empty the registry under it.
  std::lock_guard conn(connectionMutex);
  releaseChannel(/*resetCounters=*/true);
  IdentifierRegistry::instance().instanceDestroyed(identifierRegistered ? connectionId_ : std::string());
}

void Kelbra::setParameter(std::int32_t index, float value) {
  ProgramStore& record = currentProgram();
  switch (index) {
    case kParamSend:
      record.storeValue(index, value);
      sendGain.store(value, std::memory_order_relaxed);
      break;
    case kParamReceive:
      record.storeValue(index, value);
      receiveGain.store(value, std::memory_order_relaxed);
      break;
    case kParamDry:
      record.storeValue(index, value);
      dryGain.store(value, std::memory_order_relaxed);
      break;
    case kParamLatency: {
      // A host value: the nearest choice; NaN keeps the current one. The
      // record keeps the choice as its index.
      const std::int32_t choice =
          latencyChoiceFromHostValue(value).value_or(latencyChoice.load(std::memory_order_relaxed));
      latencyChoice.store(choice, std::memory_order_relaxed);
      record.storeValue(index, latencyStoredIndex(choice));
      resyncChannel();
      break;
    }
    case kParamResync:
      if (value != 0.0f) resyncChannel();
      break;
    default: break;
  }
  if (editor) editor->setParameter(index, value);
}

float Kelbra::getParameter(std::int32_t index) {
  switch (index) {
    case kParamSend: return sendGain.load(std::memory_order_relaxed);
    case kParamReceive: return receiveGain.load(std::memory_order_relaxed);
    case kParamDry: return dryGain.load(std::memory_order_relaxed);
    case kParamLatency: return latencyHostValue(latencyChoice.load(std::memory_order_relaxed));
    default: return 0.0f;
  }
}

void Kelbra::getParamName(std::int32_t index, char* text) {
  // Hosts print whatever they asked for: an index without a parameter gets
  // an empty text, never an untouched buffer.
  copyPadded(text, index >= 0 && index < kNumParams ? kParamNames[index] : "", vst::kVstMaxParamStrLen);
}

void Kelbra::getParamDisplay(std::int32_t index, char* text) {
  if (!text) return;
  if (index < kParamSend || index > kParamDry) {
    text[0] = 0;
    return;
  }
  // value x 100, truncated toward zero. The product is taken in double, where
  // it is exact for every float: a float product would round first (0.29f
  // would show "29"). Hosts size this buffer for eight characters: a value
  // whose text does not fit, or that has no integer at all, shows a short word
  // instead of overrunning it.
  const float value = getParameter(index);
  const auto percent = truncateToInt32(static_cast<double>(value) * 100.0);
  char buffer[16];
  if (value != value) {
    std::snprintf(buffer, sizeof buffer, "NaN");
  } else if (!percent ||
             std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(*percent)) > vst::kVstMaxParamStrLen) {
    std::snprintf(buffer, sizeof buffer, "Huge!");
  }
  std::memcpy(text, buffer, std::strlen(buffer) + 1);
}

void Kelbra::setProgram(std::int32_t program) {
  // Stored only on a change: setParameter reads it on other threads.
  if (curProgram != program) curProgram = program;
  applyProgram();
}

void Kelbra::applyProgram() {
  ProgramStore& record = currentProgram();
  setParameter(kParamSend, record.value(kParamSend));
  setParameter(kParamReceive, record.value(kParamReceive));
  setParameter(kParamDry, record.value(kParamDry));
  // The record holds the choice index, not a host value: it selects the frames
  // directly and stays as it is, so the chunk comes back byte for byte. An
  // index outside 0..5 keeps the current choice.
  if (const auto choice = latencyChoiceFromStoredIndex(record.value(kParamLatency)))
    latencyChoice.store(*choice, std::memory_order_relaxed);
  resyncChannel();
  if (editor) editor->setParameter(kParamLatency, getParameter(kParamLatency));
  const std::string id = record.identifier();
  if (!id.empty()) setConnectionId(id.c_str());
}

void Kelbra::setProgramName(char* text) {
  if (!text) return;
  currentProgram().storeName(boundedText(text, kProgramNameChars));
}

void Kelbra::getProgramName(char* text) { copyPadded(text, currentProgram().name(), vst::kVstMaxProgNameLen); }

bool Kelbra::getProgramNameIndexed(std::int32_t, std::int32_t, char* text) {
  writeEmpty(text);
  return false;
}

std::int32_t Kelbra::shellGetNextPlugin(char* text) {
  writeEmpty(text);
  return 0;
}

bool Kelbra::getEffectName(char* text) {
  copyPadded(text, "kelbra", vst::kVstMaxEffectNameLen);
  return true;
}

bool Kelbra::getVendorString(char* text) {
  copyPadded(text, "tessel-works", vst::kVstMaxVendorStrLen);
  return true;
}

bool Kelbra::getProductString(char* text) {
  copyPadded(text, "kelbra", vst::kVstMaxProductStrLen);
  return true;
}

std::int32_t Kelbra::getChunk(void** data, bool) {
  if (!data) return 0;
  *data = const_cast<ProgramRecord*>(currentProgram().snapshot());
  return static_cast<std::int32_t>(sizeof(ProgramRecord));
}

std::int32_t Kelbra::setChunk(void* data, std::int32_t size, bool) {
  if (!data || size != static_cast<std::int32_t>(sizeof(ProgramRecord))) return 0;
  ProgramRecord record;
  std::memcpy(&record, data, sizeof record);
  if (record.programMagic != kProgramMagic) return 0;
  currentProgram().replace(record);
  // Hosts restore a project with the chunk alone (ardour selects the program
  // before it, qtractor and MusE never): it takes effect now, as a program
  // selection would.
  applyProgram();
  return 1;
}
