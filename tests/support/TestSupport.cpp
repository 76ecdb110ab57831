/*
 * Creates and removes the tests' scratch folders, takes over the program's message boxes and
 * beeps, and builds a silent MIDI file in memory. Folder and recorder tie their effect to object
 * lifetime: the constructor makes or installs, the destructor removes or restores. Recorders that
 * overlap must therefore end in reverse order.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tourview::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/tv-test-XXXXXX";
    // mkdtemp replaces the X's in the buffer itself, so pattern names the real folder only after
    // this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::filesystem::path p(File(name));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
}

std::string TempDir::Read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The handler captures this, so it must be uninstalled before the recorder dies.
    previousBoxes_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        boxes.push_back(request);
        if (!answers.empty()) {
            MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        return UnattendedAnswer(request.buttons);
    });
    previousBeep_ = SetBeepHandler([this] { ++beeps; });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(std::move(previousBoxes_));
    SetBeepHandler(std::move(previousBeep_));
}

std::vector<std::string> MessageBoxRecorder::Lines() const {
    std::vector<std::string> lines;
    for (const auto& b : boxes)
        lines.push_back(b.caption + ": " + b.text);
    return lines;
}

std::string SilentTune(int seconds) {
    // 480 ticks a quarter at the default 120 beats a minute: 960 ticks a second, so the
    // end of the track comes after one delta of at most three 7-bit groups.
    const std::uint32_t ticks = static_cast<std::uint32_t>(seconds) * 960;
    std::string track;
    track += static_cast<char>(0x80 | ((ticks >> 14) & 0x7F));
    // One second is 960 ticks, written as 0x80 0x87 0x40; the top bit marks the groups that have a
    // successor.
    track += static_cast<char>(0x80 | ((ticks >> 7) & 0x7F));
    track += static_cast<char>(ticks & 0x7F);
    track += "\xFF\x2F";
    track += '\0';
    // The explicit length keeps the embedded zeros; the 21 bytes stop before the last byte of the
    // track length, which is appended next.
    std::string file("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0", 21);
    file += static_cast<char>(track.size());
    return file + track;
}

}  // namespace tourview::test
