/*
 * Sends the current record, the tagged records or all records to the printer or into a file. The
 * two public commands turn away an empty book and check the printer; the longer lists also ask
 * where the output goes. Printer and file jobs share PrintRun, which writes a heading and then the
 * records through Put, and Put alone chooses between the printer port and a string in memory.
 * Printer output must be closed with EndPrinterRun, whereas a file job writes its collected string
 * once at the end. A failed printer write leaves by a thrown ProgramExit.
 */
#include "commands/print_command.h"

#include <cerrno>
#include <string_view>

#include "model/colours.h"
#include "model/record_blocks.h"
#include "model/record_table.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screens/ask_file_name.h"
#include "screens/main_screen.h"
#include "ui/devices.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {
namespace {

void Message(ui::Toolkit& tk, const Palette& palette, int x, std::string_view text) {
    ui::ShowMessage(tk, x, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7, text);
}

// The printer is not a file with a name, so the report names the device the
// way the user knows it rather than a path under the start directory.
[[noreturn]] void PrinterFailure(int error) {
    // The errno is converted first because the resulting number serves both as the exit code and
    // in the message.
    int code = platform::IoErrorFromErrno(error, platform::FileStep::Write);
    platform::ProgramExit end;
    end.code = code;
    end.lines.push_back("Runtime error " + std::to_string(code) + ": " +
                        platform::IoErrorText(code) + " while writing to the printer");
    // The throw leaves the running job at once, so its closing of the window and its done tone are
    // skipped.
    throw end;
}

// A set file pointer means append and return before the printer is looked at, so a file run needs
// no printer port.
void Put(const platform::Machine& machine, PrintDestination destination, std::string_view bytes) {
    if (destination.file) {
        destination.file->append(bytes);
        return;
    }
    platform::PrinterPort* printer = machine.printer;
    // A machine without a printer port is reported like a failed write, with EBADF as the error.
    if (!printer) PrinterFailure(EBADF);
    // Write gives 0 for success; a non-zero result is passed on as an errno value.
    if (int error = printer->Write(bytes)) PrinterFailure(error);
}

// A spooler makes one job of everything sent since the last end of a run.
void EndPrinterRun(const platform::Machine& machine) {
    platform::PrinterPort* printer = machine.printer;
    if (!printer) PrinterFailure(EBADF);
    if (int error = printer->EndRun()) PrinterFailure(error);
}

// The empty destination selects the printer. A single record goes out without the heading that
// PrintRun writes, and ending the run at once makes it a job of its own.
void PrintCurrentRecord(const Session& session) {
    PrintRecord(session, session.book.CurrentIndex, {});
    EndPrinterRun(session.machine);
}

// Slots run from 1 to RecordCount inclusive, so records come out in table order. The heading is
// written before the tag filter applies; the jobs therefore turn away a tagged run with no tagged
// records before calling this.
void PrintRun(const Session& session, PrintDestination destination, bool taggedOnly) {
    const AddressBook& book = session.book;
    Put(session.machine, destination, HeadingLine(session.view.Layout));
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        if (!taggedOnly || book.RecordTable[slot]->Tagged == 1) {
            PrintRecord(session, slot, destination);
        }
    }
}

void NoTaggedRecords(ui::Toolkit& tk, const Palette& palette) {
    ui::ErrorBeep(tk);
    Message(tk, palette, 30, " No Tagged Records ");
}

void PrinterJob(Session& session, bool taggedOnly) {
    ui::Toolkit& tk = session.toolkit;
    if (!ui::PrinterReady(tk)) {
        Message(tk, session.palette, 31, " Printer Not Ready. ");
        return;
    }
    // This trusts TaggedCount instead of scanning the table, so code that changes a Tagged byte
    // must keep the count in step.
    if (taggedOnly && session.book.TaggedCount == 0) {
        NoTaggedRecords(tk, session.palette);
        return;
    }
    bool opened = ui::OpenWindow(tk, 27, 10, 51, 12, session.palette.WindowColour.fg,
                                 session.palette.WindowColour.bg, 7);
    ui::WriteCentred(tk, 11, session.palette.WindowColour.fg, session.palette.WindowColour.bg,
                     "Please Wait. Printing.");
    PrintRun(session, {}, taggedOnly);
    EndPrinterRun(session.machine);
    // CloseWindow does not say which window it means, so it is called only if this job's own
    // window did open.
    if (opened) ui::CloseWindow(tk);
    ui::DoneTone(tk);
}

// AskFileName has created the file, empty, so a run that writes nothing
// leaves it so; the run's bytes replace it as a whole.
void FileJob(Session& session, bool taggedOnly, const std::string& name, const std::string& host) {
    ui::Toolkit& tk = session.toolkit;
    if (taggedOnly && session.book.TaggedCount == 0) {
        NoTaggedRecords(tk, session.palette);
        return;
    }
    bool opened = ui::OpenWindow(tk, 25, 10, 55, 12, session.palette.WindowColour.fg,
                                 session.palette.WindowColour.bg, 7);
    ui::WriteCentred(tk, 11, session.palette.WindowColour.fg, session.palette.WindowColour.bg,
                     "Please Wait. Writing to File ");
    std::string bytes;
    // The destination holds a plain pointer to bytes, which must outlive the run. Nothing reaches
    // the disk until the whole text has been built.
    PrintRun(session, {&bytes}, taggedOnly);
    platform::IoResult written = platform::WriteWholeFile(host, bytes);
    if (written.Failed()) {
        // The report carries name, the one AskFileName returned, while the writing used the host
        // path.
        platform::IoErrorExit(*session.machine.files, written.code,
                              platform::OperationName(written.step), name);
    }
    if (opened) ui::CloseWindow(tk);
    ui::DoneTone(tk);
}

// Lower case is accepted too, and another key puts the question again, so the caller can treat
// whatever is not 'P' as the file.
char AskPrinterOrFile(ui::Toolkit& tk, const Palette& palette) {
    for (;;) {
        ui::KeyCode key = ui::AskKey(tk, 23, 11, palette.WindowColour.fg, palette.WindowColour.bg,
                                     7, " Dump to Printer of File ? [P/F] ");
        char answer = ui::UpperCase(std::string(1, static_cast<char>(key)))[0];
        if (answer == 'P' || answer == 'F') return answer;
    }
}

void PrintList(Session& session, bool taggedOnly) {
    ui::Toolkit& tk = session.toolkit;
    if (AskPrinterOrFile(tk, session.palette) == 'P') {
        if (!ui::PrinterReady(tk)) {
            ui::ErrorBeep(tk);
            Message(tk, session.palette, 21, " Printer Is Not Ready. Press Any Key ");
            return;
        }
        PrinterJob(session, taggedOnly);
        return;
    }
    std::string name = AskFileName(tk, session.Settings, *session.machine.files, session.palette);
    // An empty name means there is no file to write, so the command ends without a message.
    if (name.empty()) return;
    FileJob(session, taggedOnly, name, session.machine.files->HostPath(name));
}

}  // namespace

// Also used for single records, so it adds no heading and does not end the printer run; callers
// that print must do that themselves.
void PrintRecord(const Session& session, int slot, PrintDestination destination) {
    Put(session.machine, destination,
        RecordBlock(*session.book.RecordTable[slot], session.view.Layout));
}

void PrintCurrentNow(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    // With no records CurrentIndex refers to no record, so this has to come before the slot is
    // used.
    if (session.book.RecordCount == 0) return;
    if (!ui::PrinterReady(tk)) {
        Message(tk, session.palette, 31, " Printer Not Ready. ");
        return;
    }
    PrintCurrentRecord(session);
}

void PrintMenuPick(Session& session, PrintChoice choice) {
    ui::Toolkit& tk = session.toolkit;
    if (session.book.RecordCount == 0) return;
    switch (choice) {
        case PrintChoice::Current:
            if (ui::PrinterReady(tk)) {
                PrintCurrentRecord(session);
            } else {
                ui::ErrorBeep(tk);
                Message(tk, session.palette, 21, " Printer Is Not Ready. Press Any Key ");
            }
            break;
        case PrintChoice::Tagged:
            PrintList(session, true);
            break;
        case PrintChoice::All:
            PrintList(session, false);
            break;
    }
}

}  // namespace velt
