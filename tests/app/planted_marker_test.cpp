// Commit markers that somebody else put into the database folder, against
// velt's start and every command of velt-convert: a marker is acted on only
// when every name in it is one of the pair's own. Any other is left where it
// is and reported, and nothing outside the database folder and the folders
// its links lead to changes, appears or disappears.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/side_file.h"
#include "platform/program_exit.h"
#include "support/convert_fixture.h"
#include "support/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramFixture;

// A string and not a character, so that it joins to literals and strings alike; a string made from
// the literal "\0" would be empty and the fields would run together.
const std::string Nul(1, '\0');

// Binary mode keeps each CR, LF and NUL as given. A file already there is replaced whole, and the
// stream is closed when the statement ends, so the bytes are in the file before a program is run.
// The parent folder must exist.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A data file of one record: the name padded with blanks to 349 characters and a CR, then a
// backslash, 349 blanks and a CR, 701 bytes in all. The side file case takes its digest over the
// first 349.
std::string DataOf(const std::string& name) {
    std::string line = name;
    line.resize(349, ' ');
    return line + "\r\\" + std::string(349, ' ') + "\r";
}
// The index entry that goes with DataOf: the first two characters of the name, padded to 22, then
// the bytes 1 and 0, so "New" gives "Ne" and 24 bytes in all. The last two are added as characters
// because a string literal would end at the zero.
std::string IndexOf(const std::string& name) {
    std::string entry = name.substr(0, 2);
    entry.resize(22, ' ');
    return entry + '\x01' + '\0';
}

// One file's entry in a marker: three fields that MarkerOf writes in this order, each ended by a
// NUL.
struct Placed {
    const char* how;  // "R" or "C"
    std::string temporary, target;
};
// A marker as today's save writes it, of the pair or of the pair and its
// side file.
std::string MarkerOf(const std::string& folder, std::initializer_list<Placed> files) {
    // The heading follows the number of entries, and any number but three gets the heading of a
    // pair. With two entries the marker has nine fields: heading, folder, three for each file and
    // the closing word; with three entries it has twelve.
    std::string s = (files.size() == 3 ? "VELTARO PAIR 3" : "VELTARO PAIR 2") + Nul + folder + Nul;
    for (const Placed& p : files) s += p.how + Nul + p.temporary + Nul + p.target + Nul;
    // The closing word stands last, so a marker cut short anywhere before it can be told from a
    // whole one.
    return s + "COMPLETE" + Nul;
}
// The two-file form, data file first and index second, as most cases need it.
std::string TodaysMarker(const std::string& folder, const Placed& data, const Placed& index) {
    return MarkerOf(folder, {data, index});
}

// Every entry below the folder but those named in skip, links not followed:
// its kind, where a link leads, a file's bytes.
std::string Snapshot(const fs::path& folder, const std::vector<std::string>& skip = {}) {
    // The paths are gathered and sorted before anything is written out, because a directory is
    // walked in no fixed order and two snapshots of an unchanged tree must be equal.
    std::vector<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string relative = e.path().lexically_relative(folder).string();
        // A name in skip covers the entry itself and all that lies below it. The slash is added
        // before comparing so that "DB" covers "DB/VELT.DTA" but would not cover a neighbour such
        // as "DB2".
        const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
            return relative == s || relative.rfind(s + "/", 0) == 0;
        });
        if (!skipped) entries.push_back(e.path());
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const fs::path& p : entries) {
        out += p.lexically_relative(folder).string();
        // The state of the link itself, not of what it leads to, so a link that was replaced by a
        // file, or led elsewhere, shows as a change.
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_symlink(st)) {
            out += " -> " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(st)) {
            // The colon right after the name is relied on below: the search for ".new:" finds a
            // regular file left under a temporary's name.
            out += ": " + testing_support::SlurpFile(p);
        } else {
            // Folders and the FIFO are noted by their kind alone. A FIFO must not be opened here,
            // since reading it would wait for a writer that never comes.
            out += " (" + std::to_string(static_cast<int>(st.type())) + ")";
        }
        out += "\n";
    }
    return out;
}

// A start directory w with VELT.CFG, the pair DB\VELT holding "Old", two
// files in DB that a marker could send somewhere, and victim\ beside DB.
void MakeTree(const fs::path& w) {
    fs::create_directories(w / "DB");
    fs::create_directories(w / "victim");
    // The folder is given relative to the start directory, which is why RunIn makes w the current
    // directory of each program.
    Write(w / "VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    Write(w / "DB/VELT.DTA", DataOf("Old"));
    Write(w / "DB/VELT.inx", IndexOf("Old"));
    Write(w / "DB/payload1", "PWNED\n");
    Write(w / "DB/payload2", "PWNED 2\n");
    // Only target exists at first. The cases also name target2, so both a file overwritten and a
    // file newly made in victim would show in the snapshot.
    Write(w / "victim/target", "the user's file\n");
}

// The new pair of a save that stopped after its marker: the temporaries in
// the folders given.
void NewPairWaiting(const fs::path& dataFolder, const fs::path& indexFolder) {
    // The temporaries carry the same AAAAAA as the markers planted beside them. Their record is
    // "New" where the pair in place has "Old", so the first letters of a file tell which pair it
    // belongs to.
    Write(dataFolder / "VELT.DTA.AAAAAA.new", DataOf("New"));
    Write(indexFolder / "VELT.inx.AAAAAA.new", IndexOf("New"));
}

struct Case {
    // Shown when a check fails, and also read by the test: a case of the pair's own whose text
    // contains "side file" has its VELT.VSD checked as well, so rewording it can switch that check
    // on or off.
    const char* what;
    // Plants the files into the start directory w; db is w's DB folder.
    std::function<void(const fs::path& w, const std::string& db)> plant;
    bool ours;  // a marker the pair's own save wrote: velt and an import finish it
};

// Each case is run against all four programs, each time on a new tree. The cases to be left alone
// come first, then those that must be finished.
const Case Cases[] = {
    {"absolute names outside the folder",
     [](const fs::path& w, const std::string&) {
         // The marker's folder is not where the database lies, as after a move, and DB holds files
         // called payload1 and payload2. A reader that put the present folder in place of /nowhere
         // would find real files to send into victim.
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker("/nowhere", {"R", "/nowhere/payload1", (w / "victim/target").string()},
                            {"C", "/nowhere/payload2", (w / "victim/target2").string()}));
     },
     false},
    {"names relative to the start directory",
     [](const fs::path& w, const std::string& db) {
         // These names lead to real files, because the program runs with w as its current
         // directory: DB/payload1 is there to be taken and victim/target to be overwritten.
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", "DB/payload1", "victim/target"},
                            {"C", "./DB/payload2", "victim/../victim/target2"}));
     },
     false},
    {"names that climb out of the folder with ..",
     [](const fs::path& w, const std::string& db) {
         // Each name begins with the database folder's own path, so comparing the beginnings of
         // the names is not enough to see that the targets lie in victim.
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/payload1", db + "/../victim/target"},
                            {"R", db + "/payload2", db + "/../DB/../victim/target2"}));
     },
     false},
    {"a link in the folder that leads out of it",
     [](const fs::path& w, const std::string& db) {
         // The link is relative to DB and leads to w/victim. The targets then hold no ".." and
         // look like names below DB; only following the link shows where they lie.
         fs::create_directory_symlink("../victim", w / "DB/out");
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/payload1", db + "/out/target"},
                            {"R", db + "/payload2", db + "/out/target2"}));
     },
     false},
    {"the files of another database in the folder",
     [](const fs::path& w, const std::string& db) {
         // Everything here lies in the right folder and is named as a save would name it, but for
         // OTHER. Acting on the marker would put "Planted" in place of "Other", which the
         // snapshots show.
         Write(w / "DB/OTHER.DTA", DataOf("Other"));
         Write(w / "DB/OTHER.inx", IndexOf("Other"));
         Write(w / "DB/OTHER.DTA.AAAAAA.new", DataOf("Planted"));
         Write(w / "DB/OTHER.inx.AAAAAA.new", IndexOf("Planted"));
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/OTHER.DTA.AAAAAA.new", db + "/OTHER.DTA"},
                            {"R", db + "/OTHER.inx.AAAAAA.new", db + "/OTHER.inx"}));
     },
     false},
    {"a temporary of the pair's own name that is a link out of the folder",
     [](const fs::path& w, const std::string& db) {
         // All the names in this marker are the pair's own; only the kind of the data temporary is
         // wrong. Finishing it would put the user's file, or a link to it, in the place of
         // VELT.DTA.
         fs::create_symlink("../victim/target", w / "DB/VELT.DTA.AAAAAA.new");
         Write(w / "DB/VELT.inx.AAAAAA.new", IndexOf("New"));
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"C", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                            {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"}));
     },
     false},
    {"the older fixed marker with names outside the folder",
     [](const fs::path& w, const std::string& db) {
         // This form has no number in its heading, no folder field and no letter before each file:
         // just temporary and target twice, then the closing word. The marker's own name has no
         // AAAAAA part either.
         Write(w / "DB/VELT.commit", "VELTARO PAIR" + Nul + db + "/payload1" + Nul +
                                         (w / "victim/target").string() + Nul + db + "/payload2" +
                                         Nul + (w / "victim/target2").string() + Nul + "COMPLETE" +
                                         Nul);
     },
     false},
    {"a marker that is a link to a marker of the pair's own outside the folder",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         // The contents are right and the new pair is waiting, so nothing but the marker being a
         // link speaks against finishing it.
         Write(w / "victim/marker",
               TodaysMarker(db, {"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                            {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"}));
         fs::create_symlink("../victim/marker", w / "DB/VELT.commit.AAAAAA");
     },
     false},
    {"a marker cut short after a name outside the folder",
     [](const fs::path& w, const std::string& db) {
         const std::string whole =
             TodaysMarker(db, {"R", db + "/VELT.DTA.AAAAAA.new", (w / "victim/target").string()},
                          {"R", db + "/payload2", db + "/VELT.inx"});
         // The cut falls just before the second temporary's name. What stays is the heading, the
         // folder, the whole first entry with its target in victim, and the second entry's "R";
         // the closing word is gone.
         Write(w / "DB/VELT.commit.AAAAAA", whole.substr(0, whole.find(db + "/payload2")));
     },
     false},
    {"a marker of the pair with a third file outside the folder",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         // The first two entries are good and their temporaries are waiting. A reader that acted
         // on entries as it met them would have replaced the pair before it came to the third, so
         // all names must be judged first.
         Write(w / "DB/VELT.commit.AAAAAA",
               MarkerOf(db, {{"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                             {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"},
                             {"R", db + "/payload1", (w / "victim/target").string()}}));
     },
     false},
    {"a marker that sends the side file onto a file outside the folder",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         Write(w / "DB/VELT.VSD.AAAAAA.new", "PLANTED\n");
         // The side file's temporary has the pair's own name here; only its target is wrong, so
         // both names of an entry need checking.
         Write(w / "DB/VELT.commit.AAAAAA",
               MarkerOf(db, {{"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                             {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"},
                             {"R", db + "/VELT.VSD.AAAAAA.new", (w / "victim/target").string()}}));
     },
     false},
    {"a marker of the pair with another database's side file",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         // The third file stays within the database folder under a well-formed name, and is
         // refused because its name is that of another database.
         Write(w / "DB/OTHER.VSD.AAAAAA.new", "PLANTED\n");
         Write(w / "DB/VELT.commit.AAAAAA",
               MarkerOf(db, {{"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                             {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"},
                             {"R", db + "/OTHER.VSD.AAAAAA.new", db + "/OTHER.VSD"}}));
     },
     false},
    {"a FIFO as a marker",
     [](const fs::path& w, const std::string&) {
         // A program that simply opened this to read it would wait for a writer and never return.
         // The assertion leaves only this function; the test looks for the failure after planting.
         ASSERT_EQ(::mkfifo((w / "DB/VELT.commit.AAAAAA").c_str(), 0644), 0);
     },
     false},
    {"a marker of the pair's own",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                            {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"}));
     },
     true},
    {"a marker of the pair's own and its side file",
     [](const fs::path& w, const std::string& db) {
         NewPairWaiting(w / "DB", w / "DB");
         // The side file is made with the program's own writers, in the order head, entries, end,
         // the end being given the number of entries.
         std::string side;
         velt::AppendSideHead(side);
         velt::SideEntry entry;
         entry.Assign("new-uid", "");
         // The digest is that of the "New" line without its CR. It ties the entry to the record in
         // the waiting data file, and not to the "Old" one still in place.
         velt::AppendSideEntry(side, 1, velt::DataLineDigest(DataOf("New").substr(0, 349)), entry);
         velt::AppendSideEnd(side, 1);
         Write(w / "DB/VELT.VSD.AAAAAA.new", side);
         Write(w / "DB/VELT.commit.AAAAAA",
               MarkerOf(db, {{"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                             {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"},
                             {"R", db + "/VELT.VSD.AAAAAA.new", db + "/VELT.VSD"}}));
     },
     true},
    {"a marker of the pair's own first save, cut short after its data file",
     [](const fs::path& w, const std::string& db) {
         // The state half way through: the new data file is already in place and its temporary
         // gone, while the index has only its temporary. The marker still names the missing data
         // temporary, which must count as done and not as an error.
         Write(w / "DB/VELT.DTA", DataOf("New"));
         fs::remove(w / "DB/VELT.inx");
         Write(w / "DB/VELT.inx.AAAAAA.new", IndexOf("New"));
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                            {"R", db + "/VELT.inx.AAAAAA.new", db + "/VELT.inx"}));
     },
     true},
    {"a marker of the pair's own written before the folder moved",
     [](const fs::path& w, const std::string&) {
         NewPairWaiting(w / "DB", w / "DB");
         // The folder field and all four names agree on a place that no longer holds the files, so
         // the pair has to be found in the present folder. This is also the one case to be
         // finished that has a "C" entry.
         const std::string was = "/old/place/DB";
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(was, {"R", was + "/VELT.DTA.AAAAAA.new", was + "/VELT.DTA"},
                            {"C", was + "/VELT.inx.AAAAAA.new", was + "/VELT.inx"}));
     },
     true},
    {"a marker of the pair's own whose index is a link to another folder",
     [](const fs::path& w, const std::string& db) {
         fs::create_directory(w / "linked");
         fs::rename(w / "DB/VELT.inx", w / "linked/VELT.inx");
         fs::create_symlink("../linked/VELT.inx", w / "DB/VELT.inx");
         // The index's temporary waits beside the real index and not beside the link in DB, so
         // finishing has to reach into the linked folder.
         NewPairWaiting(w / "DB", w / "linked");
         // The index's name as the save found it through the link.
         const std::string index = (w / "." / "DB/../linked/VELT.inx").string();
         // The index's names hold ".." and lead out of DB, as in refused cases above, yet they are
         // the pair's own because DB/VELT.inx itself leads there.
         Write(w / "DB/VELT.commit.AAAAAA",
               TodaysMarker(db, {"R", db + "/VELT.DTA.AAAAAA.new", db + "/VELT.DTA"},
                            {"R", index + ".AAAAAA.new", index}));
     },
     true},
};

enum class Program { Velt, Export, DryRun, Import };
constexpr Program Programs[] = {Program::Velt, Program::Export, Program::DryRun, Program::Import};

const char* NameOf(Program p) {
    switch (p) {
        case Program::Velt:
            return "velt";
        case Program::Export:
            return "velt-convert export";
        case Program::DryRun:
            return "velt-convert import --dry-run";
        case Program::Import:
            return "velt-convert import";
    }
    return "";
}

struct Outcome {
    bool ran = false;    // velt reached its main screen; velt-convert ended with 0
    std::string report;  // what it said
    // Filled by velt-convert only; it stays empty for velt.
    std::string out;
};

// Runs the program in w, its current directory, as the user would.
Outcome RunIn(Program p, ProgramFixture& fx) {
    const fs::path w = fx.dir.Path();
    Outcome o;
    if (p == Program::Velt) {
        // velt runs inside the test's own process, so the process's current directory is changed
        // for the run and then put back. velt-convert is a process of its own and is given w
        // directly.
        const fs::path before = fs::current_path();
        fs::current_path(w);
        o.ran = !fx.Run().ended;
        fs::current_path(before);
        // What the start told the user on its console.
        for (const std::string& line : fx.machine.machine.consoleLines) o.report += line + "\n";
        return o;
    }
    std::vector<std::string> args = {testing_support::VeltConvert};
    if (p == Program::Export) args.insert(args.end(), {"export", "--format", "csv"});
    if (p == Program::DryRun) args.insert(args.end(), {"import", "--dry-run", "-"});
    if (p == Program::Import) args.insert(args.end(), {"import", "-"});
    // All three commands get the same input, a heading and one record called "Added". The real
    // import therefore changes the pair even when it leaves the marker alone.
    testing_support::ProcessResult r = testing_support::RunProcess(args, "Name\r\nAdded\r\n", w);
    o.ran = r.status == 0;
    o.report = r.err;
    o.out = r.out;
    return o;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PlantedMarker, OnlyThePairsOwnMarkerIsActedOnAndNothingOutsideChanges) {
    for (const Case& c : Cases) {
        for (Program p : Programs) {
            SCOPED_TRACE(std::string(c.what) + ", " + NameOf(p));
            // A new tree for each program, so that what one of them finished or wrote is not what
            // the next one finds.
            ProgramFixture fx;
            const fs::path w = fx.dir.Path();
            MakeTree(w);
            c.plant(w, (w / "DB").string());
            // A failed assertion inside plant returns from plant alone. Without this line the
            // program would run on a tree that was only partly set up.
            if (HasFatalFailure()) return;
            // The lock file is the database's own and may appear; the link
            // target folder is the pair's too.
            const std::string outside = Snapshot(w, {"DB", "linked"});
            // Taken after planting, so the planted files count as part of what must stay. This one
            // covers the whole tree but the lock file; the one below covers DB without the
            // database's own files, for the import that may rewrite those.
            const std::string all = Snapshot(w, {"DB/VELT.LCK"});
            const bool writes = p == Program::Velt || p == Program::Import;
            const std::string rest =
                Snapshot(w / "DB", {"VELT.LCK", "VELT.DTA", "VELT.inx", "VELT.VSD"});

            const Outcome o = RunIn(p, fx);
            EXPECT_EQ(Snapshot(w, {"DB", "linked"}), outside);
            if (!c.ours) {
                // Used as found, the marker kept and reported, nothing else in
                // the folder changed.
                EXPECT_TRUE(o.ran) << o.report;
                EXPECT_TRUE(Contains(o.report, "Not acted on : ") &&
                            Contains(o.report, "VELT.commit"))
                    << o.report;
                // The import still adds its record to the pair, so the pair's files are left out
                // of the comparison. That "Old" is still in the data file shows the record was
                // added to the pair as found.
                if (p == Program::Import) {
                    EXPECT_EQ(Snapshot(w / "DB", {"VELT.LCK", "VELT.DTA", "VELT.inx", "VELT.VSD"}),
                              rest);
                    EXPECT_TRUE(Contains(fx.dir.Read("DB/VELT.DTA"), "Old")) << c.what;
                } else {
                    EXPECT_EQ(Snapshot(w, {"DB/VELT.LCK"}), all);
                }
                if (p == Program::Export) {
                    EXPECT_TRUE(Contains(o.out, "Old")) << o.out;
                }
            } else if (writes) {
                // Finished first: the new pair, and no marker or temporary left.
                EXPECT_TRUE(o.ran) << o.report;
                // Only the beginning of each file is compared, since the import also adds a record
                // of its own. The index holds just two characters of the name, hence "Ne".
                EXPECT_EQ(fx.dir.Read("DB/VELT.DTA").substr(0, 3), "New");
                EXPECT_EQ(fx.dir.Read("DB/VELT.inx").substr(0, 2), "Ne");
                // The whole of w is searched, not just DB, so that a temporary left in the linked
                // folder is found too.
                const std::string left = Snapshot(w, {"DB/VELT.LCK"});
                EXPECT_FALSE(Contains(left, "VELT.commit") || Contains(left, ".new:")) << left;
                // The side file of the marker went into place with the pair,
                // and its entry stays its record's.
                if (Contains(c.what, "side file")) {
                    EXPECT_TRUE(Contains(fx.dir.Read("DB/VELT.VSD"), " new-uid\n"));
                }
            } else {
                // A command that only reads finishes nothing and says why.
                EXPECT_FALSE(o.ran);
                EXPECT_TRUE(Contains(o.report, "start velt")) << o.report;
                // The refusal must leave the marker and the temporaries as they were, or velt
                // would have nothing to finish at its next start.
                EXPECT_EQ(Snapshot(w, {"DB/VELT.LCK"}), all);
            }
        }
    }
}

}  // namespace
