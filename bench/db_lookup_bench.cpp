// Lookups with the load-time index against the plain walk of the record list,
// at 100,000 records and 10,000 queries per lookup kind, on plain and on
// adversarial key shapes; and loading such a database (and answering a first
// lookup) against only reading, unscrambling and inflating its file.
//   build/<build>/bench/db_lookup_bench
// Run it from a build without sanitizers for representative figures.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uDBLinear.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "util/uUtils.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kQueries = 10000;
constexpr int kManyHeadsQueries = 200;

std::mt19937& Random() {
  static std::mt19937 random(12345);
  return random;
}
int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random()); }

std::string Hex(int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < digits; ++i) s += kHex[Below(16)];
  return s;
}
std::string ClassId() { return Hex(8) + "-" + Hex(4) + "-" + Hex(4) + "-" + Hex(4) + "-" + Hex(12); }

template <typename DB>
void LoadFromLines(DB& db, const std::string& fileName, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteStringToFile(fileName, EncodeContainer(text, "46023").bytes);
  db.LoadFromFile(fileName);
}

std::string TempName(const char* name) { return GetTempDir() + name; }

// Half of the queries find something, half do not.
struct TFixture {
  TBHODB bho;
  TActiveXDB activeX;
  TStartupDB startup;
  TServiceDB services;
  std::vector<std::string> classIds;
  std::vector<std::pair<std::string, std::string>> startupQueries, serviceQueries;

  TFixture() {
    std::vector<std::string> bhoLines, activeXLines, startupLines, serviceLines, ids;
    for (int i = 0; i < kRecords; ++i) {
      const std::string id = ClassId();
      ids.push_back(id);
      bhoLines.push_back("X " + id + "  helper object " + std::to_string(i));
      activeXLines.push_back("control " + std::to_string(i) + "\tL\t" + id + "\tvendor\tpackage");
      startupLines.push_back("Entry" + std::to_string(i) + "\tL\tprogram" + std::to_string(i % 50000) + ".exe\tstartup " +
                             std::to_string(i));
      serviceLines.push_back("Service" + std::to_string(i) + " Helper" + std::to_string(i) + "\tL\tservice" +
                             std::to_string(i) + ".exe\tservice " + std::to_string(i));
    }
    LoadFromLines(bho, TempName("nb-bench.nb2"), bhoLines);
    LoadFromLines(activeX, TempName("nb-bench.nb3"), activeXLines);
    LoadFromLines(startup, TempName("nb-bench.nb1"), startupLines);
    LoadFromLines(services, TempName("nb-bench.nb4"), serviceLines);
    for (int q = 0; q < kQueries; ++q) {
      const bool hit = q % 2 == 0;
      const int i = Below(kRecords);
      classIds.push_back("{" + (hit ? ids[i] : ClassId()) + "}");
      startupQueries.emplace_back(hit ? "Entry" + std::to_string(i) : "Other" + std::to_string(i),
                                  "program" + std::to_string(i % 50000) + ".exe");
      serviceQueries.emplace_back(hit ? "service" + std::to_string(i) + ".exe" : "absent" + std::to_string(i) + ".exe",
                                  "Helper" + std::to_string(i));
    }
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_FindItem_Index(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const std::string& id : f.classIds) benchmark::DoNotOptimize(f.bho.FindItem(id));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_FindItem_Walk(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const std::string& id : f.classIds) benchmark::DoNotOptimize(LinearFindItem(f.bho.ItemList(), id));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_ActiveXFindItems_Index(benchmark::State& state) {
  TFixture& f = Fixture();
  TArrViruses items;
  for (auto _ : state) {
    for (const std::string& id : f.classIds) benchmark::DoNotOptimize(f.activeX.FindItems(id, items));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_ActiveXFindItems_Walk(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const std::string& id : f.classIds) benchmark::DoNotOptimize(LinearActiveXFindItems(f.activeX.ItemList(), id));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_StartupFindItems_Index(benchmark::State& state) {
  TFixture& f = Fixture();
  TArrViruses items;
  for (auto _ : state) {
    for (const auto& [entry, file] : f.startupQueries) benchmark::DoNotOptimize(f.startup.FindItems(entry, file, items));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_StartupFindItems_Walk(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const auto& [entry, file] : f.startupQueries) {
      benchmark::DoNotOptimize(LinearStartupFindItems(f.startup.ItemList(), entry, file));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_FindService_Index(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const auto& [file, name] : f.serviceQueries) benchmark::DoNotOptimize(f.services.FindService(file, name));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_FindService_Walk(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    for (const auto& [file, name] : f.serviceQueries) {
      benchmark::DoNotOptimize(LinearFindService(f.services.ItemList(), file, name));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// Shapes that stress the indexes: keys of every length from 2 to 38 (the
// occurrence index hashes every window of each length), 100 records per key
// (long runs of equal keys) and keys that are prefixes of each other (long
// runs of one prefix), again 100,000 records and 10,000 queries each.
struct TAdversarialFixture {
  TBHODB manyLengths;
  TActiveXDB duplicates;
  TServiceDB prefixes;
  // texts: hex with a key inside half of them. headTexts: the same with a
  // brace before every other character, so that a key could begin at every
  // second position and the occurrence index hashes from each of them. The
  // walk compares every key at each brace, so there are fewer of these.
  std::vector<std::string> texts, headTexts, classIds;
  std::vector<std::pair<std::string, std::string>> serviceQueries;

  TAdversarialFixture() {
    std::vector<std::string> bhoLines, activeXLines, serviceLines, keys, ids, files;
    for (int i = 0; i < kRecords; ++i) {
      const std::string key = Hex(Below(37));
      keys.push_back("{" + key + "}");
      bhoLines.push_back("X " + key);  // a line that ends early gives a shorter key
    }
    for (int k = 0; k < kRecords / 100; ++k) ids.push_back(ClassId());
    for (int i = 0; i < kRecords; ++i) {
      activeXLines.push_back("control " + std::to_string(i) + "\tL\t" + ids[i % ids.size()] + "\tvendor\tpackage");
    }
    // Ten files per folder, each name the one before with one more character.
    for (int i = 0; i < kRecords; ++i) {
      files.push_back(i % 10 == 0 ? "c:\\" + Hex(8) : files.back() + Hex(1));
      serviceLines.push_back("Service" + std::to_string(i) + " Helper" + std::to_string(i) + "\tL\t" + files.back() +
                             "\tservice " + std::to_string(i));
    }
    LoadFromLines(manyLengths, TempName("nb-bench-lengths.nb2"), bhoLines);
    LoadFromLines(duplicates, TempName("nb-bench-duplicates.nb3"), activeXLines);
    LoadFromLines(prefixes, TempName("nb-bench-prefixes.nb4"), serviceLines);
    for (int q = 0; q < kQueries; ++q) {
      const bool hit = q % 2 == 0;
      const int i = Below(kRecords);
      // A window title or path of 80 characters, half of them holding a key.
      std::string text = Hex(40) + (hit ? keys[i] : "") + Hex(40);
      texts.push_back(text.substr(0, 80 + (hit ? keys[i].size() : 0)));
      classIds.push_back("{" + (hit ? ids[i % ids.size()] : ClassId()) + "}");
      serviceQueries.emplace_back(hit ? files[i] : files[i] + "x", "Helper" + std::to_string(i));
      if (q < kManyHeadsQueries) {
        std::string heads;
        for (int c = 0; c < 40; ++c) heads.append(1, '{').append(Hex(1));
        headTexts.push_back(heads.substr(0, 40) + (hit ? keys[i] : "") + heads.substr(40));
      }
    }
  }
};

TAdversarialFixture& Adversarial() {
  static TAdversarialFixture fixture;
  return fixture;
}

void BM_Adversarial_FindItem_Index(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const std::string& text : f.texts) benchmark::DoNotOptimize(f.manyLengths.FindItem(text));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_Adversarial_FindItem_Walk(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const std::string& text : f.texts) benchmark::DoNotOptimize(LinearFindItem(f.manyLengths.ItemList(), text));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_Adversarial_FindItemManyHeads_Index(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const std::string& text : f.headTexts) benchmark::DoNotOptimize(f.manyLengths.FindItem(text));
  }
  state.SetItemsProcessed(state.iterations() * kManyHeadsQueries);
}
void BM_Adversarial_FindItemManyHeads_Walk(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const std::string& text : f.headTexts) {
      benchmark::DoNotOptimize(LinearFindItem(f.manyLengths.ItemList(), text));
    }
  }
  state.SetItemsProcessed(state.iterations() * kManyHeadsQueries);
}
void BM_Adversarial_ActiveXFindItems_Index(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  TArrViruses items;
  for (auto _ : state) {
    for (const std::string& id : f.classIds) benchmark::DoNotOptimize(f.duplicates.FindItems(id, items));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_Adversarial_ActiveXFindItems_Walk(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const std::string& id : f.classIds) {
      benchmark::DoNotOptimize(LinearActiveXFindItems(f.duplicates.ItemList(), id));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_Adversarial_FindService_Index(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const auto& [file, name] : f.serviceQueries) benchmark::DoNotOptimize(f.prefixes.FindService(file, name));
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
void BM_Adversarial_FindService_Walk(benchmark::State& state) {
  TAdversarialFixture& f = Adversarial();
  for (auto _ : state) {
    for (const auto& [file, name] : f.serviceQueries) {
      benchmark::DoNotOptimize(LinearFindService(f.prefixes.ItemList(), file, name));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

// The ActiveX database of the fixture (100,000 records with five fields).
void BM_Load_ActiveXDatabase(benchmark::State& state) {
  Fixture();
  const std::string file = TempName("nb-bench.nb3");
  for (auto _ : state) {
    TActiveXDB db;
    db.LoadFromFile(file);
    benchmark::DoNotOptimize(db.Count());
  }
}
// The least a load must do: read the file, unscramble it in place and inflate
// both entries, each into a buffer sized once from the archive's directory.
std::size_t ReadAndInflate(const std::string& file) {
  std::string bytes = ReadFileToString(file).data;
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ kDBScrambleKey);
  const std::span<const std::uint8_t> archive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const TZipDirectory directory = ReadZipDirectory(archive);
  std::size_t total = 0;
  for (const TZipEntryInfo& entry : directory.entries) {
    const std::size_t header = entry.localHeaderOffset;
    const auto u16 = [&](std::size_t at) { return std::size_t(archive[at]) | std::size_t(archive[at + 1]) << 8; };
    const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
    std::string out(entry.size, '\0');
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = const_cast<Bytef*>(archive.data() + data);
    stream.avail_in = entry.compressedSize;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    inflateEnd(&stream);
    total += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  return total;
}

void BM_Load_ReadAndInflateOnly(benchmark::State& state) {
  Fixture();
  const std::string file = TempName("nb-bench.nb3");
  for (auto _ : state) benchmark::DoNotOptimize(ReadAndInflate(file));
}

// Loading and the first lookup, as a scan meets a freshly loaded database.
void BM_Load_ActiveXDatabaseAndLookup(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string file = TempName("nb-bench.nb3");
  TArrViruses items;
  for (auto _ : state) {
    TActiveXDB db;
    db.LoadFromFile(file);
    benchmark::DoNotOptimize(db.FindItems(f.classIds[0], items));
  }
}

// Resident memory in KiB from /proc/self/status (Linux): "VmHWM" is the peak.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Peak memory needs a process of its own: within the benchmark run the
// allocator keeps freed pages and hides it. The file is made by a first run
// of the benchmarks (it stays in the temporary directory).
int MeasurePeak(const std::string& what) {
  const std::string file = TempName("nb-bench.nb3");
  const long before = StatusKiB("VmRSS:");
  std::size_t size = 0;
  // The database stays alive until the peak is read: what a load keeps counts.
  TActiveXDB db;
  if (what == "load") {
    db.LoadFromFile(file);
    TArrViruses items;
    size = static_cast<std::size_t>(db.Count() + db.FindItems("{00000000-0000-0000-0000-000000000000}", items));
  } else {
    size = ReadAndInflate(file);
  }
  std::printf("%s: %zu, peak %.1f MiB above the %.1f MiB at start\n", what.c_str(), size,
              (StatusKiB("VmHWM:") - before) / 1024.0, before / 1024.0);
  return 0;
}

}  // namespace

BENCHMARK(BM_FindItem_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItem_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveXFindItems_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveXFindItems_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupFindItems_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupFindItems_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindService_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindService_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindItem_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindItem_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindItemManyHeads_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindItemManyHeads_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_ActiveXFindItems_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_ActiveXFindItems_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindService_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adversarial_FindService_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ActiveXDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ActiveXDatabaseAndLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ReadAndInflateOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // db_lookup_bench --peak=load | --peak=inflate: one measurement, no benchmarks.
  if (argc == 2 && std::string(argv[1]).rfind("--peak=", 0) == 0) return MeasurePeak(std::string(argv[1]).substr(7));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Merging: one update file of 1,000 records into a startup database of
// state.range(0) records, the file rewritten as a merge rewrites it. Items
// processed are the records of the merged database, so the time per record at
// two sizes shows whether a merge grows in proportion to the database.
namespace {

constexpr int kMergeUpdateRecords = 1000;

std::string StartupRecords(int count, const char* prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::string(prefix) + std::to_string(i) + "\tL\tprogram" + std::to_string(i) + ".exe\tstartup entry " +
            std::to_string(i) + "\r\n";
  }
  return text;
}

void BM_Merge_StartupDatabase(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string dir = GetTempDir() + "nb-bench-merge-" + std::to_string(records) + "/";
  std::filesystem::create_directories(PathOfText(dir + "updates"));
  const std::string dbFile = dir + "dbase.nb1", updateFile = dir + "updates/update.db1";
  const std::string dbBytes = EncodeContainer(StartupRecords(records, "Entry"), "46023").bytes;
  const std::string updateBytes = EncodeContainer(StartupRecords(kMergeUpdateRecords, "Update"), "46024").bytes;
  WriteStringToFile(dbFile, dbBytes);
  TStartupDB db;
  db.LoadFromFile(dbFile);  // names the file the merge rewrites
  for (auto _ : state) {
    state.PauseTiming();
    WriteStringToFile(dbFile, dbBytes);
    WriteStringToFile(updateFile, updateBytes);
    state.ResumeTiming();
    if (!db.MergeUpdates(dir + "updates/", "*.db1")) state.SkipWithError("merge failed");
  }
  state.SetItemsProcessed(state.iterations() * (records + kMergeUpdateRecords));
  std::filesystem::remove_all(PathOfText(dir));
}

}  // namespace

BENCHMARK(BM_Merge_StartupDatabase)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
