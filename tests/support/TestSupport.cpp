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
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::filesystem::path p(File(name));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

MessageBoxRecorder::MessageBoxRecorder() {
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

}  // namespace tourview::test
