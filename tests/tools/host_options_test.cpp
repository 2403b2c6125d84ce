// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra-host's options: accepted settings land in the right fields, every
// refusal is one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/host_options.h"
#include "tools/realtime_pacer.h"

namespace kelbrahost {
namespace {

// Puts "kelbra-host" in front as argv[0] so parseOptions sees a command line shaped like main's.
// The insert comes before any c_str() pointer is taken, because a later insert could move the
// strings. The pointers stay valid while args lives in this frame.
ParseOutcome parse(std::vector<std::string> args, HostOptions& options, std::string& message) {
  args.insert(args.begin(), "kelbra-host");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

TEST(HostOptions, SettingsLandWhereTheyBelong) {
  HostOptions o;
  std::string message;
  // "-5000" after --clock-ppm must be taken as that option's value and not as an unknown option. A
  // negative clock offset is otherwise indistinguishable from a flag.
  ASSERT_EQ(parse({"--id",         "track-1", "--send",        "0.5",   "--receive",   "2",    "--dry",    "0",
                   "--latency",    "4096",    "--signal",      "noise", "--seconds",   "1.5",  "--output", "o.wav",
                   "--block-size", "64",      "--sample-rate", "48000", "--clock-ppm", "-5000"},
                  o, message),
            ParseOutcome::run)
      << message;
  EXPECT_EQ(o.id, "track-1");
  EXPECT_EQ(o.send, 0.5f);
  EXPECT_EQ(o.receive, 2.0f);
  EXPECT_EQ(o.dry, 0.0f);
  EXPECT_EQ(o.latencyFrames, 4096);
  EXPECT_EQ(o.signal, "noise");
  EXPECT_EQ(o.seconds, 1.5);
  EXPECT_EQ(o.output, "o.wav");
  EXPECT_EQ(o.blockSize, 64);
  EXPECT_EQ(o.sampleRate, 48000);
  EXPECT_EQ(o.clockPpm, -5000.0);
  // No --round-trip was given, so the flag keeps its default.
  EXPECT_FALSE(o.roundTrip);
}

TEST(HostOptions, HelpIsNotAFailure) {
  HostOptions o;
  std::string message;
  // --help ends parsing with done rather than failed, so the caller stops without running or
  // reporting an error. The usage text in message is recognised by its mention of --round-trip.
  EXPECT_EQ(parse({"--help"}, o, message), ParseOutcome::done);
  EXPECT_NE(message.find("--round-trip"), std::string::npos);
}

// One refused command line, with a substring the single-line message must contain.
struct Refusal {
  std::vector<std::string> args;
  const char* mentions;
};

class HostOptionsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(HostOptionsRefusal, IsOneLineNamingTheProblem) {
  HostOptions o;
  std::string message;
  EXPECT_EQ(parse(GetParam().args, o, message), ParseOutcome::failed);
  // The message is reported as one line, so any newline in it fails the case.
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
}

// "--latency 300" is a number but not one of the buffer choices, while "fast" is not a number at
// all. "0.5x" checks that trailing characters are refused. Identifiers of zero and 33 characters
// both fail. "--id" with no value, and a bare word, are refused by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostOptionsRefusal,
    ::testing::Values(Refusal{{"--bogus"}, "--bogus"}, Refusal{{"--latency", "300"}, "--latency"},
                      Refusal{{"--latency", "fast"}, "--latency"}, Refusal{{"--id", ""}, "identifier"},
                      Refusal{{"--id", std::string(33, 'x')}, "identifier"}, Refusal{{"--send", "-1"}, "--send"},
                      Refusal{{"--dry", "nan"}, "--dry"}, Refusal{{"--dry", "0.5x"}, "--dry"},
                      Refusal{{"--seconds", "0"}, "--seconds"}, Refusal{{"--seconds", "nan"}, "--seconds"},
                      Refusal{{"--frequency", "inf"}, "--frequency"}, Refusal{{"--level", "1"}, "--level"},
                      Refusal{{"--signal", "square"}, "--signal"},
                      Refusal{{"--input", "a.wav", "--signal", "sine"}, "excludes"},
                      Refusal{{"--round-trip", "--input", "a.wav"}, "excludes"}, Refusal{{"--round-trip"}, "--id"},
                      Refusal{{"--sample-rate", "0"}, "--sample-rate"}, Refusal{{"--block-size", "4"}, "--block-size"},
                      Refusal{{"--clock-ppm", "fast"}, "--clock-ppm"}, Refusal{{"--clock-ppm", "nan"}, "--clock-ppm"},
                      Refusal{{"--clock-ppm", "200000"}, "--clock-ppm"}, Refusal{{"--id"}, "--id"},
                      Refusal{{"stray"}, "stray"}));

// A clock P ppm fast delivers its frames that much sooner; the pacer's
// deadlines are absolute, so a slow clock is never early.
TEST(RealtimePacer, RunsTheClockOffByTheGivenPpm) {
  // dueAfter(480000) at 48000 Hz is 10 s of nominal time divided by 1 + ppm·1e-6. For example,
  // +5000 ppm gives 10 / 1.005 ≈ 9.9502 s, -5000 gives ≈ 10.0503 s, and 0 gives exactly 10 s.
  for (double ppm : {5000.0, -5000.0, 0.0}) {
    const RealtimePacer pacer(48000, true, ppm);
    EXPECT_NEAR(pacer.dueAfter(48000 * 10).count(), 10.0 / (1 + 1e-6 * ppm), 1e-9) << ppm;
  }
  RealtimePacer slow(44100, true, -100000);  // 10 % slow
  const auto begin = std::chrono::steady_clock::now();
  slow.waitUntilDue(0);
  slow.waitUntilDue(4410);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  // At -100000 ppm, 4410 frames (0.1 s nominal at 44100 Hz) fall due after 0.1 / 0.9 ≈ 0.1111 s.
  // The 1e-4 margin allows for clock resolution.
  EXPECT_GE(took.count(), 0.1 / 0.9 - 1e-4);
}

// The mapping is the choice index over five. For example, 2048 is index 3, giving 0.6. Frame
// counts off the list, such as 0, 300 or the doubled top choice 16384, give no value.
TEST(LatencyParameter, IsTheChoiceIndexOverFiveForEachBufferChoice) {
  const int frames[] = {256, 512, 1024, 2048, 4096, 8192};
  const float values[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(latencyParameterFor(frames[i]), values[i]) << frames[i];
  EXPECT_EQ(latencyParameterFor(0), std::nullopt);
  EXPECT_EQ(latencyParameterFor(300), std::nullopt);
  EXPECT_EQ(latencyParameterFor(16384), std::nullopt);
}

}  // namespace
}  // namespace kelbrahost
