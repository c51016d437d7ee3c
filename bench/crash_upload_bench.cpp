// Crash upload figures: zipping a large crash folder against `zip -7 -r`, posting a large archive
// to the local receiver against `curl -F`, and the peak of a whole upload. Prints times, size
// ratios and peak memory; never fails.

#include "tests/test_paths.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_file.h"
#include "vlm_crashreport2/http_transfer.h"
#include "vlm_crashreport2/vlm_crashfilemanager.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <physfs.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPostRounds = 5;
// Rounds of each zip figure, ours and pigz's in turn.
constexpr int kZipRounds = 3;
// The zip goals: time against pigz on the same cores, size against zip -7.
constexpr double kPigzRatioGoal = 0.9;
constexpr double kZipSizeRatioGoal = 1.01;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ours first in even rounds, theirs first in odd ones, so that neither always runs on a cache the
// other warmed or in a load the other met.
template <typename TOurs, typename TTheirs>
void RunInTurn(int round, const TOurs& ours, const TTheirs& theirs)
{
    if (round % 2 == 0)
    {
        ours();
        theirs();
    }
    else
    {
        theirs();
        ours();
    }
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The machine's load when the figures were taken: they mean little on a busy one.
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct SChildRun
{
    double seconds = -1;
    long peakKiB = 0;
    int status = -1;
};

// The high-water mark of a running process's memory, 0 once it is gone.
long ReadPeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Processor time of the whole process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD).
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// This process's own high-water mark (a spawned process's rusage would start at its parent's).
long PeakKiB()
{
    return ReadPeakKiB(getpid());
}

// Runs a command to its end, timing it and sampling its peak memory while it runs (the rusage of
// a spawned child would report the parent's peak).
SChildRun RunChild(std::vector<std::string> args, bool quiet = true)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    SChildRun run;
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            run.peakKiB = std::max(run.peakKiB, ReadPeakKiB(pid));
            usleep(5000);
        }
        run.seconds = Seconds(start);
        run.status = status;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

// About 200 MiB: a minidump-like binary (zeroed pages, pointers, noise), logs, a gradient
// picture and many small files.
uint64_t MakeCrashFolder(const fs::path& folder)
{
    std::mt19937 random(11);
    uint64_t total = 0;
    {
        std::ofstream dump(folder / "minidump.dmp", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int mib = 0; mib < 120; ++mib)
        {
            // Mostly zeroed pages, pointers and counters, with an eighth of noise.
            const int kind = (mib % 8 == 7) ? 2 : (mib % 8 == 1 || mib % 8 == 4) ? 1 : (mib % 8 == 2) ? 3 : 0;
            for (size_t i = 0; i < block.size(); i += 4)
            {
                uint32_t v = 0;
                if (kind == 1)
                    v = 0x7ff60000u + uint32_t(random() % 4096) * 16;
                else if (kind == 2)
                    v = random();
                else if (kind == 3)
                    v = uint32_t(i / 64);
                std::memcpy(&block[i], &v, 4);
            }
            dump.write(block.data(), std::streamsize(block.size()));
            total += block.size();
        }
    }
    {
        std::ofstream log(folder / "logs/system.log", std::ios::binary);
        char line[160];
        for (int i = 0; total < (160ull << 20); ++i)
        {
            const int n = std::snprintf(line, sizeof(line),
                                        "[%08d] Thread %u: frame %d took %u us, textures %u, draw calls %u\n",
                                        i, unsigned(random() % 16), i / 7, unsigned(random() % 40000),
                                        unsigned(random() % 900), unsigned(random() % 3000));
            log.write(line, n);
            total += uint64_t(n);
        }
    }
    {
        const int width = 1920, height = 1080;
        std::string bmp(54 + size_t(width) * height * 3, '\0');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                char* p = &bmp[54 + (size_t(y) * width + x) * 3];
                p[0] = char(x / 8);
                p[1] = char(y / 5);
                p[2] = char((x + y) / 12 + (random() % 3));
            }
        WriteFile(folder / "screenshot.bmp", bmp);
        total += bmp.size();
    }
    for (int i = 0; total < (200ull << 20); ++i)
    {
        static const char* const kWords[] = {"texture ", "frame ",  "load ",   "shader ", "gui ",
                                             "error ",   "thread ", "0x7ff6 ", "ok\n",    "warning "};
        std::string small;
        const size_t size = 1024 + random() % 16384;
        while (small.size() < size)
            small += kWords[random() % 10];
        WriteFile(folder / "extra" / ("file_" + std::to_string(i) + ".txt"), small);
        total += small.size();
    }
    return total;
}

// Long Task workers beside the caller, which deflates as well: `cores` is the workers plus one.
void UseCores(int cores)
{
    CTaskPool& pool = GetLongTaskPool();
    const int workers = cores - 1, current = pool.GetThreadCount();
    if (workers > current)
        StartTaskThreads(pool, workers - current);
    else if (workers < current)
        StopTaskThreads(pool, current - workers);
}

int AllCores()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// The processors the bench was given, in order: taken once, before any pinning narrows them.
const std::vector<int>& GivenProcessors()
{
    static const std::vector<int> processors = []
    {
        std::vector<int> given;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    given.push_back(cpu);
        return given;
    }();
    return processors;
}

// Keeps every thread of this process on the last `cores` processors it was given (7-14 of 15 for
// 8), so that ours and pigz, which inherits the calling thread's set, run on the same ones while
// others load the machine. Returns the processors as taskset would name them.
std::string PinToCores(int cores)
{
    const std::vector<int>& given = GivenProcessors();
    const size_t count = std::min(given.size(), size_t(std::max(1, cores)));
    if (count == 0)
        return "any";
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = given.size() - count; i < given.size(); ++i)
        CPU_SET(given[i], &set);
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* task = readdir(tasks))
            if (task->d_name[0] != '.')
                sched_setaffinity(pid_t(std::atoi(task->d_name)), sizeof(set), &set);
        closedir(tasks);
    }
    const int first = given[given.size() - count], last = given.back();
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Both outside readers must accept the archive with every entry's CRC right.
bool ReadersAccept(const fs::path& archive)
{
    const std::string quoted = "'" + archive.string() + "'";
    return std::system(("python3 -m zipfile -t " + quoted + " >/dev/null 2>&1").c_str()) == 0 &&
           std::system(("unzip -tq " + quoted + " >/dev/null 2>&1").c_str()) == 0;
}

void BenchZip(const fs::path& root)
{
    const fs::path folder = root / "vfs/crashes/game_bench";
    fs::create_directories(folder / "logs");
    const uint64_t sourceBytes = MakeCrashFolder(folder);

    const fs::path zipped = root / "reference.zip";
    const std::string previous = fs::current_path().string();
    fs::current_path(root / "vfs/crashes");
    const SChildRun zip = RunChild({"zip", "-7", "-r", "-q", zipped.string(), "game_bench"});
    fs::current_path(previous);
    const double zipBytes = fs::exists(zipped) ? double(fs::file_size(zipped)) : 0;

    std::printf("zip of a %.1f MiB crash folder\n", double(sourceBytes) / 1048576.0);
    std::printf("  zip -7 -r                        %7.2f s  %8.1f MiB  peak %7.1f MiB\n", zip.seconds,
                zipBytes / 1048576.0, double(zip.peakKiB) / 1024.0);
    // pigz compresses the same bytes as one tar, the yardstick of a parallel deflate.
    const fs::path tarred = root / "reference.tar";
    RunChild({"tar", "-cf", tarred.string(), "-C", (root / "vfs/crashes").string(), "game_bench"});

    SVlmCrashReportSettings settings;
    CrashFileManager manager(&settings);
    std::vector<int> coreCounts = {1, 2, 4, 8, AllCores()};
    coreCounts.erase(
        std::remove_if(coreCounts.begin(), coreCounts.end(), [](int c) { return c > AllCores(); }),
        coreCounts.end());
    coreCounts.erase(std::unique(coreCounts.begin(), coreCounts.end()), coreCounts.end());
    std::string first;
    bool identical = true, built = true;
    // The first run's alone: the copies the comparison keeps come after it.
    const long peakBefore = PeakKiB();
    long peakAfter = 0;
    for (int cores : coreCounts)
    {
        UseCores(cores);
        // The workers just started are pinned too.
        const std::string pinned = PinToCores(cores);
        // Rounds alternate ours and pigz, so that a load that comes and goes meets both alike; the
        // best round of each is the figure, the spread is printed beside it.
        std::vector<double> oursTimes, pigzTimes;
        double process = 0, caller = 0, archiveBytes = 0;
        bool pigzRan = true;
        for (int round = 0; round < kZipRounds; ++round)
        {
            const auto runOurs = [&]
            {
                CVlmArray<char> bytes;
                CMemoryFile out(&bytes, 0, 1, false);
                const double processBefore = CpuSeconds(RUSAGE_SELF),
                             callerBefore = CpuSeconds(RUSAGE_THREAD);
                const Clock::time_point start = Clock::now();
                built = manager.BuildArchive("crashes/game_bench", out) && built;
                const double seconds = Seconds(start);
                if (oursTimes.empty() || seconds < *std::min_element(oursTimes.begin(), oursTimes.end()))
                {
                    process = CpuSeconds(RUSAGE_SELF) - processBefore;
                    caller = CpuSeconds(RUSAGE_THREAD) - callerBefore;
                }
                oursTimes.push_back(seconds);
                if (first.empty())
                    peakAfter = PeakKiB();
                const std::string archive(bytes.GetData(), size_t(bytes.GetSize()));
                archiveBytes = double(archive.size());
                if (first.empty())
                    first = archive;
                identical = identical && archive == first;
            };
            const auto runPigz = [&]
            {
                const SChildRun pigz =
                    RunChild({"pigz", "-7", "-p", std::to_string(cores), "-c", tarred.string()});
                pigzRan = pigzRan && pigz.status == 0 && pigz.seconds > 0;
                pigzTimes.push_back(pigz.seconds);
            };
            RunInTurn(round, runOurs, runPigz);
        }
        const auto [oursBest, oursWorst] = std::minmax_element(oursTimes.begin(), oursTimes.end());
        const auto [pigzBest, pigzWorst] = std::minmax_element(pigzTimes.begin(), pigzTimes.end());
        std::printf("  BuildArchive on %d core%s (%s)  %7.2f s  %8.1f MiB", cores, cores == 1 ? " " : "s",
                    pinned.c_str(), *oursBest, archiveBytes / 1048576.0);
        if (zip.seconds > 0 && zipBytes > 0)
            std::printf("  ratio to zip: time %.2f, size %.3f", *oursBest / zip.seconds,
                        archiveBytes / zipBytes);
        // On a shared machine the wall time hides the spread; the processor time shows it.
        std::printf("  cpu %.2f s, of it the caller's %.2f s  (rounds %.2f-%.2f s)\n", process, caller,
                    *oursBest, *oursWorst);
        if (pigzRan)
            std::printf(
                "    pigz -7 -p %d on the tar          %7.2f s  ratio ours/pigz %.2f  goal <= %.1f  %s"
                "  (rounds %.2f-%.2f s)\n",
                cores, *pigzBest, *oursBest / *pigzBest, kPigzRatioGoal,
                *oursBest / *pigzBest <= kPigzRatioGoal ? "met" : "MISSED", *pigzBest, *pigzWorst);
        else
            std::printf("    pigz -7 -p %d: did not run (install pigz)\n", cores);
    }
    UseCores(1);
    PinToCores(AllCores());
    const fs::path ours = root / "ours.zip";
    WriteFile(ours, first);
    if (zipBytes > 0)
        std::printf("  archive size against zip -7: %.4f  goal <= %.2f  %s\n",
                    double(first.size()) / zipBytes, kZipSizeRatioGoal,
                    double(first.size()) / zipBytes <= kZipSizeRatioGoal ? "met" : "MISSED");
    std::printf("  peak of the process %.1f MiB (+%.1f) on %d core%s; %s; the same bytes on every core "
                "count: %s; python's zipfile and unzip -t: %s\n",
                double(peakAfter) / 1024.0, double(peakAfter - peakBefore) / 1024.0, coreCounts.front(),
                coreCounts.front() == 1 ? "" : "s", built ? "archive built" : "archive refused by the limits",
                identical ? "yes" : "NO", ReadersAccept(ours) ? "accepted" : "REFUSED");
}

// The bundled receiver on a free port of 127.0.0.1, stopped at the end of the scope.
class CReceiver
{
public:
    explicit CReceiver(const fs::path& received)
    {
        fs::create_directories(received);
        std::vector<std::string> args = {
            "python3", SourcePath("/scripts/crash_receiver.py"), "--dir", received.string(), "--port", "0"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        const bool started = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_portLine = fdopen(pipeFds[0], "r");
        char line[32] = {};
        if (started && fgets(line, sizeof(line), m_portLine))
            m_url = "http://127.0.0.1:" + std::to_string(std::atoi(line)) + "/upload";
    }
    ~CReceiver()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_portLine)
            fclose(m_portLine);
    }
    // Empty when the receiver did not start.
    const std::string& Url() const { return m_url; }

private:
    pid_t m_pid = -1;
    FILE* m_portLine = nullptr;
    std::string m_url;
};

void BenchPost(const fs::path& root)
{
    const CReceiver receiver(root / "received");
    if (receiver.Url().empty())
    {
        std::printf("post: the receiver did not start\n");
        return;
    }
    const std::string& url = receiver.Url();

    std::string archive(40u << 20, '\0');
    std::mt19937 random(5);
    for (size_t i = 0; i < archive.size(); i += 4)
    {
        const uint32_t v = random();
        std::memcpy(&archive[i], &v, 4);
    }
    const fs::path archivePath = root / "game_bench.zip";
    WriteFile(archivePath, archive);

    CVlmArray<char> bytes;
    bytes.Assign(archive.data(), int(archive.size()));

    // A loaded machine makes single runs swing widely: the figures are medians of alternating runs.
    std::vector<double> ours, theirs;
    int state = -1, curlExit = -1;
    long peakBefore = PeakKiB(), peakAfter = 0, curlPeak = 0;
    for (int round = 0; round < kPostRounds; ++round)
    {
        const auto postOurs = [&]
        {
            SVlmCrashReportSettings settings;
            settings.UploadURL = url.c_str();
            CrashFileManager manager(&settings);
            // The archive as zipping leaves it: in memory, every page already written.
            CVlmArray<char> zipped(bytes);
            CMemoryFile file(&zipped, 0, 1, false);
            file.SetName("game_bench.zip");
            const Clock::time_point start = Clock::now();
            // As the reporter posts: the archive's bytes are handed over to the form entry.
            state = manager.PostArchive(file, "application/zip") ? manager.GetUploadState() : -1;
            ours.push_back(Seconds(start));
            peakAfter = PeakKiB();
        };
        const auto postCurl = [&]
        {
            const SChildRun curl = RunChild({"curl", "-s", "-o", "/dev/null", "-F",
                                             "file=@" + archivePath.string() + ";type=application/zip", url});
            theirs.push_back(curl.seconds);
            curlExit = WIFEXITED(curl.status) ? WEXITSTATUS(curl.status) : -1;
            curlPeak = std::max(curlPeak, curl.peakKiB);
        };
        RunInTurn(round, postOurs, postCurl);
    }
    const double oursMedian = Median(ours), curlMedian = Median(theirs);

    std::printf("post of a 40 MiB archive to the receiver on 127.0.0.1 (median of %d)\n", kPostRounds);
    std::printf("  PostArchive            %6.2f s  state %d  peak %7.1f MiB (+%.1f)\n", oursMedian, state,
                double(peakAfter) / 1024.0, double(peakAfter - peakBefore) / 1024.0);
    std::printf("  curl -F                %6.2f s  exit %d  peak %7.1f MiB\n", curlMedian, curlExit,
                double(curlPeak) / 1024.0);
    if (curlMedian > 0)
        std::printf("  ratio ours/curl: time %.2f\n", oursMedian / curlMedian);
}

// Run in a process of its own, so that its peak is the upload's alone: zips the crash folder to an
// archive just under the 48 MiB limit and posts it as the reporter does, on every core.
int RunUpload(const std::string& url)
{
    UseCores(AllCores());
    SVlmCrashReportSettings settings;
    settings.UploadURL = url.c_str();
    int state = -1;
    const long peakBefore = PeakKiB();
    long zipPeak = 0;
    const Clock::time_point start = Clock::now();
    {
        // The steps of CrashFileManager::Upload, with the peak taken between them.
        CrashFileManager manager(&settings);
        CVlmArray<char> bytes;
        CMemoryFile archive(&bytes, 0, 1, false);
        archive.SetName("game_upload.zip");
        const bool built = manager.BuildArchive("crashes/game_upload", archive);
        zipPeak = PeakKiB();
        if (built && manager.PostArchive(archive, "application/zip"))
            state = manager.GetUploadState();
    }
    std::printf(
        "  zip and post              %6.2f s  state %d  peak %7.1f MiB (%.1f when zipped, %.1f before)\n",
        Seconds(start), state, double(PeakKiB()) / 1024.0, double(zipPeak) / 1024.0,
        double(peakBefore) / 1024.0);
    UseCores(1);
    return 0;
}

void BenchUpload(const fs::path& root, const char* self)
{
    const CReceiver receiver(root / "received_upload");
    if (receiver.Url().empty())
    {
        std::printf("upload: the receiver did not start\n");
        return;
    }
    const fs::path folder = root / "vfs/crashes/game_upload";
    std::string noise(47u << 20, '\0');
    std::mt19937 random(3);
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        const uint32_t v = random();
        std::memcpy(&noise[i], &v, 4);
    }
    WriteFile(folder / "minidump.dmp", noise);
    WriteFile(folder / "meta.yml", "version: 1\n");
    WriteFile(folder / "user_crash_report.txt", "The game froze after loading the second level.\n");
    std::printf("upload of a crash folder zipped to just under 48 MiB, in a process of its own\n");
    std::fflush(stdout);
    const SChildRun run = RunChild({self, "upload-child", root.string(), receiver.Url()}, false);
    std::printf("  whole process             %6.2f s  peak %7.1f MiB\n", run.seconds,
                double(run.peakKiB) / 1024.0);
}
} // namespace

// Arguments name the figures to take ("zip", "post", "upload"); none takes them all.
int main(int argc, char** argv)
{
    const bool child = argc == 4 && std::strcmp(argv[1], "upload-child") == 0;
    const fs::path root =
        child ? fs::path(argv[2])
              : fs::temp_directory_path() / ("crash_upload_bench_" + std::to_string(getpid()));
    if (!child)
        fs::remove_all(root);
    fs::create_directories(root / "vfs");
    if (PHYSFS_init(nullptr) == 0 || PHYSFS_mount((root / "vfs").c_str(), nullptr, 0) == 0 ||
        PHYSFS_setWriteDir((root / "vfs").c_str()) == 0)
    {
        std::printf("the virtual file system could not be set up; no figures\n");
        return 0;
    }
    if (child)
    {
        RunUpload(argv[3]);
        PHYSFS_deinit();
        return 0;
    }
    const auto wanted = [&](const char* name)
    {
        return argc < 2 ||
               std::find_if(argv + 1, argv + argc,
                            [&](const char* a) { return std::strcmp(a, name) == 0; }) != argv + argc;
    };
    std::printf("%d cores, load average %s\n", AllCores(), LoadAverage().c_str());
    if (wanted("zip"))
        BenchZip(root);
    if (wanted("post"))
        BenchPost(root);
    if (wanted("upload"))
        BenchUpload(root, argv[0]);
    PHYSFS_deinit();
    fs::remove_all(root);
    return 0;
}
