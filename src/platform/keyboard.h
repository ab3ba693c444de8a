#pragma once
// The on-screen keyboard's desktop stand-in: one modal text line at the bottom of the screen. Typing
// edits it, Enter finishes it, Escape cancels it. While it is open the rest of the UI gets no input.
#include <functional>
#include <string>

namespace vt::Keyboard {

using Callback = std::function<void(const std::string& text)>;

// Opens the line with initialText; a line already open is cancelled first. onDone gets the text on
// Enter, onCancel the text as it stood on Escape. Either may be empty.
void open(const std::string& initialText, Callback onDone, Callback onCancel);
bool isOpen();
const std::string& text();
// The window layer (and tests) feed it.
void type(const std::string& utf8);
void backspace();  // removes the last character, not the last byte
void submit();
void cancel();
void close();  // closes without calling back

// States of the last line for polling callers: Open while it is open, then Done or Canceled.
enum class Status { None, Open, Done, Canceled };
Status status();

}  // namespace vt::Keyboard
