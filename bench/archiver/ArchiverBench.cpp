// Benchmark of kavrun-lha against deflate (gzip, pigz, libdeflate) and the
// other LZH tools on Debian, at equal cores: every timed run is pinned with
// taskset to one core, four or eight, ours and its peer alike, and each figure
// is printed as a ratio against the peer measured in the same run, since
// absolute speeds vary from machine to machine. Every result is verified
// before it counts (the packed file unpacks to the input byte for byte); times are
// medians, and a figure and its peer are timed in turn, round by round. The
// end is a Markdown table of the goals, reached or not.
//
//   kavrun_lzh_bench --tool build/bin/kavrun-lha --input corpus.tar --work /tmp/dir
//                    [--runs 3] [--big-mb 1024] [--random-mb 100] [--small-files 3000]
//                    [--list-members 1000000] [--update-files 1000] [--folder DIR]...
//                    [--kinds LABEL=DIR]...
//
// Each --kinds DIR holds one tar per kind of data (text.tar, images.tar...):
// the size and one-core time goals are measured on each as one member and
// printed per kind and for the whole corpus (the kinds' sums), goal met or
// not. --input may then be left out.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <random>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One run's cost. The time is wall clock from just before the fork until the child is reaped, so
// starting the program, and taskset in a pinned run, is included for ours and the peer alike.
struct Measured {
    double seconds = 0;
    double peakMegabytes = 0;  // largest resident set of the process (and its children)
};

// Command line settings, with defaults for whatever is not given. Zero in a size or count other
// than runs switches that measurement off. The paths for tool, input, work and kinds are absolute
// by the time they are stored, because the commands run in other directories.
struct Options {
    std::string tool;
    std::string input;
    std::string work;
    int runs = 3;
    // Counted in units of 1024 * 1024 bytes, so 1024 gives 1,073,741,824 bytes.
    std::uint64_t bigMegabytes = 1024;
    // Counted in units of 1,000,000 bytes, unlike bigMegabytes.
    std::uint64_t randomMegabytes = 100;
    int smallFiles = 3000;
    std::uint64_t listMembers = 1'000'000;
    int updateFiles = 1000;
    std::vector<std::string> folders;  // folders of files to add as one; none: the corpus folder beside the input
    std::vector<std::pair<std::string, std::string>> kinds;  // corpus label, folder of KIND.tar files
};

// Ends the whole benchmark with status 1. Working files are left where they are, so the archive
// that failed a check can still be looked at.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "kavrun_lzh_bench: %s\n", message.c_str());
    std::exit(1);
}

// Runs argv in cwd with stdout sent to stdoutPath ("/dev/null" by default);
// the exit status must be 0.
std::optional<Measured> runOnce(const std::vector<std::string>& argv, const std::string& cwd,
                                const std::string& stdoutPath = "/dev/null")
{
    // The clock starts before the fork and stops after wait4, outside the child, so nothing has to
    // be passed back from it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        fail("fork failed");
    if (child == 0) {
        // The directory changes first, so a relative stdoutPath would be resolved inside cwd and
        // not where the benchmark was started.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0)
            _exit(126);
        // Standard output goes to the chosen file, which is how packers that write to stdout leave
        // their result. Standard error is dropped, so a failing tool shows up only through its
        // exit status.
        dup2(out, 1);
        dup2(null, 2);
        // execvp wants a null-terminated array of mutable pointers. They point into argv's own
        // strings, which stay alive because exec replaces this process image or the child leaves
        // at once.
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec fails, for example because the program is not installed. _exit
        // skips the stdio buffers copied from the parent, which exit would flush a second time.
        // The parent sees 127 and returns no measurement.
        _exit(127);
    }
    int status = 0;
    // wait4 is used instead of waitpid because it also hands back the resource usage of this one
    // child, where getrusage would mix all children reaped so far.
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        fail("wait4 failed");
    const auto end = std::chrono::steady_clock::now();
    // A child killed by a signal counts as a failure just like a non-zero status. The caller
    // decides whether that ends the benchmark.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // Linux reports ru_maxrss in units of 1024 bytes, so 65536 becomes 64.0. The memory goals of
    // 64 MB are compared in this unit.
    return Measured{std::chrono::duration<double>(end - start).count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

std::string joined(const std::vector<std::string>& argv)
{
    // For messages only: the words are joined with spaces and without quoting, so an argument
    // holding a space cannot be told from two arguments.
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty())
            text += ' ';
        text += arg;
    }
    return text;
}

// One command to time; `prepare` runs before each of its runs.
struct Timed {
    std::vector<std::string> argv;
    std::string cwd;
    std::string stdoutPath = "/dev/null";
    // Runs in this process and outside the timed span, so deleting or restoring an archive costs
    // the command nothing. It may be empty.
    std::function<void()> prepare;
};

// Median time and largest peak of each command over `runs` rounds. A round runs every command once, in turn, so
// ours and its peer meet the same load: on a shared machine the load drifts over a minute far more than the
// figures differ.
std::vector<Measured> measureInTurn(int runs, const std::vector<Timed>& commands)
{
    // times[i] collects one value per round for commands[i], and the returned vector keeps the
    // same order. Callers rely on that and pick out ours and the peer by index.
    std::vector<std::vector<double>> times(commands.size());
    std::vector<Measured> measured(commands.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Timed& command = commands[i];
            if (command.prepare)
                command.prepare();
            // One failed run ends the benchmark, so no median is ever taken over fewer than `runs`
            // values.
            const auto result = runOnce(command.argv, command.cwd, command.stdoutPath);
            if (!result)
                fail("failed: " + joined(command.argv));
            times[i].push_back(result->seconds);
            // The peak is the worst of the rounds while the time is the median: a memory limit has
            // to hold in every run.
            measured[i].peakMegabytes = std::max(measured[i].peakMegabytes, result->peakMegabytes);
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        // With 3 rounds this is index 1, the true median; with 4 it is index 2, the slower of the
        // two middle values. There must be at least one round, which main ensures by raising
        // --runs to 1.
        measured[i].seconds = times[i][times[i].size() / 2];
    }
    return measured;
}

Measured measure(const Options& options, const Timed& command)
{
    // A single command has no peer to alternate with, so its rounds simply follow one another.
    return measureInTurn(options.runs, {command}).front();
}

bool sameFiles(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    // The streams are tested before the sizes because file_size throws for a missing file; this
    // way a file that was never unpacked gives false instead of an exception. Different sizes
    // settle the answer without reading.
    if (!first || !second || fs::file_size(a) != fs::file_size(b))
        return false;
    std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
    // The last block is usually short, which puts the streams into a failed state, but its bytes
    // are still compared before the loop condition is looked at again. Two empty files compare
    // zero bytes and are equal.
    while (first && second) {
        first.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        second.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        if (first.gcount() != second.gcount()
            || std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(first.gcount())) != 0)
            return false;
    }
    return true;
}

bool havePeer(const std::string& command)
{
    // The shell's own lookup searches PATH, as execvp does later in runOnce. A missing peer makes
    // the callers drop its rows instead of failing the benchmark.
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The CPUs this process may run on; the pinned runs take the first one or
// the first four of them.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // If the affinity cannot be read the list stays empty, and the Bench constructor then stops
    // with its message about four CPUs. CPU numbers may have gaps, as in a container given CPUs 2,
    // 3, 6 and 7.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// A packed file and what it cost. The file name is set when the packing is prepared; size and pack
// are filled in after it has been timed.
struct Packed {
    std::string file;
    std::uint64_t size = 0;
    Measured pack;
};

// One row of the goal table.
struct Row {
    std::string figure;
    int cores;
    std::string ours;
    std::string peer;
    // Ours divided by the peer in most rows. The reading rows turn it round to give a speed, and
    // the memory rows, which have no peer, hold the peak in MB.
    double ratio;
    // Only the text shown in the table. The caller evaluates the bound itself and passes the
    // outcome as `reached`, so the two must be changed together.
    std::string goal;
    bool reached;
};

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    // Decimal megabytes: 1,500,000 bytes print as 1.50 MB. Memory peaks are in units of 1024 *
    // 1024 and do not go through this function.
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Holds the settings, the CPU lists and the rows gathered so far, and runs the measurements one
// after another. They share the work folder under fixed file names, so two of them must not run at
// the same time, nor two benchmarks with the same folder.
class Bench {
public:
    explicit Bench(Options options) : m_options(std::move(options))
    {
        // Stays zero when only --kinds is given; writePieces, which uses it, is reached only
        // through runWhole and so only with an input.
        m_inputSize = m_options.input.empty() ? 0 : fs::file_size(m_options.input);
        fs::create_directories(m_options.work);
        const std::vector<int> cpus = allowedCpus();
        // With fewer CPUs cpuList would read past the end of the vector. The check comes before
        // any list is built.
        if (cpus.size() < 4)
            fail("needs four CPUs to pin the four-core runs to");
        m_oneCore = cpuList(cpus, 1);
        m_fourCores = cpuList(cpus, 4);
        // Eight cores are optional: the list stays empty without them, and runWhole then leaves
        // out the eight-core comparison.
        if (cpus.size() >= 8)
            m_eightCores = cpuList(cpus, 8);
    }

    void run();
    void runWhole();

private:
    std::string work(const std::string& name) const { return (fs::path(m_options.work) / name).string(); }
    // Builds the list taskset -c takes. CPUs 2, 3, 6 and 7 with a count of 4 give "2,3,6,7". The
    // count must not exceed the number of CPUs.
    static std::string cpuList(const std::vector<int>& cpus, std::size_t count)
    {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += (i == 0 ? "" : ",") + std::to_string(cpus[i]);
        return list;
    }
    std::vector<std::string> pinned(int cores, std::vector<std::string> argv) const
    {
        // Any count other than 1 or 4 selects the eight-core list, so callers asking for 8 must
        // first check that m_eightCores is not empty. The affinity set by taskset is inherited by
        // the program it starts and by that program's threads and children.
        argv.insert(argv.begin(), {"taskset", "-c", cores == 1 ? m_oneCore : cores == 4 ? m_fourCores : m_eightCores});
        return argv;
    }
    // Unpacks an LZH archive of `input` with kavrun-lha (or bsdtar) and checks the bytes; every archive passes
    // here before its figures count.
    void verifyLzh(const std::string& archive, const std::string& input, const std::string& via);
    // A packing to time in turn with others: the command, where its figures go, and the check of what it made.
    struct Packing {
        Timed command;
        // Not owned. packInTurn writes through it, and the check reads it through a reference as
        // well, so the caller's Packed must stay at the same address until packInTurn has
        // returned.
        Packed* packed;
        std::function<void()> check;
    };
    Packing oursPacking(const std::string& input, const std::string& switches, int cores, Packed& packed);
    // gzip-compatible packer: argv packs the input to stdout; the result is checked with gzip -dc.
    Packing deflatePacking(const std::string& name, const std::string& input, std::vector<std::string> argv, int cores,
                           Packed& packed);
    // Times the packings in turn (measureInTurn), then checks what each made.
    void packInTurn(int runs, const std::vector<Packing>& packings);
    Packed jlha(int method, const std::string& input);
    // The size and one-core time goals for each kind of a corpus and for all of it.
    void kinds(const std::string& label, const std::string& dir);
    void row(const std::string& figure, int cores, const std::string& ours, const std::string& peer, double ratio,
             const std::string& goal, bool reached);
    // Writes `count` files, base/docs/N/fileI.txt in folders of 100: the input's
    // first `most` bytes (or all of it) cut into even pieces. Returns their bytes.
    std::size_t writePieces(const std::string& base, std::size_t count, std::uint64_t most) const;
    void smallFiles();
    void update();
    void folderAdd(std::string folder);
    void bigFile();
    void listing();

    Options m_options;
    std::uint64_t m_inputSize = 0;
    std::string m_oneCore;
    std::string m_fourCores;
    std::string m_eightCores;  // empty with fewer than eight CPUs to run on
    // Filled by row() in the order measured, and printed as the Markdown table at the end of
    // runWhole. The table for kinds is separate and does not use it.
    std::vector<Row> m_rows;
};

void Bench::verifyLzh(const std::string& archive, const std::string& input, const std::string& via)
{
    const std::string out = work("check");
    fs::remove_all(out);
    fs::create_directories(out);
    // The first reader is the tool being measured, the other an independent one, so an error
    // shared by our packer and our unpacker can still be noticed. Neither run is pinned, since its
    // time is not used.
    if (via == "kavrun-lha") {
        if (!runOnce({m_options.tool, "e", "-x0", archive, out + "/"}, m_options.work))
            fail("kavrun-lha cannot extract " + archive);
    } else if (!runOnce({"bsdtar", "-xf", archive, "-C", out}, m_options.work)) {
        fail("bsdtar cannot extract " + archive);
    }
    // The member is expected directly in the output folder under the input's bare name, which is
    // why the packers are started in the input's own folder and given only the file name.
    if (!sameFiles(out + "/" + fs::path(input).filename().string(), input))
        fail(archive + " does not unpack to the input (checked with " + via + ")");
    fs::remove_all(out);
}

Bench::Packing Bench::oursPacking(const std::string& input, const std::string& switches, int cores, Packed& packed)
{
    // The name is made of the switches and the cores: "-x0o5" on one core gives ours-x0o5-1.lzh.
    // The input is not part of it, so packing another input with the same switches and cores
    // replaces the file. Whatever needs the old archive has to be done by then.
    packed.file = work("ours" + switches + "-" + std::to_string(cores) + ".lzh");
    // The archive is deleted before each round because "a" adds to an archive that exists; from
    // the second round on it would be timing an update. The lambda holds its own copy of the path.
    Timed command{pinned(cores, {m_options.tool, "a", switches, packed.file, fs::path(input).filename().string()}),
                  fs::path(input).parent_path().string(), "/dev/null", [file = packed.file] { fs::remove(file); }};
    // bsdtar is a second opinion where it is installed, but not required. The check captures the
    // Packed by reference, so it sees what packInTurn has filled in.
    return {std::move(command), &packed, [this, input, &packed] {
                verifyLzh(packed.file, input, "kavrun-lha");
                if (havePeer("bsdtar"))
                    verifyLzh(packed.file, input, "bsdtar");
            }};
}

Bench::Packing Bench::deflatePacking(const std::string& name, const std::string& input, std::vector<std::string> argv,
                                     int cores, Packed& packed)
{
    // "pigz-6" on 4 and on 8 cores become pigz-6-4.gz and pigz-6-8.gz. Nothing has to be deleted
    // between rounds, since runOnce truncates the output file each time.
    packed.file = work(name + "-" + std::to_string(cores) + ".gz");
    // The input goes last, after the packer's switches, with its full path because the command
    // runs in the work folder.
    argv.push_back(input);
    return {Timed{pinned(cores, argv), m_options.work, packed.file, {}}, &packed, [this, name, input, &packed] {
                const std::string back = work("gunzipped");
                // Plain gzip unpacks what any of these packers made, so pigz and libdeflate output
                // is judged by a different program from the one that wrote it.
                if (!runOnce({"gzip", "-dc", packed.file}, m_options.work, back) || !sameFiles(back, input))
                    fail(name + " does not round-trip");
                fs::remove(back);
            }};
}

void Bench::packInTurn(int runs, const std::vector<Packing>& packings)
{
    std::vector<Timed> commands;
    for (const Packing& packing : packings)
        commands.push_back(packing.command);
    // All rounds of all packings are finished before the first check starts, so unpacking and
    // comparing never lies between two timed runs that are set against each other.
    const std::vector<Measured> measured = measureInTurn(runs, commands);
    for (std::size_t i = 0; i < packings.size(); ++i) {
        packings[i].packed->pack = measured[i];
        // The file left by the last round is the one measured and checked; the earlier ones were
        // overwritten or deleted.
        packings[i].packed->size = fs::file_size(packings[i].packed->file);
        packings[i].check();
    }
}

Packed Bench::jlha(int method, const std::string& input)
{
    // One run: only its size counts, and jlha is slow.
    Options options = m_options;
    options.runs = 1;
    Packed packed;
    // Method 5 gives the file jlha-lh5.lzh and the command word "c2o5q". In kinds() the same file
    // is written again for each tar, which is fine since only the size is kept there.
    packed.file = work("jlha-lh" + std::to_string(method) + ".lzh");
    // jlha's exit status says nothing; the verification below is the verdict.
    packed.pack = measure(
        options,
        {pinned(1, {"jlha", "c2o" + std::to_string(method) + "q", packed.file, fs::path(input).filename().string()}),
         fs::path(input).parent_path().string(), "/dev/null", [&] { fs::remove(packed.file); }});
    // file_size throws if no archive was written, so a run that produced nothing cannot pass as a
    // small result.
    packed.size = fs::file_size(packed.file);
    verifyLzh(packed.file, input, "kavrun-lha");
    return packed;
}

void Bench::row(const std::string& figure, int cores, const std::string& ours, const std::string& peer, double ratio,
                const std::string& goal, bool reached)
{
    m_rows.push_back({figure, cores, ours, peer, ratio, goal, reached});
    // Shown at once besides being kept for the final table, since the later measurements can take
    // long. The flush makes the line appear promptly even when the output goes to a pipe or a
    // file.
    std::printf("  %-58s %d core%s  %12s  %12s  %6.3f  %-8s %s\n", figure.c_str(), cores, cores == 1 ? " " : "s",
                ours.c_str(), peer.c_str(), ratio, goal.c_str(), reached ? "reached" : "NOT reached");
    std::fflush(stdout);
}

std::size_t Bench::writePieces(const std::string& base, std::size_t count, std::uint64_t most) const
{
    // Leftovers of a stopped run would otherwise be packed too and would upset the file count and
    // the sizes.
    fs::remove_all(base);
    // An input shorter than `most` is used whole, and the pieces become smaller instead of fewer.
    const std::size_t total = static_cast<std::size_t>(std::min(most, m_inputSize));
    std::vector<char> bytes(total);
    {
        std::ifstream in(m_options.input, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(total));
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Integer division puts files 0 to 99 in docs/0, and file 250 in docs/2.
        const std::string folder = base + "/docs/" + std::to_string(i / 100);
        fs::create_directories(folder);
        // Computing both ends from the total makes neighbouring pieces meet exactly, with the
        // rounding spread over them. 10 bytes in 3 pieces give 0-3, 3-6 and 6-10, so no byte is
        // lost or used twice. The count must not be zero; both callers return early in that case.
        const std::size_t from = total * i / count, to = total * (i + 1) / count;
        // The stream is a temporary that is closed at the end of the statement, so each file is
        // complete before any command reads it.
        std::ofstream(folder + "/file" + std::to_string(i) + ".txt", std::ios::binary)
            .write(bytes.data() + from, static_cast<std::streamsize>(to - from));
    }
    return total;
}

// A folder of many small text files (pieces of the input's first bytes, in
// folders of 100): one "a -x1r1" of the folder against tar -czf of it.
void Bench::smallFiles()
{
    if (m_options.smallFiles == 0)
        return;
    const std::string base = work("small");
    const std::size_t count = static_cast<std::size_t>(m_options.smallFiles);
    // At most 5,000,000 bytes: with the default 3000 files that is about 1667 bytes each.
    const std::size_t total = writePieces(base, count, 5'000'000);
    const std::string archive = work("small.lzh");
    const std::string tarball = work("small.tgz");
    // Both commands run in `base` and so see the same relative "docs". Only the archive has to be
    // removed before each round; tar -czf writes its file anew by itself.
    const std::vector<Measured> measured = measureInTurn(
        m_options.runs,
        {{pinned(1, {m_options.tool, "a", "-x1r1", archive, "docs/"}), base, "/dev/null", [&] { fs::remove(archive); }},
         {pinned(1, {"tar", "-czf", tarball, "docs"}), base, "/dev/null", {}}});
    const Measured& add = measured[0];
    const Measured& tar = measured[1];
    const std::string out = work("small-out");
    fs::remove_all(out);
    fs::create_directories(out);
    if (!runOnce({m_options.tool, "e", "-x1", archive, out + "/"}, m_options.work))
        fail("kavrun-lha cannot extract the small files");
    // "docs/" is the base directory: the members are named below it.
    for (std::size_t i = 0; i < count; ++i) {
        // Rebuilds the names as writePieces chose them, so a change to the folder layout there has
        // to be made here too.
        const std::string name = std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt";
        if (!sameFiles(out + "/" + name, base + "/docs/" + name))
            fail("the small files do not round-trip: " + name);
    }
    row("`a -x1r1` of " + std::to_string(count) + " small files (" + megabytes(total) + ") vs `tar -czf`", 1,
        seconds(add.seconds), seconds(tar.seconds), add.seconds / tar.seconds, "<= 2", add.seconds <= 2 * tar.seconds);
    fs::remove_all(base);
    fs::remove_all(out);
    fs::remove(archive);
    fs::remove(tarball);
}

// Every regular file below `from` is at the same place below `to` with the same bytes.
bool sameTree(const std::string& from, const std::string& to, std::size_t& files)
{
    // Only the files below `from` are looked for, so extra files below `to` go unnoticed here. The
    // count lets the caller make sure that as many files were compared as expected; when the
    // result is false it covers only the files up to the mismatch.
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        if (!sameFiles(entry.path().string(), (fs::path(to) / fs::relative(entry.path(), from)).string()))
            return false;
    }
    return true;
}

// An update: "a -x1r1" of a folder of files into the archive that already
// holds every one of them, against the same command into no archive. Each
// replaced member is packed again, so the update can cost little more than
// the fresh add; rewriting the archive per member cost 28-46 times it.
void Bench::update()
{
    if (m_options.updateFiles == 0)
        return;
    const std::string base = work("update");
    const std::size_t count = static_cast<std::size_t>(m_options.updateFiles);
    const std::size_t total = writePieces(base, count, 20'000'000);
    const std::string fresh = work("update-fresh.lzh");
    const std::string updated = work("update-updated.lzh");
    const std::string held = work("update-held.lzh");  // the archive before each update
    // Made once and not timed. Each timed update starts from a copy of it.
    if (!runOnce({m_options.tool, "a", "-x1r1", held, "docs/"}, base))
        fail("kavrun-lha cannot add the files to update");
    // Index 0 is the fresh add and index 1 the update, and the ratio below depends on that order.
    // Both archives are put back to their starting state before each round: without the removal
    // the fresh add would become an update from the second round on. Copying the held archive is
    // part of prepare and so not timed.
    const std::vector<Measured> measured = measureInTurn(
        m_options.runs,
        {{pinned(1, {m_options.tool, "a", "-x1r1", fresh, "docs/"}), base, "/dev/null", [&] { fs::remove(fresh); }},
         {pinned(1, {m_options.tool, "a", "-x1r1", updated, "docs/"}), base, "/dev/null", [&] {
              fs::remove(updated);
              fs::copy_file(held, updated);
          }}});
    // The same files under the same names: the updated archive is the fresh one, byte for byte.
    if (!sameFiles(updated, fresh))
        fail("the updated archive differs from a fresh one of the same files");
    const std::string out = work("update-out");
    fs::remove_all(out);
    fs::create_directories(out);
    std::size_t files = 0;
    // Equality with the fresh archive would not show an error common to both, so the updated one
    // is also unpacked and compared. The file count catches the case where sameTree had fewer
    // files to compare than were written.
    if (!runOnce({m_options.tool, "e", "-x1", updated, out + "/"}, m_options.work)
        || !sameTree(base + "/docs", out, files) || files != count)
        fail("the updated archive does not unpack to the files");
    // Update over fresh add: 0.30 s against 0.20 s gives 1.5, within the bound of 2.
    const double ratio = measured[1].seconds / measured[0].seconds;
    row("update of " + std::to_string(count) + " members (" + megabytes(total) + ") vs a fresh add", 1,
        seconds(measured[1].seconds), seconds(measured[0].seconds), ratio, "<= 2", ratio <= 2);
    fs::remove_all(base);
    fs::remove_all(out);
    for (const std::string& archive : {fresh, updated, held})
        fs::remove(archive);
}

// A folder of documents as check-in packs a folder: "a -x1r1" of it against
// tar piped to pigz, both on four cores.
void Bench::folderAdd(std::string folder)
{
    // A missing folder or pigz only prints a note. The default folder is a guess made in runWhole
    // and need not exist.
    if (!fs::is_directory(folder) || !havePeer("pigz")) {
        std::printf("  (no folder add: %s is not a folder, or pigz is missing)\n", folder.c_str());
        return;
    }
    // Made absolute because the commands run in another directory. A path such as /data/./docs/
    // becomes /data/docs/, and the final slash must then go too, or filename() below would be
    // empty and parent_path() would be the folder itself.
    folder = fs::absolute(folder).lexically_normal().string();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string parent = fs::path(folder).parent_path().string();
    const std::string name = fs::path(folder).filename().string();
    const std::string archive = work("folder.lzh");
    const std::string tarball = work("folder.tgz");
    // Both commands start in the folder's parent and name it relatively. The pipe needs a shell,
    // and the folder name reaches it as $0 instead of being pasted into the script, so spaces or
    // quotes in it do no harm. The compressed stream leaves by the shell's stdout, which runOnce
    // sends to the tarball.
    const std::vector<Measured> measured =
        measureInTurn(m_options.runs,
                      {{pinned(4, {m_options.tool, "a", "-x1r1", archive, name + "/"}), parent, "/dev/null",
                        [&] { fs::remove(archive); }},
                       {pinned(4, {"sh", "-c", "tar -cf - \"$0\" | pigz -6 -p 4", name}), parent, tarball, {}}});
    const std::string out = work("folder-out");
    fs::remove_all(out);
    fs::create_directories(out);
    std::size_t files = 0;
    if (!runOnce({m_options.tool, "e", "-x1", archive, out + "/"}, m_options.work) || !sameTree(folder, out, files))
        fail("the folder's archive does not unpack to its files");
    // The peer's file is only tested for a sound gzip stream, while ours is compared file by file.
    if (!runOnce({"gzip", "-t", tarball}, m_options.work))
        fail("tar | pigz made a broken file");
    // The size of the files' contents for the row's label. It is counted here because folderAdd
    // does not create the files itself.
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    const double ratio = measured[0].seconds / measured[1].seconds;
    row("`a -x1r1` of a folder (" + std::to_string(files) + " files, " + megabytes(bytes)
            + ") vs `tar -cf -` piped to `pigz -6 -p 4`",
        4, seconds(measured[0].seconds), seconds(measured[1].seconds), ratio, "<= 1.0", ratio <= 1.0);
    // Each megabytes() text has at most 31 characters, so two of them with " vs " need at most 66
    // and fit. The sizes are printed for information and have no goal.
    char sizes[80];
    std::snprintf(sizes, sizeof sizes, "%s vs %s", megabytes(fs::file_size(archive)).c_str(),
                  megabytes(fs::file_size(tarball)).c_str());
    std::printf("  (sizes of the folder: %s)\n", sizes);
    fs::remove_all(out);
    fs::remove(archive);
    fs::remove(tarball);
}

void Bench::bigFile()
{
    if (m_options.bigMegabytes == 0)
        return;
    const std::uint64_t size = m_options.bigMegabytes * 1024 * 1024;
    const std::string big = work("big.bin");
    {
        // The input repeated: realistic data, and far more than any window or buffer.
        std::ifstream in(m_options.input, std::ios::binary);
        std::ofstream out(big, std::ios::binary | std::ios::trunc);
        std::vector<char> buffer(1 << 20);
        std::uint64_t written = 0;
        while (written < size) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            std::streamsize got = in.gcount();
            // Nothing read means the input is at its end. The failed state has to be cleared
            // before seeking, or every later read would fail as well; then the copying goes on
            // from the first byte.
            if (got == 0) {
                in.clear();
                in.seekg(0);
                continue;
            }
            // Cuts the last block so that the file has exactly `size` bytes. A block shortened by
            // the end of the input is still written, and the rewind follows on the next turn.
            got =
                static_cast<std::streamsize>(std::min<std::uint64_t>(static_cast<std::uint64_t>(got), size - written));
            out.write(buffer.data(), got);
            written += static_cast<std::uint64_t>(got);
        }
    }
    const std::string archive = work("big.lzh");
    // An archive left from before would make this an update and distort the peak.
    fs::remove(archive);
    // On four cores: the workers' memory grows with the cores, up to their budget.
    const auto add = runOnce(pinned(4, {m_options.tool, "a", "-x0", archive, "big.bin"}), m_options.work);
    if (!add)
        fail("kavrun-lha cannot add the big file");
    const std::string out = work("big-out");
    fs::remove_all(out);
    // Run without pinning, so it may use all allowed CPUs. Only its memory counts, not its time.
    const auto extract = runOnce({m_options.tool, "e", "-x0", archive, out + "/"}, m_options.work);
    if (!extract || !sameFiles(out + "/big.bin", big))
        fail("the big file does not round-trip");
    // The goal is tested against the larger of the two peaks, while the row shows both. As there
    // is no peer, the peak itself fills the ratio column.
    const double peak = std::max(add->peakMegabytes, extract->peakMegabytes);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f MB", add->peakMegabytes, extract->peakMegabytes);
    row("peak memory adding / extracting a " + std::to_string(m_options.bigMegabytes) + " MiB file", 4, text, "-", peak,
        "< 64 MB", peak < 64);
    fs::remove_all(out);
    fs::remove(big);
    fs::remove(archive);
}

void Bench::run()
{
    // An input and kinds may be given together. The whole input goes first; kinds() then
    // overwrites several of its archives in the work folder, which by that time are no longer
    // needed.
    if (!m_options.input.empty())
        runWhole();
    for (const auto& [label, dir] : m_options.kinds)
        kinds(label, dir);
}

void Bench::runWhole()
{
    std::printf("input %s: %llu bytes, medians of %d runs, one core = CPU %s, four cores = CPUs %s, eight = %s\n",
                m_options.input.c_str(), static_cast<unsigned long long>(m_inputSize), m_options.runs,
                m_oneCore.c_str(), m_fourCores.c_str(), m_eightCores.empty() ? "none" : m_eightCores.c_str());
    std::printf("  %-58s %-7s %12s  %12s  %6s  %-8s\n", "figure", "cores", "ours", "peer", "ratio", "goal");
    // Below 1 means ours is smaller, and in timeRatio below 1 means ours is faster: 95 MB against
    // 100 MB gives 0.950.
    const auto sizeRatio = [](const Packed& a, const Packed& b) {
        return static_cast<double>(a.size) / static_cast<double>(b.size);
    };
    const auto timeRatio = [](const Packed& a, const Packed& b) { return a.pack.seconds / b.pack.seconds; };
    const std::string& input = m_options.input;

    // The figures compared with each other are timed in turn, round by round.
    Packed lh5, lh5Best, gzip6, libdeflate;
    const bool haveLibdeflate = havePeer("libdeflate-gzip");
    {
        // lh5 and lh5Best are both set against gzip -6, so all of them share the same rounds and
        // gzip is timed only once. The Packed objects are declared outside this block because the
        // packings point to them and the rows read them later.
        std::vector<Packing> oneCore = {oursPacking(input, "-x0o5", 1, lh5),
                                        deflatePacking("gzip-6", input, {"gzip", "-6", "-c"}, 1, gzip6),
                                        oursPacking(input, "-x0o5z", 1, lh5Best)};
        if (haveLibdeflate)
            oneCore.push_back(deflatePacking("libdeflate-6", input, {"libdeflate-gzip", "-6", "-c"}, 1, libdeflate));
        packInTurn(m_options.runs, oneCore);
    }
    row("-lh5- pack time vs `gzip -6`", 1, seconds(lh5.pack.seconds), seconds(gzip6.pack.seconds),
        timeRatio(lh5, gzip6), "<= 1.0", timeRatio(lh5, gzip6) <= 1.0);
    Packed lh5Four, pigz;
    const bool havePigz = havePeer("pigz");
    {
        std::vector<Packing> fourCores = {oursPacking(input, "-x0o5", 4, lh5Four)};
        if (havePigz)
            fourCores.push_back(deflatePacking("pigz-6", input, {"pigz", "-6", "-p", "4", "-c"}, 4, pigz));
        packInTurn(m_options.runs, fourCores);
    }
    // The number of cores may change the time but not the result: the archives have to match byte
    // for byte. That is also why the size rows can use the one-core archive alone.
    if (lh5Four.size != lh5.size || !sameFiles(lh5Four.file, lh5.file))
        fail("the -lh5- archive packed on four cores differs from the one packed on one");
    if (havePigz)
        row("-lh5- pack time vs `pigz -6 -p 4`", 4, seconds(lh5Four.pack.seconds), seconds(pigz.pack.seconds),
            timeRatio(lh5Four, pigz), "<= 1.0", timeRatio(lh5Four, pigz) <= 1.0);
    // Needs both pigz and eight CPUs; without either there is no fair comparison and the row is
    // left out.
    if (havePigz && !m_eightCores.empty()) {
        Packed lh5Eight, pigzEight;
        packInTurn(m_options.runs,
                   {oursPacking(input, "-x0o5", 8, lh5Eight),
                    deflatePacking("pigz-6", input, {"pigz", "-6", "-p", "8", "-c"}, 8, pigzEight)});
        if (!sameFiles(lh5Eight.file, lh5.file))
            fail("the -lh5- archive packed on eight cores differs from the one packed on one");
        row("-lh5- pack time vs `pigz -6 -p 8`", 8, seconds(lh5Eight.pack.seconds), seconds(pigzEight.pack.seconds),
            timeRatio(lh5Eight, pigzEight), "<= 1.0", timeRatio(lh5Eight, pigzEight) <= 1.0);
    }
    if (haveLibdeflate)
        row("-lh5- pack time vs `libdeflate-gzip -6`", 1, seconds(lh5.pack.seconds), seconds(libdeflate.pack.seconds),
            timeRatio(lh5, libdeflate), "<= 1.2", timeRatio(lh5, libdeflate) <= 1.2);
    const bool haveJlha = havePeer("jlha");
    std::optional<Packed> jlha5, jlha7;
    if (haveJlha) {
        jlha5 = jlha(5, m_options.input);
        row("-lh5- size vs jlha -lh5-", 1, megabytes(lh5.size), megabytes(jlha5->size), sizeRatio(lh5, *jlha5),
            "<= 0.98", sizeRatio(lh5, *jlha5) <= 0.98);
    }
    // Informational: a goal of "-" sets no bound, so `reached` is passed as true and the final
    // table shows "-" in its last column.
    row("-lh5- -z (best) pack time vs `gzip -6`", 1, seconds(lh5Best.pack.seconds), seconds(gzip6.pack.seconds),
        timeRatio(lh5Best, gzip6), "-", true);
    if (jlha5)
        row("-lh5- -z (best) size vs jlha -lh5-", 1, megabytes(lh5Best.size), megabytes(jlha5->size),
            sizeRatio(lh5Best, *jlha5), "<= 0.98", sizeRatio(lh5Best, *jlha5) <= 0.98);

    // A second group for the -lh7- figures with gzip -9 as the peer, again timed together so that
    // their ratios come from the same rounds.
    Packed lh7, lh7Best, gzip9;
    packInTurn(m_options.runs,
               {oursPacking(input, "-x0o7", 1, lh7), deflatePacking("gzip-9", input, {"gzip", "-9", "-c"}, 1, gzip9),
                oursPacking(input, "-x0o7z", 1, lh7Best)});
    if (haveJlha) {
        jlha7 = jlha(7, m_options.input);
        row("-lh7- size vs jlha -lh7-", 1, megabytes(lh7.size), megabytes(jlha7->size), sizeRatio(lh7, *jlha7),
            "<= 0.97", sizeRatio(lh7, *jlha7) <= 0.97);
    }
    row("-lh7- size vs `gzip -9`", 1, megabytes(lh7.size), megabytes(gzip9.size), sizeRatio(lh7, gzip9), "< 0.95",
        sizeRatio(lh7, gzip9) < 0.95);
    row("-lh7- pack time vs `gzip -9`", 1, seconds(lh7.pack.seconds), seconds(gzip9.pack.seconds),
        timeRatio(lh7, gzip9), "<= 1.0", timeRatio(lh7, gzip9) <= 1.0);
    if (jlha7)
        row("-lh7- -z (best) size vs jlha -lh7-", 1, megabytes(lh7Best.size), megabytes(jlha7->size),
            sizeRatio(lh7Best, *jlha7), "<= 0.97", sizeRatio(lh7Best, *jlha7) <= 0.97);
    row("-lh7- -z (best) size vs `gzip -9`", 1, megabytes(lh7Best.size), megabytes(gzip9.size),
        sizeRatio(lh7Best, gzip9), "< 0.95", sizeRatio(lh7Best, gzip9) < 0.95);
    row("-lh7- -z (best) pack time vs `gzip -9`", 1, seconds(lh7Best.pack.seconds), seconds(gzip9.pack.seconds),
        timeRatio(lh7Best, gzip9), "<= 1.0", timeRatio(lh7Best, gzip9) <= 1.0);

    // Reading: "t" unpacks and checks every CRC, writing nothing. Each reader must accept the archive (exit 0)
    // before its time counts.
    std::vector<Timed> readers = {{pinned(1, {m_options.tool, "t", lh5.file}), m_options.work, "/dev/null", {}}};
    const bool haveBsdtar = havePeer("bsdtar");
    const bool haveGunzip = havePeer("libdeflate-gunzip");
    if (haveBsdtar)
        readers.push_back({pinned(1, {"bsdtar", "-xOf", lh5.file}), m_options.work, "/dev/null", {}});
    if (haveGunzip)
        readers.push_back({pinned(1, {"libdeflate-gunzip", "-c", gzip6.file}), m_options.work, "/dev/null", {}});
    // Our reader is always first. bsdtar, if present, is second, and libdeflate-gunzip, if
    // present, is last, whether or not bsdtar is there; the lookups below follow this order.
    const std::vector<Measured> read = measureInTurn(m_options.runs, readers);
    const double ourRead = read[0].seconds;
    if (haveBsdtar) {
        const double bsdtar = read[1].seconds;
        // Peer time over our time, so higher is better here: 0.34 s for bsdtar against 0.20 s for
        // ours gives 1.7, above the goal of 1.5.
        row("reading -lh5- (`t`) vs `bsdtar -xOf` of it, speed", 1, seconds(ourRead), seconds(bsdtar), bsdtar / ourRead,
            ">= 1.5", bsdtar / ourRead >= 1.5);
    }
    if (haveGunzip) {
        // back() and not read[2], because without bsdtar this reader is at index 1.
        const double gunzip = read.back().seconds;
        row("reading -lh5- (`t`) vs `libdeflate-gunzip -c` of the `-6` file, speed", 1, seconds(ourRead),
            seconds(gunzip), gunzip / ourRead, ">= 1.0", gunzip / ourRead >= 1.0);
    }

    if (m_options.randomMegabytes != 0) {
        // Incompressible bytes, as most documents people keep are (already compressed).
        const std::string random = work("random.bin");
        {
            // A fixed seed produces the same bytes on every run, so figures from different runs
            // are about the same data.
            std::mt19937_64 generator(20240601);
            std::ofstream out(random, std::ios::binary);
            // 131,072 words of 8 bytes, 1,048,576 bytes per block.
            std::vector<std::uint64_t> buffer(1 << 17);
            for (std::uint64_t done = 0; done < m_options.randomMegabytes * 1'000'000; done += buffer.size() * 8) {
                for (std::uint64_t& word : buffer)
                    word = generator();
                // The last block is cut to the bytes still due. For 100 MB, 95 full blocks make
                // 99,614,720 bytes and the 96th writes the remaining 385,280.
                out.write(reinterpret_cast<const char*>(buffer.data()),
                          static_cast<std::streamsize>(std::min<std::uint64_t>(
                              buffer.size() * 8, m_options.randomMegabytes * 1'000'000 - done)));
            }
        }
        // Packing with -x0o5 on four cores reuses the name ours-x0o5-4.lzh, the file lh5Four
        // refers to. This must therefore stay after the comparison of lh5Four with lh5.
        Packed randomOurs, randomGzip;
        packInTurn(m_options.runs,
                   {oursPacking(random, "-x0o5", 4, randomOurs),
                    deflatePacking("random-gzip-6", random, {"gzip", "-6", "-c"}, 4, randomGzip)});
        row("-lh5- pack time of " + std::to_string(m_options.randomMegabytes) + " MB random bytes vs `gzip -6`", 4,
            seconds(randomOurs.pack.seconds), seconds(randomGzip.pack.seconds), timeRatio(randomOurs, randomGzip),
            "<= 0.10", timeRatio(randomOurs, randomGzip) <= 0.10);
        fs::remove(random);
        fs::remove(randomOurs.file);
        fs::remove(randomGzip.file);
    }
    smallFiles();
    update();
    std::vector<std::string> folders = m_options.folders;
    // Without --folder the folder "corpus" next to the input is tried; folderAdd prints a note and
    // goes on if there is none.
    if (folders.empty())
        folders.push_back((fs::path(m_options.input).parent_path() / "corpus").string());
    for (const std::string& folder : folders)
        folderAdd(folder);
    bigFile();
    listing();

    std::printf(
        "\n| figure | cores | kavrun-lha | peer | ratio | goal | reached |\n|---|---:|---:|---:|---:|---|---|\n");
    // The same rows as printed during the run, in the same order. A missed goal is set in bold so
    // that it stands out in the table.
    for (const Row& r : m_rows)
        std::printf("| %s | %d | %s | %s | %.3f | %s | %s |\n", r.figure.c_str(), r.cores, r.ours.c_str(),
                    r.peer.c_str(), r.ratio, r.goal.c_str(),
                    r.goal == "-"   ? "-"
                        : r.reached ? "yes"
                                    : "**no**");
}

namespace {

// One kind's figures, or the sums of all kinds'.
struct KindFigures {
    std::string kind;
    std::uint64_t bytes = 0;
    Packed lh5, lh5Best, lh7, lh7Best, gzip6, gzip9, libdeflate6;
    // Sizes only, as jlha is run once and its time is not compared. Zero means it was not
    // measured, and the goals that need it then show "-".
    std::uint64_t jlha5 = 0, jlha7 = 0;

    // Sums the sizes and seconds that the ratios are made of; file names and memory peaks are left
    // alone. The ratio for "all" is thus a ratio of sums, in which large kinds weigh more. Sizes
    // of 10 against 20 and 90 against 100 give 100 / 120 = 0.833, not the mean of 0.5 and 0.9.
    void add(const KindFigures& other)
    {
        bytes += other.bytes;
        // Pairs each sum with its part by address, so a Packed newly added to this struct has to
        // be listed here too or its total stays zero.
        for (auto [sum, part] : {std::pair{&lh5, &other.lh5},
                                 {&lh5Best, &other.lh5Best},
                                 {&lh7, &other.lh7},
                                 {&lh7Best, &other.lh7Best},
                                 {&gzip6, &other.gzip6},
                                 {&gzip9, &other.gzip9},
                                 {&libdeflate6, &other.libdeflate6}}) {
            sum->size += part->size;
            sum->pack.seconds += part->pack.seconds;
        }
        jlha5 += other.jlha5;
        jlha7 += other.jlha7;
    }
};

// A goal of the kinds' table: the ratio of two of a kind's figures, and its bound.
struct KindGoal {
    const char* heading;
    std::function<double(const KindFigures&)> ratio;  // negative: the peer is missing
    double bound;
    bool strict;  // ratio < bound instead of <=
};

}  // namespace

void Bench::kinds(const std::string& label, const std::string& dir)
{
    std::vector<std::string> tars;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tar")
            tars.push_back(entry.path().string());
    // Directory iteration has no defined order; sorting keeps the table's rows the same from run
    // to run.
    std::sort(tars.begin(), tars.end());
    if (tars.empty())
        fail("no KIND.tar in " + dir);
    const bool haveLibdeflate = havePeer("libdeflate-gzip");
    const bool haveJlha = havePeer("jlha");
    std::printf("\ncorpus %s (%s): %zu kinds, each one member, one core = CPU %s, medians of %d runs\n", label.c_str(),
                dir.c_str(), tars.size(), m_oneCore.c_str(), m_options.runs);
    std::vector<KindFigures> figures;
    // Starts at zero and takes in each kind as it is finished, so its peers are missing exactly
    // when they are missing for the kinds.
    KindFigures all;
    all.kind = "all";
    for (const std::string& tar : tars) {
        // A new object for each tar. The packings point into it, and it is copied into `figures`
        // only after packInTurn has filled it in.
        KindFigures f;
        f.kind = fs::path(tar).stem().string();
        f.bytes = fs::file_size(tar);
        // All packings of one tar share the same rounds, because the goals set several of ours
        // against the same gzip runs. The file names repeat from one tar to the next, so only
        // sizes and times outlive this turn of the loop, not the archives.
        std::vector<Packing> packings = {oursPacking(tar, "-x0o5", 1, f.lh5),
                                         deflatePacking("gzip-6", tar, {"gzip", "-6", "-c"}, 1, f.gzip6),
                                         oursPacking(tar, "-x0o5z", 1, f.lh5Best),
                                         oursPacking(tar, "-x0o7", 1, f.lh7),
                                         deflatePacking("gzip-9", tar, {"gzip", "-9", "-c"}, 1, f.gzip9),
                                         oursPacking(tar, "-x0o7z", 1, f.lh7Best)};
        if (haveLibdeflate)
            packings.push_back(deflatePacking("libdeflate-6", tar, {"libdeflate-gzip", "-6", "-c"}, 1, f.libdeflate6));
        packInTurn(m_options.runs, packings);
        if (haveJlha) {
            f.jlha5 = jlha(5, tar).size;
            f.jlha7 = jlha(7, tar).size;
        }
        std::printf(
            "  %-14s %10llu bytes: -lh5- %llu, -lh5- -z %llu, -lh7- %llu, -lh7- -z %llu, gzip -9 %llu, "
            "jlha -lh5- %llu, -lh7- %llu\n",
            f.kind.c_str(), static_cast<unsigned long long>(f.bytes), static_cast<unsigned long long>(f.lh5.size),
            static_cast<unsigned long long>(f.lh5Best.size), static_cast<unsigned long long>(f.lh7.size),
            static_cast<unsigned long long>(f.lh7Best.size), static_cast<unsigned long long>(f.gzip9.size),
            static_cast<unsigned long long>(f.jlha5), static_cast<unsigned long long>(f.jlha7));
        std::fflush(stdout);
        all.add(f);
        figures.push_back(f);
    }
    // The sums must be the last element: the table recognises the total row by that position.
    figures.push_back(all);

    // A peer size of zero stands for a tool that was not there. The negative value is passed on to
    // the table, which prints "-" instead of dividing by zero.
    const auto size = [](const Packed& ours, std::uint64_t peer) {
        return peer == 0 ? -1.0 : static_cast<double>(ours.size) / static_cast<double>(peer);
    };
    // A Packed that was never timed still has zero seconds, which marks a missing libdeflate
    // without a separate flag.
    const auto time = [](const Packed& ours, const Packed& peer) {
        return peer.pack.seconds <= 0 ? -1.0 : ours.pack.seconds / peer.pack.seconds;
    };
    // The lambdas refer to `size` and `time` in this function by reference, so the goals must not
    // be kept beyond it. The bound printed in the heading and the bound tested come from the same
    // field and cannot drift apart.
    const std::vector<KindGoal> goals = {
        {"-lh5- size / jlha", [&](const KindFigures& f) { return size(f.lh5, f.jlha5); }, 0.98, false},
        {"-lh5- time / gzip -6", [&](const KindFigures& f) { return time(f.lh5, f.gzip6); }, 1.0, false},
        {"-lh5- time / libdeflate -6", [&](const KindFigures& f) { return time(f.lh5, f.libdeflate6); }, 1.2, false},
        {"-lh5- -z size / jlha", [&](const KindFigures& f) { return size(f.lh5Best, f.jlha5); }, 0.98, false},
        {"-lh7- time / gzip -9", [&](const KindFigures& f) { return time(f.lh7, f.gzip9); }, 1.0, false},
        {"-lh7- -z size / jlha", [&](const KindFigures& f) { return size(f.lh7Best, f.jlha7); }, 0.97, false},
        {"-lh7- -z size / gzip -9", [&](const KindFigures& f) { return size(f.lh7Best, f.gzip9.size); }, 0.95, true},
        {"-lh7- -z time / gzip -9", [&](const KindFigures& f) { return time(f.lh7Best, f.gzip9); }, 1.0, false},
    };
    std::printf("\n| %s: kind | MB |", label.c_str());
    for (const KindGoal& goal : goals)
        std::printf(" %s (%s %.2f) |", goal.heading, goal.strict ? "<" : "<=", goal.bound);
    std::printf("\n|---|---:|");
    for (std::size_t i = 0; i < goals.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const KindFigures& f : figures) {
        // Compared by address, so a tar that happens to be called all.tar is still an ordinary
        // row.
        const bool total = &f == &figures.back();
        std::printf(total ? "| **%s** | %.1f |" : "| %s | %.1f |", f.kind.c_str(), static_cast<double>(f.bytes) / 1e6);
        for (const KindGoal& goal : goals) {
            const double ratio = goal.ratio(f);
            if (ratio < 0) {
                std::printf(" - |");
                continue;
            }
            // The difference matters only on the bound itself: a ratio of exactly 0.95 misses a
            // strict goal of 0.95 but would meet an inclusive one.
            const bool met = goal.strict ? ratio < goal.bound : ratio <= goal.bound;
            std::printf(met ? " %.3f yes |" : " %.3f **no** |", ratio);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Reading an archive of many small members: "l", "t" and "e" read one header at a time and keep only the text
// their report buffer takes (4 MiB in kavrun-lha), so their memory does not grow with the members.
void Bench::listing()
{
    if (m_options.listMembers == 0)
        return;
    const std::string archive = work("many.lzh");
    {
        // The archive is written directly, header by header, so making a million members needs
        // neither a million files nor a packer.
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        std::string headers;
        for (std::uint64_t i = 0; i < m_options.listMembers; ++i) {
            char name[64];
            // Up to member 9,999,999 a name has 38 characters. The 1000 folder numbers are handed
            // out in turn, so member 1234 is documents/folder234/report-0001234.txt.
            const int length =
                std::snprintf(name, sizeof name, "documents/folder%03llu/report-%07llu.txt",
                              static_cast<unsigned long long>(i % 1000), static_cast<unsigned long long>(i));
            // Level 0, stored, empty: method, packed and original size, MS-DOS time and date (1980-01-01),
            // attribute, level, name, CRC-16; led by the header's size and byte sum.
            std::string header("-lh0-");
            header.append(8, '\0');
            // The length is given explicitly because the text holds zero bytes, and an append
            // without it would stop at the first one.
            header.append("\x00\x00\x21\x00\x20\x00", 6);
            header += static_cast<char>(length);
            header.append(name, static_cast<std::size_t>(length));
            // Two zero bytes are the right checksum for an empty member, as a CRC-16 started at
            // zero stays zero without data.
            header.append(2, '\0');
            // The sum runs over the header without its two leading bytes, so it is taken before
            // they are written. The cast keeps bytes of 0x80 and above from counting as negative
            // where char is signed.
            unsigned sum = 0;
            for (const char byte : header)
                sum += static_cast<unsigned char>(byte);
            // The size byte also leaves out the two leading bytes: 5 + 8 + 6 + 1 + 38 + 2 = 60, so
            // a member takes 62 bytes in the archive. It is a single byte, which limits how long
            // the names above may become.
            headers += static_cast<char>(header.size());
            headers += static_cast<char>(sum & 0xFF);
            headers += header;
            // Written out about once per megabyte, so this program's own memory does not grow with
            // the number of members either.
            if (headers.size() > (1u << 20)) {
                out.write(headers.data(), static_cast<std::streamsize>(headers.size()));
                headers.clear();
            }
        }
        // A header size of zero marks the end of an LZH archive.
        headers += '\0';
        out.write(headers.data(), static_cast<std::streamsize>(headers.size()));
    }
    const std::string text = work("many.txt");
    // The listing goes to a file, because its first lines are checked below.
    const auto listed = runOnce(pinned(1, {m_options.tool, "l", archive}), m_options.work, text);
    std::ifstream in(text);
    std::string heading, first;
    // The column heading is expected on the first line and member 0 on the second. Together they
    // show that the tool really listed the archive, so that the low peak is not that of a run that
    // did nothing.
    std::getline(in, heading);
    std::getline(in, first);
    if (!listed || heading.find("NAME") == std::string::npos
        || first.find("documents/folder000/report-0000000.txt") == std::string::npos)
        fail("kavrun-lha cannot list the archive of many members");
    const std::string members = std::to_string(m_options.listMembers) + " members";
    // The number tested is the measured one, not the rounded text: 63.96 would print as 64.0 MB
    // and still reach the goal. As there is no peer, the peak also stands in the ratio column.
    const auto peakRow = [&](const std::string& figure, const Measured& measured) {
        char ours[32];
        std::snprintf(ours, sizeof ours, "%.1f MB", measured.peakMegabytes);
        row(figure, 1, ours, "-", measured.peakMegabytes, "< 64 MB", measured.peakMegabytes < 64);
    };
    peakRow("peak memory listing an archive of " + members, *listed);
    // "t" and "e" walk the headers twice (what a named member or the progress needs first, then the work) and
    // keep none of them either.
    const auto tested = runOnce(pinned(1, {m_options.tool, "t", archive}), m_options.work);
    if (!tested)
        fail("kavrun-lha cannot test the archive of many members");
    peakRow("peak memory testing (`t`) an archive of " + members, *tested);
    const std::string out = work("many-out");
    char last[32];
    // Member numbers start at zero, so a million members end with report-0999999.txt. Asking for
    // the last one makes the tool go past every header before it.
    std::snprintf(last, sizeof last, "report-%07llu.txt", static_cast<unsigned long long>(m_options.listMembers - 1));
    const auto extracted = runOnce(pinned(1, {m_options.tool, "e", archive, out + "/", last}), m_options.work);
    // The exit status alone would not show that the name was matched, so the file itself is looked
    // for, directly in the output folder and without its folder names.
    if (!extracted || !fs::exists(out + "/" + std::string(last)))
        fail("kavrun-lha cannot extract the last member of the archive of many members");
    peakRow("peak memory extracting (`e`) the last of " + members, *extracted);
    fs::remove_all(out);
    fs::remove(archive);
    fs::remove(text);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    // Every option takes a value, so the arguments are read two at a time.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        // Paths are made absolute here, while the starting directory is still the current one. For
        // --kinds the text is split at the first '=', so the folder may contain further ones but
        // the label may not.
        if (key == "--tool")
            options.tool = fs::absolute(value).string();
        else if (key == "--input")
            options.input = fs::absolute(value).string();
        else if (key == "--work")
            options.work = fs::absolute(value).string();
        else if (key == "--runs")
            options.runs = std::max(1, std::atoi(value.c_str()));
        else if (key == "--big-mb")
            options.bigMegabytes = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "--random-mb")
            options.randomMegabytes = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "--small-files")
            options.smallFiles = std::max(0, std::atoi(value.c_str()));
        else if (key == "--list-members")
            options.listMembers = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "--update-files")
            options.updateFiles = std::max(0, std::atoi(value.c_str()));
        else if (key == "--folder")
            options.folders.push_back(value);
        else if (key == "--kinds" && value.find('=') != std::string::npos)
            options.kinds.emplace_back(value.substr(0, value.find('=')),
                                       fs::absolute(value.substr(value.find('=') + 1)).string());
        else
            fail("unknown option " + key);
    }
    // Checked after all options are read, so their order does not matter. Either an input or at
    // least one kinds folder is enough.
    if (options.tool.empty() || (options.input.empty() && options.kinds.empty()) || options.work.empty())
        fail(
            "usage: kavrun_lzh_bench --tool KAVRUN-LHA [--input FILE] --work DIR [--runs N] [--big-mb MB] "
            "[--random-mb MB] [--small-files N] [--list-members N] [--update-files N] [--folder DIR]... "
            "[--kinds LABEL=DIR]...");
    Bench(options).run();
    return 0;
}
