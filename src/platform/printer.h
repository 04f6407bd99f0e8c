// The first parallel printer of the machine.
#pragma once

#include <string_view>

namespace platform {

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // Selected, not busy, has paper, no I/O error.
    virtual bool Ready() = 0;
    // Writes the bytes unchanged. Returns 0, or the errno of a failed write.
    virtual int Write(std::string_view bytes) = 0;
    // Ends one print run (a spooler makes one job of each run). Returns 0 or an errno.
    virtual int EndRun() = 0;
};

}  // namespace platform
