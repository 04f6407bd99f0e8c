/*
 * Runs the whole program on a script of bytes and looks for broken invariants at the points where
 * it waits for a key. RunKeyScript lays out a start directory and puts a ScriptKeyboard on the
 * machine; a poll that may wait goes to Run::NextEvent, which checks the session's state before it
 * hands over the next event. Exceptions end the run: the program's own exit, the script running
 * out at the main screen, or a failed check. After a normal end the table is saved and loaded in a
 * second directory and compared record by record.
 */
#include "support/key_script_check.h"

#include <stdlib.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/startup.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/help_file.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/main_screen.h"
#include "support/headless_program.h"
#include "ui/dates.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The start directory every script begins in.

velt::AddressRecord Person(std::string name, std::string address, std::string district,
                           std::string city, std::string county, std::string postCode,
                           std::string telephone, const char* birthdate, const char* weddingAnv,
                           std::uint16_t refCode, std::string information) {
    velt::AddressRecord r;
    r.Name = std::move(name);
    r.Address = std::move(address);
    r.District = std::move(district);
    r.City = std::move(city);
    r.County = std::move(county);
    r.PostCode = std::move(postCode);
    r.Telephone = std::move(telephone);
    // The format is given outright, so these texts are read as day, month and year whatever
    // DateToNumber takes by default.
    r.Birthdate = ui::DateToNumber(birthdate, ui::DDMMYY);
    r.WeddingAnv = ui::DateToNumber(weddingAnv, ui::DDMMYY);
    r.RefCode = refCode;
    r.Information = std::move(information);
    return r;
}

// Five people, not in name order, so that a sort moves them; one has hardly
// anything filled in, one has every field at its width.
std::vector<velt::AddressRecord> StartRecords() {
    return {
        Person("Marsh, Hilda", "12 Tanner Row", "Eastgate", "YORK", "NORTH YORKSHIRE", "YO1 6JP",
               "01904 612233", "14/02/52", "30/07/75", 12, "Prefers letters to calls"),
        Person("Abbot, Tom", "The Old Forge", "", "ROSS", "HEREFORDSHIRE", "HR9 5AB", "",
               "01/11/64", "", 3, ""),
        Person("Quayle, Iris", "", "", "", "", "", "", "", "", 0, ""),
        Person(std::string(40, 'W'), std::string(40, 'a'), std::string(40, 'd'),
               std::string(40, 'C'), std::string(40, 'K'), "AB12 3CDEF", "01234 567890 ext 999",
               "29/02/88", "31/12/99", 999, std::string(100, 'i')),
        Person("Finch, Owen", "4 Mill Lane", "Hove", "BRIGHTON", "EAST SUSSEX", "BN3 1AA",
               "01273 700100", "05/05/70", "05/05/95", 501, "Christmas card list"),
    };
}

// The bytes of the four files a run starts from, kept in memory so that they can be written afresh
// for one run after another.
struct StartFiles {
    std::string data, index, settings, help;
};

const StartFiles& Files() {
    // Built at the first call and shared by later runs. ExplainedEnd compares the help file on
    // disk with this copy, so it must stay as it was written.
    static const StartFiles files = [] {
        StartFiles f;
        std::vector<velt::AddressRecord> records = StartRecords();
        for (std::size_t i = 0; i < records.size(); ++i) {
            velt::WriteDataLine(f.data, records[i]);
            // Index entries count records from 1, so records[0] is entered as 1. The entries must
            // follow the order of the data lines.
            velt::WriteIndexEntry(f.index, records[i], static_cast<std::uint16_t>(i + 1));
        }
        velt::WriteEndLine(f.data);
        f.settings = velt::SettingsFileContents(velt::SettingsRecord{});
        // Every page says which it is, so a wrong page shows on the screen.
        std::vector<velt::HelpPage> pages(velt::HelpPageCount);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (std::size_t line = 0; line < pages[p].size(); ++line) {
                std::string text =
                    "Page " + std::to_string(p + 1) + ", line " + std::to_string(line + 1) + " ";
                pages[p][line] = text + std::string(line * 5, '.');
            }
        }
        f.help = velt::BuildHelpFile(pages);
        return f;
    }();
    return files;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    // Makes the missing parents too; this is how the DB folder of the start directory comes about.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nothing, which differs from the empty string of an empty
    // file.
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A run directory under the work area: the program's start directory, and
// beside it the directory where the table is saved and loaded afterwards,
// out of reach of any name the script types relative to the start.
struct RunDirectories {
    explicit RunDirectories(const fs::path& workArea) {
        std::string pattern = (workArea / "velt-keys-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
        // afterwards. It makes the last directory alone: the work area must exist already.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
        root = pattern;
        start = root / "start";
        check = root / "check";
        fs::create_directory(start);
        fs::create_directory(check);
    }
    ~RunDirectories() {
        // With an error code a failed removal is passed over, where a throw from a destructor that
        // runs during unwinding would end the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, start, check;
};

// ---------------------------------------------------------------------------
// The run.

// Raised by a failed check to end the run where the fault showed.
struct StopRun {};

// Keys given once the script is used up, until the main screen waits again:
// Escape leaves menus, forms, readers and the help window; N answers the
// yes-or-no questions and P the question of printer or file, which Escape
// does not.
constexpr ui::KeyCode DrainKeys[] = {ui::key::Escape, 'n', ui::key::Escape, 'p'};
// A hundred keys are 25 rounds of the four above; the wait after the hundredth is reported as a
// program that cannot be brought back.
constexpr std::size_t DrainLimit = 100;

std::string ScreenText(const platform::Screen& s) {
    std::string text;
    for (int y = 1; y <= platform::ScreenRows; ++y) {
        text += "  |";
        for (int x = 1; x <= platform::ScreenColumns; ++x) {
            std::uint8_t ch = s.at(x, y).ch;
            // Bytes outside 32 to 126 become dots, so a report stays plain ASCII with one
            // character for each cell. The bars at the sides make trailing blanks visible.
            text += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
        }
        text += "|\n";
    }
    return text;
}

// Feeds the script to the program and judges its state between keys. It refers to the script,
// result, clock and session without owning them, so they must outlive it, and it sees the session
// as const: the checks cannot alter what they check.
class Run {
  public:
    Run(std::span<const std::uint8_t> script, KeyScriptResult& result,
        platform::SteppedClock& clock, const velt::Session& session)
        : script_(script), result_(result), clock_(clock), session_(session) {}

    std::optional<platform::InputEvent> NextEvent(const void* frame) {
        // The main loop's wait is the shallowest of the run: every command
        // waits below the main loop's frame. The first wait is the main
        // screen's, since start-up asks nothing with this database.
        if (!mainFrame_) {
            // The frame is that of ScriptKeyboard::Poll. Later waits reached by the same calls
            // from the main loop have it at the same address, while a wait inside a command lies
            // deeper in the stack and compares unequal.
            mainFrame_ = frame;
            if (session_.help.HelpContext != velt::help::MainScreen ||
                ui::OpenWindowCount(session_.toolkit) != 1) {
                Fail("the first wait for a key is not at the main screen");
            }
        }
        const bool atMain = frame == mainFrame_;
        // The checks come before the next byte is taken, so a failure is reported with the count
        // of bytes that led to it. The general ones run first, and the stricter ones follow when
        // the main screen is what waits.
        CheckEveryWait();
        if (atMain) {
            ++result_.mainScreenWaits;
            CheckMainScreen();
        }
        if (next_ < script_.size()) {
            // next_ moves on before the event is returned, so scriptBytesUsed includes the byte
            // being delivered, whether it is a tick or a key.
            ScriptStep step = StepForByte(script_[next_++]);
            result_.scriptBytesUsed = next_;
            if (step.tick) {
                StepClock();
                // No event looks to the caller like a wait that timed out, with the clock now a
                // second later.
                return std::nullopt;
            }
            return EventFor(step.key);
        }
        // Taken at the first wait after the last script byte, before a drain key can change the
        // picture. Later waits find it filled and leave it.
        if (result_.drainKeys == 0 && result_.finalScreen.empty()) {
            result_.finalScreen = ScreenText(session_.machine.screen);
        }
        if (atMain) {
            // Set before the throw, because RunKeyScript asks for it after unwinding to decide
            // whether the table can be compared.
            endedAtMain_ = true;
            throw platform::ScriptExhausted();
        }
        if (result_.drainKeys >= DrainLimit) {
            Fail("still not back at the main screen after " + std::to_string(DrainLimit) +
                 " keys of Escape, N and P");
        }
        // The index is taken before the count goes up, so the keys run Escape, N, Escape, P and
        // the fifth is Escape again.
        return EventFor(DrainKeys[result_.drainKeys++ % std::size(DrainKeys)]);
    }

    bool EndedAtMain() const { return endedAtMain_; }

    // Notes the problem with the place in the script and a picture of the screen, then unwinds
    // through the program to RunKeyScript. The screen must be copied before the throw, while it
    // still shows the fault.
    [[noreturn]] void Fail(const std::string& what) {
        result_.problems.push_back(what + " (after " + std::to_string(next_) +
                                   " bytes of the script and " + std::to_string(result_.drainKeys) +
                                   " more keys)\n" + ScreenText(session_.machine.screen));
        throw StopRun{};
    }

  private:
    void StepClock() {
        platform::DateTime& t = clock_.now;
        // Each unit carries into the next only when it reaches its limit: 10:59:59 becomes
        // 11:00:00. After 23:59:59 comes 00:00:00 with the date left as it was.
        if (++t.second < 60) return;
        t.second = 0;
        if (++t.minute < 60) return;
        t.minute = 0;
        t.hour = (t.hour + 1) % 24;
    }

    void CheckEveryWait() {
        // These hold in menus, forms and questions as much as at the main screen: at least the
        // first window stays open, the cursor is on the grid, and the record count is within the
        // table.
        const int windows = ui::OpenWindowCount(session_.toolkit);
        if (windows < 1 || windows > ui::MaxWindows) {
            Fail("a wait with " + std::to_string(windows) + " windows open");
        }
        const platform::Screen& screen = session_.machine.screen;
        if (!platform::Screen::OnScreen(screen.cursor.x, screen.cursor.y)) {
            Fail("the cursor is off the grid at column " + std::to_string(screen.cursor.x) +
                 ", row " + std::to_string(screen.cursor.y));
        }
        if (screen.videoMode != 3) {
            Fail("the video mode changed to " + std::to_string(screen.videoMode));
        }
        if (session_.book.RecordCount < 0 || session_.book.RecordCount > velt::MaxRecords) {
            Fail("RecordCount is " + std::to_string(session_.book.RecordCount));
        }
    }

    void CheckMainScreen() {
        using namespace velt;
        // What must be true again once a command has returned to the main loop: its help page, its
        // single window and its viewport are back, and the table, the tags and the page agree with
        // each other.
        const AddressBook& book = session_.book;
        const MainView& view = session_.view;
        if (session_.help.HelpContext != help::MainScreen) {
            Fail("the main screen waits with help page " +
                 std::to_string(session_.help.HelpContext));
        }
        if (ui::OpenWindowCount(session_.toolkit) != 1) {
            Fail("the main screen waits with " +
                 std::to_string(ui::OpenWindowCount(session_.toolkit)) + " windows open");
        }
        const ui::Viewport v = ui::GetViewport(session_.toolkit);
        if (v.x1 != RecordAreaX1 || v.y1 != RecordAreaY1 || v.x2 != RecordAreaX2 ||
            v.y2 != RecordAreaY2) {
            Fail("the main screen waits with the viewport at " + std::to_string(v.x1) + "," +
                 std::to_string(v.y1) + "-" + std::to_string(v.x2) + "," + std::to_string(v.y2));
        }
        // This must pass before the loop below, which goes through MaxRecords slots by raw pointer
        // and would run off the end of a smaller table.
        if (book.RecordTable.Capacity() != MaxRecords) {
            Fail("the table has " + std::to_string(book.RecordTable.Capacity()) + " slots");
        }
        int tagged = 0;
        // Straight through the slots: this runs at every wait of the main screen.
        const RecordRef* slots = book.RecordTable.Data();
        for (int slot = 1; slot <= MaxRecords; ++slot) {
            const RecordRef& r = slots[slot - 1];
            // Records fill slots 1 to RecordCount without a gap. With a count of 5, slots 1 to 5
            // must hold a record and slot 6 onward must be empty.
            if (slot > book.RecordCount) {
                if (r) Fail("slot " + std::to_string(slot) + " above RecordCount holds a record");
                continue;
            }
            if (!r) Fail("slot " + std::to_string(slot) + " within RecordCount is empty");
            if (r->Tagged > 1)
                Fail("slot " + std::to_string(slot) + " has Tagged " + std::to_string(r->Tagged));
            // Tagged has just been shown to be 0 or 1, so the sum is the number of tagged records.
            tagged += r->Tagged;
            // The widths are upper limits: a text may be shorter in memory, and is padded when it
            // is saved.
            if (r->Name.size() > NameWidth || r->Address.size() > AddressWidth ||
                r->District.size() > DistrictWidth || r->City.size() > CityWidth ||
                r->County.size() > CountyWidth || r->PostCode.size() > PostCodeWidth ||
                r->Telephone.size() > TelephoneWidth || r->Information.size() > InformationWidth) {
                Fail("slot " + std::to_string(slot) + " holds a text over its width");
            }
        }
        if (tagged != book.TaggedCount) {
            Fail("TaggedCount is " + std::to_string(book.TaggedCount) + " with " +
                 std::to_string(tagged) + " records tagged");
        }
        // PageSize is tested here because the page arithmetic below relies on at least one row.
        if (view.Layout < 1 || view.Layout > LayoutCount || view.PageSize < 1) {
            Fail("layout " + std::to_string(view.Layout) + " with a page of " +
                 std::to_string(view.PageSize));
        }
        const std::string where = "TopIndex " + std::to_string(view.TopIndex) + ", CurrentIndex " +
                                  std::to_string(book.CurrentIndex) + ", PageSize " +
                                  std::to_string(view.PageSize) + ", RecordCount " +
                                  std::to_string(book.RecordCount);
        if (book.RecordCount > 0) {
            // The page covers TopIndex up to TopIndex + PageSize - 1: with a top of 11 and a page
            // of 5, records 11 to 15 may be current. The last test matters on a part-filled last
            // page: with 13 records, 14 is refused.
            if (view.TopIndex < 1 || book.CurrentIndex < view.TopIndex ||
                book.CurrentIndex >= view.TopIndex + view.PageSize ||
                book.CurrentIndex > book.RecordCount) {
                Fail("the current record is not on the page: " + where);
            }
        } else if (book.CurrentIndex != 1 || view.TopIndex < 1) {
            // With no records CurrentIndex still has to rest at 1, though slot 1 is empty.
            Fail("an empty table with " + where);
        }
    }

    std::span<const std::uint8_t> script_;
    KeyScriptResult& result_;
    platform::SteppedClock& clock_;
    const velt::Session& session_;
    std::size_t next_ = 0;
    // Null until the first wait. It is compared and not followed, since the frame it names may be
    // gone.
    const void* mainFrame_ = nullptr;
    bool endedAtMain_ = false;
};

// A typist who presses each key only once the program waits for one: nothing
// is ever typed ahead, so the help window's flush of type-ahead keys cannot
// swallow the rest of the script.
class ScriptKeyboard final : public platform::Keyboard {
  public:
    explicit ScriptKeyboard(Run& run) : run_(run) {}
    std::optional<platform::InputEvent> Poll(int timeoutMs) override {
        // A poll with no time to wait asks what has been typed ahead. It gets nothing, uses no
        // script byte and runs no checks.
        if (timeoutMs == 0) return std::nullopt;
        // The address is taken here, in the function the program calls, so it reflects how deep
        // the caller is.
        return run_.NextEvent(__builtin_frame_address(0));
    }
    bool Waiting() override { return false; }
    bool MousePresent() const override { return true; }

  private:
    Run& run_;
};

// ---------------------------------------------------------------------------
// The end of the run.

bool EndsWith(std::string_view text, std::string_view tail) {
    // The length is tested first, because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool Beneath(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    // Links and dots are resolved before comparing, and the end of the path need not exist. Whole
    // components are compared: /a/b is not beneath /a/bc, since the way there starts with "..".
    // The root itself counts as beneath, its relative path being ".".
    fs::path p = fs::weakly_canonical(path, ec);
    fs::path r = fs::weakly_canonical(root, ec);
    fs::path relative = p.lexically_relative(r);
    return !relative.empty() && *relative.begin() != "..";
}

// Why an end with a run-time error is the script's doing, or nothing. A
// script can point the database at a directory that is not there (or outside
// the start directory, where nothing may be written), and it can export over
// the help file, which the program reads a page at a time.
std::optional<std::string> ExplainedEnd(const platform::DosFiles& files,
                                        const velt::SettingsRecord& settings,
                                        const platform::ProgramExit& e, const fs::path& start) {
    // rfind from position 0 can match only at the start, so this asks for a single line that
    // begins with those words. Other ends are left unexplained, and the caller reports them.
    if (e.lines.size() != 1 || e.lines[0].rfind("Runtime error ", 0) != 0) return std::nullopt;
    const std::string& line = e.lines[0];
    const std::string& name = settings.DatabaseName;
    if (EndsWith(line, name + ".DTA") || EndsWith(line, name + ".inx") ||
        EndsWith(line, name + ".commit")) {
        std::string host = files.HostPath(settings.DatabasePath);
        std::error_code ec;
        // The settings are read as the script left them. An error on a database file in a
        // directory that exists beneath the start gets no excuse and stays a problem.
        if (!fs::is_directory(host, ec) || !Beneath(host, start)) {
            return "the database path " + settings.DatabasePath +
                   " names no directory in the start directory";
        }
        return std::nullopt;
    }
    // The comparison is byte for byte, and a help file that cannot be opened also counts as
    // changed.
    if (EndsWith(line, "\\VELT.HLP") && ReadFile(start / "VELT.HLP") != Files().help) {
        return "the script wrote over the help file";
    }
    return std::nullopt;
}

std::string Padded(std::string_view text, std::size_t width) {
    // Cut first, then padded, so the subtraction below cannot go under zero. For a width of 5,
    // "Annabel" becomes "Annab" and "Ann" gets two blanks.
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.append(width - s.size(), ' ');
    return s;
}

// The record as a save and a load give it back: texts cut and padded to their
// columns, RefCode within its three columns, no tag, its new slot as place.
velt::AddressRecord AsSaved(const velt::AddressRecord& r, int slot) {
    // Starting from a copy leaves the two dates as they are: they are expected back unchanged.
    velt::AddressRecord s = r;
    s.Name = Padded(r.Name, velt::NameWidth);
    s.Address = Padded(r.Address, velt::AddressWidth);
    s.District = Padded(r.District, velt::DistrictWidth);
    s.City = Padded(r.City, velt::CityWidth);
    s.County = Padded(r.County, velt::CountyWidth);
    s.PostCode = Padded(r.PostCode, velt::PostCodeWidth);
    s.Telephone = Padded(r.Telephone, velt::TelephoneWidth);
    s.Information = Padded(r.Information, velt::InformationWidth);
    s.RefCode = std::min(r.RefCode, velt::LargestRefCodeColumn);
    s.Tagged = 0;
    s.Position = static_cast<std::uint16_t>(slot);
    return s;
}

std::string Differences(const velt::AddressRecord& want, const velt::AddressRecord& got) {
    // Stays empty when the records agree, which is what the caller tests. Fields that differ are
    // gathered together, so one report shows the whole damage to a record.
    std::string d;
    auto text = [&](const char* field, std::string_view a, std::string_view b) {
        if (a != b) {
            d += std::string(" ") + field + " \"" + std::string(a) + "\" came back as \"" +
                 std::string(b) + "\";";
        }
    };
    auto number = [&](const char* field, unsigned a, unsigned b) {
        if (a != b) {
            d += std::string(" ") + field + " " + std::to_string(a) + " came back as " +
                 std::to_string(b) + ";";
        }
    };
    text("Name", want.Name, got.Name);
    text("Address", want.Address, got.Address);
    text("District", want.District, got.District);
    text("City", want.City, got.City);
    text("County", want.County, got.County);
    text("PostCode", want.PostCode, got.PostCode);
    text("Telephone", want.Telephone, got.Telephone);
    number("Birthdate", want.Birthdate, got.Birthdate);
    number("WeddingAnv", want.WeddingAnv, got.WeddingAnv);
    number("RefCode", want.RefCode, got.RefCode);
    text("Information", want.Information, got.Information);
    number("Tagged", want.Tagged, got.Tagged);
    number("Position", want.Position, got.Position);
    return d;
}

// Saves the table as the program left it and loads it back, in a directory
// of its own, so that what the script did to the settings and the files of
// the start directory plays no part.
void CheckTableRoundTrip(velt::AddressBook& book, const fs::path& dir, KeyScriptResult& result) {
    using namespace velt;
    // The expectation must be complete before the save and load, because the same book is emptied
    // and filled again below.
    std::vector<AddressRecord> expected;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const AddressRecord& r = *book.RecordTable[slot];
        // A Name that begins with the deleted mark is dropped by the load.
        if (!r.Name.empty() && IsDeletedMark(r.Name[0])) continue;
        // Slots are counted over the records kept: if slot 2 is dropped, the record of slot 3 is
        // expected at Position 2.
        expected.push_back(AsSaved(r, static_cast<int>(expected.size()) + 1));
    }

    // A second machine whose start directory is the check directory, with fresh settings, so the
    // names set below lead there.
    platform::HeadlessMachine machine(dir.string());
    SettingsRecord settings;
    SetDatabasePath(settings, ".\\");
    SetDatabaseName(settings, "VELT");
    try {
        DatabaseState db;
        ui::Toolkit tk(machine.machine);
        SaveDatabase(tk, *machine.machine.files, settings, book, db, Palette{});
        // Emptied between save and load, so that a record the load fails to bring back cannot pass
        // by still being in memory.
        ResetRecordTable(book);
        LoadDatabase(*machine.machine.files, settings, book, db);
    } catch (const platform::ProgramExit& e) {
        result.problems.push_back("the save and load of the table ended the program with code " +
                                  std::to_string(e.code) +
                                  (e.lines.empty() ? std::string() : ": " + e.lines[0]));
        return;
    }
    // Set once the save and load have come through, before comparing: a table that came back
    // different still counts as checked.
    result.tableChecked = true;
    if (book.RecordCount != static_cast<int>(expected.size())) {
        result.problems.push_back("a table of " + std::to_string(expected.size()) +
                                  " records loaded back as " + std::to_string(book.RecordCount));
        // The loop below takes expected by slot number and could read past its end if the counts
        // differed.
        return;
    }
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        std::string d =
            Differences(expected[static_cast<std::size_t>(slot - 1)], *book.RecordTable[slot]);
        if (!d.empty()) {
            result.problems.push_back("record " + std::to_string(slot) +
                                      " loaded back changed:" + d);
        }
    }
}

}  // namespace

ScriptStep StepForByte(std::uint8_t byte) {
    // Zero is the one byte that stands for a second of time and not for a key.
    if (byte == 0) return {true, 0};
    const auto key = static_cast<ui::KeyCode>(byte);
    if (ui::MapInput(EventFor(key)) == key) return {false, key};
    constexpr ui::KeyCode standIns[] = {ui::key::Escape, ui::key::Enter, ui::key::Up,
                                        ui::key::Down};
    return {false, standIns[byte % std::size(standIns)]};
}

KeyScriptResult RunKeyScript(std::span<const std::uint8_t> script, const fs::path& workArea) {
    KeyScriptResult result;
    // Declared before the machine and the session, so the directories are removed after those have
    // gone.
    RunDirectories dirs(workArea);
    const StartFiles& files = Files();
    WriteFile(dirs.start / "DB" / "VELT.DTA", files.data);
    WriteFile(dirs.start / "DB" / "VELT.inx", files.index);
    WriteFile(dirs.start / "VELT.CFG", files.settings);
    WriteFile(dirs.start / "VELT.HLP", files.help);

    platform::HeadlessMachine machine(dirs.start.string());
    velt::Session session(machine.machine);
    Run run(script, result, machine.clock, session);
    ScriptKeyboard keyboard(run);
    // Put in place before the program starts, so its first wait already reaches Run and marks the
    // main loop's frame.
    machine.machine.keyboard = &keyboard;
    // A fatal menu error would wait five seconds for a reader.
    session.toolkit.Menu_FatalPause = nullptr;

    bool tableComparable = false;
    try {
        velt::RunProgram(session, {});
    } catch (const platform::ProgramExit& e) {
        result.ended = true;
        result.exitCode = e.code;
        result.exitLines = e.lines;
        // The plain quit has code 0, no message and no kept screen. Code 0 with either of the
        // others is reported below, and a different code is reported unless ExplainedEnd finds the
        // cause in the script.
        if (e.code == 0 && e.lines.empty() && !e.keepScreen) {
            tableComparable = true;  // the quit from the main screen
        } else if (e.code == 0 ||
                   !ExplainedEnd(*machine.machine.files, session.Settings, e, dirs.start)) {
            std::string what = "the program ended with code " + std::to_string(e.code);
            for (const std::string& line : e.lines) what += "\n  " + line;
            if (e.keepScreen) what += "\n  (keeping its screen)";
            result.problems.push_back(what + "\n" + ScreenText(machine.machine.screen));
        }
    } catch (const platform::ScriptExhausted&) {
        // The book is comparable if the script ran out at the main screen, where no command is
        // halfway through changing it. A StopRun leaves the flag false, its problem being noted
        // already.
        tableComparable = run.EndedAtMain();
    } catch (const StopRun&) {
    } catch (const std::exception& e) {
        result.problems.push_back(std::string("an exception left the program: ") + e.what());
    }

    // Comes last, since it empties and reloads the session's book.
    if (tableComparable) CheckTableRoundTrip(session.book, dirs.check, result);

    return result;
}

}  // namespace testing_support
