// What a reader may want besides the bytes: where the file lies (for the
// files it refers to), a way to say how far it got, and a way to be stopped.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace cad {

struct ReadContext {
    std::string path;                           // the file's path; empty for bytes from memory
    std::function<void(double)> progress;       // share of the work done, 0..1; may be empty
    const std::atomic<bool>* cancel = nullptr;  // set by the caller to stop the read

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(double share) const {
        if (progress) progress(share);
    }
};

}  // namespace cad
