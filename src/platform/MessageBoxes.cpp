/*
 * Routes message boxes and beeps through two replaceable handlers held for the whole process. A
 * request goes to the installed box handler, or is printed and given its unattended answer when
 * there is none.
 */
#include "MessageBoxes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tourview {

namespace {

// A static inside a function is built on first use, so a handler can be installed even while other
// files' globals are still being constructed.
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

BeepHandler& BeepFn() {
    static BeepHandler handler;
    return handler;
}

}  // namespace

bool MessageBoxesPrinted() {
    const char* mode = std::getenv("TOURVIEW_MESSAGE_BOXES");
    return mode != nullptr && std::strcmp(mode, "print") == 0;
}

// Picks the answer that declines: a retry prompt gets Cancel, so an unattended run cannot loop on
// retries.
MsgResult UnattendedAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgResult::Ok;
        case MsgButtons::RetryCancel:
            return MsgResult::Cancel;
        case MsgButtons::YesNo:
            return MsgResult::No;
    }
    return MsgResult::Ok;
}

MsgResult PrintMessageBox(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return UnattendedAnswer(request.buttons);
}

MsgResult ShowMessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) {
    MessageBoxRequest request{text, caption, buttons, icon};
    // An installed handler always answers (the program's own dialogs honour the print mode
    // themselves), so a test's recorder is never bypassed by the caller's environment.
    if (!Handler()) return PrintMessageBox(request);
    return Handler()(request);
}

// Hands the old handler to the caller, who can put it back afterwards.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

void Beep() {
    // Without a handler a beep is silent; nothing is printed.
    if (BeepFn()) BeepFn()();
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    BeepHandler previous = std::move(BeepFn());
    BeepFn() = std::move(handler);
    return previous;
}

}  // namespace tourview
