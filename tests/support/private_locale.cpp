/*
 * Looks for a usable ISO-8859-1 locale, first among installed names and then by building one with
 * localedef, and switches the process to a named locale for an object's lifetime. The search runs
 * once, because a build sets LOCPATH and leaves its directory in place until the process exits.
 * Environment and LC_CTYPE are shared by the whole process, so nested switches must be undone in
 * reverse order.
 */
#include "support/private_locale.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

namespace {

bool Usable(const char* name) {
    locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    freelocale(l);
    return true;
}

std::string Find() {
    for (const char* name :
         {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "en_GB.ISO-8859-1", "de_DE", "en_US"}) {
        if (!Usable(name)) continue;
        locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        locale_t old = uselocale(l);
        // A bare name such as "de_DE" doesn't tell its charset, so the locale itself is asked.
        const std::string codeset = nl_langinfo(CODESET);
        uselocale(old);
        freelocale(l);
        if (codeset == "ISO-8859-1") return name;
    }
    // localedef from glibc, with the locale sources of Debian's "locales".
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velt-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i de_DE -f ISO-8859-1 '" +
                                (dir / "de_DE.ISO-8859-1").string() + "' >/dev/null 2>&1";
    // localedef can return nonzero for mere warnings, so the build counts as failed only if
    // LC_CTYPE is absent too.
    if (std::system(command.c_str()) != 0 &&
        !std::filesystem::exists(dir / "de_DE.ISO-8859-1" / "LC_CTYPE")) {
        return {};
    }
    // Static, because the exit handler captures nothing and runs long after this function
    // returned.
    static const std::filesystem::path made = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    setenv("LOCPATH", dir.c_str(), 1);
    return Usable("de_DE.ISO-8859-1") ? "de_DE.ISO-8859-1" : std::string();
}

}  // namespace

std::string LatinOneLocale() {
    static const std::string name = Find();
    return name;
}

LocaleForTest::LocaleForTest(const std::string& name) {
    if (const char* v = getenv("LC_ALL")) {
        had_ = true;
        before_ = v;
    }
    // Copied at once, since a later setlocale may overwrite the string it returned.
    ctype_ = setlocale(LC_CTYPE, nullptr);
    setenv("LC_ALL", name.c_str(), 1);
    setlocale(LC_CTYPE, "");
}

LocaleForTest::~LocaleForTest() {
    if (had_) {
        setenv("LC_ALL", before_.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    setlocale(LC_CTYPE, ctype_.c_str());
}

}  // namespace testing_support
