// SPDX-License-Identifier: GPL-3.0-or-later
// The messages both classes take at their left inlet while pd runs in real
// time: connect, connect NAME, disconnect and status. The test process holds
// the channels as the plug-in would and sends the messages through a
// [netreceive] in the patch.
#include <regex>
#include <thread>

#include "tests/externals/pd_control.h"
#include "tests/externals/pd_fixture.h"

namespace pdtest {
namespace {

std::uint32_t word(std::uint32_t& w) { return channel::loadWord(w); }

// Waits until `value()` reaches `at_least`; false after `timeout`.
template <typename Value>
bool waitUntil(Value value, std::uint32_t atLeast, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (static_cast<std::int64_t>(value()) < static_cast<std::int64_t>(atLeast)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether `counter` stands still for a while (its object released the ring).
bool standsStill(std::uint32_t& counter) {
  const std::uint32_t before = word(counter);
  std::this_thread::sleep_for(300ms);
  return word(counter) == before;
}

// The console line that matches `pattern` whole, after waiting for `start`.
std::string lineMatching(PdProcess& pd, const std::string& start, const std::string& pattern) {
  if (!pd.waitFor(start, 10s)) return "no line starting " + start;
  std::this_thread::sleep_for(50ms);  // the rest of the line
  const std::regex re(pattern);
  for (const auto& line : lines(pd.console()))
    if (std::regex_match(line, re)) return "match";
  return pd.console();
}

class LinkMessages : public PdTest {
 protected:
  std::string startPd(const std::vector<std::string>& objects, const std::vector<std::string>& connects,
                      const std::vector<std::string>& names) {
    const int port = PdControl::freePort();
    EXPECT_GT(port, 0);
    std::vector<std::string> patch = objects;
    const int control = static_cast<int>(objects.size());
    for (const auto& line : controlLines(control, port, names)) patch.push_back(line);
    for (std::size_t k = 0; k < names.size(); ++k)
      patch.push_back(connectRoute(control, static_cast<int>(k), static_cast<int>(k)));
    patch.insert(patch.end(), connects.begin(), connects.end());
    pd_ = std::make_unique<PdProcess>(folder_.write("messages.pd", patch));
    control_ = std::make_unique<PdControl>(port);
    EXPECT_TRUE(control_->connect(20s)) << pd_->console();
    return pd_->console();
  }
  void send(const std::string& message) { ASSERT_TRUE(control_->send(message)) << message; }

  std::unique_ptr<PdProcess> pd_;
  std::unique_ptr<PdControl> control_;
};

// Boxes made before the plug-in held their identifier connect on "connect",
// while DSP runs, and start working at once; "status" tells what each saw;
// "disconnect" lets go and the box stays.
TEST_F(LinkMessages, ConnectStatusDisconnect) {
  const std::string id = newId("msg");
  // Objects 0 and 1 take the messages of route outlets 0 ("tap") and 1 ("feed").
  startPd({"#X obj 10 10 keltap~ " + id + ";", "#X obj 10 100 kelfeed~ " + id + ";", "#X obj 10 60 sig~ 0.5;"},
          {"#X connect 2 0 1 0;"}, {"tap", "feed"});
  ASSERT_TRUE(pd_->waitFor("kelfeed " + id + ": error! invalid id or fatal error", 10s)) << pd_->console();
  ASSERT_TRUE(pd_->waitFor("keltap " + id + ": error! invalid id or fatal error", 10s)) << pd_->console();

  TestChannel plugin(id, 1024);
  ASSERT_TRUE(plugin.ok());
  auto& c = plugin.layout();
  send("pd dsp 1");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(word(c.receiveHeader.writeCount), 0u) << "unconnected boxes leave the channel alone";
  EXPECT_EQ(word(c.sendHeader.readCount), 0u);

  send("tap connect");
  send("feed connect");
  ASSERT_TRUE(pd_->waitFor("keltap " + id + ": SUCCESS CONNECT VST", 10s)) << pd_->console();
  ASSERT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + id + "]", 10s)) << pd_->console();
  // Working without a DSP restart: kelfeed~ writes its inlet a latency ahead.
  ASSERT_TRUE(waitUntil([&] { return word(c.receiveHeader.writeCount); }, 4 * 16384, 20s)) << pd_->console();
  EXPECT_GE(word(c.sendHeader.readCount), 4u * 16384u);  // both boxes run in the same blocks
  EXPECT_EQ(TestChannel::frameAt(c.receiveRing, 1024).first, 0.5f);

  // The test's "plug-in" never moved: keltap~ read the latency it had written,
  // then met one underrun and waits; kelfeed~ saw its reader fall more than a
  // latency behind.
  send("tap status");
  EXPECT_EQ(lineMatching(*pd_, "keltap " + id + ": connected",
                         "keltap " + id +
                             ": connected, latency 1024, distance -[0-9]+, plug-in stopped, underruns 1, overruns 0, "
                             "realignments 0"),
            "match");
  send("feed status");
  EXPECT_EQ(lineMatching(*pd_, "kelfeed " + id + ": connected",
                         "kelfeed " + id +
                             ": connected, latency 1024, distance [0-9]+, plug-in stopped, underruns 0, overruns 1, "
                             "realignments 0"),
            "match");

  send("tap disconnect");
  send("feed disconnect");
  ASSERT_TRUE(pd_->waitFor("keltap " + id + ": disconnected", 10s)) << pd_->console();
  ASSERT_TRUE(pd_->waitFor("kelfeed " + id + ": disconnected", 10s)) << pd_->console();
  EXPECT_TRUE(standsStill(c.receiveHeader.writeCount));
  EXPECT_TRUE(standsStill(c.sendHeader.readCount));
  send("tap status");
  send("feed status");
  ASSERT_TRUE(pd_->waitFor("keltap " + id + ": not connected", 10s)) << pd_->console();
  ASSERT_TRUE(pd_->waitFor("kelfeed " + id + ": not connected", 10s)) << pd_->console();

  // The box stays and holds its identifier: connect again.
  send("feed connect");
  ASSERT_TRUE(waitUntil([&] { return countLines(pd_->console(), "kelfeed : CONNECTED -> VST[" + id + "]"); }, 2, 10s))
      << pd_->console();
  pd_->kill();
}

// With -adapt the status line gives the adaptive path's own counts and what
// it follows. Against a plug-in that never moves, neither box can measure a
// rate: keltap~ read the latency it was given and then starved (one
// underrun), kelfeed~ writes nothing until it knows the rate.
TEST_F(LinkMessages, StatusWithAdapt) {
  const std::string id = newId("adapt");
  TestChannel plugin(id, 1024);
  ASSERT_TRUE(plugin.ok());
  auto& c = plugin.layout();
  startPd({"#X obj 10 10 keltap~ -adapt " + id + ";", "#X obj 10 100 kelfeed~ -adapt " + id + ";",
           "#X obj 10 60 sig~ 0.5;"},
          {"#X connect 2 0 1 0;"}, {"tap", "feed"});
  ASSERT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + id + "]", 10s)) << pd_->console();
  send("pd dsp 1");
  // More than a ring's worth of pd's frames: the plug-in counts as stopped.
  ASSERT_TRUE(waitUntil([&] { return word(c.sendHeader.readCount); }, 2 * 16384, 10s)) << pd_->console();
  EXPECT_EQ(word(c.receiveHeader.writeCount), 0u) << "kelfeed~ -adapt wrote before it knew the plug-in's rate";

  send("tap status");
  EXPECT_EQ(lineMatching(*pd_, "keltap " + id + ": connected",
                         "keltap " + id +
                             ": connected, latency 1024, distance -[0-9]+, plug-in stopped, underruns 1, overruns 0, "
                             "realignments 0, measuring the plug-in's rate"),
            "match");
  send("feed status");
  EXPECT_EQ(lineMatching(*pd_, "kelfeed " + id + ": connected",
                         "kelfeed " + id +
                             ": connected, latency 1024, distance 1024, plug-in stopped, underruns 0, overruns 0, "
                             "realignments 0, measuring the plug-in's rate"),
            "match");
  pd_->kill();
}

// "connect NAME" moves a box to another channel; kelfeed~'s identifier set
// still rules, and a refused move leaves the box as it was.
TEST_F(LinkMessages, ConnectToAnotherIdentifier) {
  const std::string a = newId("a");
  const std::string b = newId("b");
  TestChannel channelA(a, 512);
  TestChannel channelB(b, 512);
  ASSERT_TRUE(channelA.ok() && channelB.ok());
  auto& ca = channelA.layout();
  auto& cb = channelB.layout();
  startPd({"#X obj 10 10 kelfeed~ " + a + ";", "#X obj 200 10 kelfeed~ " + b + ";", "#X obj 10 100 keltap~ " + a + ";",
           "#X obj 10 60 sig~ 0.25;", "#X obj 200 60 sig~ 0.75;"},
          {"#X connect 3 0 0 0;", "#X connect 4 0 1 0;"}, {"feed1", "feed2", "tap"});
  ASSERT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + b + "]", 10s)) << pd_->console();
  ASSERT_TRUE(pd_->waitFor("keltap " + a + ": SUCCESS CONNECT VST", 10s)) << pd_->console();
  send("pd dsp 1");
  ASSERT_TRUE(waitUntil([&] { return word(ca.receiveHeader.writeCount); }, 8192, 20s)) << pd_->console();

  // b belongs to the second kelfeed~: refused, the first stays on a.
  send("feed1 connect " + b);
  ASSERT_TRUE(pd_->waitFor("kelfeed: error! invalid id", 10s)) << pd_->console();
  EXPECT_FALSE(standsStill(ca.receiveHeader.writeCount)) << "the refused box still feeds its own channel";

  // keltap~ keeps no set: it moves at once.
  send("tap connect " + b);
  ASSERT_TRUE(pd_->waitFor("keltap " + b + ": SUCCESS CONNECT VST", 10s)) << pd_->console();
  EXPECT_TRUE(standsStill(ca.sendHeader.readCount));
  EXPECT_FALSE(standsStill(cb.sendHeader.readCount));

  // Once the second box lets b go (disconnect keeps its identifier, so it
  // must move away too), the first may take it.
  send("feed2 connect " + b + "x");
  ASSERT_TRUE(pd_->waitFor("kelfeed " + b + "x: error! invalid id or fatal error", 10s)) << pd_->console();
  send("feed1 connect " + b);
  ASSERT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + b + "]", 10s)) << pd_->console();
  ASSERT_TRUE(waitUntil([&] { return countLines(pd_->console(), "kelfeed : CONNECTED -> VST[" + b + "]"); }, 2, 10s));
  EXPECT_TRUE(standsStill(ca.receiveHeader.writeCount));
  ASSERT_TRUE(waitUntil([&] { return word(cb.receiveHeader.writeCount); }, 8192, 20s)) << pd_->console();
  const std::uint32_t last = (word(cb.receiveHeader.writeCount) + 512 - 1) % channel::kRingFrames;
  EXPECT_EQ(TestChannel::frameAt(cb.receiveRing, last).first, 0.25f) << "the first box's signal";

  // And a is free again for the second box.
  send("feed2 connect " + a);
  ASSERT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + a + "]", 10s)) << pd_->console();
  send("feed1 status");
  EXPECT_EQ(lineMatching(*pd_, "kelfeed " + b + ": connected",
                         "kelfeed " + b +
                             ": connected, latency 512, distance -?[0-9]+, plug-in (advancing|stopped), "
                             "underruns [0-9]+, overruns [0-9]+, realignments [0-9]+"),
            "match");
  EXPECT_EQ(countLines(pd_->console(), "kelfeed: error! invalid id"), 1) << pd_->console();
  pd_->kill();
}

}  // namespace
}  // namespace pdtest
