// Locales for tests of the charset that the terminal follows: the machine's
// own ISO-8859-1 locale, or one that localedef builds into a private
// directory (then named to glibc by LOCPATH) where the machine lacks it.
#pragma once

#include <string>

namespace testing_support {

// The name of a usable ISO-8859-1 locale; empty when none can be had.
std::string LatinOneLocale();

// LC_ALL set to a locale for the life of the object (and setlocale(LC_CTYPE)
// taken from it), then put back as it was.
class LocaleForTest {
  public:
    explicit LocaleForTest(const std::string& name);
    ~LocaleForTest();
    LocaleForTest(const LocaleForTest&) = delete;
    LocaleForTest& operator=(const LocaleForTest&) = delete;

  private:
    bool had_ = false;
    std::string before_;
    std::string ctype_;
};

}  // namespace testing_support
