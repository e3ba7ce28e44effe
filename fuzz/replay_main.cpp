// Runs a libFuzzer target without libFuzzer, so the ordinary sanitizer build
// checks it on every test run: every file of the seed corpus, then mutations of
// them and random bytes from a fixed seed, a few of them up to 64 KiB long.
// Arguments: corpus folders (default: the one compiled in) and optionally --runs N.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::string> readCorpus(const std::string &dir) {
    std::vector<std::string> inputs;
    DIR *d = ::opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "replay: cannot open corpus %s\n", dir.c_str());
        std::exit(2);
    }
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::ifstream f(dir + "/" + n, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return inputs;
}

void run(const std::string &input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

// Small edits that keep an input near its seed: flip, insert, delete, splice a
// token that parsers care about, cut.
std::string mutate(std::string s, std::mt19937 &rng) {
    static const std::string tokens[] = {",",   "\"",  "\"\"", " ",  "\r\n", "\t",  ".",  "$",
                                         "0x",  "x",   "-",    "+",  "256",  "255", "0",  "FF",
                                         ":",   std::string(1, '\0'), "\xff", "ERR"};
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 5) {
        case 0:
            if (!s.empty() && pos < s.size()) s[pos] = char(rng() & 0xFF);
            break;
        case 1: s.insert(pos, 1, char(rng() & 0xFF)); break;
        case 2:
            if (pos < s.size()) s.erase(pos, 1 + rng() % 3);
            break;
        case 3: {
            s.insert(pos, tokens[rng() % std::size(tokens)]);
            break;
        }
        default: s.resize(pos); break;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> dirs;
#ifdef ZEQIO_FUZZ_RUNS
    long runs = ZEQIO_FUZZ_RUNS;  // a target that runs an event loop per input
#else
    long runs = 4000;
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::strtol(argv[++i], nullptr, 10);
        else dirs.emplace_back(argv[i]);
    }
#ifdef ZEQIO_FUZZ_CORPUS
    if (dirs.empty()) dirs.emplace_back(ZEQIO_FUZZ_CORPUS);
#endif
    std::vector<std::string> seeds;
    for (const std::string &d : dirs) {
        const auto got = readCorpus(d);
        seeds.insert(seeds.end(), got.begin(), got.end());
    }
    for (const std::string &s : seeds) run(s);

    std::mt19937 rng(20240607u);
    for (long i = 0; i < runs; ++i) {
        if (i % 256 == 255) {
            // Now and then a long one, up to the 64 KiB the fuzzers are allowed:
            // a seed repeated with edits, or random bytes.
            const size_t target = 1 + rng() % 65536;
            std::string s;
            if (!seeds.empty() && (i / 256) % 2 == 0) {
                const std::string &seed = seeds[rng() % seeds.size()];
                while (s.size() < target && !seed.empty()) s += mutate(seed, rng);
                s.resize(std::min(s.size(), target));
            } else {
                s.resize(target);
                for (char &c : s) c = char(rng() & 0xFF);
            }
            run(s);
        } else if (!seeds.empty() && i % 4 != 3) {
            run(mutate(seeds[rng() % seeds.size()], rng));
        } else {
            std::string s(rng() % 256, '\0');
            for (char &c : s) c = char(rng() & 0xFF);
            run(s);
        }
    }
    std::printf("replayed %zu seeds and %ld generated inputs\n", seeds.size(), runs);
    return 0;
}
