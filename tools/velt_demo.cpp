// Writes a demo start directory: a DB folder holding a small database of
// made-up people, saved by the program's own writer.
//
//     velt_demo DIRECTORY [COUNT]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "ui/dates.h"

namespace {

const char* const FirstNames[] = {"Alice", "Bernard", "Clara",  "Desmond", "Edith",    "Felix",
                                  "Gwen",  "Hector",  "Isla",   "Jasper",  "Kitty",    "Lionel",
                                  "Maud",  "Nigel",   "Olive",  "Percy",   "Queenie",  "Rupert",
                                  "Sybil", "Tobias",  "Ursula", "Vernon",  "Winifred", "Xavier"};
const char* const Surnames[] = {"Applegarth",  "Brindle", "Cobbold",      "Dunmore",    "Eastwick",
                                "Fairweather", "Gosling", "Hartley",      "Inchbald",   "Jessop",
                                "Kettering",   "Lumsden", "Merriweather", "Nettlefold", "Oakes"};
const char* const Streets[] = {"Mill Lane", "Church Street", "Orchard Road", "Station Road",
                               "The Green", "Quarry Hill",   "Willow Close", "Tanners Row"};
const char* const Districts[] = {"Upper Hadlow", "Little Fenby",      "Market Wrayton",
                                 "Ashcombe",     "Nether Stowey End", "Brackenfield"};
const char* const Cities[] = {"NORTHAMPTON", "LINCOLN", "TAUNTON", "CARLISLE", "EXETER", "DERBY"};
// Runs parallel to Cities: main picks both with n / 4, so the two lists need the same length and
// order, or towns land in the wrong county.
const char* const Counties[] = {"NORTHANTS", "LINCOLNSHIRE", "SOMERSET",
                                "CUMBRIA",   "DEVON",        "DERBYSHIRE"};

// N comes from the array itself, so a list can grow without a count to keep in step; a larger n
// wraps round to a valid entry.
template <typename T, std::size_t N>
const char* Pick(T (&list)[N], unsigned n) {
    return list[n % N];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velt_demo DIRECTORY [COUNT]\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    int count = argc > 2 ? std::atoi(argv[2]) : 40;
    // atoi gives 0 for text that is no number, which leaves the book empty; a count below 0 or
    // above MaxRecords becomes 40.
    if (count < 0 || count > velt::MaxRecords) count = 40;
    std::filesystem::create_directories(dir / "DB");

    platform::HeadlessMachine machine(std::filesystem::absolute(dir).string());
    velt::SettingsRecord settings;
    velt::AddressBook book;
    velt::DatabaseState db;

    for (int i = 0; i < count; ++i) {
        // Nothing here is random, so the same COUNT gives the same people. The fields divide n by
        // different numbers to change at different rates: record 0 has n = 3 and takes first name
        // 3 and surname 1, record 1 has n = 10 and takes 10 and 3.
        unsigned n = static_cast<unsigned>(i) * 7u + 3u;
        velt::AddressRecord r;
        r.Name = std::string(Pick(FirstNames, n)) + " " + Pick(Surnames, n / 3);
        r.Address = std::to_string(1 + n % 97) + " " + Pick(Streets, n / 5);
        r.District = Pick(Districts, n / 2);
        r.City = Pick(Cities, n / 4);
        r.County = Pick(Counties, n / 4);
        r.PostCode = "NN" + std::to_string(1 + n % 9) + " " + std::to_string(n % 10) + "QX";
        // The product is reduced before 200000 is added, so the last part keeps six digits, 200000
        // to 999998.
        r.Telephone = "01604 " + std::to_string(200000 + n * 1237 % 799999);
        char date[16];
        // Days stop at 28 so that every month has them. For n = 3 the text is 04/04/81.
        std::snprintf(date, sizeof date, "%02u/%02u/%02u", 1 + n % 28, 1 + n % 12, 78 + n % 22);
        r.Birthdate = i % 5 == 4 ? 0 : ui::DateToNumber(date);
        // The buffer is used again, so the birthdate must be converted before this line. The text
        // holds no year: 02/01/ for n = 3.
        std::snprintf(date, sizeof date, "%02u/%02u/", 1 + (n / 3) % 28, 1 + (n / 7) % 12);
        r.WeddingAnv = i % 3 == 0 ? ui::DateToNumber(date) : 0;
        r.RefCode = static_cast<std::uint16_t>(n % 1000);
        r.Information =
            i % 4 == 0 ? "Met at the harvest supper; prefers letters to telephone calls." : "";
        r.Position = static_cast<std::uint16_t>(i + 1);
        // Cutting must come before the append, which is handed the record by move.
        velt::CutToWidths(r);
        velt::AppendRecord(book, std::move(r));
    }
    if (platform::IoResult r = velt::WriteDatabase(*machine.machine.files, settings, book, db);
        r.Failed()) {
        std::fprintf(stderr, "%s\n",
                     velt::SaveErrorReport(*machine.machine.files, settings, r).c_str());
        // The writer's own error code becomes the exit status.
        return r.code;
    }
    std::printf("velt_demo: %d records in %s\n", count, (dir / "DB").c_str());
    return 0;
}
