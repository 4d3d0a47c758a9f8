// The fault loop and the operations it runs.
#include "tests/support/fault_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "platform/console.h"
#include "platform/process.h"
#include "tests/support/zeb_test.h"

namespace zeb::test {

// Checks how an operation on a directory tree behaves when one of its calls fails. The loop takes
// a snapshot of the old tree, runs once without a fault to learn the new tree and the call
// targets, then for each N restores the old tree, runs with call N failing, judges the result
// against both snapshots and runs again without a fault. The functions at the end supply such an
// operation: a whole zeb run whose failures are gathered from its logs, standard error and exit
// code. The prepare callback must give every fresh host the same state, or the runs cannot be
// compared.
tree_snapshot snapshot_tree(const fs::path& root) {
    tree_snapshot out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        tree_entry e;
        e.is_dir = it->is_directory();
        // Directories keep empty bytes and a default time; restore_tree does not set their times
        // either.
        if (!e.is_dir) {
            e.bytes = read_file(it->path());
            e.mtime = fs::last_write_time(it->path());
        }
        e.perms = fs::status(it->path()).permissions();
        out[fs::relative(it->path(), root).generic_string()] = std::move(e);
    }
    return out;
}

// Empties the root and builds the snapshot again. The order matters: permissions are opened, old
// content is removed, directories are made, files are filled, and directory permissions come last.
void restore_tree(const fs::path& root, const tree_snapshot& snapshot) {
    std::error_code ec;
    // Owner rights are added to a directory before the increment descends into it, so one left
    // without read permission can still be walked and emptied.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    for (const auto& [rel, e] : snapshot)
        if (e.is_dir) fs::create_directories(root / rel);
    for (const auto& [rel, e] : snapshot) {
        if (e.is_dir) continue;
        // Bytes go first, since writing would renew the modification time and a read-only mode
        // would refuse the write.
        write_file(root / rel, e.bytes);
        fs::last_write_time(root / rel, e.mtime);
        fs::permissions(root / rel, e.perms);
    }
    // A directory without write permission would refuse the files created above, so its mode is
    // set after them.
    for (const auto& [rel, e] : snapshot)
        if (e.is_dir) fs::permissions(root / rel, e.perms);
}

namespace {

// A null entry means the path is absent, and two absent paths are equal. Times and permissions are
// not compared, so a file rewritten with the same bytes counts as unchanged.
bool same_entry(const tree_entry* a, const tree_entry* b) {
    if (!a || !b) return a == b;
    return a->is_dir == b->is_dir && a->bytes == b->bytes;
}

const tree_entry* find(const tree_snapshot& s, const std::string& rel) {
    auto it = s.find(rel);
    return it == s.end() ? nullptr : &it->second;
}

bool ignored(const fault_loop& loop, const std::string& rel) { return loop.ignore && loop.ignore(rel); }

// The files that are neither their old nor their new version.
std::vector<std::string> mixed_files(const fault_loop& loop, const tree_snapshot& old_tree,
                                     const tree_snapshot& new_tree, const tree_snapshot& now) {
    // Names come from all three trees, so a leftover file found only in `now` is checked as well
    // as one that has vanished from it.
    std::set<std::string> names;
    for (const auto* s : {&old_tree, &new_tree, &now})
        for (const auto& [rel, e] : *s) names.insert(rel);
    std::vector<std::string> out;
    for (const std::string& rel : names) {
        if (ignored(loop, rel)) continue;
        const tree_entry* e = find(now, rel);
        // Absence is a version too: a file that only the new tree has may be missing after a
        // failure, but one present in both trees may not.
        if (same_entry(e, find(old_tree, rel)) || same_entry(e, find(new_tree, rel))) continue;
        const tree_entry* n = find(new_tree, rel);
        // The operation is asked about an intermediate version only for an existing file, and not
        // where the new tree has a directory of that name.
        if (e && !e->is_dir && (!n || !n->is_dir) && loop.between && loop.between(rel, e->bytes, n ? n->bytes : ""))
            continue;
        out.push_back(rel);
    }
    return out;
}

bool same_tree(const fault_loop& loop, const tree_snapshot& a, const tree_snapshot& b) {
    std::set<std::string> names;
    for (const auto* s : {&a, &b})
        for (const auto& [rel, e] : *s) names.insert(rel);
    for (const std::string& rel : names)
        if (!ignored(loop, rel) && !same_entry(find(a, rel), find(b, rel))) return false;
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n    " + l;
    return out;
}

fault_run run_once(const fault_loop& loop, host::system& h) {
    // Transitional: files/ reaches this host object through the bridge.
    return loop.run(h);
}

}  // namespace

// The tree must be in its old state on entry. Each N gets up to three checks: no mixed files, no
// changed outcome without a reported failure, and a following run that ends well. If the clean run
// does not complete, the result is 0 and the tree stays as that run left it.
int64_t run_fault_loop(const fault_loop& loop) {
    const tree_snapshot old_tree = snapshot_tree(loop.tree);
    std::vector<std::string> targets;
    {
        host::system h;
        loop.prepare(h);
        // Counted but never failed, for the targets of the calls.
        host::plan_fault(h, INT64_MAX, loop.kinds);
        h.faults.trace = &targets;
        fault_run clean = run_once(loop, h);
        h.faults.trace = nullptr;
        EXPECT_TRUE(clean.completed && clean.failures == 0)
            << "the operation fails without a fault:" << joined(clean.reports);
        if (!clean.completed) return 0;
    }
    const tree_snapshot new_tree = snapshot_tree(loop.tree);

    int64_t faulted = 0;
    int broken = 0;
    for (int64_t n = 1; n <= loop.most_runs && broken < 3; ++n) {
        // The clean run's calls up to N are those of the run that fails N.
        if (loop.tries && n <= int64_t(targets.size()) && !loop.tries(n, targets)) continue;
        restore_tree(loop.tree, old_tree);
        host::system h;
        loop.prepare(h);
        host::plan_fault(h, n, loop.kinds, loop.error_number, loop.disk_full);
        fault_run r = run_once(loop, h);
        const tree_snapshot now = snapshot_tree(loop.tree);
        // No call failed, so the run ended before reaching its Nth counted call and larger N would
        // add nothing.
        if (h.faults.failed == 0) {
            EXPECT_TRUE(r.completed && same_tree(loop, now, new_tree))
                << "a run past every call (" << n - 1 << ") does not end as the clean run";
            return faulted;
        }
        ++faulted;
        const std::string what = "call " + std::to_string(n) + " (" + host::call_kind_name(h.faults.first_failed) +
                                 " of " + h.faults.first_failed_target + ") failing";
        bool ok = true;
        std::vector<std::string> mixed = mixed_files(loop, old_tree, new_tree, now);
        // Once a failure is reported, the steps after it may have mixed old and new content in a
        // file, so just the names containing .zebtmp are still held against the run.
        if (loop.goes_on && r.failures > 0) {
            std::vector<std::string> left;
            for (const std::string& rel : mixed)
                if (rel.find(".zebtmp") != std::string::npos) left.push_back(rel);
            mixed = left;
        }
        if (!mixed.empty()) {
            ADD_FAILURE() << what << " leaves files that are neither old nor new:" << joined(mixed)
                          << "\n  with the reports" << joined(r.reports);
            ok = false;
        }
        // A fault that the operation absorbs is accepted without a report as long as it completes
        // and leaves the new tree.
        bool as_clean = r.completed && same_tree(loop, now, new_tree);
        if (!as_clean && r.failures == 0) {
            ADD_FAILURE() << what << " changed the outcome without a failure reported" << joined(r.reports);
            ok = false;
        }
        // The next run without faults repairs whatever the failure left.
        host::system again;
        loop.prepare(again);
        // The tree is not restored before this run: it has to start from what the failure left
        // behind.
        fault_run next = run_once(loop, again);
        if (!next.completed || (loop.repeatable && !same_tree(loop, snapshot_tree(loop.tree), new_tree))) {
            ADD_FAILURE() << what << ": the following run does not end as the clean run" << joined(next.reports);
            ok = false;
        }
        // An N that breaks several checks counts once towards the limit of three.
        if (!ok) ++broken;
    }
    // The normal end returns inside the loop, so this point means that N passed most_runs or three
    // runs were broken. Values skipped by `tries` also use up most_runs.
    if (broken < 3) ADD_FAILURE() << "the operation still reaches a fault after " << loop.most_runs << " runs";
    else ADD_FAILURE() << "the loop stopped after three broken runs";
    restore_tree(loop.tree, new_tree);
    return faulted;
}

// With k = 10 this picks calls 1, 11, 21 and so on, plus any call whose target does not occur
// among the earlier ones. k must not be 0, and n must lie between 1 and the number of targets,
// which run_fault_loop checks before asking.
std::function<bool(int64_t, const std::vector<std::string>&)> every_kth_and_first_of_each(int64_t k) {
    return [k](int64_t n, const std::vector<std::string>& targets) {
        if ((n - 1) % k == 0) return true;
        const std::string& t = targets[size_t(n - 1)];
        return std::find(targets.begin(), targets.begin() + (n - 1), t) == targets.begin() + (n - 1);
    };
}

// --- operations ----------------------------------------------------------------

fault_run read_run_log(const fs::path& real_log) {
    fault_run out;
    if (!fs::exists(real_log)) return out;
    std::vector<std::string> lines = read_lines(real_log);
    // This run's lines: from the last header on.
    size_t start = 0;
    // The first 16 characters of a line are date and time. The last header wins, and without one
    // the whole log is read.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > 16 && lines[i].compare(16, 8, "---- ZEB") == 0) start = i;
    // -1 means that no summary line has been seen, which differs from a summary that counts 0
    // failures.
    int counted = -1;
    int after_summary = 0;   // the run reports are posted after the summary line
    for (size_t i = start; i < lines.size(); ++i) {
        if (lines[i].size() <= 16) continue;
        std::string text = lines[i].substr(16);
        if (text[0] == '!' || text[0] == '?') {
            out.reports.push_back(text);
            if (counted >= 0) ++after_summary;
        }
        size_t at = text.find("; Failed operations: ");
        // 21 is the length of "; Failed operations: ", so the number is read right behind it.
        if (text.rfind("---- Elapsed time: ", 0) == 0 && at != std::string::npos)
            counted = std::atoi(text.c_str() + at + 21);
    }
    // A summary of 2 followed by one "!" line gives 3. Without a summary, as when the run broke
    // off, the reports themselves are counted.
    out.failures = counted >= 0 ? counted + after_summary : int(out.reports.size());
    return out;
}

// Adds up the failures from four places: the real log, the working log, standard error and the
// exit code. A run that exits with 0 but left a report in one of them does not count as completed.
fault_run run_zeb_in_process(host::system& host, const run_steps& steps, const std::vector<std::string>& args,
                             const fs::path& real_log) {
    command_line line{args};
    host::console screen(false);
    int exit_code;
    std::string warnings;
    {
        // What the run could not log it tells on standard error.
        host::stderr_capture errors;
        exit_code = run_zeb(host, line, steps, screen);
        warnings = errors.text();
    }
    fault_run out = read_run_log(real_log);
    // Lines written once the working log was appended to the real one (a
    // failed "Errors from last run" post) stay in the working log for the
    // next run.
    fs::path working = real_log.parent_path() / (real_log.stem().string() + ".L$G");
    // The working log lies beside the real one under the same stem: ZEB.LOG gives ZEB.L$G.
    if (fs::exists(working))
        for (const std::string& line : read_lines(working))
            if (line.size() > 16 && (line[16] == '!' || line[16] == '?')) {
                out.reports.push_back(line.substr(16));
                ++out.failures;
            }
    size_t at = 0;
    while (at < warnings.size()) {
        size_t nl = warnings.find('\n', at);
        std::string l = warnings.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? warnings.size() : nl + 1;
        // Other output on standard error is not counted as a failure.
        if (l.rfind("zeb: ", 0) != 0) continue;
        out.reports.push_back(l);
        ++out.failures;
    }
    out.completed = exit_code == 0 && out.failures == 0;
    // A run that cannot start (no configuration to log into) reports with
    // its exit code and standard error.
    if (exit_code != 0) {
        // Counting the exit code keeps the failure count above 0, so the loop does not take a
        // failed start for a silent one.
        ++out.failures;
        out.reports.push_back("exit code " + std::to_string(exit_code));
    }
    return out;
}

// Looks at the file name alone, so these names match in any directory of the tree; case matters.
bool is_run_log(const std::string& relative) {
    std::string name = fs::path(relative).filename().string();
    return name == "ZEB.LOG" || name == "ZEB.L$G" || name == "ERRORS.ZEB";
}

// The drive and clock are captured by value, so the returned function can outlive the arguments.
std::function<void(host::system&)> drive_c_host(const fs::path& drive, host::local_time clock) {
    return [drive, clock](host::system& h) {
        host::map_drive(h, 'C', drive.string());
        h.zeb_variable = "C:\\ZEB\\";
        host::set_clock(h, clock);
    };
}

}  // namespace zeb::test
