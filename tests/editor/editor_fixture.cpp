// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/editor/editor_fixture.h"

#include <unistd.h>

#include <cstdio>

#include "editor/cvalue_text.h"
#include "platform/canvas.h"
#include "toolkit/button_state.h"
#include "toolkit/cdraw_context.h"
#include "toolkit/cframe.h"
#include "toolkit/controls/ctext_edit.h"

namespace editor_test {

// A function-local static, so the log exists on first use and is shared by every instance built
// with recordingHost. EditorTest::SetUp clears it before each test.
std::vector<HostCall>& hostCalls() {
  static std::vector<HostCall> calls;
  return calls;
}

// Only audioMasterVersion is answered without being recorded. Automate, begin-edit and end-edit
// return 1, everything else returns 0. The value and ptr arguments are dropped, so tests can check
// only opcode, index and opt.
std::intptr_t recordingHost(vst::AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t, void*, float opt) {
  if (opcode == vst::audioMasterVersion) return vst::kVstVersion;
  hostCalls().push_back(HostCall{opcode, index, opt});
  return opcode == vst::audioMasterAutomate || opcode == vst::audioMasterBeginEdit || opcode == vst::audioMasterEndEdit
             ? 1
             : 0;
}

// Keeps the calls in the order they were made, so back() is the latest call.
std::vector<HostCall> callsOf(std::int32_t opcode) {
  std::vector<HostCall> result;
  for (const HostCall& call : hostCalls()) {
    if (call.opcode == opcode) result.push_back(call);
  }
  return result;
}

// The first read after play already moves to step 1, past the press step that EditorTest::press
// puts first. Past the end, the position stays at the last step while buttons() reports 0.
// Example: with three steps, the reads give steps 1, 2, 2, 2 and so on, with buttons 0 from the
// third read on. With no steps, where is left unchanged.
bool ScriptedPointer::pointerPosition(toolkit::CPoint& where) {
  if (current < steps.size()) ++current;
  now += 30;
  if (!steps.empty()) where = steps[current < steps.size() ? current : steps.size() - 1].where;
  return true;
}

// The field starts with the look's text. The caller owns the returned field, and field keeps only
// a raw pointer to it.
std::unique_ptr<platform::TextField> ScriptedWidgets::openTextField(std::uintptr_t, const platform::TextFieldLook& look,
                                                                    platform::TextFieldEvents* events) {
  auto opened = std::make_unique<ScriptedField>();
  opened->typed = look.text;
  field = opened.get();
  fieldEvents = events;
  fieldLook = look;
  return opened;
}

// Records every entry's text and returns the id of the last entry whose text equals choose, or -1
// when no entry matches.
int ScriptedWidgets::runPopupMenu(const platform::PopupMenu& menu, const platform::PopupRequest&) {
  offered.clear();
  int answer = -1;
  for (const platform::PopupItem& item : menu.items) {
    offered.push_back(item.text);
    if (item.text == choose) answer = item.id;
  }
  return answer;
}

// Packs each pixel as 0xRRGGBB in row order. Without a frame or a draw device, the image comes
// back with no pixels.
Image frameImage(Editor& editor) {
  Image image;
  toolkit::CFrame* frame = editor.getFrame();
  if (!frame) return image;
  toolkit::CDrawContext* context = frame->createDrawContext();
  if (const platform::Canvas* canvas = context ? context->getDevice() : nullptr) {
    image.width = canvas->width();
    image.height = canvas->height();
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const platform::Rgb p = canvas->pixel(x, y);
        image.pixels.push_back(static_cast<std::uint32_t>(p.red) << 16 | static_cast<std::uint32_t>(p.green) << 8 |
                               p.blue);
      }
    }
  }
  if (context) context->release();
  return image;
}

Image paintAll(Editor& editor) {
  // Redraws the whole 170 by 150 frame before reading it.
  if (toolkit::CFrame* frame = editor.getFrame()) frame->drawArea(nullptr, toolkit::CRect(0, 0, 170, 150));
  return frameImage(editor);
}

std::string displayText(const toolkit::CControl* display) {
  char text[toolkit::kTextBufferSize] = {};
  // A null display gives an empty string.
  if (display) formatPercent(display->getValue(), text);
  return text;
}

std::string uniqueIdentifier(const std::string& stem) {
  // The process id keeps runs of the tests going at the same time from using the same names.
  return stem + "-" + std::to_string(static_cast<long>(getpid()));
}

void EditorTest::SetUp() {
  hostCalls().clear();
  plugin = std::make_unique<LoggingKelbra>();
  // A null result fails SetUp, so every test body can assume editor is an Editor.
  editor = dynamic_cast<Editor*>(plugin->getEditor());
  ASSERT_NE(editor, nullptr);
}

void EditorTest::TearDown() {
  // The editor is closed before the plug-in that owns it is destroyed.
  if (editor) editor->close();
  plugin.reset();
}

void EditorTest::openEditor() {
  ASSERT_TRUE(editor->open(nullptr));
  paintAll(*editor);
}

void EditorTest::press(toolkit::CPoint where, std::vector<ScriptedPointer::Step> script) {
  // The press step goes first, and the pointer skips it on its first read, so the tracking loop
  // sees the given script right after the button goes down.
  script.insert(script.begin(), ScriptedPointer::Step{where, toolkit::kButtonLeft});
  pointer.play(std::move(script));
  toolkit::CFrame* frame = editor->getFrame();
  toolkit::CDrawContext* context = frame->createDrawContext();
  frame->onMouseDown(context, where, toolkit::kButtonLeft);
  context->release();
}

void EditorTest::typeIdentifier(const std::string& text) {
  toolkit::CRect box;
  editor->getIdEdit()->getBounds(box);
  // A click 10, 5 inside the field's box is what makes the scripted widgets open a field.
  press(toolkit::CPoint(box.left + 10, box.top + 5), {});
  ASSERT_NE(widgets.field, nullptr) << "the field did not open";
  widgets.field->typed = text;
  // field is cleared, so a later check can tell whether another field opened.
  widgets.field = nullptr;
  widgets.fieldEvents->textFieldEnded();  // Enter
}

}  // namespace editor_test
