#pragma once
// Standard output taken into memory while the object lives: the engine's commands write their
// answers there, and a target reads them back to check them.
#include <string>

namespace fuzz {

class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    // Everything written since the capture began.
    std::string text();

private:
    int m_saved = -1;
    int m_file = -1;
};

}  // namespace fuzz
