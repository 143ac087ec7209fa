// SPDX-License-Identifier: MIT
// Where vox writes, driven as a user runs it: standard output, FIFOs,
// symbolic links, devices and directories as outputs, each still what it was
// afterwards; and the memory of a long render against a short one, measured
// from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "voxrun.h"

using namespace voxtest;

namespace {

// Five sets of one table 0 1000 2000 3000 in each of two stages (layout 2).
std::string bank() {
  std::string t = "stages 2\nsets 5\n";
  for (int set = 0; set < 5; ++set) t += "set " + std::to_string(set) + " size 4\n  samples 0 1000 2000 3000\n  samples 0 1000 2000 3000\n";
  return t;
}

struct Song {
  TempDir dir;
  std::string args;  // everything but the output
  explicit Song(const std::string& text, int rate = 8000) {
    put(dir / "bank.vxb", bank());
    put(dir / "song.vxs", text);
    EXPECT_EQ(run(vox() + " bank build " + dir / "bank.vxb" + " -o " + dir / "bank.bin").status, 0);
    const Result r = run(vox() + " score compile " + dir / "song.vxs" + " -o " + dir / "song.bin");
    EXPECT_EQ(r.status, 0) << r.out;
    put(dir / "bg.wav", background(4000, 0, rate));
    args = vox() + " render " + dir / "song.bin" + " -b " + dir / "bank.bin" + " -l 2 -g " + dir / "bg.wav" +
           " -r " + std::to_string(rate) + " --echo 30:0.4";
  }
};

const char* kSong = "caption \"one\" note 9 0 4400@20 >5 2200@10 phrase caption \"two\" rest 3 note 5 1 A4@30 phrase end";

std::string bytes(const std::string& path) {
  const auto b = get(path);
  return {b.begin(), b.end()};
}

mode_t kind(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & S_IFMT;
}

// Peak resident memory of a command, in kilobytes, from the kernel's account
// of the child. Under AddressSanitizer freed memory is held back in a
// quarantine that grows with the number of allocations, whatever is still in
// use: the child runs without it.
long peakkb(const std::string& cmd) {
  const pid_t pid = fork();
  if (pid == 0) {
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan != nullptr ? std::string(asan) + ":" : "") + "quarantine_size_mb=0").c_str(), 1);
    execl("/bin/sh", "sh", "-c", ("exec " + cmd + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return ru.ru_maxrss;
}

}  // namespace

TEST(Output, StandardOutputIsTheFileRender) {
  Song s(kSong);
  std::string err;
  ASSERT_EQ(run(s.args + " -o " + s.dir / "file.wav").status, 0);
  const Result piped = runout(s.args + " -o -", &err);
  ASSERT_EQ(piped.status, 0) << err;
  EXPECT_EQ(piped.out, bytes(s.dir / "file.wav"));
  EXPECT_GT(piped.out.size(), 44u + 2 * 8000 * 60 / 100);
  EXPECT_NE(err.find("wrote -"), std::string::npos) << err;  // the summary is on standard error
  // The header's sizes are exact: readers that trust them get every sample.
  const Wav w = readwav(s.dir / "file.wav");
  EXPECT_EQ(static_cast<size_t>(w.info.frames) * 2 + 44, piped.out.size());
  // No file named "-" appears.
  EXPECT_FALSE(std::filesystem::exists(s.dir / "-"));
  // A file render prints nothing on standard output, and -q nothing at all.
  EXPECT_EQ(runout(s.args + " -o " + s.dir / "again.wav").out, "");
  const Result quiet = run(s.args + " -q -o " + s.dir / "quiet.wav");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

TEST(Output, FifoIsWrittenInPlace) {
  Song s(kSong);
  ASSERT_EQ(run(s.args + " -o " + s.dir / "file.wav").status, 0);
  const std::string fifo = s.dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = bytes(fifo); });
  const Result r = run(s.args + " -o " + fifo);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(got, bytes(s.dir / "file.wav"));
  EXPECT_EQ(kind(fifo), static_cast<mode_t>(S_IFIFO));
}

TEST(Output, SymlinkStaysALink) {
  Song s(kSong);
  ASSERT_EQ(run(s.args + " -o " + s.dir / "file.wav").status, 0);
  put(s.dir / "target.wav", std::string("old"));
  std::filesystem::create_symlink("target.wav", s.dir / "link.wav");
  Result r = run(s.args + " -o " + s.dir / "link.wav");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(kind(s.dir / "link.wav"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(bytes(s.dir / "target.wav"), bytes(s.dir / "file.wav"));
  // A link to a file yet to be made: the file is made where the link points.
  std::filesystem::create_directory(s.dir / "sub");
  std::filesystem::create_symlink("sub/new.wav", s.dir / "dangling.wav");
  r = run(s.args + " -o " + s.dir / "dangling.wav");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(kind(s.dir / "dangling.wav"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(bytes(s.dir / "sub/new.wav"), bytes(s.dir / "file.wav"));
}

TEST(Output, CharacterDeviceIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root: the device case is not run";
  Song s(kSong);
  const std::string node = s.dir / "null";
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // the null device
  const Result r = run(s.args + " -o " + node);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(kind(node), static_cast<mode_t>(S_IFCHR));
}

TEST(Output, RefusedOutputsLeaveEverythingAsItWas) {
  Song s(kSong);
  std::filesystem::create_directory(s.dir / "out.d");
  put(s.dir / "same.wav", std::string("old"));
  std::filesystem::create_symlink("same.wav", s.dir / "alias.vtt");
  struct Case {
    std::string options;
    std::string message;
  } cases[] = {
      {"-o " + s.dir / "out.d", s.dir / "out.d" + ": is a directory; name a file to write"},
      {"-o " + s.dir / "same.wav -c " + s.dir / "same.wav", "the captions would overwrite the audio output"},
      {"-o " + s.dir / "same.wav -c " + s.dir / "alias.vtt", "the captions would overwrite the audio output"},
      {"-o - -c -", "the captions would overwrite the audio output"},
      {"-o " + s.dir / "no/such/dir/out.wav", "out.wav: cannot create"},
  };
  const auto before = s.dir.files();
  for (const Case& c : cases) {
    const Result r = run(s.args + " " + c.options);
    EXPECT_EQ(r.status, 1) << c.options << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.options << "\n" << r.out;
    EXPECT_EQ(s.dir.files().size(), before.size()) << c.options;
    EXPECT_EQ(bytes(s.dir / "same.wav"), "old") << c.options;
  }
  EXPECT_EQ(kind(s.dir / "out.d"), static_cast<mode_t>(S_IFDIR));
}

TEST(Output, ReplacedFileKeepsItsMode) {
  Song s(kSong);
  put(s.dir / "out.wav", std::string("old"));
  std::filesystem::permissions(s.dir / "out.wav", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(run(s.args + " -o " + s.dir / "out.wav").status, 0);
  EXPECT_EQ(std::filesystem::status(s.dir / "out.wav").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Phrases of 20 rests of 255 cs (51 s): 1 phrase against 71 (60 minutes), at
// 8000 samples per second (58 MB of samples for the long one). The memory
// is that of one phrase either way.
TEST(Streaming, MemoryDoesNotGrowWithTheScore) {
  auto score = [](int phrases) {
    std::string t;
    for (int p = 0; p < phrases; ++p) {
      for (int r = 0; r < 20; ++r) t += "rest 255 ";
      t += "phrase\n";
    }
    return t + "end\n";
  };
  Song shortsong(score(1)), longsong(score(71));
  const long shortkb = peakkb(shortsong.args + " -o " + shortsong.dir / "out.wav");
  const long longkb = peakkb(longsong.args + " -o " + longsong.dir / "out.wav");
  EXPECT_EQ(std::filesystem::file_size(longsong.dir / "out.wav"), 44u + 2u * 71 * 20 * 255 * 80);
  EXPECT_LE(static_cast<double>(longkb), 1.2 * static_cast<double>(shortkb)) << shortkb << " KB against " << longkb;

  // Blocks: one block a line, 60 lines against 3600 lines of a second each.
  auto blocks = [](int lines) {
    std::string t;
    for (int l = 0; l < lines; ++l) t += "rest 100 phrase\n";
    return t;
  };
  put(shortsong.dir / "blocks.txt", blocks(60));
  put(longsong.dir / "blocks.txt", blocks(3600));
  auto blockcmd = [](Song& s) {
    return vox() + " render-blocks " + s.dir / "blocks.txt" + " -b " + s.dir / "bank.bin" + " -l 2 -g " +
           s.dir / "bg.wav" + " -r 8000 -o " + s.dir / "blocks.wav";
  };
  const long shortblocks = peakkb(blockcmd(shortsong));
  const long longblocks = peakkb(blockcmd(longsong));
  EXPECT_EQ(std::filesystem::file_size(longsong.dir / "blocks.wav"), 44u + 2u * 3600 * 8000);
  EXPECT_LE(static_cast<double>(longblocks), 1.2 * static_cast<double>(shortblocks))
      << shortblocks << " KB against " << longblocks;
}

namespace {

// Starts `sh -c cmd` with its standard error into a pipe of one page that
// the caller reads as it likes: a render with --trace then stops, in the
// middle of its phrases, when the caller stops reading.
struct Child {
  pid_t pid = -1;
  int err = -1;  // the read end of the child's standard error
  int in = -1;   // the write end of its standard input
  explicit Child(const std::string& cmd) {
    int fds[2], ins[2];
    if (pipe(fds) != 0 || pipe(ins) != 0) return;
    fcntl(fds[0], F_SETPIPE_SZ, 4096);
    pid = fork();
    if (pid == 0) {
      const struct rlimit nocore {0, 0};  // SIGQUIT would dump one
      setrlimit(RLIMIT_CORE, &nocore);
      dup2(fds[1], STDERR_FILENO);
      dup2(ins[0], STDIN_FILENO);
      for (int fd : {fds[0], fds[1], ins[0], ins[1]}) close(fd);
      execl("/bin/sh", "sh", "-c", ("exec " + cmd + " >/dev/null").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    close(ins[0]);
    err = fds[0];
    in = ins[1];
  }
  // Reads standard error until `text` has come `times` times.
  bool await(const std::string& text, int times) {
    std::string seen;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(err, buf, sizeof buf)) > 0) {
      seen.append(buf, static_cast<size_t>(n));
      size_t count = 0;
      for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) ++count;
      if (count >= static_cast<size_t>(times)) return true;
    }
    return false;
  }
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    close(err);
    close(in);
    return status;
  }
};

// Files whose names begin with a dot: the temporary files of vox's outputs.
std::vector<std::string> hidden(const TempDir& d) {
  std::vector<std::string> v;
  for (const std::string& f : d.files())
    if (f[0] == '.') v.push_back(f);
  return v;
}

}  // namespace

// A render stopped by a signal in the middle of its phrases leaves no
// temporary file, and ends with the signal's status. The engine's trace texts
// come once per phrase: reading a few shows that the render has begun,
// reading no more holds it there.
TEST(Output, SignalsLeaveNoTemporaryFile) {
  std::string score;
  for (int p = 0; p < 300; ++p) score += "caption \"p\" note 9 0 4400@100 phrase\n";
  Song s(score + "end\n");
  put(s.dir / "blocks.txt", [] {
    std::string t;
    for (int l = 0; l < 300; ++l) t += "note 9 0 440@100 phrase\n";
    return t;
  }());
  const std::string blocks = vox() + " render-blocks " + s.dir / "blocks.txt" + " -b " + s.dir / "bank.bin" +
                             " -l 2 -g " + s.dir / "bg.wav" + " -r 8000 --trace 1 -o " + s.dir / "blocks.wav";
  struct Case {
    std::string cmd;
    std::string perphrase;  // a trace text of each phrase
  } cases[] = {
      {s.args + " --trace 1 -c " + s.dir / "song.vtt -o " + s.dir / "song.wav", "numecho"},
      {blocks, "engine: start,"},
  };
  for (const Case& c : cases)
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      Child child(c.cmd);
      ASSERT_TRUE(child.await(c.perphrase, 5)) << c.cmd;
      EXPECT_FALSE(hidden(s.dir).empty()) << "the render has its temporary files";
      kill(child.pid, sig);
      const int status = child.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << c.cmd << ": " << sig << " " << status;
      EXPECT_EQ(hidden(s.dir), std::vector<std::string>{}) << c.cmd << ": " << sig;
      EXPECT_FALSE(std::filesystem::exists(s.dir / "song.wav"));
      EXPECT_FALSE(std::filesystem::exists(s.dir / "blocks.wav"));
    }
}

// The copy of an input read from a pipe goes too: here vox waits for the
// rest of its standard input, which never comes.
TEST(Output, SignalsLeaveNoCopyOfAPipedInput) {
  Song s(kSong);
  const std::string tmp = s.dir / "tmp";
  std::filesystem::create_directory(tmp);
  for (int sig : {SIGINT, SIGTERM}) {
    Child child("env TMPDIR=" + tmp + " " + vox() + " score compile - -o " + s.dir / "out.bin");
    ASSERT_EQ(write(child.in, "rest 1\n", 7), 7);
    for (int tries = 0; tries < 2000 && std::filesystem::is_empty(tmp); ++tries) usleep(5000);
    ASSERT_FALSE(std::filesystem::is_empty(tmp)) << "no copy of standard input";
    kill(child.pid, sig);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << sig;
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out.bin"));
  }
}

// The file size limit fails the write like a full disk: a message, status 1,
// nothing left.
TEST(Output, FileSizeLimitIsAnErrorOfTheWrite) {
  Song s(kSong);
  const Result r = run("ulimit -f 1; " + s.args + " -o " + s.dir / "song.wav");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("song.wav: cannot write"), std::string::npos) << r.out;
  EXPECT_EQ(hidden(s.dir), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(s.dir / "song.wav"));
}

// Past 4 GiB of samples the WAV is written as RF64. Seen on standard output,
// of which only the header is read: 5000 blocks of 20 rests of 255 cs at
// 192000 per second, 489600 samples each, make 48,960,000,000 samples.
TEST(Output, Rf64PastFourGibibytes) {
  Song s(kSong, 192000);
  std::string blocks;
  for (int l = 0; l < 5000; ++l) {
    for (int r = 0; r < 20; ++r) blocks += "rest 255 ";
    blocks += "phrase\n";
  }
  put(s.dir / "blocks.txt", blocks);
  const Result r = collect(vox() + " render-blocks " + s.dir / "blocks.txt" + " -b " + s.dir / "bank.bin" + " -l 2 -g " +
                           s.dir / "bg.wav" + " -r 192000 -o - 2>/dev/null | head -c 80");
  ASSERT_EQ(r.out.size(), 80u);
  auto le = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(r.out[at + static_cast<size_t>(i)]);
    return v;
  };
  EXPECT_EQ(r.out.substr(0, 4), "RF64");
  EXPECT_EQ(le(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(r.out.substr(8, 8), "WAVEds64");
  EXPECT_EQ(le(20, 8), 72 + 2 * 48960000000u);  // the RIFF size
  EXPECT_EQ(le(28, 8), 2 * 48960000000u);       // the data size
  EXPECT_EQ(le(36, 8), 48960000000u);           // the samples
  EXPECT_EQ(r.out.substr(48, 4), "fmt ");
  EXPECT_EQ(le(56, 2), 1u);                     // PCM
  EXPECT_EQ(le(60, 4), 192000u);
  EXPECT_EQ(r.out.substr(72, 4), "data");
  EXPECT_EQ(le(76, 4), 0xFFFFFFFFu);
}
