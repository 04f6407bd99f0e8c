// The printer of a Linux machine. A line-printer device (the parallel port's
// /dev/lp0, or a USB printer's /dev/usb/lp0) is written directly; without one,
// the default destination of the CUPS spooler takes each print run as one raw
// job. With neither, the printer is never ready.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printer.h"

namespace platform {

// The status byte that LPGETSTATUS gives: selected, has paper, no error, and,
// on a parallel port, not busy. A USB printer class device reports only the
// paper, selected and error bits (its busy bit is always clear), so busy is
// not asked of it.
bool LineStatusReady(int status, bool usb);

// A line-printer device kept open for the run.
class LinePrinterDevice : public PrinterPort {
  public:
    // Opens the device for writing; Opened() says whether that worked.
    LinePrinterDevice(std::string path, bool usb);
    ~LinePrinterDevice() override;
    LinePrinterDevice(const LinePrinterDevice&) = delete;
    LinePrinterDevice& operator=(const LinePrinterDevice&) = delete;

    bool Opened() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    bool Ready() override;
    int Write(std::string_view bytes) override;
    int EndRun() override { return 0; }

  private:
    std::string path_;
    bool usb_;
    int fd_ = -1;
};

// The default destination of CUPS (lpoptions, else the server's default). The
// bytes of a run are held until EndRun and then sent as one job in the raw
// format, so the queue passes them to the printer unchanged.
class CupsPrinter : public PrinterPort {
  public:
    // Exists, is not stopped and accepts jobs.
    bool Ready() override;
    int Write(std::string_view bytes) override;
    int EndRun() override;

    // The destination the last Ready() found; empty when there was none.
    const std::string& Destination() const { return destination_; }

  private:
    std::string destination_;
    std::string run_;
};

// The machine's printer, chosen once when the program starts: the first of the
// devices that exists and opens, otherwise CUPS.
class LinuxPrinter : public PrinterPort {
  public:
    LinuxPrinter() : LinuxPrinter({"/dev/lp0", "/dev/usb/lp0"}) {}
    // The devices are looked for when the printer is first asked about, not
    // before: a start that prints nothing looks at none of them.
    explicit LinuxPrinter(std::vector<std::string> devices) : devices_(std::move(devices)) {}

    bool Ready() override { return Port().Ready(); }
    int Write(std::string_view bytes) override { return Port().Write(bytes); }
    int EndRun() override { return Port().EndRun(); }

    // The device in use, or empty when the printer is reached through CUPS.
    std::string DevicePath();

  private:
    // The first device of the list that opens, else CUPS; chosen once.
    PrinterPort& Port();

    std::vector<std::string> devices_;
    std::unique_ptr<PrinterPort> port_;
    LinePrinterDevice* device_ = nullptr;
};

// No printer: the machine's port until start-up binds the real one.
class NoPrinter : public PrinterPort {
  public:
    bool Ready() override { return false; }
    int Write(std::string_view) override { return EIO; }
    int EndRun() override { return 0; }
};

}  // namespace platform
