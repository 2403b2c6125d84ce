// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra-host: a small command-line VST 2.4 host for kelbra. It plays a sound
// file or a test signal through the plug-in at real-time pace (so a live Pd
// patch on the other end of the channel keeps up), writes the result, and can
// measure the round trip through Pd or show the plug-in's editor.
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/parameters.h"
#include "tools/host_options.h"
#include "tools/level_meter.h"
#include "tools/plugin_session.h"
#include "tools/progress_bar.h"
#include "tools/realtime_pacer.h"
#include "tools/round_trip.h"
#include "tools/signal_source.h"
#include "tools/sound_file.h"
#ifdef KELBRA_HOST_EDITOR
#include "platform/host_window.h"
#endif

namespace kelbrahost {
namespace {

// kUsage follows a rejected command line and kNoEcho a round trip in which no click came back;
// kFailed covers every other error.
enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kNoEcho = 3 };

// Written by the signal handler and polled by both the audio loop and the editor loop; a handler
// may only touch lock-free atomics, which the static_assert makes sure of.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// C linkage for the handler passed to sigaction; it only sets the flag and leaves the loops to
// stop at their next check.
extern "C" void onInterrupt(int) { gInterrupted.store(true); }

// Returns its code so that callers can write return fail(...) in one step.
int fail(const std::string& message, int code = kFailed) {
  std::fprintf(stderr, "kelbra-host: %s\n", message.c_str());
  return code;
}

// Everything one audio run needs; the loop may run on a thread of its own
// while the main thread serves the editor.
struct AudioRun {
  // None of these pointers own anything; all point at objects in run() that outlive the audio
  // loop, and output, savedInput and roundTrip may be null.
  PluginSession* session = nullptr;
  SignalSource* source = nullptr;
  SoundFileWriter* output = nullptr;
  SoundFileWriter* savedInput = nullptr;
  LevelMeter* levels = nullptr;
  RoundTripMeter* roundTrip = nullptr;
  double sampleRate = 44100.0;
  double clockPpm = 0;
  int blockSize = 256;
  bool realtime = true;
  bool progress = true;
  // Set by the editor loop to end the audio thread; finished goes the other way, from the audio
  // loop to the editor loop.
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  // Written only by runAudio and read by run() after runAudio returns or its thread is joined.
  std::int64_t frames = 0;
  std::string error;
};

void runAudio(AudioRun& run) {
  const auto n = static_cast<std::size_t>(run.blockSize);
  // Buffers hold one full block; the source may return fewer frames, for example at its end, and
  // only that many are processed and written.
  std::vector<float> inL(n), inR(n), outL(n), outR(n);
  RealtimePacer pacer(run.sampleRate, run.realtime, run.clockPpm);
  const std::int64_t total = run.source->totalFrames();
  // A non-positive total, as an endless generated signal reports it, gives the bar no length.
  ProgressBar bar(total > 0 ? static_cast<double>(total) / run.sampleRate : 0.0, run.progress);
  vsthost::Instance& instance = run.session->instance();
  // Ends on a stop request, an interrupt, an exhausted source or a failed write, whichever comes
  // first.
  while (!run.stop.load() && !gInterrupted.load()) {
    const int got = run.source->read(inL.data(), inR.data(), run.blockSize);
    if (got <= 0) break;
    // Paced by the frames already processed, before this block goes to the plug-in; with --fast
    // the pacer was built with realtime false.
    pacer.waitUntilDue(run.frames);
    instance.process(inL.data(), inR.data(), outL.data(), outR.data(), got);
    run.frames += got;
    // A write error stops the run and keeps the writer's message, which run() reports once the
    // session has stopped.
    if (run.output && !run.output->write(outL.data(), outR.data(), got)) {
      run.error = run.output->error();
      break;
    }
    if (run.savedInput && !run.savedInput->write(inL.data(), inR.data(), got)) {
      run.error = run.savedInput->error();
      break;
    }
    // levels is always set by run(), unlike the other meters and writers.
    run.levels->record(inL.data(), inR.data(), outL.data(), outR.data(), got);
    if (run.roundTrip) run.roundTrip->record(outL.data(), got);
    bar.update(static_cast<double>(run.frames) / run.sampleRate);
  }
  bar.finish();
  // Set last, after the bar has finished, so the editor loop sees the end only once the loop has
  // fully stopped.
  run.finished.store(true);
}

#ifdef KELBRA_HOST_EDITOR
// Opens the editor in its own window and serves it until the audio ends or
// the window is closed.
int runWithEditor(AudioRun& run, PluginSession& session) {
  vsthost::Instance& instance = session.instance();
  vst::ERect* rect = nullptr;
  // The plug-in answers by setting rect to its own rectangle; a rect still null means the plug-in
  // gave no size and no window is opened.
  instance.dispatch(vst::effEditGetRect, 0, 0, &rect);
  if (!rect) return fail("the plug-in's editor gave no size");
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  platform::HostWindow window;
  if (!window.open(width, height, "kelbra - " + instance.text(vst::effGetEffectName))) return fail(window.error());
  // Resize requests reshape the window and automation calls are acknowledged with 1; everything
  // else gets 0. The lambda holds window by reference, so it is cleared below before window goes
  // out of scope.
  session.host().answer = [&window](const vsthost::HostCall& call, void*) -> std::intptr_t {
    switch (call.opcode) {
      case vst::audioMasterSizeWindow: window.resize(call.index, static_cast<int>(call.value)); return 1;
      case vst::audioMasterAutomate:
      case vst::audioMasterBeginEdit:
      case vst::audioMasterEndEdit: return 1;
      default: return 0;
    }
  };
  // The editor is attached to the native window before the audio thread starts, so processing and
  // editor calls overlap from the first block.
  instance.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window.nativeHandle()));
  std::thread audio(runAudio, std::ref(run));
  // The main thread pumps window events and gives the editor an idle call about every 20 ms; pump
  // returning false, when the window is closed, ends the loop.
  while (!run.finished.load() && !gInterrupted.load()) {
    if (!window.pump()) break;
    instance.dispatch(vst::effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stop is requested before the join so that the audio thread also ends when the window is closed
  // first; the editor is closed only after the audio thread has ended.
  run.stop.store(true);
  audio.join();
  instance.dispatch(vst::effEditClose);
  session.host().answer = nullptr;
  window.close();
  return kOk;
}
#endif

// The windowed line describes what a patch does to a steady signal; for a
// click train it would only show the clicks.
std::string describeLevels(const LevelSummary& s, bool windows) {
  char line[512];
  std::snprintf(line, sizeof line,
                "levels: input rms %.1f dBFS, peak %.1f dBFS; output rms %.1f dBFS, peak %.1f dBFS; "
                "output/input %+.1f dB\n",
                decibels(s.inputRms), decibels(s.inputPeak), decibels(s.outputRms), decibels(s.outputPeak),
                decibels(s.outputRms) - decibels(s.inputRms));
  std::string text = line;
  // windowMax above zero means that at least one window was measured.
  if (windows && s.windowMax > 0.0) {
    std::snprintf(line, sizeof line, "output level in 10 ms windows: from %.1f dB to %+.1f dB of the input's rms",
                  decibels(s.windowMin), decibels(s.windowMax));
    text += line;
    if (s.swingsPerSecond) {
      std::snprintf(line, sizeof line, ", swinging %.1f times a second", *s.swingsPerSecond);
      text += line;
    }
    text += "\n";
  }
  return text;
}

int run(const HostOptions& o) {
  // An empty --plugin triggers the search; a search that finds nothing returns an empty path,
  // handled next.
  const std::string pluginPath = o.plugin.empty() ? findDefaultPlugin() : o.plugin;
  if (pluginPath.empty()) {
    return fail("no kelbra.so found beside kelbra-host, in ../lib/vst or ~/.vst; give --plugin PATH");
  }
  PluginSession session;
  if (!session.load(pluginPath)) return fail(session.error());
  // --info only needs the loaded plug-in, so it prints and returns before any signal, file or
  // audio setup.
  if (o.info) {
    std::printf("plug-in:  %s\n%s", pluginPath.c_str(), session.describe().c_str());
    return kOk;
  }
#ifndef KELBRA_HOST_EDITOR
  if (o.editor) return fail("this kelbra-host was built without editor support");
#endif
  // cppcheck-suppress identicalConditionAfterEarlyExit ; the early exit exists only without the editor
  if (o.editor && !session.hasEditor()) return fail("the plug-in has no editor");

  // The input.
  double sampleRate = o.sampleRate;
  std::unique_ptr<SignalSource> source;
  std::optional<ClickTrain> train;
  std::string what;
  // The fallback 2048 feeds only the click train, the header and the expected round trip; the
  // plug-in's parameter is set only when --latency was given.
  const int latencyFrames = o.latencyFrames.value_or(2048);
  if (!o.input.empty()) {
    auto file = std::make_unique<FileSignal>();
    if (!file->open(o.input)) return fail(file->error());
    // A file's own rate replaces --sample-rate and is used for the writers, the meters and the
    // pacing.
    sampleRate = file->sampleRate();
    what = o.input;
    source = std::move(file);
  } else {
    GeneratorSettings g;
    g.sampleRate = sampleRate;
    g.frequency = o.frequency;
    // dBFS to linear peak: the default -12 dBFS gives 10^(-0.6), about 0.251.
    g.amplitude = std::pow(10.0, o.levelDb / 20.0);
    if (o.roundTrip) {
      train = clickTrainFor(latencyFrames, o.blockSize, sampleRate);
      train->amplitude = static_cast<float>(g.amplitude);
      g.waveform = Waveform::clicks;
      g.clickPeriod = train->period;
      g.clickOffset = train->offset;
      // The run lasts at least until the eighth click after the first: with offset 1000 and period
      // 10000 at 44100 Hz that is 81000 frames, about 1.84 s, unless --seconds says otherwise.
      const double least = static_cast<double>(train->offset + 8 * train->period) / sampleRate;
      g.frames = static_cast<std::int64_t>(std::ceil(o.seconds.value_or(least) * sampleRate));
      what = "clicks every " + std::to_string(train->period) + " frames";
    } else {
      // The index is cast to Waveform, so this order must match the enum; the option check has
      // already limited o.signal to these four names.
      static const char* const kNames[] = {"sine", "noise", "clicks", "silence"};
      for (int i = 0; i < 4; ++i) {
        if (o.signal == kNames[i]) g.waveform = static_cast<Waveform>(i);
      }
      // A click every half second, 22050 frames at 44100 Hz, for a click signal outside round-trip
      // mode.
      g.clickPeriod = static_cast<std::int64_t>(sampleRate / 2);
      // With the editor and no --seconds the signal never ends (frames -1), so the run lasts until
      // the window is closed or the program is interrupted.
      const bool endless = o.editor && !o.seconds;
      g.frames = endless ? -1 : static_cast<std::int64_t>(std::ceil(o.seconds.value_or(3.0) * sampleRate));
      char text[96];
      // The temporary string from the conditional lives to the end of the full expression, so its
      // c_str stays valid while snprintf runs; the frequency is shown truncated to whole hertz.
      std::snprintf(
          text, sizeof text, "%s%s at %.1f dBFS", o.signal.c_str(),
          g.waveform == Waveform::sine ? (" " + std::to_string(static_cast<int>(o.frequency)) + " Hz").c_str() : "",
          o.levelDb);
      what = text;
    }
    source = std::make_unique<GeneratedSignal>(g);
  }
  // A file shorter than --seconds simply ends; a longer one is cut.
  std::unique_ptr<CutSignal> limited;
  SignalSource* feed = source.get();
  // Only a file is cut; a generated signal already received its length through g.frames.
  if (!o.input.empty() && o.seconds) {
    limited = std::make_unique<CutSignal>(*source, static_cast<std::int64_t>(std::ceil(*o.seconds * sampleRate)));
    feed = limited.get();
  }

  // The files, opened before anything runs so that a bad path costs nothing.
  SoundFileWriter output, savedInput;
  // Both writers take the rate as an int, so a fractional file rate would be truncated.
  if (!o.output.empty() && !output.open(o.output, static_cast<int>(sampleRate))) return fail(output.error());
  if (!o.saveInput.empty() && !savedInput.open(o.saveInput, static_cast<int>(sampleRate)))
    return fail(savedInput.error());

  // The host's side of a session: rate and block size, then the settings as a
  // project restores them (the chunk carrying the identifier, then program
  // selection), then the values given here.
  session.prepare(sampleRate, o.blockSize);
  vsthost::Instance& instance = session.instance();
  if (!o.id.empty()) instance.restoreIdentifier(o.id);
  if (o.send) instance.setParameter(kParamSend, *o.send);
  if (o.receive) instance.setParameter(kParamReceive, *o.receive);
  // Round-trip mode forces dry to 0 so that the output holds only what came back through Pd;
  // otherwise --dry is applied only if given.
  const std::optional<float> dry = o.roundTrip ? std::optional<float>(0.0f) : o.dry;
  if (dry) instance.setParameter(kParamDry, *dry);
  if (o.latencyFrames) {
    if (const std::optional<float> latency = latencyParameterFor(*o.latencyFrames))
      instance.setParameter(kParamLatency, *latency);
  }

  std::string clockText;
  if (o.clockPpm != 0) {
    char text[64];
    std::snprintf(text, sizeof text, " (clock %+g ppm)", o.clockPpm);
    clockText = text;
  }
  char header[640];
  // The gains are read back from the instance, so the header shows the values in effect, whether
  // given here or left as they were.
  std::snprintf(header, sizeof header,
                "kelbra-host: %s | identifier %s | send %.2f, recieve %.2f, dry %.2f, latency %d frames | "
                "%s, %.0f Hz%s, blocks of %d%s%s\n",
                pluginPath.c_str(), o.id.empty() ? "(none: dry only)" : o.id.c_str(),
                static_cast<double>(instance.getParameter(kParamSend)),
                static_cast<double>(instance.getParameter(kParamReceive)),
                static_cast<double>(instance.getParameter(kParamDry)), latencyFrames, what.c_str(), sampleRate,
                clockText.c_str(), o.blockSize, o.output.empty() ? "" : " -> ", o.output.c_str());
  std::fputs(header, stdout);
  std::fflush(stdout);

  // Windows of a hundredth of a second: 441 frames at 44100 Hz.
  LevelMeter levels(sampleRate, static_cast<int>(sampleRate / 100.0));
  std::unique_ptr<RoundTripMeter> tripMeter;
  if (train) tripMeter = std::make_unique<RoundTripMeter>(*train);
  AudioRun audio;
  audio.session = &session;
  audio.source = feed;
  audio.output = o.output.empty() ? nullptr : &output;
  audio.savedInput = o.saveInput.empty() ? nullptr : &savedInput;
  audio.levels = &levels;
  audio.roundTrip = tripMeter.get();
  audio.sampleRate = sampleRate;
  audio.clockPpm = o.clockPpm;
  audio.blockSize = o.blockSize;
  audio.realtime = !o.fast;
  audio.progress = !o.quiet;

  // The session starts only after every file has opened and every parameter is set; it is stopped
  // after either path returns.
  session.start();
#ifdef KELBRA_HOST_EDITOR
  if (o.editor) {
    // runWithEditor fails only before the audio starts, when the editor gives no size or the
    // window cannot open.
    if (const int code = runWithEditor(audio, session); code != kOk) return code;
  } else {
    runAudio(audio);
  }
#else
  runAudio(audio);
#endif
  // The session stops first; a loop error is reported before the files are closed, and a failed
  // close still counts as a failure.
  session.stop();
  if (!audio.error.empty()) return fail(audio.error);
  if (!output.close()) return fail(output.error());
  if (!savedInput.close()) return fail(savedInput.error());

  std::printf("processed %.2f s (%lld frames)%s\n", static_cast<double>(audio.frames) / sampleRate,
              static_cast<long long>(audio.frames), gInterrupted.load() ? ", interrupted" : "");
  // The windowed line is left out in round-trip mode, where the signal is a click train.
  std::fputs(describeLevels(levels.summary(), !o.roundTrip).c_str(), stdout);
  if (tripMeter) {
    const std::optional<RoundTrip> trip = tripMeter->result();
    // No click came back: the message names the two Pd objects for this identifier and the run
    // exits with kNoEcho.
    if (!trip) {
      return fail("round trip: no click came back; is Pd running a patch with keltap~ " + o.id + " and kelfeed~ " +
                      o.id + ", opened after kelbra-host took the identifier?",
                  kNoEcho);
    }
    // Milliseconds per frame, about 0.0227 at 44100 Hz, used to express every frame count in time.
    const double ms = 1000.0 / sampleRate;
    std::printf(
        "round trip: %lld frames (%.1f ms), %d of %d clicks came back (%lld to %lld frames), "
        "echo at %+.1f dB\n",
        static_cast<long long>(trip->lag), static_cast<double>(trip->lag) * ms, trip->echoes, trip->clicks,
        static_cast<long long>(trip->minLag), static_cast<long long>(trip->maxLag), decibels(trip->gain));
    // Two crossings of the configured latency: 2048 frames each way gives 4096 frames, about 92.9
    // ms at 44100 Hz.
    std::printf("configured latency: %d frames each way, 2 x %d = %d frames (%.1f ms) expected\n", latencyFrames,
                latencyFrames, 2 * latencyFrames, 2.0 * latencyFrames * ms);
  }
  return kOk;
}

}  // namespace
}  // namespace kelbrahost

int main(int argc, char** argv) {
  using namespace kelbrahost;
  try {
    HostOptions options;
    std::string message;
    switch (parseOptions(argc, argv, options, message)) {
      case ParseOutcome::done: std::fputs(message.c_str(), stdout); return kOk;
      case ParseOutcome::failed: return fail(message, kUsage);
      case ParseOutcome::run: break;
    }
    // Installed only when a run is due; SIGINT and SIGTERM just set the flag, so the loops end at
    // their next check and the files are still closed and the summary printed.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return run(options);
  } catch (const std::exception& e) {
    return fail(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    return fail("unexpected failure");
  }
}
