// An input of velt-convert: a regular file by its name, or standard input.
#pragma once

#include <string>

#include "exchange/input_text.h"

namespace exchange {

class InputFile : public ByteSource {
  public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // "-" is standard input, whatever it is. Any other name must be a regular
    // file (a directory, a FIFO, a device or a socket is refused without being
    // read, and none is waited for). False with the reason in error.
    bool Open(const std::string& name, std::string& error);
    // Throws InputError (line 0) when the system cannot read it.
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    int fd_ = -1;
    bool own_ = false;
};

}  // namespace exchange
