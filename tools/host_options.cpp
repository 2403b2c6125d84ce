// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line parsing with CLI11.
#include "tools/host_options.h"

#include "plugin/parameters.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>
#include <vector>

#include "channel/identifier.h"
#include "channel/latency_choices.h"

namespace kelbrahost {

// Two steps: the frame count to its choice, then the choice to the parameter's host value; a count
// that is not a choice yields nothing, and run() then leaves the parameter untouched.
std::optional<float> latencyParameterFor(int frames) {
  const std::optional<std::int32_t> choice = latencyChoiceFromFrames(frames);
  if (!choice) return std::nullopt;
  return latencyHostValue(*choice);
}

namespace {

// "256, 512, ... or 8192".
std::string latencyChoicesText() {
  std::string text;
  for (int i = 0; i < channel::kLatencyChoiceCount; ++i) {
    // No separator before the first entry, " or " before the last and ", " before all others, so
    // three choices a, b, c read "a, b or c".
    if (i > 0) text += i + 1 == channel::kLatencyChoiceCount ? " or " : ", ";
    text += std::to_string(channel::kLatencyChoices[i]);
  }
  return text;
}

// A number (the whole text) within [lo, hi]. Used instead of CLI::Range, which lets NaN
// through (every comparison with it is false) and accepts trailing junk; the
// values end up in float-to-integer conversions.
CLI::Validator numberIn(double lo, double hi, const std::string& what) {
  return CLI::Validator(
      [lo, hi, what](std::string& text) -> std::string {
        try {
          std::size_t used = 0;
          const double value = std::stod(text, &used);
          if (used == text.size() && value >= lo && value <= hi) return {};
        } catch (const std::exception&) {
        }
        // A non-empty string is how CLI11 reports a failed check; the empty string returned above
        // means the text passed.
        return "must be " + what;
      },
      "NUMBER");
}

}  // namespace

ParseOutcome parseOptions(int argc, const char* const* argv, HostOptions& o, std::string& message) {
  CLI::App app{
      "kelbra-host: runs audio through the kelbra VST 2.4 plug-in at real-time pace, "
      "so a live Pd patch can process it without a DAW."};
  // KELBRA_VERSION is joined to the literal at compile time, so it must be defined as a string
  // literal by the build.
  app.set_version_flag("--version", "kelbra-host " KELBRA_VERSION);
  app.add_option("--plugin", o.plugin,
                 "The plug-in library (default: kelbra.so beside this program, "
                 "in ../lib/vst or ~/.vst)");
  app.add_flag("--info", o.info, "Print the plug-in's identity and parameters, then stop");
  app.add_flag("--editor", o.editor, "Open the plug-in's editor in a window of its own");
  // Built once so the help text and the check's message state the same bounds.
  const std::string idLengths = "1 to " + std::to_string(channel::kIdentifierChars) + " characters";
  auto* idOption = app.add_option("--id", o.id, "Connection identifier, as a project restores it (" + idLengths + ")")
                       ->check([idLengths](const std::string& id) -> std::string {
                         // Length is counted in bytes by std::string::size, so a multibyte
                         // character takes more than one of the allowed characters.
                         if (id.empty() || id.size() > channel::kIdentifierChars)
                           return "the identifier must be " + idLengths;
                         return {};
                       });
  // One validator is shared by the three gain options, which therefore all accept the same range
  // and show the same message.
  auto gain = numberIn(0.0, 10.0, "a gain from 0 to 10 (1.0 = 100%)");
  app.add_option("--send", o.send, "Send gain into Pd (1.0 = 100%)")->check(gain);
  app.add_option("--receive", o.receive, "Receive gain from Pd (1.0 = 100%)")->check(gain);
  app.add_option("--dry", o.dry, "Dry gain, the untouched input (1.0 = 100%)")->check(gain);
  // CLI::IsMember takes a container, so the choice array is copied into a vector; any number not
  // in it is refused rather than rounded to a neighbour.
  const std::vector<int> latencies(std::begin(channel::kLatencyChoices), std::end(channel::kLatencyChoices));
  app.add_option("--latency", o.latencyFrames, "Ring latency in frames: " + latencyChoicesText())
      ->check(CLI::IsMember(latencies));
  auto* input = app.add_option("--input", o.input, "Sound file to play through the plug-in");
  auto* signal = app.add_option("--signal", o.signal, "Generated input: sine, noise, clicks or silence")
                     ->check(CLI::IsMember({"sine", "noise", "clicks", "silence"}));
  app.add_option("--frequency", o.frequency, "Sine frequency in Hz")
      ->check(numberIn(1.0, 20000.0, "a frequency from 1 to 20000 Hz"));
  app.add_option("--level", o.levelDb, "Peak level of the generated signal in dBFS")
      ->check(numberIn(-96.0, 0.0, "a level from -96 to 0 dBFS"));
  app.add_option("--seconds", o.seconds, "How long to run (default: the file's length, else 3 s)")
      ->check(numberIn(0.01, 86400.0, "a duration from 0.01 to 86400 s"));
  app.add_option("--output", o.output, "Sound file for the plug-in's output (.wav, .flac, .aiff, .ogg)");
  app.add_option("--save-input", o.saveInput, "Sound file for the input as it was sent");
  app.add_option("--sample-rate", o.sampleRate, "Sample rate of a generated signal")->check(CLI::Range(8000, 192000));
  app.add_option("--clock-ppm", o.clockPpm,
                 "Pace the blocks as if the sound card's clock ran P ppm fast (negative: slow), "
                 "to emulate a second clock against Pd's")
      ->check(numberIn(-100000.0, 100000.0, "from -100000 to 100000 ppm"));
  // Only the bounds are checked here; a block size need not be a power of two.
  app.add_option("--block-size", o.blockSize, "Frames per processing block")->check(CLI::Range(16, 8192));
  auto* trip = app.add_flag("--round-trip", o.roundTrip,
                            "Send clicks through plug-in and Pd and report the measured round trip "
                            "(dry is set to 0)");
  app.add_flag("--fast", o.fast, "Do not wait for real time (Pd cannot keep up: offline use only)");
  app.add_flag("--quiet", o.quiet, "No progress bar");
  // --input and --signal exclude each other; --round-trip makes its own click train, so it
  // excludes both, and it needs --id because the clicks can only come back through a connected
  // channel.
  input->excludes(signal);
  trip->excludes(input);
  trip->excludes(signal);
  trip->needs(idOption);

  try {
    // Parsing writes into o as options are matched, so o may be partly filled when an exception
    // leaves this call.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return ParseOutcome::done;
  } catch (const CLI::CallForVersion&) {
    message = "kelbra-host " KELBRA_VERSION "\n";
    return ParseOutcome::done;
  } catch (const CLI::ParseError& e) {
    // CLI11 messages may run over several lines; newlines become spaces so the caller prints
    // exactly one line.
    std::string text = e.what();
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    message = text + " (see --help)";
    return ParseOutcome::failed;
  }
  return ParseOutcome::run;
}

}  // namespace kelbrahost
