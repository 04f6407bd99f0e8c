// The database loader on any pair of files. The input's first two bytes say
// how many of the rest form the data file; the remainder is the index file.
// After every load the table must be whole: slots 1 to RecordCount filled,
// every other slot empty, every record written back as a line of its fixed
// width, and the machine's memory account holding the table's records.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_scratch.h"
#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "platform/program_exit.h"

namespace {

namespace fs = std::filesystem;
using fuzzing::Scratch;

void Check(bool ok, const char* what) {
    fuzzing::Check(ok, "broken table", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch(true);
    if (size < 2) return 0;
    std::size_t split = (data[0] | (data[1] << 8)) % (size - 1);
    scratch.Write("DB/VELT.DTA", data + 2, split);
    scratch.Write("DB/VELT.inx", data + 2 + split, size - 2 - split);

    platform::MemoryAccount& account = scratch.machine->memory.Account();
    velt::SettingsRecord settings;
    velt::AddressBook book(&account);
    velt::DatabaseState db;
    try {
        velt::LoadDatabase(*scratch.machine->machine.files, settings, book, db);
    } catch (const platform::ProgramExit& e) {
        // Too many records, or an index shorter than the records.
        Check(e.code == 3 || e.code == 100, "unexpected exit");
        Check(book.RecordCount == 0, "records left after an early end");
    }
    Check(book.RecordCount >= 0 && book.RecordCount <= velt::MaxRecords, "count out of range");
    std::string line;
    std::size_t held = 0;
    for (int slot = 1; slot <= velt::MaxRecords; ++slot) {
        const velt::RecordRef& r = book.RecordTable[slot];
        if (slot > book.RecordCount) {
            Check(!r, "record beyond RecordCount");
            continue;
        }
        Check(r != nullptr, "hole inside the table");
        Check(r->Position == slot, "position not renumbered");
        Check(r->Name.empty() || !velt::IsDeletedMark(r->Name[0]), "deleted record kept");
        held += velt::RecordFootprint;
        line.clear();
        velt::WriteDataLine(line, *r);
        Check(line.size() == velt::DataLineWidth + 1 && line.back() == '\r', "line width");
        line.clear();
        velt::WriteIndexEntry(line, *r, static_cast<std::uint16_t>(slot));
        Check(line.size() == velt::IndexEntrySize, "entry size");
    }
    Check(account.HeldBytes() == held, "the memory account is not the table's records");
    return 0;
}
