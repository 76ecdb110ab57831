/*
 * Checks how message boxes are answered when nobody can click them. With no handler installed, the
 * box goes to stderr as one line and gets the declining answer where there is a choice. With a
 * recorder installed, boxes and beeps are collected and answers come from a script.
 */
#include "MessageBoxes.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tourview {
namespace {

TEST(MessageBoxes, WithoutAHandlerABoxIsOneLineAnsweredAtOnce) {
    MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
    struct Case {
        MsgButtons buttons;
        MsgResult answer;
    } cases[] = {{MsgButtons::Ok, MsgResult::Ok},
                 {MsgButtons::RetryCancel, MsgResult::Cancel},
                 {MsgButtons::YesNo, MsgResult::No}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox("Some text", "Some Caption", c.buttons), c.answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Some Caption: Some text\n");
    }
    // Puts the earlier handler back, since it is shared by all tests in the process.
    SetMessageBoxHandler(std::move(previous));
}

TEST(MessageBoxes, InstalledHandlerSeesEveryBoxAndScriptsAnswers) {
    // A test's handler wins even where the caller's shell asks for printed boxes.
    ::setenv("TOURVIEW_MESSAGE_BOXES", "print", 1);
    test::MessageBoxRecorder recorder;
    recorder.answers = {MsgResult::Retry};
    EXPECT_EQ(ShowMessageBox("t1", "c1", MsgButtons::RetryCancel, MsgIcon::Error),
              MsgResult::Retry);
    // The script held one answer, already used up, so this box falls back to Cancel.
    EXPECT_EQ(ShowMessageBox("t2", "c2", MsgButtons::RetryCancel), MsgResult::Cancel);
    Beep();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].icon, MsgIcon::Error);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"c1: t1", "c2: t2"}));
    EXPECT_EQ(recorder.beeps, 1);
    ::unsetenv("TOURVIEW_MESSAGE_BOXES");
}

}  // namespace
}  // namespace tourview
