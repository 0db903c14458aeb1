// What a reader may want besides the bytes: where the file lies (for the
// files it refers to), a way to say how far it got, and a way to be stopped.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "cad/Limits.h"

namespace cad {

struct ReadContext {
    std::string path;                           // the file's path; empty for bytes from memory
    std::function<void(double)> progress;       // share of the work done, 0..1; may be empty
    const std::atomic<bool>* cancel = nullptr;  // set by the caller to stop the read
    // Vertices of one polyline, loop or spline kept; tests lower it to reach
    // the cap with small files.
    std::size_t maxVertices = limits::kMaxVertices;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(double share) const {
        if (progress) progress(share);
    }
};

}  // namespace cad
