// Benchmark of kavrun-lha against the other LZH tools on Debian and gzip.
// Every figure comes from a run whose result was verified first (the packed
// file unpacks to the input byte for byte); speeds are medians, and the
// figures that matter are printed as ratios against a peer measured in the
// same run, since absolute speeds vary from machine to machine.
//
//   kavrun_lzh_bench --tool build/bin/kavrun-lha --input corpus.tar --work /tmp/dir
//                    [--runs 3] [--big-mb 1024]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measured {
    double seconds = 0;
    double peakMegabytes = 0;  // largest resident set of the process (and its children)
};

struct Options {
    std::string tool;
    std::string input;
    std::string work;
    int runs = 3;
    std::uint64_t bigMegabytes = 1024;
};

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
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        fail("fork failed");
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0)
            _exit(126);
        dup2(out, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        fail("wait4 failed");
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return Measured{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0};
}

std::string joined(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty())
            text += ' ';
        text += arg;
    }
    return text;
}

// Median time and largest peak over `runs` runs; `prepare` runs before each.
Measured measure(const Options& options, const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& stdoutPath = "/dev/null", const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    double peak = 0;
    for (int i = 0; i < options.runs; ++i) {
        if (prepare)
            prepare();
        const auto result = runOnce(argv, cwd, stdoutPath);
        if (!result)
            fail("failed: " + joined(argv));
        times.push_back(result->seconds);
        peak = std::max(peak, result->peakMegabytes);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

bool sameFiles(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second || fs::file_size(a) != fs::file_size(b))
        return false;
    std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
    while (first && second) {
        first.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        second.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        if (first.gcount() != second.gcount() ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(first.gcount())) != 0)
            return false;
    }
    return true;
}

bool havePeer(const std::string& command)
{
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

double megabytesPerSecond(std::uint64_t bytes, double seconds)
{
    return static_cast<double>(bytes) / 1e6 / seconds;
}

struct Packed {
    std::string archive;
    std::uint64_t size = 0;
    Measured pack;
};

class Bench {
public:
    explicit Bench(Options options) : m_options(std::move(options))
    {
        m_inputDir = fs::path(m_options.input).parent_path().string();
        m_inputName = fs::path(m_options.input).filename().string();
        m_inputSize = fs::file_size(m_options.input);
        fs::create_directories(m_options.work);
    }

    void run();

private:
    std::string work(const std::string& name) const { return (fs::path(m_options.work) / name).string(); }
    // Unpacks an LZH archive with kavrun-lha and checks the bytes; every archive passes here before its figures count.
    void verifyLzh(const std::string& archive, const std::string& via);
    Packed ours(int method);
    std::optional<Packed> jlha(int method);
    Packed gzip(int level);
    void reading(const std::string& label, const std::string& archive);
    void bigFile();

    Options m_options;
    std::string m_inputDir;
    std::string m_inputName;
    std::uint64_t m_inputSize = 0;
    std::map<std::string, double> m_readSpeed;
};

void Bench::verifyLzh(const std::string& archive, const std::string& via)
{
    const std::string out = work("check");
    fs::remove_all(out);
    fs::create_directories(out);
    if (via == "kavrun-lha") {
        if (!runOnce({m_options.tool, "e", "-x0", archive, out + "/"}, m_options.work))
            fail("kavrun-lha cannot extract " + archive);
    } else if (!runOnce({"bsdtar", "-xf", archive, "-C", out}, m_options.work)) {
        fail("bsdtar cannot extract " + archive);
    }
    if (!sameFiles(out + "/" + m_inputName, m_options.input))
        fail(archive + " does not unpack to the input (checked with " + via + ")");
    fs::remove_all(out);
}

Packed Bench::ours(int method)
{
    Packed packed;
    packed.archive = work("ours-lh" + std::to_string(method) + ".lzh");
    packed.pack = measure(m_options, {m_options.tool, "a", "-x0o" + std::to_string(method), packed.archive, m_inputName},
                          m_inputDir, "/dev/null", [&] { fs::remove(packed.archive); });
    packed.size = fs::file_size(packed.archive);
    verifyLzh(packed.archive, "kavrun-lha");
    if (havePeer("bsdtar"))
        verifyLzh(packed.archive, "bsdtar");
    return packed;
}

std::optional<Packed> Bench::jlha(int method)
{
    if (!havePeer("jlha"))
        return std::nullopt;
    Packed packed;
    packed.archive = work("jlha-lh" + std::to_string(method) + ".lzh");
    // jlha's exit status says nothing; the verification below is the verdict.
    packed.pack = measure(m_options, {"jlha", "c2o" + std::to_string(method) + "q", packed.archive, m_inputName},
                          m_inputDir, "/dev/null", [&] { fs::remove(packed.archive); });
    packed.size = fs::file_size(packed.archive);
    verifyLzh(packed.archive, "kavrun-lha");
    return packed;
}

Packed Bench::gzip(int level)
{
    Packed packed;
    packed.archive = work("input-" + std::to_string(level) + ".gz");
    packed.pack = measure(m_options, {"gzip", "-" + std::to_string(level), "-c", m_options.input}, m_options.work,
                          packed.archive);
    packed.size = fs::file_size(packed.archive);
    const std::string back = work("gunzipped");
    if (!runOnce({"gzip", "-dc", packed.archive}, m_options.work, back) || !sameFiles(back, m_options.input))
        fail("gzip -" + std::to_string(level) + " does not round-trip");
    fs::remove(back);
    return packed;
}

void Bench::reading(const std::string& label, const std::string& archive)
{
    struct Reader {
        const char* name;
        std::vector<std::string> argv;
    };
    const std::vector<Reader> readers = {
        {"kavrun-lha t", {m_options.tool, "t", archive}},
        {"bsdtar -xOf", {"bsdtar", "-xOf", archive}},
        {"7zz t", {"7zz", "t", archive}},
        {"lhasa t", {"lhasa", "t", archive}},
    };
    std::printf("  reading %s:", label.c_str());
    for (const Reader& reader : readers) {
        if (reader.argv[0] != m_options.tool && !havePeer(reader.argv[0]))
            continue;
        // Each reader must accept the archive (exit 0) before its speed counts.
        const Measured read = measure(m_options, reader.argv, m_options.work);
        const double speed = megabytesPerSecond(m_inputSize, read.seconds);
        m_readSpeed[label + "/" + reader.name] = speed;
        std::printf("  %s %.0f MB/s", reader.name, speed);
        if (reader.argv[0] == m_options.tool)
            std::printf(" (peak %.1f MB)", read.peakMegabytes);
    }
    std::printf("\n");
    const auto ours = m_readSpeed.find(label + "/kavrun-lha t");
    const auto bsdtar = m_readSpeed.find(label + "/bsdtar -xOf");
    if (ours != m_readSpeed.end() && bsdtar != m_readSpeed.end())
        std::printf("    ratio kavrun-lha t / bsdtar -xOf: %.2f (goal >= 1.5)\n", ours->second / bsdtar->second);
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
            if (got == 0) {
                in.clear();
                in.seekg(0);
                continue;
            }
            got = static_cast<std::streamsize>(std::min<std::uint64_t>(static_cast<std::uint64_t>(got), size - written));
            out.write(buffer.data(), got);
            written += static_cast<std::uint64_t>(got);
        }
    }
    const std::string archive = work("big.lzh");
    fs::remove(archive);
    const auto add = runOnce({m_options.tool, "a", "-x0", archive, "big.bin"}, m_options.work);
    if (!add)
        fail("kavrun-lha cannot add the big file");
    const std::string out = work("big-out");
    fs::remove_all(out);
    const auto extract = runOnce({m_options.tool, "e", "-x0", archive, out + "/"}, m_options.work);
    if (!extract || !sameFiles(out + "/big.bin", big))
        fail("the big file does not round-trip");
    std::printf("  %llu MiB file: add %.0f MB/s peak %.1f MB, extract %.0f MB/s peak %.1f MB (goal: both < 64 MB)\n",
                static_cast<unsigned long long>(m_options.bigMegabytes), megabytesPerSecond(size, add->seconds),
                add->peakMegabytes, megabytesPerSecond(size, extract->seconds), extract->peakMegabytes);
    fs::remove_all(out);
    fs::remove(big);
    fs::remove(archive);
}

void Bench::run()
{
    std::printf("input %s: %llu bytes, medians of %d runs\n", m_options.input.c_str(),
                static_cast<unsigned long long>(m_inputSize), m_options.runs);
    auto line = [&](const char* name, const Packed& packed) {
        std::printf("  %-14s %11llu bytes  %.3f of input  pack %6.1f MB/s  peak %6.1f MB\n", name,
                    static_cast<unsigned long long>(packed.size),
                    static_cast<double>(packed.size) / static_cast<double>(m_inputSize),
                    megabytesPerSecond(m_inputSize, packed.pack.seconds), packed.pack.peakMegabytes);
    };
    const Packed ours5 = ours(5), ours7 = ours(7);
    const auto jlha5 = jlha(5), jlha7 = jlha(7);
    const Packed gzip6 = gzip(6), gzip9 = gzip(9);
    std::printf("packing (every result verified):\n");
    line("kavrun -lh5-", ours5);
    line("kavrun -lh7-", ours7);
    if (jlha5)
        line("jlha -lh5-", *jlha5);
    if (jlha7)
        line("jlha -lh7-", *jlha7);
    line("gzip -6", gzip6);
    line("gzip -9", gzip9);
    const double gzip6Speed = megabytesPerSecond(m_inputSize, gzip6.pack.seconds);
    std::printf("ratios:\n");
    std::printf("  -lh5- speed / gzip -6: %.2f (goal >= 1)\n",
                megabytesPerSecond(m_inputSize, ours5.pack.seconds) / gzip6Speed);
    if (jlha5)
        std::printf("  -lh5- size / jlha -lh5-: %.3f (goal <= 0.98)\n",
                    static_cast<double>(ours5.size) / static_cast<double>(jlha5->size));
    std::printf("  -lh7- speed / gzip -6: %.2f (goal >= 1)\n",
                megabytesPerSecond(m_inputSize, ours7.pack.seconds) / gzip6Speed);
    std::printf("  -lh7- size / gzip -9: %.3f (goal < 1)\n",
                static_cast<double>(ours7.size) / static_cast<double>(gzip9.size));
    if (jlha7)
        std::printf("  -lh7- size / jlha -lh7-: %.3f\n", static_cast<double>(ours7.size) / static_cast<double>(jlha7->size));
    std::printf("reading (speeds in input MB per second):\n");
    if (jlha5)
        reading("jlha -lh5-", jlha5->archive);
    if (jlha7)
        reading("jlha -lh7-", jlha7->archive);
    reading("kavrun -lh5-", ours5.archive);
    reading("kavrun -lh7-", ours7.archive);
    std::printf("memory:\n");
    bigFile();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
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
        else
            fail("unknown option " + key);
    }
    if (options.tool.empty() || options.input.empty() || options.work.empty())
        fail("usage: kavrun_lzh_bench --tool KAVRUN-LHA --input FILE --work DIR [--runs N] [--big-mb MB]");
    Bench(options).run();
    return 0;
}
