// velt_helpc: builds the help file VELT.HLP from its readable source.
//
//     velt_helpc help/pages.txt VELT.HLP
//
// The source holds one page after another. A page starts with a line
//
//     @page NUMBER TITLE
//
// (NUMBER 1 to 37, the help context it serves; TITLE is for the reader of the
// source only) and goes on with up to ten lines of text of at most 70
// characters each, written as UTF-8 and stored in code page 437. Empty lines
// at the end of a page are dropped; blanks at the end of a line too. Before
// the first page, empty lines and lines starting with "#" are comments.
//
// Every page from 1 to 37 must be there exactly once, with some text.
// Anything else is refused: every fault is reported as "SOURCE:LINE: page N:
// ...", the exit status is 1, and no help file is left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/help_file.h"
#include "values/cp437.h"

namespace {

struct SourcePage {
    int sourceLine = 0;              // of its @page line
    std::vector<std::string> lines;  // code page 437
    std::vector<int> lineNumbers;    // source line of each
};

class Compiler {
  public:
    explicit Compiler(std::string sourceName) : sourceName_(std::move(sourceName)) {}

    void Compile(std::string_view source) {
        int lineNumber = 0;
        std::size_t start = 0;
        while (start < source.size()) {
            std::size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            std::string_view line = source.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            HandleLine(++lineNumber, line);
            start = end + 1;
        }
        FinishPage();
        for (int number = 1; number <= velt::HelpPageCount; ++number) {
            if (!pages_[static_cast<std::size_t>(number)]) {
                errors_.push_back(sourceName_ + ": page " + std::to_string(number) + " is missing");
            }
        }
    }

    const std::vector<std::string>& Errors() const { return errors_; }

    std::vector<velt::HelpPage> Pages() const {
        std::vector<velt::HelpPage> pages;
        for (int number = 1; number <= velt::HelpPageCount; ++number) {
            const SourcePage& source = *pages_[static_cast<std::size_t>(number)];
            velt::HelpPage page;
            for (std::size_t i = 0; i < source.lines.size(); ++i) page[i] = source.lines[i];
            pages.push_back(page);
        }
        return pages;
    }

  private:
    void Error(int line, const std::string& message) {
        std::string where = sourceName_ + ":" + std::to_string(line) + ": ";
        if (current_ > 0) where += "page " + std::to_string(current_) + ": ";
        errors_.push_back(where + message);
    }

    void HandleLine(int lineNumber, std::string_view line) {
        if (!line.empty() && line.front() == '@') {
            FinishPage();
            StartPage(lineNumber, line);
            return;
        }
        if (!insidePage_) {
            if (StripTrailingBlanks(line).empty() || line.front() == '#') return;
            Error(lineNumber, "text before the first \"@page\" line");
            return;
        }
        if (current_ == 0) return;  // a page whose @page line was refused
        std::optional<std::string> text = ToCodePage(lineNumber, line);
        if (!text) return;
        if (text->size() > velt::HelpLineWidth) {
            Error(lineNumber, "line of " + std::to_string(text->size()) + " characters, over 70");
        }
        SourcePage& page = *pages_[static_cast<std::size_t>(current_)];
        page.lines.push_back(*text);
        page.lineNumbers.push_back(lineNumber);
    }

    void StartPage(int lineNumber, std::string_view line) {
        insidePage_ = true;
        current_ = 0;
        std::istringstream words{std::string(line)};
        std::string directive, number;
        words >> directive >> number;
        if (directive != "@page") {
            Error(lineNumber,
                  "unknown line \"" + directive + "\"; a page starts with \"@page NUMBER TITLE\"");
            return;
        }
        bool digits = !number.empty() && number.size() <= 4 &&
                      number.find_first_not_of("0123456789") == std::string::npos;
        int value = digits ? std::stoi(number) : 0;
        if (!digits || value < 1 || value > velt::HelpPageCount) {
            Error(lineNumber, "page number \"" + number + "\" is not one of 1 to 37");
            return;
        }
        auto& slot = pages_[static_cast<std::size_t>(value)];
        if (slot) {
            current_ = value;
            Error(lineNumber, "page " + number + " again; it was begun at line " +
                                  std::to_string(slot->sourceLine));
            current_ = 0;
            return;
        }
        slot = SourcePage{lineNumber, {}, {}};
        current_ = value;
    }

    void FinishPage() {
        if (current_ == 0) return;
        SourcePage& page = *pages_[static_cast<std::size_t>(current_)];
        while (!page.lines.empty() && page.lines.back().empty()) {
            page.lines.pop_back();
            page.lineNumbers.pop_back();
        }
        if (page.lines.empty()) {
            Error(page.sourceLine, "the page has no text");
        } else if (page.lines.size() > static_cast<std::size_t>(velt::HelpLineCount)) {
            Error(
                page.lineNumbers[velt::HelpLineCount],
                "more than 10 lines (" + std::to_string(page.lines.size()) + "); this is line 11");
        }
        current_ = 0;
    }

    static std::string_view StripTrailingBlanks(std::string_view text) {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return text;
    }

    static std::string CodePoint(char32_t ch) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
        return buffer;
    }

    // The line's UTF-8 as code page 437, or nothing after reporting why not.
    std::optional<std::string> ToCodePage(int lineNumber, std::string_view line) {
        std::string out;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t at = i;
            char32_t ch = 0;
            if (!NextCodePoint(line, i, ch)) {
                Error(lineNumber, "not valid UTF-8 at byte " + std::to_string(at + 1));
                return std::nullopt;
            }
            if (ch < 0x20 || ch == 0x7F) {
                Error(lineNumber, "control character " + CodePoint(ch) +
                                      (ch == '\t' ? " (a tab); use blanks" : ""));
                return std::nullopt;
            }
            std::optional<std::uint8_t> code = values::UnicodeToCp437(ch);
            if (!code) {
                Error(lineNumber, "character " + CodePoint(ch) + " is not in code page 437");
                return std::nullopt;
            }
            out += static_cast<char>(*code);
        }
        return std::string(StripTrailingBlanks(out));
    }

    // One UTF-8 character from text[i], moving i past it; false for a
    // malformed, overlong or surrogate sequence.
    static bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& ch) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t smallest;
        if (lead < 0x80) {
            ch = lead;
            ++i;
            return true;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, ch = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, ch = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, ch = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            ch = (ch << 6) | (next & 0x3F);
        }
        if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
        i += extra + 1;
        return true;
    }

    std::string sourceName_;
    std::vector<std::string> errors_;
    std::optional<SourcePage> pages_[velt::HelpPageCount + 1];
    bool insidePage_ = false;
    int current_ = 0;  // the page being read; 0 for none
};

bool ReadFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    contents = s.str();
    return !in.bad();
}

// Through a temporary name, so that an interrupted build leaves no half file
// that looks finished.
bool WriteFile(const std::string& path, std::string_view bytes) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velt_helpc SOURCE OUTPUT\n"
                     "  builds the help file OUTPUT (VELT.HLP) from the help pages in SOURCE\n";
        return 2;
    }
    const std::string sourcePath = argv[1];
    const std::string outputPath = argv[2];

    std::string source;
    if (!ReadFile(sourcePath, source)) {
        std::cerr << "velt_helpc: cannot read " << sourcePath << "\n";
        return 1;
    }
    Compiler compiler(sourcePath);
    compiler.Compile(source);
    if (!compiler.Errors().empty()) {
        for (const std::string& error : compiler.Errors()) std::cerr << error << "\n";
        std::cerr << "velt_helpc: " << compiler.Errors().size()
                  << " fault(s); no help file written\n";
        // A help file from an earlier build must not pass for this one.
        std::error_code ec;
        std::filesystem::remove(outputPath, ec);
        return 1;
    }
    if (!WriteFile(outputPath, velt::BuildHelpFile(compiler.Pages()))) {
        std::cerr << "velt_helpc: cannot write " << outputPath << "\n";
        return 1;
    }
    return 0;
}
