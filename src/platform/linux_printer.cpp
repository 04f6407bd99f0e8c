#include "platform/linux_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef VELT_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#endif

namespace platform {

bool LineStatusReady(int status, bool usb) {
    // Bit polarities of the port's status register: paper-out is active high,
    // the error line active low, and busy arrives inverted, so a set busy bit
    // means the printer can take data.
    bool selected = (status & LP_PSELECD) != 0;
    bool paper = (status & LP_POUTPA) == 0;
    bool noError = (status & LP_PERRORP) != 0;
    bool notBusy = usb || (status & LP_PBUSY) != 0;
    return selected && paper && noError && notBusy;
}

LinePrinterDevice::LinePrinterDevice(std::string path, bool usb)
    : path_(std::move(path)), usb_(usb) {
    // Opening without O_NONBLOCK may wait on a printer that is switched off;
    // the writes themselves should wait, so the flag goes again once open.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
}

LinePrinterDevice::~LinePrinterDevice() {
    if (fd_ >= 0) ::close(fd_);
}

bool LinePrinterDevice::Ready() {
    if (fd_ < 0) return false;
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return false;
    return LineStatusReady(status, usb_);
}

int LinePrinterDevice::Write(std::string_view bytes) {
    if (fd_ < 0) return EBADF;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // a device that takes nothing would loop for ever
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

#ifdef VELT_HAVE_CUPS
namespace {

// libcups is loaded at the first print, not linked: it brings some thirty
// shared libraries with it, which would cost every start several
// milliseconds and megabytes for a printer that most runs never use.
struct CupsLibrary {
    decltype(&cupsSetPasswordCB2) SetPasswordCB2 = nullptr;
    decltype(&cupsGetNamedDest) GetNamedDest = nullptr;
    decltype(&cupsGetOption) GetOption = nullptr;
    decltype(&cupsFreeDests) FreeDests = nullptr;
    decltype(&cupsCreateJob) CreateJob = nullptr;
    decltype(&cupsStartDocument) StartDocument = nullptr;
    decltype(&cupsCancelJob2) CancelJob2 = nullptr;
    decltype(&cupsWriteRequestData) WriteRequestData = nullptr;
    decltype(&cupsFinishDocument) FinishDocument = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CupsLibrary* Cups() {
    static const CupsLibrary* loaded = []() -> const CupsLibrary* {
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static CupsLibrary cups;
        bool all = Find(library, "cupsSetPasswordCB2", cups.SetPasswordCB2) &&
                   Find(library, "cupsGetNamedDest", cups.GetNamedDest) &&
                   Find(library, "cupsGetOption", cups.GetOption) &&
                   Find(library, "cupsFreeDests", cups.FreeDests) &&
                   Find(library, "cupsCreateJob", cups.CreateJob) &&
                   Find(library, "cupsStartDocument", cups.StartDocument) &&
                   Find(library, "cupsCancelJob2", cups.CancelJob2) &&
                   Find(library, "cupsWriteRequestData", cups.WriteRequestData) &&
                   Find(library, "cupsFinishDocument", cups.FinishDocument);
        return all ? &cups : nullptr;
    }();
    return loaded;
}

// libcups would otherwise ask for a password on the terminal, in the middle of
// the full-screen display; a spooler that wants one simply refuses the job.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

cups_dest_t* DefaultDestination(const CupsLibrary& cups) {
    cups.SetPasswordCB2(NoPassword, nullptr);
    return cups.GetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
}

}  // namespace

bool CupsPrinter::Ready() {
    // Asked afresh each time: the queue may be stopped or switched between runs.
    const CupsLibrary* cups = Cups();
    cups_dest_t* dest = cups ? DefaultDestination(*cups) : nullptr;
    if (!dest) {
        destination_.clear();
        return false;
    }
    destination_ = dest->name;
    const char* state = cups->GetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cups->GetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    bool stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    bool accepts = accepting && std::strcmp(accepting, "true") == 0;
    cups->FreeDests(1, dest);
    return !stopped && accepts;
}

int CupsPrinter::EndRun() {
    std::string bytes;
    bytes.swap(run_);
    if (bytes.empty()) return 0;  // an empty job would still put out a page on some printers
    const CupsLibrary* cups = Cups();
    if (!cups) return EIO;

    std::string name = destination_;
    if (name.empty()) {
        cups_dest_t* dest = DefaultDestination(*cups);
        if (!dest) return EIO;
        name = dest->name;
        cups->FreeDests(1, dest);
    }
    int job = cups->CreateJob(CUPS_HTTP_DEFAULT, name.c_str(), "Veltaro", 0, nullptr);
    if (job == 0) return EIO;
    if (cups->StartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, "Veltaro", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cups->CancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
        return EIO;
    }
    bool sent = cups->WriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) ==
                HTTP_STATUS_CONTINUE;
    // Finished even after a failed write, so the connection is left clean.
    ipp_status_t finished = cups->FinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        cups->CancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
        return EIO;
    }
    return 0;
}

#else

bool CupsPrinter::Ready() {
    destination_.clear();
    return false;
}

int CupsPrinter::EndRun() {
    bool wrote = !run_.empty();
    run_.clear();
    return wrote ? EIO : 0;
}

#endif

int CupsPrinter::Write(std::string_view bytes) {
    run_.append(bytes);
    return 0;
}

PrinterPort& LinuxPrinter::Port() {
    if (port_) return *port_;
    for (const std::string& path : devices_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        bool usb = path.find("/usb/") != std::string::npos;
        auto device = std::make_unique<LinePrinterDevice>(path, usb);
        if (!device->Opened()) continue;
        device_ = device.get();
        port_ = std::move(device);
        return *port_;
    }
    port_ = std::make_unique<CupsPrinter>();
    return *port_;
}

std::string LinuxPrinter::DevicePath() {
    Port();
    return device_ ? device_->Path() : std::string();
}

}  // namespace platform
