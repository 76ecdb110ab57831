// The message-box service. Every box the program shows goes through ShowMessageBox, whose
// handler the application wires to real dialogs and tests replace to record boxes and
// script answers. With no handler, and in the program's own dialogs when
// TOURVIEW_MESSAGE_BOXES=print, every box becomes one line "caption: text" on standard
// error and is answered at once (OK, Cancel or No).
#pragma once

#include <functional>
#include <string>

namespace tourview {

enum class MsgButtons { Ok, RetryCancel, YesNo };
enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgResult { Ok, Cancel, Retry, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest&)>;
using BeepHandler = std::function<void()>;

MsgResult ShowMessageBox(const std::string& text, const std::string& caption,
                         MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
// The answer an unattended run gives: OK, Cancel or No.
MsgResult UnattendedAnswer(MsgButtons buttons);
// Prints "caption: text" to standard error and answers as an unattended run does.
MsgResult PrintMessageBox(const MessageBoxRequest& request);
// True when TOURVIEW_MESSAGE_BOXES=print.
bool MessageBoxesPrinted();

// Installs a handler and returns the previous one. An empty handler restores printing.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// A refused user action beeps.
void Beep();
BeepHandler SetBeepHandler(BeepHandler handler);

}  // namespace tourview
