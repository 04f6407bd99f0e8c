#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include "support/headless_program.h"

using testing_support::TempDir;

TEST(DosFiles, NamesAreFoundWhateverTheirCase) {
    TempDir dir;
    dir.Write("Db/Velt.dta", "x");
    platform::DosFiles files(dir.Path().string());
    std::string root = dir.Path().string();
    EXPECT_EQ(files.HostPath(".\\DB\\VELT.DTA"), root + "/./Db/Velt.dta");
    EXPECT_TRUE(files.Exists(".\\db\\velt.DTA"));
    EXPECT_TRUE(files.Exists("DB"));
    EXPECT_TRUE(files.Exists(".\\DB\\"));
    EXPECT_FALSE(files.Exists(".\\DB\\VELT.INX"));
    // A name that does not exist yet keeps the case it was given in.
    EXPECT_EQ(files.HostPath("DB\\New.Inx"), root + "/Db/New.Inx");
}

TEST(DosFiles, ListingsKeptForAStartAnswerAsTheFolderDidWhenFirstAsked) {
    TempDir dir;
    dir.Write("Db/Velt.dta", "x");
    platform::DosFiles files(dir.Path().string());
    const std::string root = dir.Path().string();
    {
        platform::FolderListings listings(files);
        EXPECT_EQ(files.HostPath(".\\DB\\VELT.DTA"), root + "/./Db/Velt.dta");
        EXPECT_FALSE(files.Exists("DB\\VELT.INX"));
        // Made after the folder was listed: under the name asked for, it is
        // found; under another case, the listing taken first still answers.
        dir.Write("Db/VELT.INX", "x");
        dir.Write("Db/velt.lck", "x");
        EXPECT_TRUE(files.Exists("DB\\VELT.INX"));
        EXPECT_FALSE(files.Exists("DB\\VELT.LCK"));
        {
            // Listings made while these live answer from them.
            platform::FolderListings inner(files);
            EXPECT_FALSE(files.Exists("DB\\VELT.LCK"));
        }
    }
    // Without the listings, the folder is asked again.
    EXPECT_EQ(files.HostPath("DB\\VELT.LCK"), root + "/Db/velt.lck");
}

TEST(DosFiles, DrivesAndRootsMapOntoTheOneRoot) {
    TempDir dir;
    platform::DosFiles files(dir.Path().string());
    EXPECT_EQ(files.HostPath("C:\\"), "/");
    EXPECT_EQ(files.HostPath("\\"), "/");
    EXPECT_EQ(files.HostPath("c:\\TMP"), files.HostPath("\\tmp"));
    EXPECT_EQ(platform::DosFiles("/").StartDirectory(), "C:\\");
    EXPECT_EQ(platform::DosFiles("/home/me/").StartDirectory(), "C:\\home\\me");
    // A start directory joined with "\VELT.CFG" names the file at a root as well.
    EXPECT_EQ(platform::DosFiles("/").HostPath("C:\\\\VELT.CFG"), "/VELT.CFG");
}
