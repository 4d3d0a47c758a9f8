// Installing this build as a sysop would (cmake --install into a prefix)
// and using what was installed: the programs, their manual pages and their
// bash completions.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/zeb_test.h"

namespace zeb {
namespace {

using test::fs::path;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The option words as zeb --help lists them ("  WORD  text" lines).
std::vector<std::string> help_words() {
    // The words are read from the program itself, so the manual page and the completion are held
    // against what the binary prints and not against a second list kept here.
    auto r = test::run_zeb({"--help"}, {});
    std::vector<std::string> words;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        // A word line has exactly two blanks and then a capital. Lines indented deeper have a
        // blank at index 2 and options such as --version a dash, so both are passed over. The
        // length is tested first because the other tests read indexes 0 to 2.
        if (line.size() < 4 || line[0] != ' ' || line[1] != ' ' || line[2] < 'A' || line[2] > 'Z') continue;
        // The word ends at the first blank after the indent: in "  SORT          Sort file
        // listings" that blank is at index 6, so 6 - 2 = 4 characters are taken from index 2.
        std::string word = line.substr(2, line.find(' ', 2) - 2);
        // The usage line and the environment variables have the same shape as word lines and are
        // taken out by name. COMSPEC keeps its comma here because the word is cut at a blank only.
        if (word != "ZEB" && word.rfind("ZEB_DRIVE", 0) != 0 && word != "COMSPEC,") words.push_back(word);
    }
    return words;
}

// Googletest builds a new fixture object for each test, so each one installs into its own
// temporary directory and sees nothing of the others.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        // This installs what is already built in ZEB_BUILD_DIR; --prefix takes the place of the
        // configured prefix for this one call.
        auto r = test::run_program({CMAKE_COMMAND, "--install", ZEB_BUILD_DIR, "--prefix", prefix().string()}, {});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to look
        // for programs that were not installed.
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    }
    // The prefix is one level down, which leaves the top of the temporary directory free to serve
    // as drive C: in the first test.
    path prefix() const { return tmp.path() / "usr"; }
    path bin(const std::string& name) const { return prefix() / "bin" / name; }
    path man_page(const std::string& name) const { return prefix() / "share/man/man1" / (name + ".1"); }
    path completion(const std::string& name) const { return prefix() / "share/bash-completion/completions" / name; }
    // What the completion function offers for the words typed so far (the
    // last one being completed).
    std::string complete(const std::string& program, const std::string& typed) {
        // The typed text goes into the array unquoted, so bash splits it and removes its quotes as
        // on a command line. "zeb sort da" gives three words and COMP_CWORD 2, the index of the
        // last. The function is called by hand with the variables bash would set, and its offers
        // are joined by blanks.
        std::string script = "source '" + completion(program).string() + "'; COMP_WORDS=(" + typed +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" + program + "; echo \"${COMPREPLY[*]}\"";
        auto r = test::run_program({"bash", "-c", script}, {});
        // The exit code is that of the closing echo, so a script that cannot be sourced or a
        // missing function shows in the error text, which must be empty.
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        return r.output;
    }
    test::temp_dir tmp;
};

TEST_F(Installed, ProgramsRunFromThePrefix) {
    auto v = test::run_program({bin("zeb").string(), "--version"}, {});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.output, "ZEB 3.01\n");

    // A configuration made by the installed zebconf, and a run on it.
    std::map<std::string, std::string> env{{"ZEB", "C:\\ZEB"}, {"ZEB_DRIVE_C", tmp.str()}};
    // ZEB_DRIVE_C makes the temporary directory drive C:, so C:\ZEB is this directory on disk.
    path conf = tmp.path() / "ZEB";
    // The steps build on each other: init makes the configuration, set and load change it and zeb
    // reads it. That is why their exit codes are asserted and not just expected.
    auto init = test::run_program({bin("zebconf").string(), "init"}, env);
    ASSERT_EQ(init.exit_code, 0) << init.errors;
    auto set = test::run_program({bin("zebconf").string(), "set", "config.bbs_type=7"}, env);
    ASSERT_EQ(set.exit_code, 0) << set.errors;
    // The value is given as a number and reported by name, old value first.
    EXPECT_EQ(set.output, "config.bbs_type: \"RA_202\" -> \"NONE\"\n");
    // A document of one key changes that key only.
    auto load = test::run_program({bin("zebconf").string(), "load", "-"}, env, tmp.str(), {},
                                  "[config]\nsysop_name = 'Joe Sysop'\n");
    ASSERT_EQ(load.exit_code, 0) << load.errors;
    // The whole output is compared, so a second changed key, such as the bbs_type set just before,
    // would show up as another line.
    EXPECT_EQ(load.output, "config.sysop_name: \"\" -> \"Joe Sysop\"\n");
    // SROT is misspelt on purpose: an unknown word is noted in the log and the run still ends with
    // 0.
    auto run = test::run_program({bin("zeb").string(), "SORT", "SROT"}, env, tmp.str());
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    std::string log = test::read_file(conf / "ZEB.LOG");
    EXPECT_TRUE(has(log, "---- ZEB 3.01")) << log;
    EXPECT_TRUE(has(log, "Command line  : 'SORT SROT'")) << log;
    EXPECT_TRUE(has(log, "? Unknown option 'SROT'")) << log;
    // And a fresh configuration lists no log yet.
    EXPECT_TRUE(has(log, "! No logfiles enabled, some options may not run properly")) << log;
    EXPECT_TRUE(has(log, "Failed operations: 3")) << log;
}

TEST_F(Installed, ManualPagesRenderCleanAndNameEveryWord) {
    for (const char* name : {"zeb", "zebconf"}) {
        // With -z groff formats the page without printing it and -ww turns on its warnings, so the
        // error text holds nothing but complaints. A warning alone need not change the exit code,
        // hence the check for empty errors.
        auto groff = test::run_program({"groff", "-ww", "-z", "-man", man_page(name).string()}, {});
        EXPECT_EQ(groff.exit_code, 0) << name;
        EXPECT_EQ(groff.errors, "") << name;
        // -l takes a file instead of searching the manual path. The set width keeps line breaks
        // the same on any terminal, and cat as the pager keeps man from waiting.
        auto man = test::run_program({"man", "-l", man_page(name).string()}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
        EXPECT_EQ(man.exit_code, 0) << name << man.errors;
        for (const char* section : {"NAME", "SYNOPSIS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
            EXPECT_TRUE(has(man.output, std::string("\n") + section + "\n")) << name << ": " << section;
        EXPECT_TRUE(has(man.output, "ZEB_DRIVE_<letter>")) << name;
        EXPECT_TRUE(has(man.output, "30 4 * * *")) << name;   // a crontab line
    }
    auto page = test::run_program({"man", "-l", man_page("zeb").string()}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
    std::vector<std::string> words = help_words();
    // The count guards the loop below, which would pass on an empty or shortened list. A new
    // option word in the help needs this number raised.
    ASSERT_EQ(words.size(), 40u);
    // The line break and seven blanks ask for the word at the start of an indented line, so a
    // mention in running text does not count.
    for (const std::string& word : words) EXPECT_TRUE(has(page.output, "\n       " + word)) << word;
    // 130 and 143 are the shell's 128 plus the signal number: 2 for SIGINT and 15 for SIGTERM.
    for (const char* part : {"--help", "--version", "'?'", "COMSPEC", "PATH", "ERRORS.ZEB", "SORT[2,5-7]", "SIGINT",
                             "SIGTERM", "\n       130 ", "\n       143 ", "SORT[abc]"})
        EXPECT_TRUE(has(page.output, part)) << part;
    auto conf = test::run_program({"man", "-l", man_page("zebconf").string()}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
    for (const char* part : {"--replace", "no change", "filearea.2.options.SORT: 0 -> 1"})
        EXPECT_TRUE(has(conf.output, part)) << part;
}

TEST_F(Installed, CompletionOffersTheWords) {
    EXPECT_EQ(complete("zeb", "zeb SO"), "SORT\n");
    // Lower case input matches too, and the offers come back in capitals.
    EXPECT_EQ(complete("zeb", "zeb sort da"), "DAILYDL DAILYUL DAILY_MAINT\n");
    EXPECT_EQ(complete("zeb", "zeb --v"), "--version\n");
    // The quotes keep the bracket out of reach of bash's file name patterns. No offer leaves just
    // the line end of the echo.
    EXPECT_EQ(complete("zeb", "zeb 'SORT[2'"), "\n");
    // Every word of the help, typed in full, is offered.
    for (std::string word : help_words()) {
        // The x's stand for a number the user types, so only the constant part of the word can be
        // offered.
        if (word == "OKFILExxxxx") word = "OKFILE";
        // A word may also begin longer ones, so it is searched for among the offers. The blank put
        // before both sides lets the first offer match and keeps a word from matching inside
        // another.
        EXPECT_TRUE(has(" " + complete("zeb", "zeb " + word), " " + word)) << word;
    }

    // The quoted empty word makes COMP_CWORD 1; without it the program name itself would be the
    // word being completed.
    EXPECT_EQ(complete("zebconf", "zebconf ''"), "init dump load get set demo help\n");
    // The directory after -C is the option's value, so the word after it is still completed as a
    // command.
    EXPECT_EQ(complete("zebconf", "zebconf -C /tmp i"), "init\n");
    EXPECT_EQ(complete("zebconf", "zebconf init -"), "--force --linux\n");
    EXPECT_EQ(complete("zebconf", "zebconf load --r"), "--replace\n");
    // The offer stops at the dot because a record number and a field follow, as in
    // filearea.2.options.SORT.
    EXPECT_EQ(complete("zebconf", "zebconf set file"), "filearea.\n");
}

}  // namespace
}  // namespace zeb
