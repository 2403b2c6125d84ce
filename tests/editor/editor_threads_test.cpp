// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter changes and status reports reach the editor from threads other
// than the UI thread: they must show up at the UI thread's idle without any
// control being touched from two threads (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "editor/cvalue_text.h"
#include "tests/editor/editor_fixture.h"
#include "toolkit/controls/coption_menu.h"
#include "toolkit/controls/ctext_edit.h"
#include "toolkit/controls/ctext_label.h"

namespace editor_test {
namespace {

// Runs `work` on a thread of its own while this thread, as the UI thread,
// idles the editor, painting it at every 16th idle; once the work is done, one
// idle more.
void idleWhileAnotherThreadRuns(Editor& editor, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    work();
    done = true;
  });
  int idles = 0;
  while (!done.load()) {
    editor.idle();
    if (++idles % 16 == 0) paintAll(editor);
  }
  other.join();
  editor.idle();
}

TEST(EditorThreads, HostParameterChangesFromAnotherThreadShowAtTheUiThreadsIdle) {
  Kelbra plugin(recordingHost);
  auto* editor = dynamic_cast<Editor*>(plugin.getEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->open(nullptr));
  paintAll(*editor);
  idleWhileAnotherThreadRuns(*editor, [&] {
    vst::AEffect* record = plugin.getEffectRecord();
    for (int i = 0; i < 20000; ++i) record->setParameter(record, i % 4, static_cast<float>(i % 6) / 10.0f);
    record->setParameter(record, 0, 0.25f);
    record->setParameter(record, 1, 0.5f);
    record->setParameter(record, 2, 0.75f);
    record->setParameter(record, 3, 0.2f);  // 512 frames
  });
  EXPECT_EQ(displayText(editor->getSendDisplay()), "25");
  EXPECT_EQ(displayText(editor->getReceiveDisplay()), "50");
  EXPECT_EQ(displayText(editor->getDryDisplay()), "75");
  EXPECT_EQ(editor->getBufferMenu()->getCurrent(), 1);
  editor->close();
}

TEST(EditorThreads, StatusReportsFromAnotherThreadMeetOpeningAndClosingSafely) {
  Kelbra plugin(recordingHost);
  auto* editor = dynamic_cast<Editor*>(plugin.getEditor());
  ASSERT_NE(editor, nullptr);
  const std::string id = uniqueIdentifier("editor-threads");
  std::atomic<bool> done{false};
  std::thread connector([&] {
    for (int i = 0; i < 200; ++i) plugin.setConnectionId(i % 2 ? id.c_str() : "");
    done = true;
  });
  while (!done.load()) {
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    editor->close();
  }
  connector.join();
  // Closed while the reports came: the next opening starts with an empty line,
  // and a report made while open shows at the next idle.
  ASSERT_TRUE(editor->open(nullptr));
  editor->idle();
  EXPECT_STREQ(editor->getStatusLine()->getText() ? editor->getStatusLine()->getText() : "", "");
  std::thread reporter([&] { plugin.setConnectionId(""); });
  reporter.join();
  editor->idle();
  EXPECT_STREQ(editor->getStatusLine()->getText(), "Invalid ID");
  editor->close();
}

TEST(EditorThreads, ChunksRestoredOnAnotherThreadShowTheirIdentifierAtTheUiThreadsIdle) {
  Kelbra plugin(recordingHost);
  auto* editor = dynamic_cast<Editor*>(plugin.getEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->open(nullptr));
  paintAll(*editor);
  const std::string ids[] = {uniqueIdentifier("editor-chunk-a"), uniqueIdentifier("editor-chunk-b")};
  idleWhileAnotherThreadRuns(*editor, [&] {
    vst::AEffect* record = plugin.getEffectRecord();
    for (int i = 0; i < 400; ++i) {
      ProgramRecord chunk = makeDefaultProgram();
      const std::string& id = ids[i % 2];
      std::memcpy(chunk.identifier, id.data(), id.size());
      chunk.send = i % 2 ? 0.5f : 0.25f;
      chunk.latency = static_cast<float>(i % 6);
      record->dispatcher(record, vst::effSetChunk, 0, 80, &chunk, 0.0f);
      void* data = nullptr;
      record->dispatcher(record, vst::effGetChunk, 0, 0, &data, 0.0f);
    }
  });
  char field[toolkit::kTextBufferSize] = {};
  editor->getIdEdit()->getText(field);
  EXPECT_EQ(std::string(field), ids[1]);
  EXPECT_EQ(displayText(editor->getSendDisplay()), "50");
  EXPECT_EQ(editor->getBufferMenu()->getCurrent(), 399 % 6);
  EXPECT_STREQ(editor->getStatusLine()->getText(), "All succeeded");
  editor->close();
}

}  // namespace
}  // namespace editor_test
